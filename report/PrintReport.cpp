#include "report/PrintReport.h"

#include "workflow/ComparisonSession.h"
#include "platform/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "platform/core/UniqueTempFileName.h"
#include "report/TFormPrintPreview.h"
#include "report/TFormPrintStatus.h"
#include "report/THtmlViewer.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <exception>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

bool CompletePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pdf = file.readAll();
    if (!pdf.trimmed().endsWith("%%EOF"))
        return false;
    const qsizetype at = pdf.lastIndexOf("startxref");
    if (at < 0)
        return false;
    bool ok = false;
    const qlonglong xref = pdf.mid(at + 9, pdf.size() - at - 9).replace("%%EOF", "").trimmed().toLongLong(&ok);
    return ok && xref >= 0 && xref < at && pdf.mid(xref, 4) == "xref";
}

void PrintResults(QWidget* owner, const ComparisonSession& session)
{
    TFormPrintHtmlGen generator;
    QString reportPath;
    try {
        reportPath = UniqueTempFileName(QStringLiteral("Print"), QStringLiteral(".html"));
        if (reportPath.isEmpty())
            return;
        generator.SetInput(ReportInputFromSession(session));
        if (generator.Generate(reportPath)) {
            bool cancelled = false;
            TFormPrintPreview preview(owner, cancelled, reportPath);
            if (!cancelled)
                preview.exec();
        }
    } catch (const std::exception& e) {
        DialogService::instance().message(owner, QString::fromLocal8Bit(e.what()), DialogService::Icon::Error);
    }
    // The pictures show the user's skin: none stays behind in the temporary folder.
    generator.DeleteFiles();
    if (!reportPath.isEmpty())
        QFile::remove(reportPath);
}

int PrintHtmlToPdf(const QString& htmlPath, const QString& pdfPath)
{
    THtmlViewer viewer;
    if (!viewer.LoadFromFile(htmlPath))
        return 0;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    printer.setPageLayout(QPageLayout(DefaultPaperSize(), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setCreator(QStringLiteral("Varnel Home"));
    printer.setDocName(QStringLiteral("Varnel Home"));
    TvwPrinter target(printer);
    const int pages = viewer.Print(target, 1, LastPage);
    target.EndDoc();
    return pages;
}

bool WriteReplayReport(const ComparisonSession& session, const QString& dir, QString& error)
{
    if (!WriteReportFolder(ReportInputFromSession(session), dir, error))
        return false;
    const QString pdfPath = QDir(dir).filePath(QStringLiteral("report.pdf"));
    // Printed into a new file beside report.pdf and renamed over it, so report.pdf is replaced
    // whole and nothing is left in the temporary folder; the printer does not tell when a
    // write failed, so the file is checked to end as a PDF does before it counts.
    QByteArray scratch = QFile::encodeName(QDir(dir).filePath(QStringLiteral(".report.pdf.XXXXXX")));
    const int fd = mkstemp(scratch.data());
    bool written = false;
    if (fd >= 0) {
        // The permissions an ordinary file of the user gets, not the private 0600 of mkstemp.
        const mode_t mask = umask(0);
        umask(mask);
        const bool usable = fchmod(fd, 0666 & ~mask) == 0;
        ::close(fd);
        const QString scratchPath = QFile::decodeName(scratch);
        written = usable && PrintHtmlToPdf(QDir(dir).filePath(QStringLiteral("report.html")), scratchPath) > 0
                  && CompletePdf(scratchPath)
                  && ::rename(scratch.constData(), QFile::encodeName(pdfPath).constData()) == 0;
        if (!written)
            QFile::remove(scratchPath);
    }
    if (!written)
        error = _("The report cannot be written into %1.").arg(pdfPath);
    return written;
}

} // namespace varnel
