// The Print button of the results page after a real analysis of synthetic pictures, and the
// report of a replay from the command line.
#include "report/ReportFixtures.h"
#include "support/ResultsPageFixture.h"

#include "analysis/AnalysisRun.h"
#include "app/TFrameShowAnalysis.h"
#include "workflow/ComparisonSession.h"
#include "platform/TSimpleGraph.h"
#include "report/PrintReport.h"
#include "report/ReportInput.h"
#include "analysis/Thumbnails.h"
#include "report/TFormPrintPreview.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Results page after a real analysis of synthetic pictures; FilesInTemp lists what is left in the
// test's temporary folder.
class PrintButton : public test::ResultsPageFixture {
protected:
    QStringList FilesInTemp() const
    {
        // QDir::System also lists special files, so nothing the report leaves escapes the count.
        QStringList files = QDir(dir.filePath("temp")).entryList(QDir::Files | QDir::System);
        // The settings file belongs to the program, not to the report.
        files.removeAll("VarnelSettings.ini");
        return files;
    }
};

TEST_F(PrintButton, RowsComeFromTheListsAsShown)
{
    // The report's input comes from the session alone; it is what the page's lists show.
    const TReportInput input = ReportInputFromSession(*session);
    ASSERT_EQ(int(input.Rows.size()), page->ListViewL()->count());
    for (std::size_t i = 0; i < input.Rows.size(); ++i) {
        EXPECT_EQ(input.Rows[i].NaevusL, page->Rows()[i]->NaevusL);
        EXPECT_EQ(input.Rows[i].NaevusR, page->Rows()[i]->NaevusR);
        // Each thumbnail is two pixels larger than ThumbSize each way, the same size the lists'
        // icons are taken at below.
        EXPECT_EQ(input.Rows[i].ThumbL.size(), QSize(ThumbSize + 2, ThumbSize + 2)) << "row " << i;
        EXPECT_EQ(input.Rows[i].ThumbR.size(), QSize(ThumbSize + 2, ThumbSize + 2)) << "row " << i;
        const QImage shownL = page->ListViewL()->item(int(i))->icon().pixmap(QSize(ThumbSize + 2, ThumbSize + 2), 1.0).toImage();
        const QImage shownR = page->ListViewR()->item(int(i))->icon().pixmap(QSize(ThumbSize + 2, ThumbSize + 2), 1.0).toImage();
        // Both sides are turned into RGB32, so only a difference in the pixels, not in the image
        // format, fails the comparison.
        EXPECT_EQ(input.Rows[i].ThumbL.convertToFormat(QImage::Format_RGB32), shownL.convertToFormat(QImage::Format_RGB32)) << "row " << i;
        EXPECT_EQ(input.Rows[i].ThumbR.convertToFormat(QImage::Format_RGB32), shownR.convertToFormat(QImage::Format_RGB32)) << "row " << i;
    }
    EXPECT_EQ(input.PictureL.size(), QSize(600, 400));
    EXPECT_EQ(input.PictureL, page->CanvasL()->background());
}

TEST_F(PrintButton, PreviewShowsTheReportAndItsFilesGoAfterwards)
{
    int previews = 0, pages = -1;
    QStringList whileOpen;
    // The click below returns only after the preview's modal loop ends; this timer runs inside
    // that loop, notes the preview and closes it.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TFormPrintPreview*>(w); p && p->isVisible()) {
                ++previews;
                pages = p->PageCount();
                // Taken while the preview is open, before the files are cleaned up.
                whileOpen = FilesInTemp();
                p->reject();
            }
    });
    closer.start();
    QTest::mouseClick(page->PrintButton(), Qt::LeftButton);
    closer.stop();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(pages, 1);
    // The report, two overviews and five thumbnail pairs while the preview was open.
    EXPECT_EQ(whileOpen.filter(QRegularExpression("^Print_P\\d+_\\d+\\.html$")).size(), 1);
    EXPECT_EQ(whileOpen.filter(QRegularExpression("^Img[12]_P\\d+_\\d+\\.jpg$")).size(), 2);
    EXPECT_EQ(whileOpen.filter(QRegularExpression("^ImgN[LR][0-4]_P\\d+_\\d+\\.jpg$")).size(), 10);
    EXPECT_EQ(FilesInTemp(), QStringList()) << "nothing of the report stays behind";
}

TEST_F(PrintButton, CancelledLayoutShowsNoPreviewAndStillCleansUp)
{
    int previews = 0;
    QTimer watcher;
    // Zero interval fires at every turn of the event loop, reaching the status window before its
    // first page.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* s = qobject_cast<TFormPrintStatus*>(w); s && s->isVisible() && s->CancelButton()->isEnabled())
                QTest::mouseClick(s->CancelButton(), Qt::LeftButton);
            if (auto* p = qobject_cast<TFormPrintPreview*>(w); p && p->isVisible()) {
                ++previews;
                p->reject();
            }
        }
    });
    watcher.start();
    page->PrintButton()->click();
    watcher.stop();
    // A cancelled layout never shows the preview, yet the report's files are still removed.
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(FilesInTemp(), QStringList());
}

TEST(ReplayReport, CommandLineWritesTheReportAndItsPdf)
{
    // The folder where the built programs are placed, given to the test at compile time.
    const QString bin = QStringLiteral(VARNEL_BINARY_DIR);
    QTemporaryDir dir;
    QProcess gen;
    gen.start(bin + "/varnel-photogen", {"--seed", "7", "--size", "480x360", "--followup-size", "520x380", "--moles", "14",
                                         "--quiet", "--out-dir", dir.filePath("pair")});
    // Generating the pictures may take up to two minutes before the test gives up.
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    QProcess replay;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM"); // the replay chooses the offscreen platform itself
    env.remove("DISPLAY");
    // TEMP points the replay's scratch files into this test's folder, so the last check can see
    // them removed.
    env.insert("TEMP", dir.filePath("temp"));
    QDir().mkpath(dir.filePath("temp"));
    replay.setProcessEnvironment(env);
    const QString out = dir.filePath("out");
    replay.start(bin + "/varnel-home", {"--replay", dir.filePath("pair/record.ini"), "--out-dir", out, "--report"});
    ASSERT_TRUE(replay.waitForFinished(180000));
    ASSERT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();

    // QFileInfo::size is 0 for a missing file, so this one check fails on both a missing and an
    // empty file.
    for (const char* name : {"report.html", "report.pdf", "Img1.jpg", "Img2.jpg", "ImgNL0.jpg", "ImgNR0.jpg", "results.json"})
        EXPECT_TRUE(QFileInfo(out + "/" + name).size() > 0) << name;
    QFile html(out + "/report.html");
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    // The report refers to its pictures by bare file name, so it stays readable beside them in the
    // output folder.
    EXPECT_TRUE(html.readAll().contains("<img src=\"Img1.jpg\" width=\"100%\" />"));
    const test::PdfInfo info = test::ReadPdfInfo(out + "/report.pdf");
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.pageSize, "595 x 842");
    // The scratch PDF written in TEMP during the replay must be deleted once report.pdf is
    // written.
    EXPECT_EQ(QDir(dir.filePath("temp")).entryList(QDir::Files), QStringList()) << "the scratch PDF is gone";
}

} // namespace
