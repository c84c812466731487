#include "report/PrintReport.h"

#include "analysis/AnalysisRun.h"
#include "analysis/NaevusPair.h"
#include "analysis/view/Thumbnails.h"
#include "app/TFrameShowAnalysis.h"
#include "workflow/ComparisonSession.h"
#include "platform/DialogService.h"
#include "platform/TSimpleGraph.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "platform/core/UniqueTempFileName.h"
#include "report/TFormPrintPreview.h"
#include "report/TFormPrintStatus.h"
#include "report/THtmlViewer.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <algorithm>
#include <exception>

namespace varnel {

namespace {

QImage ListPicture(const QListWidget* list, int row)
{
    const QListWidgetItem* item = list->item(row);
    if (!item || item->icon().isNull())
        return QImage();
    // At the list's own scale: a high-resolution screen must not enlarge the report's pictures.
    return item->icon().pixmap(QSize(ThumbSize + 2, ThumbSize + 2), 1.0).toImage();
}

} // namespace

TReportInput ReportInputFromPage(const TFrameShowAnalysis& page, const QDateTime& dateA, const QDateTime& dateB)
{
    TReportInput input;
    input.PictureL = page.CanvasL()->background();
    input.PictureR = page.CanvasR()->background();
    input.DateA = dateA;
    input.DateB = dateB;
    const int rows = std::min({page.ListViewL()->count(), page.ListViewR()->count(), int(page.Rows().size())});
    for (int i = 0; i < rows; ++i) {
        const TNaevusPair* pair = page.Rows()[std::size_t(i)];
        input.Rows.push_back({pair->NaevusL, pair->NaevusR, ListPicture(page.ListViewL(), i), ListPicture(page.ListViewR(), i)});
    }
    return input;
}

TReportInput ReportInputFromRun(TAnalysisRun& run, const QDateTime& dateA, const QDateTime& dateB)
{
    TReportInput input;
    input.PictureL = run.BitmapL;
    input.PictureR = run.BitmapR;
    input.DateA = dateA;
    input.DateB = dateB;
    for (TNaevusPair* pair : ResultOrder(run.Assessment.Pairs)) {
        TReportRow row{pair->NaevusL, pair->NaevusR, {}, {}};
        if (pair->NaevusL)
            row.ThumbL = MoleThumbnail(*pair->NaevusL, StateColour(pair->NaevusL));
        else if (pair->NaevusR && run.ImageL)
            row.ThumbL = PlaceholderThumbnail(*pair->NaevusR, *run.ImageL, run.Displacement.get(), false, run.PixelsPerMM);
        if (pair->NaevusR)
            row.ThumbR = MoleThumbnail(*pair->NaevusR, StateColour(pair->NaevusR));
        else if (pair->NaevusL && run.ImageR)
            row.ThumbR = PlaceholderThumbnail(*pair->NaevusL, *run.ImageR, run.Displacement.get(), true, run.PixelsPerMM);
        input.Rows.push_back(std::move(row));
    }
    return input;
}

void PrintResults(TFrameShowAnalysis& page)
{
    TFormPrintHtmlGen generator;
    QString reportPath;
    try {
        const QDateTime dateA = page.Session().Baseline().date;
        const QDateTime dateB = page.Session().Followup().date;
        reportPath = UniqueTempFileName(QStringLiteral("Print"), QStringLiteral(".html"));
        if (reportPath.isEmpty())
            return;
        generator.SetInput(ReportInputFromPage(page, dateA, dateB));
        if (generator.Generate(reportPath)) {
            bool cancelled = false;
            TFormPrintPreview preview(page.window(), cancelled, reportPath);
            if (!cancelled)
                preview.exec();
        }
    } catch (const std::exception& e) {
        DialogService::instance().message(page.window(), QString::fromLocal8Bit(e.what()), DialogService::Icon::Error);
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

bool WriteReplayReport(TAnalysisRun& run, const QDateTime& dateA, const QDateTime& dateB, const QString& dir,
                       QString& error)
{
    if (!WriteReportFolder(ReportInputFromRun(run, dateA, dateB), dir, error))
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
