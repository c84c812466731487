/*
 * Implements a rectangle-based node that can be selected, moved and resized by eight handles,
 * leaving the outline shape to subclasses. A press picks a handle with handleAt, or the whole node
 * if movable, and snapshots the rectangle; moves rebuild the rectangle from that snapshot through
 * resized or the graph's limitMove, then the node filter, and report objectMoveResize. Release
 * reports objectMoveResizeFinished if the rectangle changed. Hover events keep the graph's
 * m_hovered in step, emit nodeMouseEnter and nodeMouseLeave, and set a cursor matching the part
 * under the mouse.
 */
#include "platform/TGraphNode.h"

#include "platform/TSimpleGraph.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>
#include <utility>

namespace varnel {

namespace {
constexpr qreal GrabPixels = 2;
// Half-width in screen pixels of the band around the outline that still takes a press.
constexpr qreal OutlineGrabPixels = 6;
} // namespace

// Normalising keeps left ≤ right and top ≤ bottom even for a rectangle given with negative size,
// which resized relies on.
TGraphNode::TGraphNode(const QRectF& rect)
    : m_rect(rect.normalized())
{
}

void TGraphNode::setNodeOptions(int options)
{
    prepareGeometryChange();
    m_nodeOptions = options;
    update();
}

void TGraphNode::setRect(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    if (r == m_rect)
        return;
    prepareGeometryChange();
    m_rect = r;
    update();
    notifyMoveResize();
}

bool TGraphNode::showsResizeHandles() const
{
    return isSelected() && (m_nodeOptions & gnoResizable);
}

QPointF TGraphNode::handleCenter(int index) const
{
    // Handles are numbered clockwise from the top-left corner: even indexes are corners, odd ones
    // edge middles.
    const QRectF& r = m_rect;
    switch (index) {
    case 0: return r.topLeft();
    case 1: return QPointF(r.center().x(), r.top());
    case 2: return r.topRight();
    case 3: return QPointF(r.right(), r.center().y());
    case 4: return r.bottomRight();
    case 5: return QPointF(r.center().x(), r.bottom());
    case 6: return r.bottomLeft();
    default: return QPointF(r.left(), r.center().y());
    }
}

int TGraphNode::handleAt(const QPointF& graphPoint) const
{
    if (!showsResizeHandles())
        return -1;
    // A handle's catch square extends 2 screen pixels beyond the handle on every side.
    const qreal half = handleSize() / 2 + GrabPixels * unitsPerPixel();
    // The corners win over the edge middles where they overlap on small nodes.
    for (int i : {0, 2, 4, 6, 1, 3, 5, 7}) {
        const QPointF d = graphPoint - handleCenter(i);
        if (std::abs(d.x()) <= half && std::abs(d.y()) <= half) {
            // On a node hardly bigger than its handles the middle still moves it.
            const QPointF c = graphPoint - m_rect.center();
            // Example: on a node (0,0)–(6,6), a press at (2,2) inside the top-left handle's square
            // is 1.41 from the centre but 2.83 from the corner, so it moves the node instead.
            if (std::hypot(c.x(), c.y()) < std::hypot(d.x(), d.y()))
                return -1;
            return i;
        }
    }
    return -1;
}

QRectF TGraphNode::boundingRect() const
{
    // The margin reaches the handles or the outline grab band, whichever is wider, plus two
    // pixels.
    const qreal margin = std::max(handleSize() / 2, pen().widthF() / 2 + OutlineGrabPixels * unitsPerPixel())
                         + 2 * unitsPerPixel();
    QRectF r = m_rect.adjusted(-margin, -margin, margin, margin);
    const QRectF c = captionRect(m_rect.center(), Qt::AlignCenter);
    return c.isEmpty() ? r : r.united(c);
}

QPainterPath TGraphNode::shape() const
{
    QPainterPath path = outline();
    QPainterPathStroker stroker;
    // The stroke lets presses land near the outline even when the node has no fill; winding fill
    // keeps overlapping parts solid.
    stroker.setWidth(std::max(pen().widthF(), 2 * OutlineGrabPixels * unitsPerPixel()));
    path.addPath(stroker.createStroke(outline()));
    if (showsResizeHandles()) {
        const qreal s = handleSize() + 2 * GrabPixels * unitsPerPixel();
        for (int i = 0; i < 8; ++i) {
            const QPointF c = handleCenter(i);
            path.addRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s));
        }
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

void TGraphNode::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(effectivePen());
    // Without gnoShowBackground the interior is left unpainted, though shape still includes it.
    painter->setBrush((m_nodeOptions & gnoShowBackground) ? brush() : QBrush(Qt::NoBrush));
    painter->drawPath(outline());
    paintCaption(painter, m_rect.center(), Qt::AlignCenter);
    if (!isSelected())
        return;
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (m_nodeOptions & gnoResizable) {
        for (int i = 0; i < 8; ++i)
            paintHandle(painter, handleCenter(i), true);
    } else {
        // A selected node that cannot be resized shows only its four corner handles.
        for (int i : {0, 2, 4, 6})
            paintHandle(painter, handleCenter(i), false);
    }
}

QRectF TGraphNode::resized(const QRectF& start, int handle, const QPointF& delta) const
{
    qreal left = start.left(), top = start.top(), right = start.right(), bottom = start.bottom();
    const bool moveLeft = handle == 0 || handle == 6 || handle == 7;
    const bool moveRight = handle == 2 || handle == 3 || handle == 4;
    const bool moveTop = handle == 0 || handle == 1 || handle == 2;
    const bool moveBottom = handle == 4 || handle == 5 || handle == 6;
    // Only the sides the handle touches move, so handle 1 changes only the top and handle 4 the
    // right and bottom.
    const QRectF b = m_graph ? m_graph->graphBounds() : QRectF();
    const bool inside = m_graph && m_graph->objectsKeptInside() && !b.isEmpty();
    const qreal minSize = m_graph ? m_graph->minNodeSize() : 1;
    if (moveLeft) {
        left += delta.x();
        if (inside)
            left = std::max(left, b.left());
        // Keeping-inside is applied first and the minimum size last, so size wins: with no graph,
        // dragging handle 0 of (0,0)–(100,100) by (120, -10) gives left 99, top -10.
        left = std::min(left, right - minSize);
    }
    if (moveRight) {
        right += delta.x();
        if (inside)
            right = std::min(right, b.right());
        right = std::max(right, left + minSize);
    }
    if (moveTop) {
        top += delta.y();
        if (inside)
            top = std::max(top, b.top());
        top = std::min(top, bottom - minSize);
    }
    if (moveBottom) {
        bottom += delta.y();
        if (inside)
            bottom = std::min(bottom, b.bottom());
        bottom = std::max(bottom, top + minSize);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void TGraphNode::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!interactive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The handle is looked up before the selection changes: handles only exist on a
    // selected node.
    const int handle = handleAt(event->scenePos());
    if (options() & goSelectable) {
        if (!(event->modifiers() & Qt::ControlModifier) && scene())
            scene()->clearSelection();
        setSelected(true);
    }
    m_dragHandle = handle;
    // A press off the handles of a node that is not movable only selects it.
    m_dragging = handle >= 0 || (m_nodeOptions & gnoMovable);
    m_pressPos = event->scenePos();
    m_pressRect = m_rect;
    event->accept();
}

void TGraphNode::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPointF delta = roundedDelta(m_pressPos, event->scenePos());
    QRectF r;
    if (m_dragHandle >= 0)
        r = resized(m_pressRect, m_dragHandle, delta);
    else
        r = m_pressRect.translated(m_graph ? m_graph->limitMove(m_pressRect, delta) : delta);
    if (m_graph && m_graph->nodeFilter())
        m_graph->nodeFilter()(this, r);
    if (r == m_rect)
        return;
    prepareGeometryChange();
    m_rect = r;
    update();
    notifyMoveResize();
}

void TGraphNode::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    // The release position is applied as one last move before the drag ends.
    mouseMoveEvent(event);
    m_dragging = false;
    if (m_rect != m_pressRect && m_graph)
        emit m_graph->objectMoveResizeFinished(this);
}

void TGraphNode::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_graph && m_graph->m_hovered != this) {
        // If the graph still records another node as hovered, its leave is emitted first, so this
        // enter follows the previous node's leave.
        if (m_graph->m_hovered)
            emit m_graph->nodeMouseLeave(std::exchange(m_graph->m_hovered, nullptr));
        m_graph->m_hovered = this;
        emit m_graph->nodeMouseEnter(this);
    }
    TGraphObject::hoverEnterEvent(event);
}

void TGraphNode::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    // Cursors by handle index: diagonal at the corners, vertical at the top and bottom middles,
    // horizontal at the side middles.
    static const Qt::CursorShape shapes[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                              Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                              Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    const int handle = interactive() ? handleAt(event->scenePos()) : -1;
    if (handle >= 0)
        setCursor(shapes[handle]);
    else if (interactive() && (m_nodeOptions & gnoMovable))
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
    TGraphObject::hoverMoveEvent(event);
}

void TGraphNode::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    // Only the node the graph records as hovered clears it, so a late leave from a node already
    // replaced sends no second leave.
    if (m_graph && m_graph->m_hovered == this) {
        m_graph->m_hovered = nullptr;
        emit m_graph->nodeMouseLeave(this);
    }
    TGraphObject::hoverLeaveEvent(event);
}

} // namespace varnel
