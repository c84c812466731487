/*
 * Implements the shared state of graph objects: setters that repaint the item, zoom-aware sizes
 * taken from the owning TSimpleGraph, and the drawing of selection handles and outlined captions.
 * The zoom-aware helpers read m_graph, which the graph sets when it adopts the object and clears
 * when it removes it. Without a graph they act as if the zoom were 100 and the marker size 8, and
 * interactive() returns false.
 */
#include "platform/TGraphObject.h"

#include "platform/TSimpleGraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace varnel {

namespace {
// Handles never get smaller than this on the screen.
constexpr qreal MinHandlePixels = 7;
} // namespace

// Defaults are a one-unit black pen with mitred corners, no fill and a 12-pixel black caption. The
// selectable flag matches the default goSelectable option, and only the left button reaches the
// mouse handlers.
TGraphObject::TGraphObject()
{
    m_pen = QPen(Qt::black, 1);
    m_pen.setJoinStyle(Qt::MiterJoin);
    m_brush = Qt::NoBrush;
    m_captionFont.setPixelSize(12);
    m_captionColor = Qt::black;
    setFlag(ItemIsSelectable, true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

TGraphObject::~TGraphObject() = default;

void TGraphObject::setPen(const QPen& pen)
{
    // prepareGeometryChange comes before the change, as Qt requires when boundingRect() may
    // change; the colour-only setters skip it.
    prepareGeometryChange();
    m_pen = pen;
    update();
}

void TGraphObject::setPenColor(const QColor& colour)
{
    m_pen.setColor(colour);
    update();
}

void TGraphObject::setPenWidth(qreal width)
{
    prepareGeometryChange();
    // Negative widths become 0, which effectivePen() draws as a cosmetic one-pixel line.
    m_pen.setWidthF(std::max<qreal>(0, width));
    update();
}

void TGraphObject::setBrush(const QBrush& brush)
{
    m_brush = brush;
    update();
}

void TGraphObject::setCaption(const QString& caption)
{
    prepareGeometryChange();
    m_caption = caption;
    update();
}

void TGraphObject::setCaptionFont(const QFont& font)
{
    prepareGeometryChange();
    m_captionFont = font;
    update();
}

void TGraphObject::setCaptionColor(const QColor& colour)
{
    m_captionColor = colour;
    update();
}

void TGraphObject::setOptions(int options)
{
    prepareGeometryChange();
    m_options = options;
    setFlag(ItemIsSelectable, (options & goSelectable) != 0);
    update();
}

void TGraphObject::setObjectSelected(bool selected)
{
    // Only selecting is refused for an unselectable object; deselecting always goes through.
    if (selected && !(m_options & goSelectable))
        return;
    setSelected(selected);
}

qreal TGraphObject::unitsPerPixel() const
{
    return m_graph ? 100.0 / m_graph->zoom() : 1.0;
}

qreal TGraphObject::handleSize() const
{
    const int marker = m_graph ? m_graph->markerSize() : 8;
    // Example with marker size 8: at zoom 50 the floor is 7 × 2 = 14 units (7 screen pixels) and
    // wins; at zoom 400 the floor is 1.75 units, so the marker's 8 units (32 screen pixels) win.
    return std::max<qreal>(marker, MinHandlePixels * unitsPerPixel());
}

bool TGraphObject::interactive() const
{
    return m_graph && m_graph->commandMode() == cmEdit && m_graph->isEnabled();
}

QPointF TGraphObject::roundedDelta(const QPointF& from, const QPointF& to)
{
    const QPointF d = to - from;
    // std::round takes halves away from zero, so a raw offset of 3.5 becomes 4 and -3.5 becomes
    // -4.
    return QPointF(std::round(d.x()), std::round(d.y()));
}

void TGraphObject::notifyMoveResize()
{
    if (m_graph)
        emit m_graph->objectMoveResize(this);
}

QPen TGraphObject::effectivePen() const
{
    QPen p = m_pen;
    if (p.widthF() <= 0) {
        p.setWidth(1);
        p.setCosmetic(true);
    }
    return p;
}

void TGraphObject::paintHandle(QPainter* painter, const QPointF& centre, bool active) const
{
    const qreal s = handleSize();
    const QRectF r(centre.x() - s / 2, centre.y() - s / 2, s, s);
    QPen outer(QColor(20, 20, 20), 1);
    outer.setCosmetic(true);
    painter->setPen(outer);
    painter->setBrush(active ? QColor(255, 255, 255) : QColor(160, 160, 160));
    painter->drawRect(r);
}

QRectF TGraphObject::captionRect(const QPointF& anchor, Qt::Alignment alignment) const
{
    if (!(m_options & goShowCaption) || m_caption.isEmpty())
        return QRectF();
    // The box is centred on the anchor horizontally. Vertically it is centred, unless AlignBottom
    // puts its bottom at the anchor or AlignTop puts its top there; AlignBottom wins when both are
    // set.
    const QFontMetricsF fm(m_captionFont);
    const QSizeF size(fm.horizontalAdvance(m_caption), fm.height());
    QPointF topLeft(anchor.x() - size.width() / 2, anchor.y() - size.height() / 2);
    if (alignment & Qt::AlignBottom)
        topLeft.setY(anchor.y() - size.height());
    else if (alignment & Qt::AlignTop)
        topLeft.setY(anchor.y());
    return QRectF(topLeft, size);
}

void TGraphObject::paintCaption(QPainter* painter, const QPointF& anchor, Qt::Alignment alignment) const
{
    const QRectF box = captionRect(anchor, alignment);
    if (box.isEmpty())
        return;
    const QFontMetricsF fm(m_captionFont);
    QPainterPath text;
    text.addText(QPointF(box.left(), box.top() + fm.ascent()), m_captionFont, m_caption);
    // A soft light rim keeps the caption readable on any part of a photograph.
    QPen rim(QColor(255, 255, 255, 170), std::max<qreal>(1, m_captionFont.pixelSize() / 7.0));
    rim.setJoinStyle(Qt::RoundJoin);
    // The rim is stroked first and the text filled over it, so only the outer half of the rim
    // shows; a 12-pixel font gives a rim about 1.7 units wide.
    painter->strokePath(text, rim);
    painter->fillPath(text, m_captionColor);
}

void TGraphObject::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsItem::hoverEnterEvent(event);
}

void TGraphObject::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    unsetCursor();
    QGraphicsItem::hoverLeaveEvent(event);
}

QVariant TGraphObject::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSelectedHasChanged)
        update();
    return QGraphicsItem::itemChange(change, value);
}

} // namespace varnel
