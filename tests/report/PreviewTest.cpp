// The print preview and the print status window as a person uses them, and printing into PDF
// files checked with poppler's pdfinfo and pdftoppm.
#include "app/AppTestSupport.h"
#include "report/ReportFixtures.h"

#include "platform/WindowState.h"
#include "platform/TStatusBarPro.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "report/TFormPrintPreview.h"
#include "report/TFormPrintStatus.h"
#include "report/THtmlViewer.h"

#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace varnel;

namespace {

// One row of the InfoText table: the arguments handed to TFormPrintStatus::InfoText and the exact
// sentence expected back.
struct TextCase {
    bool preview;
    // `to` may be LastPage; the cases below show it only disappears from the text when the range
    // starts at page 1, and otherwise is written out as 2147483647.
    int copies, from, to;
    const char* text;
};

class InfoTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(InfoTextTest, SaysWhatIsDone)
{
    const TextCase& c = GetParam();
    // The text is compared exactly, so wording, spacing and the singular "page" are all part of
    // what InfoText must produce.
    EXPECT_EQ(TFormPrintStatus::InfoText(c.preview, c.copies, c.from, c.to), c.text);
}

// Preview ignores pages and copies; from == to gives the singular "page"; copies combine with
// either the whole document or a range; from 3 to LastPage is not the whole document, so LastPage
// shows as its number.
INSTANTIATE_TEST_SUITE_P(Status, InfoTextTest,
                         ::testing::Values(TextCase{true, 1, 1, LastPage, "Previewing document"},
                                           TextCase{false, 1, 2, 3, "Printing pages 2 to 3"},
                                           TextCase{false, 1, 1, 4, "Printing pages 1 to 4"},
                                           TextCase{false, 1, 3, LastPage, "Printing pages 3 to 2147483647"},
                                           TextCase{false, 1, 2, 2, "Printing page 2"},
                                           TextCase{false, 2, 1, LastPage, "Printing 2 copies of document"},
                                           TextCase{false, 3, 2, 3, "Printing 3 copies of pages 2 to 3"}));

// StatusText(page, copy, copies): page 0 means the formatting stage, and the copy part appears
// only when copies is above 1. The double space in "copy 1  of copy 2" is expected verbatim.
TEST(StatusText, FollowsPagesAndCopies)
{
    EXPECT_EQ(TFormPrintStatus::StatusText(0, 1, 1), "Formating");
    EXPECT_EQ(TFormPrintStatus::StatusText(2, 1, 1), "Printing page number 2");
    EXPECT_EQ(TFormPrintStatus::StatusText(0, 1, 2), "Formating copy 1  of copy 2");
    EXPECT_EQ(TFormPrintStatus::StatusText(3, 2, 2), "Printing page number 3 of copy 2");
}

// Fixture: each test gets a freshly generated nine-row grid report, and the generator's files are
// deleted afterwards.
class Preview : public test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Nine rows is more than six, so RowsOnAGrid makes 400 x 500 pictures.
        report = test::RowsOnAGrid(9);
        reportPath = test::WriteReport(gen, report);
        // An empty path means Generate failed; opening it would give the "No print data available"
        // page instead of the report.
        ASSERT_FALSE(reportPath.isEmpty());
    }
    void TearDown() override
    {
        // The generator keeps the paths of the report and its pictures, so it can remove
        // everything it wrote.
        gen.DeleteFiles();
        AppTest::TearDown();
    }
    // Sizes, scroll-bar policies and grabs are only settled once the window has been exposed, so
    // every layout check follows this wait.
    static void Show(QWidget& w)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    TFormPrintHtmlGen gen;
    test::ReportCase report;
    QString reportPath;
};

TEST_F(Preview, OnePageReportShowsItsPageAndNoNavigation)
{
    // Starts as true, so the check below shows the constructor writes false after a finished
    // layout.
    bool cancelled = true;
    TFormPrintPreview p(nullptr, cancelled, reportPath);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(p.windowTitle(), "Print Preview");
    EXPECT_EQ(p.PageCount(), 1);
    Show(p);
    EXPECT_EQ(p.StatusBar()->PanelText(0), "Page 1 of 1");
    EXPECT_FALSE(p.PrevButton()->isEnabled());
    EXPECT_FALSE(p.NextButton()->isEnabled());
    EXPECT_TRUE(p.FitPageButton()->isChecked());
    EXPECT_TRUE(p.ZoomBox()->isHidden());
    // The hidden zoom list holds twelve entries; ZoomButtonsSizeTheSheetByThePaper picks entries 2
    // and 3 from it.
    EXPECT_EQ(p.ZoomBox()->count(), 12);
    // The sheet shows the report: the overviews above, the thumbnails below.
    const QImage sheet = p.PageBox()->grab().toImage();
    const int h = sheet.height();
    // The sheet is split at a third of its height; more than 100 matching pixels is needed in each
    // part, well above stray anti-aliased pixels.
    EXPECT_GT(test::PixelsNear(sheet, QRect(0, 0, sheet.width(), h / 3), test::OverviewColour), 100);
    EXPECT_GT(test::PixelsNear(sheet, QRect(0, h / 3, sheet.width(), 2 * h / 3), test::ThumbColour), 100);
    // No overview colour in the top four pixel rows: the paper margin is drawn, not the picture
    // from the sheet's edge.
    EXPECT_EQ(test::PixelsNear(sheet, QRect(0, 0, sheet.width(), 4), test::OverviewColour), 0) << "the margin stays white";
    p.reject();
}

TEST_F(Preview, ZoomButtonsSizeTheSheetByThePaper)
{
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, reportPath);
    // Fixing the pixels per inch makes the 100 % size independent of the machine: A4 is 210 x 297
    // mm, and 210 / 25.4 * 96 = 793.7, 297 / 25.4 * 96 = 1122.5.
    p.SetScreenPixelsPerInch(96);
    Show(p);
    // The viewport size without scroll bars is the space that Fit to Page and Fit to Width measure
    // against.
    const QSize client = p.ScrollBox()->maximumViewportSize();

    // Fit to Page: the sheet's height fills the view less 6 pixels above and below, centred.
    const QWidget* page = p.PagePanel();
    // A tolerance of one pixel allows for rounding when the width is derived from the height by
    // the paper's proportions.
    EXPECT_NEAR(page->height(), client.height() - 12, 1);
    EXPECT_EQ(page->x(), p.ContainPanel()->width() / 2 - page->width() / 2);
    // A fitted sheet never needs vertical scrolling, so the bar is switched off rather than left
    // on "as needed".
    EXPECT_EQ(p.ScrollBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(p.PageBox()->size(), page->size());

    // 100 % on a 96-ppi screen: A4 at its real size.
    p.SpeedButton100Click();
    // 793.7 and 1122.5 from the 96-ppi figures above, dropped to whole pixels.
    EXPECT_EQ(page->size(), QSize(793, 1122));
    EXPECT_EQ(p.StatusBar()->PanelText(1), "100%");
    // A 6-pixel border on every side, so the container panel is the sheet plus 12 each way.
    EXPECT_EQ(page->pos(), QPoint(6, 6));
    EXPECT_EQ(p.ContainPanel()->size(), QSize(793 + 12, 1122 + 12));
    // Both bars are forced on once the sheet is zoomed, which keeps the viewport size stable.
    EXPECT_EQ(p.ScrollBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(p.ScrollBox()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    p.SpeedButton200Click();
    EXPECT_EQ(page->size(), QSize(1586, 2245));
    EXPECT_EQ(p.StatusBar()->PanelText(1), "200%");
    EXPECT_TRUE(p.Zoom200Button()->isChecked());

    // Fit to Width, with the scroll bars the tall sheet needs.
    p.FitWidthButClick();
    // The width now fills the view less the same 12 pixels of border.
    EXPECT_NEAR(page->width(), p.ScrollBox()->maximumViewportSize().width() - 12, 1);

    // The hidden list: 25 % and the last zoom ("Custom").
    p.ZoomBox()->setCurrentIndex(3);
    p.ZoomBoxChange();
    EXPECT_EQ(page->size(), QSize(198, 280));
    EXPECT_EQ(p.StatusBar()->PanelText(1), "25%");
    // Entry 2 is the "Custom" entry holding the last zoom, so the 25 % sheet stays as it is.
    p.ZoomBox()->setCurrentIndex(2);
    p.ZoomBoxChange();
    EXPECT_EQ(page->size(), QSize(198, 280));
    p.reject();
}

// Opened from the main window with no kept placement: most of that window, the page fitted.
TEST_F(Preview, OpensLargeAndFittedToItsOwner)
{
    QWidget owner;
    owner.resize(1200, 900);
    Show(owner);
    bool cancelled = false;
    TFormPrintPreview p(&owner, cancelled, reportPath);
    Show(p);
    QApplication::processEvents();
    // At least nine tenths of the owner's 1200 x 900.
    EXPECT_GE(p.width(), 1200 * 9 / 10);
    EXPECT_GE(p.height(), 900 * 9 / 10);
    EXPECT_TRUE(p.FitPageButton()->isChecked());
    // Fit to Page is still applied after the window took its large size.
    EXPECT_NEAR(p.PagePanel()->height(), p.ScrollBox()->maximumViewportSize().height() - 12, 1);
    p.reject();
}

TEST_F(Preview, WheelScrollsOneLine)
{
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, reportPath);
    Show(p);
    // At 200 % the sheet is far taller than the view, leaving room to scroll.
    p.SpeedButton200Click();
    QScrollBar* bar = p.ScrollBox()->verticalScrollBar();
    // Room for more than three steps, so a one-step scroll is never cut short at the maximum.
    ASSERT_GT(bar->maximum(), 3 * bar->singleStep());
    QWidget* view = p.ScrollBox()->viewport();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    // An angle delta of -120 is one wheel notch downwards; the preview must move by exactly one
    // single step, not several lines.
    QWheelEvent down(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &down);
    EXPECT_EQ(bar->value(), bar->singleStep());
    // +120 is one notch back up, returning to the top.
    QWheelEvent up(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &up);
    EXPECT_EQ(bar->value(), 0);
    p.reject();
}

TEST_F(Preview, GermanReportKeepsItsUmlautsThroughTheFile)
{
    InitTranslation();
    SetLanguage("DE");
    // A new generator after the language switch, because the fixture's report was written in
    // English.
    TFormPrintHtmlGen german;
    const QString path = test::WriteReport(german, report);
    bool cancelled = false;
    {
        TFormPrintPreview p(nullptr, cancelled, path);
        Show(p);
        // "Fläche" must survive the write to disk and the read back, so the file's encoding is
        // read as it was written.
        EXPECT_TRUE(p.Viewer()->Html().contains("<th class=\"detailname\">Fläche</th>"));
        EXPECT_TRUE(p.Viewer()->Html().contains(">Ausgangsbild - "));
        EXPECT_EQ(p.StatusBar()->PanelText(0), "Seite 1 von 1");
        EXPECT_EQ(p.windowTitle(), "Druckvorschau");
        // The status texts follow the chosen language too.
        EXPECT_EQ(TFormPrintStatus::InfoText(true, 1, 1, LastPage), "Vorschau: Dokument");
        p.reject();
    }
    // Restoring English keeps later tests in this process seeing English texts.
    SetLanguage("EN");
    german.DeleteFiles();
}

TEST_F(Preview, MissingFileShowsOnePageSayingSo)
{
    bool cancelled = true;
    // A path in the temporary folder that was never written.
    TFormPrintPreview p(nullptr, cancelled, tempPath("gone.html"));
    // A missing file is not a cancellation: the preview opens with a single explanatory page.
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(p.PageCount(), 1);
    EXPECT_EQ(p.Viewer()->Html(), "No print data available");
}

TEST_F(Preview, NavigationWalksThePages)
{
    // 200 paragraphs fill at least three pages, which the ASSERT below makes certain.
    const QString text = test::WriteLongText(tempPath("long.html"), 200);
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, text);
    ASSERT_GE(p.PageCount(), 3);
    Show(p);
    const QString last = QString::number(p.PageCount());
    EXPECT_EQ(p.StatusBar()->PanelText(0), "Page 1 of " + last);
    EXPECT_FALSE(p.PrevButton()->isEnabled());
    EXPECT_TRUE(p.NextButton()->isEnabled());
    // One real mouse click through the button, then direct slot calls for the rest of the walk.
    QTest::mouseClick(p.NextButton(), Qt::LeftButton);
    EXPECT_EQ(p.StatusBar()->PanelText(0), "Page 2 of " + last);
    EXPECT_TRUE(p.PrevButton()->isEnabled());
    // Next is disabled only on the last page, so the loop stops there.
    while (p.NextButton()->isEnabled())
        p.SpeedButtonNextClick();
    // CurrentPage counts from 0 while the status bar counts from 1.
    EXPECT_EQ(p.CurrentPage, p.PageCount() - 1);
    EXPECT_EQ(p.StatusBar()->PanelText(0), "Page " + last + " of " + last);
    p.reject();
}

TEST_F(Preview, CancelWhileLayingOutMeansNoPreview)
{
    // The watch exists before the preview, so its zero-interval timer already runs while the
    // constructor lays out the pages.
    test::StatusWatch watch;
    // Cancel on the first tick in which the status window is visible, before any page is made.
    watch.onTick = [](TFormPrintStatus* s) { QTest::mouseClick(s->CancelButton(), Qt::LeftButton); };
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, reportPath);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(p.PageCount(), 0);
    EXPECT_EQ(watch.infos, QStringList{"Previewing document"});
    // Only the formatting text was ever shown: Cancel came before the first page.
    EXPECT_EQ(watch.statuses, QStringList{"Formating"}) << "no page after Cancel";
    EXPECT_FALSE(p.StatusForm()->isVisible());
}

TEST_F(Preview, PlacementIsKeptInTheWindowStateFile)
{
    // The placement is read back from the widget after setGeometry, since the window system may
    // adjust what was asked for.
    QRect placed;
    {
        bool cancelled = false;
        TFormPrintPreview p(nullptr, cancelled, reportPath);
        Show(p);
        p.setGeometry(40, 50, 600, 450);
        placed = QRect(p.pos(), p.size());
        // Closing and destroying the first preview inside the block writes its placement before
        // the file is read below.
        p.reject();
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(WindowStateFilePath()));
    // The state is stored as text under the window's own section, the width as "600".
    EXPECT_EQ(ini.value("FormPrintPreview", "FormPrintPreviewWindowState"), "wsNormal");
    EXPECT_EQ(ini.value("FormPrintPreview", "FormPrintPreviewWidth"), "600");
    bool cancelled = false;
    // A second preview on the same report must come back at the saved size and position.
    TFormPrintPreview again(nullptr, cancelled, reportPath);
    Show(again);
    EXPECT_EQ(again.size(), placed.size());
    EXPECT_EQ(again.pos(), placed.topLeft());
    again.reject();
}

// ---- printing into PDF files

class Printing : public Preview {
protected:
    // Each printing test writes into out.pdf in the test's folder, with no dialog involved.
    void SetUp() override
    {
        Preview::SetUp();
        pdf = dir.filePath("out.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    QString pdf;
    // HighResolution makes the printer lay out at its own resolution instead of the screen's.
    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(Printing, TheReportPrintsOnOneA4PageWithItsPictures)
{
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, reportPath);
    test::StatusWatch watch;
    // Prints the preview's document straight onto the PDF printer; the watch records the status
    // window meanwhile.
    PrintOnPrinter(nullptr, printer, *p.Viewer());
    EXPECT_EQ(watch.infos, QStringList{"Printing document"});
    EXPECT_EQ(watch.statuses, QStringList({"Formating", "Printing page number 1"}));
    const test::PdfInfo info = test::ReadPdfInfo(pdf);
    EXPECT_EQ(info.pages, 1);
    // A4 in PostScript points: 210 mm and 297 mm at 72 points per inch.
    EXPECT_EQ(info.pageSize, "595 x 842");
    // 30 ppi keeps the pixel-by-pixel scans of PixelsNear and Extent quick.
    const QImage page = test::RenderPdfPage(pdf, 30);
    ASSERT_FALSE(page.isNull());
    const int h = page.height(), w = page.width();
    // Overview A on the left half of the top third, overview B on the right.
    EXPECT_GT(test::PixelsNear(page, QRect(0, 0, w / 2, h / 3), test::OverviewColour), 50) << "overview A";
    EXPECT_GT(test::PixelsNear(page, QRect(w / 2, 0, w / 2, h / 3), test::OverviewColour), 50) << "overview B";
    EXPECT_GT(test::PixelsNear(page, QRect(0, h / 2, w, h / 2), test::ThumbColour), 50) << "thumbnails";
    // The preview's sheet and the printed page put the pictures at the same place (120 ppi).
    const QImage fine = test::RenderPdfPage(pdf, 120);
    // At 120 ppi on both sides the sheet and the rendered page are pixel for pixel comparable,
    // which the width check confirms first.
    p.SetScreenPixelsPerInch(120);
    Show(p);
    p.SpeedButton100Click();
    const QImage sheet = p.PageBox()->grab().toImage();
    ASSERT_NEAR(sheet.width(), fine.width(), 1);
    for (const QColor& colour : {test::OverviewColour, test::ThumbColour}) {
        const QRect a = test::Extent(sheet, colour), b = test::Extent(fine, colour);
        // Two pixels at 120 ppi is about 0.4 mm.
        EXPECT_NEAR(a.top(), b.top(), 2);
        EXPECT_NEAR(a.bottom(), b.bottom(), 2);
        EXPECT_NEAR(a.left(), b.left(), 2);
        EXPECT_NEAR(a.right(), b.right(), 2);
    }
    // 12 mm margin and the heading above the overviews: they begin about 25 mm down, and each
    // (square, its picture as tall as the square) fills its half of the 186 mm wide text.
    const QRect overviews = test::Extent(fine, test::OverviewColour);
    // 25.3 mm at 120 ppi: 25.3 / 25.4 * 120 ≈ 119.5 pixels.
    EXPECT_NEAR(overviews.top(), 25.3 / 25.4 * 120, 3);
    // 91.6 mm is about 432.8 pixels at 120 ppi.
    EXPECT_NEAR(overviews.height(), 91.6 / 25.4 * 120, 3);
    p.reject();
}

TEST_F(Printing, LetterPaperKeepsTheReportOnOnePage)
{
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, reportPath);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    PrintOnPrinter(nullptr, printer, *p.Viewer());
    const test::PdfInfo info = test::ReadPdfInfo(pdf);
    // Letter is 18 mm shorter than A4 and the pictures and tables fill it: the small print under
    // them (what changed, the legend, the disclaimer) may go on to a second page, nothing else.
    EXPECT_GE(info.pages, 1);
    EXPECT_LE(info.pages, 2);
    // US Letter in points: 8.5 x 11 inches at 72 points per inch.
    EXPECT_EQ(info.pageSize, "612 x 792");
    const QImage first = test::RenderPdfPage(pdf, 30);
    ASSERT_FALSE(first.isNull());
    const QRect thumbs = test::Extent(first, test::ThumbColour);
    // The thumbnails reach below three quarters of page 1, so none of their groups moved to page
    // 2.
    EXPECT_GT(thumbs.bottom(), first.height() * 3 / 4) << "the last group of thumbnails is on the first page";
}

TEST_F(Printing, PageRangePrintsThosePages)
{
    bool cancelled = false;
    // 300 paragraphs give at least four pages, so pages 2 and 3 lie inside the document.
    TFormPrintPreview p(nullptr, cancelled, test::WriteLongText(tempPath("long.html"), 300));
    ASSERT_GE(p.PageCount(), 4);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    test::StatusWatch watch;
    PrintOnPrinter(nullptr, printer, *p.Viewer());
    EXPECT_EQ(watch.infos, QStringList{"Printing pages 2 to 3"});
    // Only the chosen pages are made, each reported in turn after formatting.
    EXPECT_EQ(watch.statuses, QStringList({"Formating", "Printing page number 2", "Printing page number 3"}));
    EXPECT_EQ(test::ReadPdfInfo(pdf).pages, 2);
}

TEST_F(Printing, CopiesArePrintedByTheProgramWhenThePrinterCannot)
{
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, reportPath);
    // The test relies on the program making the copies; a printer that made them itself would give
    // different texts and page counts.
    ASSERT_FALSE(printer.supportsMultipleCopies()) << "a PDF file makes no copies itself";
    printer.setCopyCount(2);
    test::StatusWatch watch;
    PrintOnPrinter(nullptr, printer, *p.Viewer());
    EXPECT_EQ(watch.infos, QStringList{"Printing 2 copies of document"});
    // Each copy is formatted again and then printed, so the PDF gets one page per copy.
    EXPECT_EQ(watch.statuses, QStringList({"Formating copy 1  of copy 2", "Printing page number 1 of copy 1",
                                           "Formating copy 2  of copy 2", "Printing page number 1 of copy 2"}));
    EXPECT_EQ(test::ReadPdfInfo(pdf).pages, 2);
    EXPECT_EQ(printer.copyCount(), 2) << "the dialog's copies are given back";
}

TEST_F(Printing, CancelStopsTheRemainingPagesAndCopies)
{
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, reportPath);
    printer.setCopyCount(3);
    test::StatusWatch watch;
    // Cancel is pressed once, on the first page of the first copy, and only while the button is
    // enabled.
    watch.onTick = [](TFormPrintStatus* s) {
        if (s->StatusLabel()->text() == "Printing page number 1 of copy 1" && s->CancelButton()->isEnabled())
            QTest::mouseClick(s->CancelButton(), Qt::LeftButton);
    };
    PrintOnPrinter(nullptr, printer, *p.Viewer());
    // Nothing was printed after the page that was in progress when Cancel came.
    EXPECT_EQ(watch.statuses.last(), "Printing page number 1 of copy 1");
    // Only that first page reached the PDF; the other two copies were dropped.
    EXPECT_EQ(test::ReadPdfInfo(pdf).pages, 1);
}

TEST_F(Printing, PrintDialogOffersThePagesAndPrintsToTheChosenFile)
{
    bool cancelled = false;
    TFormPrintPreview p(nullptr, cancelled, test::WriteLongText(tempPath("long.html"), 200));
    const int pages = p.PageCount();
    bool asked = false;
    // SetPrintDialogRunner replaces how the dialog is run and returns the old runner; this lambda
    // plays the user, checking what the dialog offers and then accepting it.
    const PrintDialogRunner previous = SetPrintDialogRunner([&](QPrintDialog& d) {
        asked = true;
        EXPECT_EQ(d.minPage(), 1);
        EXPECT_EQ(d.maxPage(), pages);
        EXPECT_EQ(d.fromPage(), 1);
        // The range offered covers the whole document, with page 1 preset as from and to.
        EXPECT_EQ(d.toPage(), 1);
        EXPECT_TRUE(d.testOption(QAbstractPrintDialog::PrintToFile)) << "Print to File (PDF) stays";
        EXPECT_TRUE(d.testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_TRUE(d.printer()->collateCopies());
        // Chooses PDF output into the test's file, as a user choosing Print to File would.
        d.printer()->setOutputFormat(QPrinter::PdfFormat);
        d.printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    p.SpeedButtonPrintClick();
    // Restored straight after the click, so no later test runs with the replaced runner.
    SetPrintDialogRunner(previous);
    EXPECT_TRUE(asked);
    // Accepting with no range chosen prints every page.
    EXPECT_EQ(test::ReadPdfInfo(pdf).pages, pages);

    // Cancelling the dialog prints nothing.
    QFile::remove(pdf);
    SetPrintDialogRunner([](QPrintDialog&) { return int(QDialog::Rejected); });
    p.SpeedButtonPrintClick();
    SetPrintDialogRunner(previous);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

} // namespace
