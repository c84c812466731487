#pragma once
// A line through two or more graph points, with a symbol at each end. A marker in the lesion
// page is a two-point link: the user drags an end (the grab area is the end's symbol or
// handle) or the whole line.
//
// The begin symbol is centred on the first point and the end symbol on the last point, so a
// symbol frames the spot its point marks; the line runs between the symbols' outlines and
// leaves that spot uncovered.
#include "platform/TGraphObject.h"

#include <QPolygonF>
#include <vector>

namespace varnel {

enum TLinkStyle {
    lsNone,
    lsCircle,   // a circle of the style size as diameter
    lsDiamond,  // a square standing on a corner, the style size corner to corner
};

class TGraphLink : public TGraphObject {
public:
    TGraphLink(const QPointF& begin, const QPointF& end);

    int pointCount() const { return int(m_points.size()); }
    QPointF point(int index) const { return m_points.at(index); }
    const QPolygonF& points() const { return m_points; }
    // Programmatic change: no filter and no clamping; reports objectMoveResize.
    void setPoint(int index, const QPointF& p);
    void setPoints(const QPolygonF& points);

    TLinkStyle beginStyle() const { return m_beginStyle; }
    TLinkStyle endStyle() const { return m_endStyle; }
    void setBeginStyle(TLinkStyle style);
    void setEndStyle(TLinkStyle style);
    int beginSize() const { return m_beginSize; }
    int endSize() const { return m_endSize; }
    void setBeginSize(int size);
    void setEndSize(int size);

    QRectF objectRect() const override;
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Which point a press at `graphPoint` would grab, or -1 for the line (or nothing).
    int pointAt(const QPointF& graphPoint) const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    qreal grabRadius(int index) const;
    qreal symbolRadius(int index) const;
    TLinkStyle styleAt(int index) const;
    void applyDrag(const QPointF& delta);

    QPolygonF m_points;
    TLinkStyle m_beginStyle = lsNone;
    TLinkStyle m_endStyle = lsNone;
    int m_beginSize = 10;
    int m_endSize = 10;

    // Interactive drag state.
    bool m_dragging = false;
    int m_dragPoint = -1;  // -1: the whole link
    QPointF m_pressPos;
    QPolygonF m_pressPoints;
};

} // namespace varnel
