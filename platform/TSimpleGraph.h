#pragma once
// A zoomable picture with movable objects on top: the background picture (a photograph) is
// shown at its graph bounds, and links (TGraphLink), rectangles (TRectangularNode) and circles
// (TCircularNode) lie over it. The user moves and resizes them in the edit mode or pans the
// picture in the pan mode; the owner hears about every change through the signals.
//
// Coordinates: graph coordinates are the pixels of the background picture; the zoom is a
// percentage (100 shows one picture pixel per screen pixel). Scroll positions are the
// scroll bars' values in screen pixels.
//
// The graph owns its objects; the insert functions hand back non-owning pointers that stay
// valid until removeObject() or clearObjects().
//
// How owners typically use it:
//   - two graphs scrolled together: connect scrolled() of each to setScrollPosition() of the
//     other, with a flag on the sending side against echoes;
//   - the node under the mouse: nodeMouseEnter()/nodeMouseLeave(), and clicked() for a click
//     anywhere (objectAt() tells what lies under it);
//   - a region kept identical on two graphs: objectMoveResize() of one, setRect() on the other;
//   - nodes that may leave the picture: setObjectsKeptInside(false);
//   - zooming by the wheel: wheelTurned() (the graph itself does not scroll by wheel unless
//     setWheelScrolls(true)).
#include "platform/TGraphNode.h"

#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QPolygonF>
#include <functional>
#include <memory>
#include <vector>

class QGraphicsScene;

namespace varnel {

class TGraphLink;
class TRectangularNode;
class TCircularNode;

enum TGraphCommandMode {
    cmEdit,  // objects can be selected, moved and resized
    cmPan,   // dragging moves the picture; objects still report hovering and clicks
};

enum TGraphZoomOrigin {
    zoCenter,   // the graph point in the middle of the view stays in the middle
    zoTopLeft,  // the graph point at the top-left corner of the view stays there
};

class TSimpleGraph : public QGraphicsView {
    Q_OBJECT
public:
    // Adjusts a proposed link geometry during an interactive drag; `moved` tells which points
    // the user drags (all of them when the whole link is dragged).
    using LinkFilter = std::function<void(TGraphLink* link, QPolygonF& points, const std::vector<bool>& moved)>;
    // Adjusts a proposed node rectangle during an interactive move or resize.
    using NodeFilter = std::function<void(TGraphNode* node, QRectF& rect)>;

    explicit TSimpleGraph(QWidget* parent = nullptr);
    ~TSimpleGraph() override;

    // ---- Background picture and bounds
    void setBackground(const QImage& picture);
    const QImage& background() const { return m_picture; }
    // The graph's extent; the picture is drawn at its top-left corner. Scrolling covers it.
    void setGraphBounds(const QRectF& bounds);
    QRectF graphBounds() const { return m_bounds; }
    // Colour around the picture.
    void setColor(const QColor& colour);
    QColor color() const { return m_colour; }

    // ---- Zoom and scrolling
    double zoom() const { return m_zoom; }
    void setZoom(double percent, TGraphZoomOrigin origin = zoCenter);
    // Zooms and then centres the view on `graphPoint` (as far as the scroll range allows).
    void zoomOn(double percent, const QPointF& graphPoint);
    // Zooms so that `graphPoint` stays under the same screen position.
    void zoomKeeping(double percent, const QPointF& graphPoint);
    // Fixed scroll bars are always shown (or always hidden); otherwise they appear as needed.
    void setFixedScrollBars(bool fixed);
    void setScrollBarsVisible(bool horizontal, bool vertical);
    QPoint scrollPosition() const;
    void setScrollPosition(const QPoint& position);
    void centerOnGraphPoint(const QPointF& graphPoint);
    // The graph point at the middle of the visible area.
    QPointF visibleCenter() const;
    // Mouse wheel over the graph scrolls it when true; when false (the default) the graph
    // only reports the turn through wheelTurned(), and the owner typically zooms.
    void setWheelScrolls(bool scrolls) { m_wheelScrolls = scrolls; }

    // ---- Editing
    TGraphCommandMode commandMode() const { return m_mode; }
    void setCommandMode(TGraphCommandMode mode);
    // Side of the selection handles, graph units.
    int markerSize() const { return m_markerSize; }
    void setMarkerSize(int size);
    // Smallest width and height an interactive resize leaves, graph units.
    int minNodeSize() const { return m_minNodeSize; }
    void setMinNodeSize(int size) { m_minNodeSize = std::max(1, size); }
    // When true (default) interactive moves keep objects inside the graph bounds.
    void setObjectsKeptInside(bool inside) { m_keepInside = inside; }
    bool objectsKeptInside() const { return m_keepInside; }
    void setLinkFilter(LinkFilter filter) { m_linkFilter = std::move(filter); }
    void setNodeFilter(NodeFilter filter) { m_nodeFilter = std::move(filter); }

    // ---- Objects
    TGraphLink* insertLink(const QPointF& begin, const QPointF& end);
    TRectangularNode* insertRectangle(const QRectF& rect);
    TCircularNode* insertCircle(const QRectF& rect);
    // In insertion order.
    const std::vector<TGraphObject*>& objects() const { return m_objects; }
    void removeObject(TGraphObject* object);
    void clearObjects();
    // Topmost object at a graph point, or null.
    TGraphObject* objectAt(const QPointF& graphPoint) const;

    std::vector<TGraphObject*> selectedObjects() const;
    void clearSelection();
    void selectObject(TGraphObject* object);

    // Converts a position on the viewport to graph coordinates and back.
    QPointF toGraph(const QPoint& viewportPos) const;
    QPoint fromGraph(const QPointF& graphPoint) const;

    // Used by the objects.
    const LinkFilter& linkFilter() const { return m_linkFilter; }
    const NodeFilter& nodeFilter() const { return m_nodeFilter; }
    // Limits a move of `rect` by `delta` so the rect stays in the bounds (if kept inside).
    QPointF limitMove(const QRectF& rect, const QPointF& delta) const;

signals:
    // During an interactive drag on every step, and after programmatic geometry changes.
    void objectMoveResize(TGraphObject* object);
    // After an interactive move or resize ends.
    void objectMoveResizeFinished(TGraphObject* object);
    void selectionChanged();
    void nodeMouseEnter(TGraphNode* node);
    void nodeMouseLeave(TGraphNode* node);
    // A press and release without moving (edit or pan mode), on an object or not.
    void clicked(const QPointF& graphPoint, Qt::MouseButton button);
    void mouseMoved(const QPointF& graphPoint);
    void scrolled(Qt::Orientation orientation, int value);
    void zoomChanged(double percent);
    // A wheel turn over the graph while it does not scroll by wheel (angle delta as Qt gives it).
    void wheelTurned(const QPoint& angleDelta, const QPointF& graphPoint);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class TGraphObject;
    friend class TGraphNode;
    template <class T> T* adopt(std::unique_ptr<T> object);
    void applyScrollBarPolicy();
    void updateSceneRect();
    void metricsChanged();
    void forgetHover(TGraphObject* object);

    QGraphicsScene* m_scene = nullptr;
    QImage m_picture;
    QPixmap m_pixmap;
    QPixmap m_scaled;       // the picture scaled down for the current zoom (zooms below 100 %)
    double m_scaledZoom = 0;
    QRectF m_bounds;
    QColor m_colour = QColor(0xBB, 0xBB, 0xBB);
    double m_zoom = 100;
    TGraphCommandMode m_mode = cmEdit;
    int m_markerSize = 8;
    int m_minNodeSize = 10;
    bool m_keepInside = true;
    bool m_fixedScrollBars = false;
    bool m_hScrollVisible = true;
    bool m_vScrollVisible = true;
    bool m_wheelScrolls = false;
    LinkFilter m_linkFilter;
    NodeFilter m_nodeFilter;
    std::vector<TGraphObject*> m_objects;
    TGraphNode* m_hovered = nullptr;
    QPoint m_pressPos;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    bool m_pressMoved = false;
};

} // namespace varnel
