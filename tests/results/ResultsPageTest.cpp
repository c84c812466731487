// The results page as a person uses it, after a real analysis of synthetic pictures with four
// moles each (one grown, one new, one gone).
#include "support/ResultsPageFixture.h"

#include "analysis/AnalysisRun.h"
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

} // namespace
