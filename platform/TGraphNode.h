#pragma once
// A node: a shape inside a rectangle of graph coordinates, movable and optionally resizable
// by eight handles. TRectangularNode and TCircularNode draw the shape.
#include "platform/TGraphObject.h"

namespace varnel {

enum TGraphNodeOption {
    gnoMovable = 0x1,         // can be dragged
    gnoResizable = 0x2,       // shows eight handles to resize it when selected
    gnoShowBackground = 0x4,  // the brush fills the shape
};

class TGraphNode : public TGraphObject {
public:
    int nodeOptions() const { return m_nodeOptions; }
    void setNodeOptions(int options);

    QRectF rect() const { return m_rect; }
    // Programmatic change: no filter and no clamping; reports objectMoveResize.
    void setRect(const QRectF& rect);
    qreal left() const { return m_rect.left(); }
    qreal top() const { return m_rect.top(); }
    qreal width() const { return m_rect.width(); }
    qreal height() const { return m_rect.height(); }
    QPointF center() const { return m_rect.center(); }

    QRectF objectRect() const override { return m_rect; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Handle index under a graph point (0..7 clockwise from top-left), or -1.
    int handleAt(const QPointF& graphPoint) const;

protected:
    explicit TGraphNode(const QRectF& rect);
    // The node's outline for drawing and hit testing.
    virtual QPainterPath outline() const = 0;

    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    QPointF handleCenter(int index) const;
    bool showsResizeHandles() const;
    QRectF resized(const QRectF& start, int handle, const QPointF& delta) const;

    QRectF m_rect;
    int m_nodeOptions = gnoMovable | gnoResizable | gnoShowBackground;

    bool m_dragging = false;
    int m_dragHandle = -1;  // -1: moving
    QPointF m_pressPos;
    QRectF m_pressRect;
};

} // namespace varnel

Q_DECLARE_METATYPE(varnel::TGraphNode*)
