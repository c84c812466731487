/*
 * Implements a draggable polyline whose bounds, hit area and painting all derive from its points
 * and end symbols. grabRadius, shared by boundingRect, shape and pointAt, lets each point be
 * grabbed over its symbol or handle plus a few screen pixels. A press records the grabbed point
 * (or the whole line) and a snapshot of the points; each move and the release rebuild the points
 * from that snapshot through the graph's limitMove and link filter, then report objectMoveResize.
 * The release reports objectMoveResizeFinished when the points differ from the snapshot.
 */
#include "platform/TGraphLink.h"

#include "platform/TSimpleGraph.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QtMath>
#include <cmath>

namespace varnel {

namespace {
// Extra grab tolerance around ends and lines, screen pixels.
constexpr qreal GrabPixels = 3;
// Width in screen pixels of the band along the line that takes a press, so thin lines stay easy to
// hit.
constexpr qreal LineGrabPixels = 8;

// Distance from the centre of a symbol to its outline in direction `dir` (unit vector).
qreal outlineDistance(TLinkStyle style, qreal size, const QPointF& dir)
{
    const qreal h = size / 2.0;
    switch (style) {
    case lsCircle: return h;
    case lsDiamond: {
        // On a diamond |x| + |y| = h, so along a unit direction the outline lies at h / (|dx| +
        // |dy|): for size 10, 5 along an axis and about 3.54 along a diagonal.
        const qreal s = std::abs(dir.x()) + std::abs(dir.y());
        return s > 0 ? h / s : h;
    }
    case lsNone: break;
    }
    return 0;
}
} // namespace

TGraphLink::TGraphLink(const QPointF& begin, const QPointF& end)
{
    m_points << begin << end;
    setZValue(1);  // links lie above nodes
}

void TGraphLink::setPoint(int index, const QPointF& p)
{
    // Out-of-range indexes and unchanged points are ignored, so no needless move notification is
    // sent.
    if (index < 0 || index >= pointCount() || m_points[index] == p)
        return;
    prepareGeometryChange();
    m_points[index] = p;
    update();
    notifyMoveResize();
}

void TGraphLink::setPoints(const QPolygonF& points)
{
    // Fewer than two points are refused, so the first and last points stay distinct indexes for
    // the end symbols.
    if (points.size() < 2 || points == m_points)
        return;
    prepareGeometryChange();
    m_points = points;
    update();
    notifyMoveResize();
}

void TGraphLink::setBeginStyle(TLinkStyle style)
{
    prepareGeometryChange();
    m_beginStyle = style;
    update();
}

void TGraphLink::setEndStyle(TLinkStyle style)
{
    prepareGeometryChange();
    m_endStyle = style;
    update();
}

void TGraphLink::setBeginSize(int size)
{
    prepareGeometryChange();
    m_beginSize = std::max(0, size);
    update();
}

void TGraphLink::setEndSize(int size)
{
    prepareGeometryChange();
    m_endSize = std::max(0, size);
    update();
}

TLinkStyle TGraphLink::styleAt(int index) const
{
    if (index == 0)
        return m_beginStyle;
    if (index == pointCount() - 1)
        return m_endStyle;
    return lsNone;
}

qreal TGraphLink::symbolRadius(int index) const
{
    const TLinkStyle style = styleAt(index);
    if (style == lsNone)
        return 0;
    // Only the first and last points reach here, since styleAt gives interior points lsNone.
    return (index == 0 ? m_beginSize : m_endSize) / 2.0;
}

qreal TGraphLink::grabRadius(int index) const
{
    // The larger of handle half-size and symbol radius, plus 3 screen pixels converted to graph
    // units.
    return std::max(symbolRadius(index), handleSize() / 2) + GrabPixels * unitsPerPixel();
}

QRectF TGraphLink::objectRect() const
{
    return m_points.boundingRect();
}

QRectF TGraphLink::boundingRect() const
{
    // The margin covers the line grab band, each point's grab circle plus pen, and two more
    // pixels; the caption above the first segment is added with a caption-height border.
    qreal margin = std::max(pen().widthF(), LineGrabPixels * unitsPerPixel());
    for (int i = 0; i < pointCount(); ++i)
        margin = std::max(margin, grabRadius(i) + pen().widthF());
    margin += 2 * unitsPerPixel();
    QRectF r = objectRect().adjusted(-margin, -margin, margin, margin);
    if (pointCount() >= 2) {
        const QPointF mid = (m_points[0] + m_points[1]) / 2;
        const QRectF c = captionRect(mid - QPointF(0, pen().widthF()), Qt::AlignHCenter | Qt::AlignBottom);
        if (!c.isEmpty())
            r = r.united(c.adjusted(-c.height(), -c.height(), c.height(), c.height()));
    }
    return r;
}

QPainterPath TGraphLink::shape() const
{
    QPainterPath line(m_points.first());
    for (int i = 1; i < pointCount(); ++i)
        line.lineTo(m_points[i]);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(pen().widthF(), LineGrabPixels * unitsPerPixel()));
    QPainterPath path = stroker.createStroke(line);
    for (int i = 0; i < pointCount(); ++i) {
        const qreal r = grabRadius(i);
        path.addEllipse(m_points[i], r, r);
    }
    // Winding fill keeps the grab circles solid where they overlap the stroked line; the default
    // odd-even rule would cut holes there.
    path.setFillRule(Qt::WindingFill);
    return path;
}

int TGraphLink::pointAt(const QPointF& graphPoint) const
{
    int best = -1;
    qreal bestDistance = 0;
    for (int i = 0; i < pointCount(); ++i) {
        const qreal d = QLineF(graphPoint, m_points[i]).length();
        // The nearest point within its own grab radius wins; on equal distances the lower index is
        // kept.
        if (d <= grabRadius(i) && (best < 0 || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void TGraphLink::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    const int n = pointCount();
    auto drawShape = [&](const QPen& p, const QBrush& b) {
        painter->setPen(p);
        // Segments, cut back at the end symbols so the marked spots stay visible.
        for (int i = 0; i + 1 < n; ++i) {
            const QPointF a = m_points[i];
            const QPointF c = m_points[i + 1];
            const qreal len = QLineF(a, c).length();
            if (len <= 0)
                continue;
            const QPointF dir = (c - a) / len;
            const qreal cutA = i == 0 ? outlineDistance(m_beginStyle, m_beginSize, dir) : 0;
            const qreal cutB = i + 1 == n - 1 ? outlineDistance(m_endStyle, m_endSize, dir) : 0;
            // When both cuts reach the segment length the symbols touch and the segment is left
            // out: points 6 apart with two circles of size 10 cut 5 + 5.
            if (cutA + cutB < len)
                painter->drawLine(a + dir * cutA, c - dir * cutB);
        }
        painter->setBrush(b);
        for (int i : {0, n - 1}) {
            const qreal h = symbolRadius(i);
            const QPointF c = m_points[i];
            if (styleAt(i) == lsCircle) {
                painter->drawEllipse(c, h, h);
            } else if (styleAt(i) == lsDiamond) {
                const QPointF corners[4] = {c + QPointF(0, -h), c + QPointF(h, 0), c + QPointF(0, h), c + QPointF(-h, 0)};
                painter->drawPolygon(corners, 4);
            }
        }
    };

    const QPen p = effectivePen();
    if (isSelected()) {
        // A light rim under the whole marker shows the selection without hiding the spots
        // the ends mark.
        const qreal rimWidth = (p.isCosmetic() ? unitsPerPixel() : p.widthF()) + 4 * unitsPerPixel();
        // The rim is four pixels wider than the marker pen, a cosmetic pen counting as one pixel,
        // so about two pixels of white show on each side.
        QPen rim(QColor(255, 255, 255, 210), rimWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        drawShape(rim, Qt::NoBrush);
    }
    drawShape(p, brush());

    if (n >= 2)
        paintCaption(painter, (m_points[0] + m_points[1]) / 2 - QPointF(0, pen().widthF()),
                     Qt::AlignHCenter | Qt::AlignBottom);

    if (isSelected()) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        // Handles are drawn only at points without a symbol, since a symbol already frames its
        // point.
        for (int i = 0; i < n; ++i)
            if (styleAt(i) == lsNone)
                paintHandle(painter, m_points[i], true);
    }
}

void TGraphLink::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!interactive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (options() & goSelectable) {
        // Control keeps other selected items; a plain click leaves this link selected alone.
        if (!(event->modifiers() & Qt::ControlModifier) && scene())
            scene()->clearSelection();
        setSelected(true);
    }
    m_dragging = true;
    m_dragPoint = pointAt(event->scenePos());
    m_pressPos = event->scenePos();
    // Each move is recomputed from this snapshot and the press position, so clamping in one move
    // does not carry into the next.
    m_pressPoints = m_points;
    event->accept();
}

void TGraphLink::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    applyDrag(roundedDelta(m_pressPos, event->scenePos()));
}

void TGraphLink::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    applyDrag(roundedDelta(m_pressPos, event->scenePos()));
    m_dragging = false;
    if (m_points != m_pressPoints && m_graph)
        emit m_graph->objectMoveResizeFinished(this);
}

void TGraphLink::applyDrag(const QPointF& requested)
{
    QPolygonF proposed = m_pressPoints;
    // moved flags the points the drag changes, all of them for a line drag and only the grabbed
    // one for an end drag; the link filter receives it with the proposed points before they are
    // applied.
    std::vector<bool> moved(std::size_t(pointCount()), m_dragPoint < 0);
    QPointF delta = requested;
    if (m_dragPoint >= 0) {
        moved[std::size_t(m_dragPoint)] = true;
        const QPointF p = m_pressPoints[m_dragPoint];
        // A single point is limited as an empty rectangle at its press position, a whole-line drag
        // by the bounding box of all points.
        delta = m_graph ? m_graph->limitMove(QRectF(p, QSizeF(0, 0)), delta) : delta;
        proposed[m_dragPoint] = p + delta;
    } else {
        delta = m_graph ? m_graph->limitMove(m_pressPoints.boundingRect(), delta) : delta;
        proposed.translate(delta);
    }
    if (m_graph && m_graph->linkFilter())
        m_graph->linkFilter()(this, proposed, moved);
    if (proposed == m_points)
        return;
    prepareGeometryChange();
    m_points = proposed;
    update();
    notifyMoveResize();
}

void TGraphLink::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (!interactive())
        unsetCursor();
    else if (pointAt(event->scenePos()) >= 0)
        setCursor(Qt::CrossCursor);
    else
        setCursor(Qt::SizeAllCursor);
    TGraphObject::hoverMoveEvent(event);
}

} // namespace varnel
