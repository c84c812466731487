// The picture graph: zoom, scrolling, background drawing, and editing links and nodes with the
// mouse the way a person does it.
#include "platform/TCircularNode.h"
#include "platform/TGraphLink.h"
#include "platform/TRectangularNode.h"
#include "platform/TSimpleGraph.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace varnel;

namespace {

// Left half red, right half blue, with a green pixel at (10, 10) for alignment checks.
QImage testPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
    // Set after the fill so it overrides the red already at (10, 10).
    img.setPixel(10, 10, qRgb(0, 255, 0));
    return img;
}

// Each test gets a fresh 400 by 300 graph over a 1000 by 800 picture whose bounds match it, shown
// and exposed, so mouse events and grabs go through real painting.
class SimpleGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph = std::make_unique<TSimpleGraph>();
        graph->resize(400, 300);
        picture = testPicture(1000, 800);
        graph->setBackground(picture);
        graph->setGraphBounds(QRectF(0, 0, 1000, 800));
        graph->setFixedScrollBars(true);
        graph->setMarkerSize(8);
        graph->setMinNodeSize(10);
        graph->show();
        // ASSERT in SetUp stops the test if the window never appears, since mouse events and grabs
        // need an exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graph.get()));
    }
    void TearDown() override
    {
        // Resetting first means the check below counts only windows that outlive the graph.
        graph.reset();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left open";
    }

    QWidget* vp() const { return graph->viewport(); }
    // fromGraph gives integer viewport pixels, so every helper below acts on the screen pixel
    // nearest a graph point.
    QPoint screen(const QPointF& p) const { return graph->fromGraph(p); }
    void press(const QPointF& p) { QTest::mousePress(vp(), Qt::LeftButton, {}, screen(p)); }
    void moveTo(const QPointF& p) { QTest::mouseMove(vp(), screen(p)); }
    void release(const QPointF& p) { QTest::mouseRelease(vp(), Qt::LeftButton, {}, screen(p)); }
    // Drags in screen pixels, in a few steps like a hand does.
    void dragScreen(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(vp(), Qt::LeftButton, {}, from);
        // Four moves at quarter steps; the last lands on to, so the release is where the final
        // move ended.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(vp(), from + (to - from) * i / 4);
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, to);
    }
    void drag(const QPointF& from, const QPointF& to) { dragScreen(screen(from), screen(to)); }
    QColor colourAt(const QPointF& graphPoint)
    {
        const QImage shot = vp()->grab().toImage();
        // Mapped through the viewport transform and floored, so (10.5, 10.5) at 100 % falls inside
        // the screen pixel that shows picture pixel (10, 10) rather than on its edge.
        const QPointF at = graph->viewportTransform().map(graphPoint);
        return shot.pixelColor(int(std::floor(at.x())), int(std::floor(at.y())));
    }

    std::unique_ptr<TSimpleGraph> graph;
    QImage picture;
};

// Each zoom call has its own fixed point: zoCenter keeps the visible centre, zoTopLeft keeps the
// graph point at viewport (0, 0), zoomKeeping keeps a given point at its screen pixel, and zoomOn
// centres a point.
TEST_F(SimpleGraphTest, ZoomKeepsTheRequestedPointInPlace)
{
    graph->setZoom(100);
    graph->centerOnGraphPoint(QPointF(500, 400));
    const QPointF centre = graph->visibleCenter();

    graph->setZoom(250, zoCenter);
    EXPECT_DOUBLE_EQ(graph->zoom(), 250);
    EXPECT_NEAR(graph->visibleCenter().x(), centre.x(), 1.0);
    EXPECT_NEAR(graph->visibleCenter().y(), centre.y(), 1.0);

    const QPointF topLeft = graph->toGraph(QPoint(0, 0));
    graph->setZoom(400, zoTopLeft);
    EXPECT_NEAR(graph->toGraph(QPoint(0, 0)).x(), topLeft.x(), 0.5);
    EXPECT_NEAR(graph->toGraph(QPoint(0, 0)).y(), topLeft.y(), 0.5);

    const QPointF spot(620, 330);
    const QPoint before = screen(spot);
    graph->zoomKeeping(180, spot);
    // The spot may move by at most 2 screen pixels, counted as a Manhattan distance.
    EXPECT_LE((screen(spot) - before).manhattanLength(), 2);

    graph->zoomOn(300, QPointF(700, 600));
    EXPECT_NEAR(graph->visibleCenter().x(), 700, 1.0);
    EXPECT_NEAR(graph->visibleCenter().y(), 600, 1.0);
}

TEST_F(SimpleGraphTest, ScrollPositionsAreReadableSettableAndReported)
{
    graph->setZoom(100);
    QSignalSpy spy(graph.get(), &TSimpleGraph::scrolled);
    graph->setScrollPosition(QPoint(120, 75));
    EXPECT_EQ(graph->scrollPosition(), QPoint(120, 75));
    // Setting both axes must emit scrolled at least twice, the first for the horizontal axis with
    // its new value 120.
    ASSERT_GE(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 120);

    // false reads back as ScrollBarAlwaysOff and true as ScrollBarAlwaysOn.
    graph->setScrollBarsVisible(false, false);
    EXPECT_EQ(graph->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    graph->setScrollBarsVisible(true, true);
    EXPECT_EQ(graph->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(SimpleGraphTest, BackgroundLinesUpWithGraphCoordinatesAtEveryZoom)
{
    // Picture pixels 490 and 510 lie ten units either side of the red-blue split at 500, so even
    // scaled down to 25 % each is sampled inside a single colour.
    for (double zoom : {25.0, 60.0, 100.0, 400.0, 1200.0}) {
        SCOPED_TRACE(zoom);
        graph->zoomOn(zoom, QPointF(500, 400));
        QApplication::processEvents();
        EXPECT_EQ(colourAt(QPointF(490, 400)), QColor(200, 0, 0));
        EXPECT_EQ(colourAt(QPointF(510, 400)), QColor(0, 0, 200));
    }
    // Single picture pixels are exact from 100 % up.
    for (double zoom : {100.0, 800.0}) {
        SCOPED_TRACE(zoom);
        graph->zoomOn(zoom, QPointF(10, 10));
        QApplication::processEvents();
        // Sampling at pixel centres checks that picture pixel (10, 10) is drawn on the graph
        // square from 10 to 11 and that its right neighbour is red.
        EXPECT_EQ(colourAt(QPointF(10.5, 10.5)), QColor(0, 255, 0));
        EXPECT_EQ(colourAt(QPointF(11.5, 10.5)), QColor(200, 0, 0));
    }
    // Outside the picture the graph's colour shows.
    graph->setColor(QColor(0xBB, 0xBB, 0xBB));
    // At 20 % the picture spans 200 by 160 screen pixels, smaller than the 400 by 300 viewport, so
    // part of the viewport lies outside the picture.
    graph->setZoom(20);
    QApplication::processEvents();
    EXPECT_EQ(vp()->grab().toImage().pixelColor(1, 1), QColor(0xBB, 0xBB, 0xBB));
}

TEST_F(SimpleGraphTest, DraggingALinkEndMovesOnlyThatEndInWholeUnits)
{
    graph->zoomOn(200, QPointF(500, 400));
    TGraphLink* link = graph->insertLink(QPointF(470, 390), QPointF(530, 410));
    link->setBeginStyle(lsCircle);
    link->setEndStyle(lsDiamond);
    link->setBeginSize(12);
    link->setEndSize(12);
    QSignalSpy moved(graph.get(), &TSimpleGraph::objectMoveResize);
    QSignalSpy finished(graph.get(), &TSimpleGraph::objectMoveResizeFinished);
    QSignalSpy selection(graph.get(), &TSimpleGraph::selectionChanged);

    // Grabbed 3 screen pixels beside the end; at 200 % one screen pixel is half a unit.
    dragScreen(screen(QPointF(530, 410)) + QPoint(3, 0), screen(QPointF(530, 410)) + QPoint(3 + 21, -11));
    EXPECT_EQ(link->point(0), QPointF(470, 390));
    EXPECT_EQ(link->point(1), QPointF(541, 404));  // (21, -11) px = (10.5, -5.5) units, rounded away from 0
    EXPECT_TRUE(link->isObjectSelected());
    EXPECT_GE(moved.count(), 1);
    // objectMoveResizeFinished fires exactly once for the whole drag, while objectMoveResize need
    // only fire at least once.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_GE(selection.count(), 1);

    // Grabbing the middle of the line moves the whole link.
    drag(QPointF(505, 397.5), QPointF(495, 417.5));
    // The drag is (-10, +20) units and is added to both ends: (470, 390) becomes (460, 410) and
    // (541, 404) becomes (531, 424).
    EXPECT_EQ(link->point(0), QPointF(460, 410));
    EXPECT_EQ(link->point(1), QPointF(531, 424));
}

TEST_F(SimpleGraphTest, LinkDragsStayInsideTheBoundsAndPassTheFilter)
{
    graph->setZoom(100);
    graph->centerOnGraphPoint(QPointF(80, 80));
    TGraphLink* link = graph->insertLink(QPointF(40, 60), QPointF(120, 60));
    link->setBeginStyle(lsCircle);
    link->setBeginSize(10);

    // Past the left edge: the end stops at x = 0.
    drag(QPointF(40, 60), QPointF(-30, 70));
    // Only x is held at 0; y follows the mouse to 70, since only the left edge was crossed.
    EXPECT_EQ(link->point(0), QPointF(0, 70));

    // A filter that keeps the first point left of x = 100.
    std::vector<std::vector<bool>> seen;
    // The filter gets the link, the proposed points, which it may change in place, and one flag
    // per point for which ones moved; here it caps point 0 at x = 100.
    graph->setLinkFilter([&](TGraphLink*, QPolygonF& pts, const std::vector<bool>& moved) {
        seen.push_back(moved);
        pts[0].setX(std::min(pts[0].x(), 100.0));
    });
    // Unfiltered this drag would put the begin at x = 150; the filter holds it at 100.
    drag(QPointF(0, 70), QPointF(150, 70));
    EXPECT_EQ(link->point(0), QPointF(100, 70));
    EXPECT_EQ(link->point(1), QPointF(120, 60)) << "only the grabbed end moved";
    ASSERT_FALSE(seen.empty());
    // The last call's flags are {true, false}: only point 0, the grabbed begin, moved.
    EXPECT_EQ(seen.back(), (std::vector<bool>{true, false}));
}

TEST_F(SimpleGraphTest, RectangleResizesByHandleMovesByBodyAndKeepsItsMinimumSize)
{
    graph->setZoom(100);
    graph->centerOnGraphPoint(QPointF(150, 150));
    TRectangularNode* node = graph->insertRectangle(QRectF(100, 100, 100, 80));
    QSignalSpy moved(graph.get(), &TSimpleGraph::objectMoveResize);

    // First press selects (handles appear), then the bottom-right handle resizes.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, screen(QPointF(150, 140)));
    ASSERT_TRUE(node->isObjectSelected());
    // The bottom-right handle at (200, 180) moved by (30, 20) grows the 100 by 80 rectangle to 130
    // by 100, with its top-left fixed.
    drag(QPointF(200, 180), QPointF(230, 200));
    EXPECT_EQ(node->rect(), QRectF(100, 100, 130, 100));

    // Dragging the top-left handle past the opposite corner leaves the minimum size.
    drag(QPointF(100, 100), QPointF(300, 300));
    EXPECT_EQ(node->rect(), QRectF(220, 190, 10, 10));

    // Grabbed inside at (225, 195) and moved by (-100, -100), the node keeps its size: (220, 190)
    // becomes (120, 90).
    drag(QPointF(225, 195), QPointF(125, 95));
    EXPECT_EQ(node->rect(), QRectF(120, 90, 10, 10));
    EXPECT_GE(moved.count(), 3);

    // A node that may only be moved moves when grabbed at its corner.
    TCircularNode* circle = graph->insertCircle(QRectF(40, 200, 60, 60));
    circle->setNodeOptions(gnoMovable);
    // Clicking the circle selects it and drops the rectangle from the selection.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, screen(QPointF(70, 230)));
    ASSERT_TRUE(circle->isObjectSelected());
    EXPECT_FALSE(node->isObjectSelected());
    // Grabbed near its left edge, the move-only circle moves by (10, 10) from (40, 200) to (50,
    // 210) instead of resizing.
    drag(QPointF(44, 230), QPointF(54, 240));
    EXPECT_EQ(circle->rect(), QRectF(50, 210, 60, 60));
}

TEST_F(SimpleGraphTest, HandlesStayGrabbableAtSmallZoom)
{
    TRectangularNode* node = graph->insertRectangle(QRectF(200, 200, 400, 300));
    graph->setMarkerSize(4);
    graph->zoomOn(10, QPointF(400, 350));
    node->setObjectSelected(true);
    // 4 units are 0.4 screen pixels at 10 %; the handle still spans several pixels.
    const QPoint corner = screen(QPointF(600, 500));
    // handleAt reports handle 4 for a point 3 screen pixels beyond the bottom-right corner on both
    // axes.
    EXPECT_EQ(node->handleAt(graph->toGraph(corner + QPoint(3, 3))), 4);
    dragScreen(corner + QPoint(2, 2), corner + QPoint(12, 2));
    // A 10-pixel drag to the right at 10 % is 100 units, so the width grows from 400 to 500 while
    // left, top and height stay.
    EXPECT_EQ(node->rect(), QRectF(200, 200, 500, 300));
}

TEST_F(SimpleGraphTest, HoverAndClickAndPanMode)
{
    graph->setZoom(100);
    graph->centerOnGraphPoint(QPointF(150, 150));
    TCircularNode* circle = graph->insertCircle(QRectF(120, 120, 60, 60));
    QSignalSpy enter(graph.get(), &TSimpleGraph::nodeMouseEnter);
    QSignalSpy leave(graph.get(), &TSimpleGraph::nodeMouseLeave);
    QSignalSpy clicks(graph.get(), &TSimpleGraph::clicked);
    QSignalSpy mouse(graph.get(), &TSimpleGraph::mouseMoved);

    // Starting outside the circle makes the next move an entry, so exactly one nodeMouseEnter is
    // counted.
    moveTo(QPointF(60, 60));
    moveTo(QPointF(150, 150));
    ASSERT_EQ(enter.count(), 1);
    EXPECT_EQ(enter.at(0).at(0).value<TGraphNode*>(), circle);
    moveTo(QPointF(60, 60));
    EXPECT_EQ(leave.count(), 1);
    EXPECT_GE(mouse.count(), 3);
    EXPECT_NEAR(mouse.last().at(0).toPointF().x(), 60, 1);

    graph->setCommandMode(cmPan);
    const QPoint scroll = graph->scrollPosition();
    QSignalSpy scrolled(graph.get(), &TSimpleGraph::scrolled);
    // In pan mode the view moves against the mouse: dragging left 40 and up 30 scrolls right 40
    // and down 30, and no click is reported.
    dragScreen(screen(QPointF(150, 150)), screen(QPointF(150, 150)) - QPoint(40, 30));
    EXPECT_EQ(circle->rect(), QRectF(120, 120, 60, 60)) << "objects stay put while panning";
    EXPECT_EQ(graph->scrollPosition(), scroll + QPoint(40, 30));
    EXPECT_GE(scrolled.count(), 1);
    EXPECT_EQ(clicks.count(), 0);

    // Still in pan mode, a click without movement is reported with its graph position.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, screen(QPointF(150, 150)));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_NEAR(clicks.at(0).at(0).toPointF().x(), 150, 1);
    EXPECT_EQ(graph->objectAt(clicks.at(0).at(0).toPointF()), circle);

    // Removing the hovered node reports that the mouse left it.
    moveTo(QPointF(150, 150));
    const int leftBefore = leave.count();
    graph->removeObject(circle);
    EXPECT_EQ(leave.count(), leftBefore + 1);
    EXPECT_TRUE(graph->objects().empty());
}

TEST_F(SimpleGraphTest, WheelIsReportedUnlessTheGraphScrollsByIt)
{
    graph->setZoom(100);
    QSignalSpy turned(graph.get(), &TSimpleGraph::wheelTurned);
    auto sendWheel = [&] {
        const QPointF pos(100, 100);
        // One notch downwards, angle delta (0, -120), at viewport (100, 100).
        QWheelEvent e(pos, vp()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp(), &e);
    };
    graph->setScrollPosition(QPoint(0, 200));
    // By default the wheel is only reported: wheelTurned carries the angle delta and the scroll
    // position stays at 200.
    sendWheel();
    ASSERT_EQ(turned.count(), 1);
    EXPECT_EQ(turned.at(0).at(0).toPoint(), QPoint(0, -120));
    EXPECT_EQ(graph->scrollPosition().y(), 200);

    graph->setWheelScrolls(true);
    // With wheel scrolling on, the same turn scrolls down and wheelTurned is not emitted again.
    sendWheel();
    EXPECT_EQ(turned.count(), 1);
    EXPECT_GT(graph->scrollPosition().y(), 200);
}

TEST_F(SimpleGraphTest, ObjectsCarryTheirLookAndData)
{
    TGraphLink* a = graph->insertLink(QPointF(1, 2), QPointF(3, 4));
    TRectangularNode* r = graph->insertRectangle(QRectF(10, 10, 20, 20));
    a->setPenColor(QColor(0x61, 0x9C, 0xDB));
    a->setPenWidth(3);
    a->setCaption("A");
    QFont f = a->captionFont();
    f.setPixelSize(20);
    a->setCaptionFont(f);
    // Each object's data pointer refers to the other, and dataAs reads it back as the given type.
    a->setDataPointer(r);
    r->setDataPointer(a);
    EXPECT_EQ(a->pen().color(), QColor(0x61, 0x9C, 0xDB));
    EXPECT_EQ(a->pen().widthF(), 3.0);
    EXPECT_EQ(a->captionFont().pixelSize(), 20);
    EXPECT_EQ(a->dataAs<TRectangularNode>(), r);
    EXPECT_EQ(r->dataAs<TGraphLink>(), a);
    ASSERT_EQ(graph->objects().size(), 2u);
    // objects() keeps insertion order, so the link inserted first is at index 0.
    EXPECT_EQ(graph->objects()[0], a);

    // Not selectable: neither a click nor a request selects it.
    a->setOptions(goShowCaption);
    a->setObjectSelected(true);
    EXPECT_FALSE(a->isObjectSelected());
    graph->selectObject(r);
    EXPECT_EQ(graph->selectedObjects(), std::vector<TGraphObject*>{r});
    // clearSelection empties the selection but keeps the objects; clearObjects then removes them.
    graph->clearSelection();
    EXPECT_TRUE(graph->selectedObjects().empty());
    graph->clearObjects();
    EXPECT_TRUE(graph->objects().empty());
}

} // namespace
