// The results page as a person uses it, after a real analysis of synthetic pictures with four
// moles each (one grown, one new, one gone).
#include "support/ResultsPageFixture.h"

#include "analysis/AnalysisRun.h"
#include "app/TFormPairCloseUp.h"
#include "app/TFrameShowAnalysis.h"
#include "workflow/ComparisonSession.h"
#include "platform/TCircularNode.h"
#include "platform/TFatScrollBar.h"
#include "platform/TSimpleGraph.h"
#include "platform/core/IniFile.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace varnel;

namespace {

class ResultsPage : public test::ResultsPageFixture {
protected:
    QString record(const char* key)
    {
        IniFile ini;
        ini.load(session->Record().Path());
        return ini.value("FrameShowAnalysis", key, "<missing>");
    }

};

TEST_F(ResultsPage, ListsShowEveryPairRowForRowWithCaptions)
{
    QListWidget* l = page->ListViewL();
    QListWidget* r = page->ListViewR();
    ASSERT_EQ(l->count(), 5);
    ASSERT_EQ(r->count(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(l->item(row)->text(), r->item(row)->text());
        EXPECT_FALSE(l->item(row)->icon().isNull()) << "row " << row;
        EXPECT_FALSE(r->item(row)->icon().isNull()) << "row " << row;
    }
    EXPECT_EQ(r->item(0)->text(), "1 - Check");  // the new mole
    EXPECT_EQ(r->item(1)->text(), "2 - Check");  // the grown one
    EXPECT_EQ(r->item(4)->text(), "5 - Ok");     // the vanished one
    EXPECT_EQ(page->Rows()[0]->NaevusL, nullptr) << "the new mole's baseline side is a placeholder";
    EXPECT_EQ(record("NaevusImageL"), "4");
    EXPECT_EQ(record("NaevusImageR"), "4");
    EXPECT_EQ(record("ScoreSuspiciousLimit"), "0");
    EXPECT_TRUE(page->PrintButton()->isEnabled());
}

TEST_F(ResultsPage, BarsSetZoomAndLimitWithTheirLabels)
{
    page->ZoomBar()->SetPosition(400);
    EXPECT_EQ(page->LabelZoom()->text(), "Zoom: 251.2%");
    EXPECT_NEAR(page->CanvasL()->zoom(), 251.19, 0.01);
    EXPECT_NEAR(page->CanvasR()->zoom(), 251.19, 0.01);

    page->LimitBar()->SetMax(400);
    page->LimitBar()->SetPosition(150);
    EXPECT_DOUBLE_EQ(page->Run()->ConspicuityLimit(), -1.5);
    EXPECT_EQ(page->LabelScore()->text(), "Conspicuity level: 150.0");
    EXPECT_EQ(record("ScoreSuspiciousLimit"), "-1.5");
    // At -1.5 the unchanged pairs (about -1) are flagged too.
    EXPECT_EQ(page->ListViewR()->item(2)->text(), "3 - Check");
    page->LimitBar()->SetPosition(0);
}

TEST_F(ResultsPage, WheelStepsOutsideTheRangeAreIgnored)
{
    page->ZoomBar()->SetPosition(page->ZoomBar()->Max() - 2);
    page->WheelZoom(120);  // +6 would pass the end
    EXPECT_EQ(page->ZoomBar()->Position(), page->ZoomBar()->Max() - 2);
    page->WheelZoom(-120);
    EXPECT_EQ(page->ZoomBar()->Position(), page->ZoomBar()->Max() - 8);
}

TEST_F(ResultsPage, ClickingAMarkerSelectsThePairEverywhereAndBothBlinkInStep)
{
    TNaevusPair* grown = page->Rows()[1];
    ASSERT_TRUE(grown->NaevusL && grown->NaevusR);
    const auto* node = static_cast<TCircularNode*>(nullptr);
    for (TGraphObject* o : page->CanvasR()->objects())
        if (o->dataPointer() == grown->NaevusR)
            node = static_cast<TCircularNode*>(o);
    ASSERT_NE(node, nullptr);
    page->CanvasR()->centerOnGraphPoint(node->center());
    QTest::mouseClick(page->CanvasR()->viewport(), Qt::LeftButton, {},
                      page->CanvasR()->fromGraph(node->center() + QPointF(node->width() / 2 - 1, 0)));
    EXPECT_EQ(page->SelectedPair(), grown);
    ASSERT_NE(page->SelectedL(), nullptr);
    ASSERT_NE(page->SelectedR(), nullptr);
    EXPECT_EQ(page->ListViewL()->currentRow(), 1);
    EXPECT_EQ(page->ListViewR()->currentRow(), 1);
    EXPECT_EQ(page->CanvasL()->scrollPosition(), page->CanvasR()->scrollPosition());
    for (int i = 0; i < 3; ++i) {
        page->BlinkStep();
        EXPECT_EQ(page->SelectedL()->isVisible(), page->SelectedR()->isVisible());
    }
    // A click on empty skin clears the selection.
    QTest::mouseClick(page->CanvasL()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(page->SelectedL(), nullptr);
    EXPECT_EQ(page->SelectedR(), nullptr);
}

TEST_F(ResultsPage, ThumbnailClickAndEnterSelectThePair)
{
    QListWidget* l = page->ListViewL();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(2)).center());
    EXPECT_EQ(page->SelectedPair(), page->Rows()[2]);
    EXPECT_EQ(page->ListViewR()->currentRow(), 2);

    page->ListViewR()->setFocus();
    QTest::keyClick(page->ListViewR(), Qt::Key_Right);
    QTest::keyClick(page->ListViewR(), Qt::Key_Return);
    EXPECT_EQ(page->SelectedPair(), page->Rows()[3]);
    EXPECT_EQ(page->ListViewL()->currentRow(), 3);
}

TEST_F(ResultsPage, ChangedOnlyHidesUnremarkablePairsAndShowsThemAgain)
{
    QToolButton* filter = page->ChangedOnlyButton();
    filter->setChecked(true);
    EXPECT_FALSE(page->ListViewL()->item(0)->isHidden());
    EXPECT_TRUE(page->ListViewL()->item(2)->isHidden());
    EXPECT_TRUE(page->ListViewR()->item(3)->isHidden());
    EXPECT_FALSE(page->Rows()[2]->NaevusR->Visible);
    filter->setChecked(false);
    EXPECT_FALSE(page->ListViewL()->item(2)->isHidden());
    EXPECT_TRUE(page->Rows()[2]->NaevusR->Visible);
}

TEST_F(ResultsPage, ClickNearTheRightEdgeScrollsBothListsByOne)
{
    page->resize(420, 640);
    QApplication::processEvents();
    QListWidget* l = page->ListViewL();
    l->horizontalScrollBar()->setValue(0);
    // The last row that starts inside the visible width.
    int last = 0;
    for (int row = 0; row < l->count(); ++row)
        if (l->visualItemRect(l->item(row)).left() < l->viewport()->width())
            last = row;
    ASSERT_LT(last + 1, l->count());
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(last)).topLeft() + QPoint(20, 20));
    EXPECT_GT(l->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(page->ListViewR()->horizontalScrollBar()->value(), l->horizontalScrollBar()->value());
}

// What changed, in words: in each thumbnail's tooltip, and under the pictures for the selected
// row; without a selection the line counts the "Check" rows.
TEST_F(ResultsPage, EveryRowSaysWhatChanged)
{
    QListWidget* l = page->ListViewL();
    QListWidget* r = page->ListViewR();
    // B grew from 3 to 5.6 mm; E is new; D is gone; A and C stayed.
    EXPECT_TRUE(page->ChangeText(0).startsWith("new, ")) << page->ChangeText(0).toStdString();
    EXPECT_TRUE(page->ChangeText(1).startsWith("grew from 3.")) << page->ChangeText(1).toStdString();
    EXPECT_TRUE(page->ChangeText(1).contains(" to 5.")) << page->ChangeText(1).toStdString();
    EXPECT_TRUE(page->ChangeText(2).startsWith("unchanged, ")) << page->ChangeText(2).toStdString();
    EXPECT_TRUE(page->ChangeText(4).startsWith("no longer found, was ")) << page->ChangeText(4).toStdString();
    for (int row = 0; row < 5; ++row) {
        EXPECT_TRUE(r->item(row)->toolTip().startsWith(r->item(row)->text() + ": " + page->ChangeText(row)));
        EXPECT_EQ(l->item(row)->toolTip(), r->item(row)->toolTip());
    }
    EXPECT_EQ(page->LabelChange()->text(),
              "2 of 5 moles are marked \"Check\". Click a circle or a picture to see what changed.");
    EXPECT_FALSE(page->CloseUpButton()->isEnabled());

    page->SelectPair(page->Rows()[1]);
    EXPECT_EQ(page->LabelChange()->text(), "2 - Check: " + page->ChangeText(1));
    EXPECT_TRUE(page->CloseUpButton()->isEnabled());
    page->DeselectMarkers();
    EXPECT_TRUE(page->LabelChange()->text().startsWith("2 of 5"));

    // Far to the left nothing is flagged, and the line says so.
    page->LimitBar()->SetPosition(page->LimitBar()->Min());
    EXPECT_EQ(page->LabelChange()->text(), "None of the 5 moles changed conspicuously at this conspicuity level.");
    EXPECT_FALSE(page->EmptyMessage()->isVisible()) << "the unremarkable rows are still listed";
    // With only the changed ones listed, the message takes the lists' place.
    page->ChangedOnlyButton()->setChecked(true);
    EXPECT_TRUE(page->EmptyMessage()->isVisible());
    EXPECT_FALSE(l->isVisible());
    page->ChangedOnlyButton()->setChecked(false);
    page->LimitBar()->SetPosition(0);
    EXPECT_FALSE(page->EmptyMessage()->isVisible());
    EXPECT_TRUE(l->isVisible());
}

TEST_F(ResultsPage, DoubleClickShowsThePairCloseUp)
{
    QListWidget* r = page->ListViewR();
    emit r->itemDoubleClicked(r->item(1));
    ASSERT_NE(page->CloseUp(), nullptr);
    EXPECT_TRUE(page->CloseUp()->isVisible());
    EXPECT_EQ(page->CloseUp()->Heading()->text(), "2 - Check: " + page->ChangeText(1));
    // The grown mole in the middle of both pictures: darker than the skin at the edge.
    const QImage a = page->CloseUp()->PictureA()->pixmap().toImage();
    const QImage b = page->CloseUp()->PictureB()->pixmap().toImage();
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_LT(qGray(b.pixel(b.width() / 2, b.height() / 2)), qGray(b.pixel(b.width() / 2, 8)) - 30);
    EXPECT_LT(qGray(a.pixel(a.width() / 2, a.height() / 2)), qGray(a.pixel(a.width() / 2, 8)) - 30);
    // Another selection follows in the open close-up.
    page->SelectPair(page->Rows()[0]);
    EXPECT_EQ(page->CloseUp()->Heading()->text(), "1 - Check: " + page->ChangeText(0));
    page->CloseUp()->close();
    QApplication::processEvents();
    // The button under the pictures opens it again for the selected row.
    page->CloseUpButton()->click();
    ASSERT_NE(page->CloseUp(), nullptr);
    EXPECT_EQ(page->CloseUp()->Heading()->text(), "1 - Check: " + page->ChangeText(0));
    page->CloseUp()->close();
}

TEST_F(ResultsPage, ConspicuityBarNamesItsEndsAndStepsFinely)
{
    TFatScrollBar* bar = page->LimitBar();
    EXPECT_EQ(page->LabelFewer()->text(), "fewer");
    EXPECT_EQ(page->LabelMore()->text(), "more");
    EXPECT_FALSE(page->LabelFewer()->isHidden());
    EXPECT_FALSE(page->LabelMore()->isHidden());
    // "fewer" under the left end of the bar, "more" under its right end.
    const QRect barBox = bar->geometry();
    EXPECT_LE(std::abs(page->LabelFewer()->geometry().left() - barBox.left()), 2);
    EXPECT_LE(std::abs(page->LabelMore()->geometry().right() - barBox.right()), 2);
    EXPECT_FALSE(page->LabelFewer()->geometry().intersects(page->LabelScore()->geometry()));
    EXPECT_FALSE(page->LabelMore()->geometry().intersects(page->LabelScore()->geometry()));
    // One arrow step is a twentieth of the half range at most, a page step five arrows.
    const int half = bar->Max();
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    const int step = bar->Position();
    EXPECT_GT(step, 0);
    EXPECT_LE(step, half / 20);
    QTest::keyClick(bar, Qt::Key_PageUp);
    EXPECT_EQ(bar->Position(), 6 * step);
    EXPECT_EQ(page->LabelScore()->text(), "Conspicuity level: " + QString::number(6 * step) + ".0");
    bar->SetPosition(0);
}

class EmptyResultsPage : public test::AppTest {};

// Skin without a single mole: the page says so where the lists would be empty.
TEST_F(EmptyResultsPage, SaysThatNoMoleWasFound)
{
    ComparisonSession session(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
    TFrameShowAnalysis page(session);
    page.resize(1000, 640);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.SetInput(10.0, test::SkinWithDiscs({600, 400}, {}, 1), test::SkinWithDiscs({600, 400}, {}, 2));
    page.StartRun();
    ASSERT_NE(page.Run(), nullptr);
    ASSERT_TRUE(page.Rows().empty());
    EXPECT_EQ(page.LabelChange()->text(), "No mole was found in the analysis region.");
    EXPECT_TRUE(page.EmptyMessage()->isVisible());
    EXPECT_TRUE(page.EmptyMessage()->text().startsWith("No mole was found in the analysis region, so there is nothing"));
    EXPECT_FALSE(page.ListViewL()->isVisible());
    EXPECT_FALSE(page.ListViewR()->isVisible());
}

// A mole that the region's bottom edge cuts in both pictures: its row, its tooltip and its
// close-up say so, and its size is not read as a change.
TEST_F(EmptyResultsPage, AMoleCutByTheEdgeSaysSo)
{
    ComparisonSession session(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
    TFrameShowAnalysis page(session);
    page.resize(1000, 640);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    std::vector<test::Disc> baseline = test::KnownChangesBaseline(), followup = test::KnownChangesFollowup();
    baseline.push_back({{250, 392}, 20, 70});
    followup.push_back({{253, 394}, 20, 70});
    page.SetInput(10.0, test::SkinWithDiscs({600, 400}, baseline, 1), test::SkinWithDiscs({600, 400}, followup, 2));
    page.StartRun();
    ASSERT_NE(page.Run(), nullptr);
    int cutRow = -1;
    for (int row = 0; row < int(page.Rows().size()); ++row)
        if (page.ChangeText(row).contains("cut by the edge of the region"))
            cutRow = row;
    ASSERT_GE(cutRow, 0);
    EXPECT_TRUE(page.ChangeText(cutRow).endsWith(", cut by the edge of the region: size not compared"))
        << page.ChangeText(cutRow).toStdString();
    EXPECT_TRUE(page.ListViewR()->item(cutRow)->toolTip().contains("cut by the edge of the region"));
    EXPECT_FALSE(page.Rows()[std::size_t(cutRow)]->IsSuspicious());
    page.SelectPair(page.Rows()[std::size_t(cutRow)]);
    page.CloseUpButton()->click();
    ASSERT_NE(page.CloseUp(), nullptr);
    EXPECT_TRUE(page.CloseUp()->Heading()->text().endsWith("size not compared"));
    page.CloseUp()->close();
}

} // namespace
