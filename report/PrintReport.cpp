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

namespace varnel {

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
    // Printed into a new private file first, so report.pdf is replaced whole.
    const QString scratch = UniqueTempFileName(QStringLiteral("report"), QStringLiteral(".pdf"));
    bool written = false;
    if (!scratch.isEmpty() && PrintHtmlToPdf(QDir(dir).filePath(QStringLiteral("report.html")), scratch) > 0) {
        QFile file(scratch);
        written = file.open(QIODevice::ReadOnly) && WriteFileReplacing(pdfPath, file.readAll());
    }
    if (!scratch.isEmpty())
        QFile::remove(scratch);
    if (!written)
        error = _("The report cannot be written into %1.").arg(pdfPath);
    return written;
}

} // namespace varnel
