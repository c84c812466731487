/*
 * Tests two widgets. The first is a scroll bar whose arrows and track move its position by its own
 * small and large steps. The position stays inside limits that are sorted when given and that
 * re-clamp it when they change, and PositionChanged fires only on a real move. The zoom-bar
 * styling and limits are checked as well. The second is a status bar of fixed-width panels and one
 * stretching last panel, where text too long for a fixed panel is elided and kept whole in the
 * tooltip.
 */
#include "platform/TFatScrollBar.h"
#include "platform/TStatusBarPro.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varnel;

TEST(FatScrollBar, ClicksMoveThePositionWithinTheLimits)
{
    TFatScrollBar bar;
    bar.resize(240, 24);
    StyleZoomBar(&bar);
    // The first argument is the position and the other two are the limits, as the later test with
    // limits given in reverse shows.
    bar.SetParams(100, 0, 800);
    QSignalSpy spy(&bar, &TFatScrollBar::PositionChanged);
    // The expected moves use the bar's own step sizes, so they follow whatever the style sets.
    const int small = bar.SmallChange(), large = bar.LargeChange();
    // x: 5 = left arrow, 235 = right arrow, 200 = track right of the scroller, 30 = track left of it.
    const struct { int x; int from; int expected; } clicks[] = {
        {235, 100, 100 + small}, {5, 100, 100 - small}, {200, 100, 100 + large}, {30, 400, 400 - large},
        {5, 0, 0}, {235, 800, 800},
    };
    // The last two clicks press an arrow at the limit it points to, so the position stays put and
    // no signal may fire.
    for (const auto& c : clicks) {
        bar.SetPosition(c.from);
        // Cleared after SetPosition, so only a move made by the click itself is counted.
        spy.clear();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(c.x, 12));
        EXPECT_EQ(bar.Position(), c.expected) << "click at " << c.x << " from " << c.from;
        EXPECT_EQ(spy.size(), c.expected == c.from ? 0 : 1);
    }
}

TEST(FatScrollBar, LimitsKeepThePositionInside)
{
    TFatScrollBar bar;
    // The limits are sorted to -921..900 and the position 5000 is clamped to 900.
    bar.SetParams(5000, 900, -921); // limits given the wrong way round
    EXPECT_EQ(bar.Min(), -921);
    EXPECT_EQ(bar.Max(), 900);
    EXPECT_EQ(bar.Position(), 900);
    // Narrowing a limit past the position drags the position with it: 900 falls to 100, then 100
    // rises to 500.
    bar.SetMax(100);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetMin(500);
    EXPECT_EQ(bar.Min(), 500);
    EXPECT_EQ(bar.Position(), 500);
}

TEST(FatScrollBar, ZoomBarLook)
{
    TFatScrollBar bar;
    StyleZoomBar(&bar);
    const FatScrollBarStyle& s = bar.Style();
    EXPECT_TRUE(s.horizontal);
    EXPECT_EQ(s.arrowWidth, 24);
    EXPECT_EQ(s.scrollerWidth, 12);
    EXPECT_EQ(s.trackBorder, QColor("#FFFFFF"));
    EXPECT_EQ(s.arrowBorderIdle, QColor("#FFFFFF"));
    EXPECT_EQ(s.arrowBorderHot, QColor("#C8C8C8"));
    EXPECT_EQ(s.arrowBorderPressed, QColor("#A0A0A0"));
    EXPECT_EQ(s.scrollerBorderIdle, QColor("#639DDB"));
    EXPECT_EQ(s.scrollerBorderHot, QColor("#969696"));
    EXPECT_EQ(s.scrollerBorderPressed, QColor("#969696"));
    EXPECT_EQ(s.scrollerFillIdle, QColor("#BBD4EF"));
    EXPECT_EQ(s.scrollerFillHot, QColor("#639DDB"));
    EXPECT_EQ(s.scrollerFillPressed, QColor("#639DDB"));

    // Min, max and position are the values the zoom conversion gives for these two size pairs; the
    // maximum is computed through ZoomToBarPosition rather than written as a number.
    SetZoomBarLimits(&bar, {3000, 2000}, {600, 500});
    EXPECT_EQ(bar.Min(), -921);
    EXPECT_EQ(bar.Max(), ZoomToBarPosition(32768.0 / 3000));
    EXPECT_EQ(bar.Position(), -699);
}

TEST(StatusBarPro, FixedPanelsAndAStretchingLastOne)
{
    TStatusBarPro bar({240, 180, 180, 200});
    ASSERT_EQ(bar.PanelCount(), 4);
    EXPECT_EQ(bar.Panel(0)->minimumWidth(), 240);
    EXPECT_EQ(bar.Panel(0)->maximumWidth(), 240);
    EXPECT_EQ(bar.Panel(2)->maximumWidth(), 180);
    EXPECT_TRUE(bar.Panel(3)->alignment() & Qt::AlignRight);
    bar.SetPanelText(3, "Varnel Home");
    // Indexes outside 0..3 are ignored on write and read back as an empty string.
    bar.SetPanelText(4, "ignored");
    bar.SetPanelText(-1, "ignored");
    EXPECT_EQ(bar.PanelText(3), "Varnel Home");
    EXPECT_EQ(bar.PanelText(4), "");

    // A text too wide for its fixed panel ends in an ellipsis there, whole in the tooltip.
    const QString name = "Back, upper left, last visit 19 Oct 2026 and a few more words";
    bar.SetPanelText(1, name);
    EXPECT_EQ(bar.PanelText(1), name);
    EXPECT_TRUE(bar.Panel(1)->text().endsWith(QChar(0x2026))) << bar.Panel(1)->text().toStdString();
    // The elided text must leave 12 pixels of the 180-pixel panel free.
    EXPECT_LE(bar.Panel(1)->fontMetrics().horizontalAdvance(bar.Panel(1)->text()), 180 - 12);
    EXPECT_EQ(bar.Panel(1)->toolTip(), name);
    // A text that fits is shown whole and clears the earlier tooltip.
    bar.SetPanelText(1, "new-back.jpg");
    EXPECT_EQ(bar.Panel(1)->text(), "new-back.jpg");
    EXPECT_TRUE(bar.Panel(1)->toolTip().isEmpty());
    // The stretching last panel shows everything.
    bar.SetPanelText(3, name);
    EXPECT_EQ(bar.Panel(3)->text(), name);
}
