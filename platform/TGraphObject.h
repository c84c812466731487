#pragma once
// Common base of the objects shown on a TSimpleGraph: a link or a node drawn over the
// background picture.
//
// Geometry contract: every object keeps its geometry in graph coordinates (the pixel
// coordinates of the background picture) and stays at item position (0, 0), so its points
// and rectangles are directly graph points. Pen width, caption font size, link symbol sizes
// and the graph's marker size are graph units too: they grow and shrink with the zoom, which
// is why the pages recompute them from the zoom. Only selection handles have a floor of a few
// screen pixels so that they stay visible and grabbable at every zoom. Interactive moves go
// in whole graph units (the drag offset is rounded), so integer geometry stays integer.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QPen>
#include <QString>

namespace varnel {

class TSimpleGraph;

enum TGraphObjectOption {
    goSelectable = 0x1,   // a click selects it
    goShowCaption = 0x2,  // the caption is drawn
};

class TGraphObject : public QGraphicsItem {
public:
    ~TGraphObject() override;

    TSimpleGraph* graph() const { return m_graph; }

    QPen pen() const { return m_pen; }
    void setPen(const QPen& pen);
    void setPenColor(const QColor& colour);
    // Width in graph units; 0 draws a one-pixel line at every zoom.
    void setPenWidth(qreal width);

    QBrush brush() const { return m_brush; }
    void setBrush(const QBrush& brush);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // The font's pixel size is taken in graph units.
    QFont captionFont() const { return m_captionFont; }
    void setCaptionFont(const QFont& font);
    QColor captionColor() const { return m_captionColor; }
    void setCaptionColor(const QColor& colour);

    int options() const { return m_options; }
    void setOptions(int options);

    // One reference the owner attaches (the other graph's twin, a mole, ...); not owned.
    void* dataPointer() const { return m_data; }
    void setDataPointer(void* data) { m_data = data; }
    template <class T> T* dataAs() const { return static_cast<T*>(m_data); }

    bool isObjectSelected() const { return isSelected(); }
    void setObjectSelected(bool selected);

    // The geometry without decorations (handles, caption), in graph coordinates.
    virtual QRectF objectRect() const = 0;

protected:
    TGraphObject();
    friend class TSimpleGraph;

    // Side of a selection handle in graph units at the current zoom.
    qreal handleSize() const;
    // Graph units per screen pixel at the current zoom.
    qreal unitsPerPixel() const;
    bool interactive() const;
    // Keeps drags in whole graph units.
    static QPointF roundedDelta(const QPointF& from, const QPointF& to);
    void notifyMoveResize();
    // Called by the graph when the zoom or marker size changed the decoration sizes.
    virtual void metricsChanged() { prepareGeometryChange(); update(); }

    QPen effectivePen() const;
    void paintHandle(QPainter* painter, const QPointF& centre, bool active) const;
    void paintCaption(QPainter* painter, const QPointF& anchor, Qt::Alignment alignment) const;
    QRectF captionRect(const QPointF& anchor, Qt::Alignment alignment) const;

    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    TSimpleGraph* m_graph = nullptr;

private:
    QPen m_pen;
    QBrush m_brush;
    QString m_caption;
    QFont m_captionFont;
    QColor m_captionColor;
    int m_options = goSelectable | goShowCaption;
    void* m_data = nullptr;
};

} // namespace varnel

Q_DECLARE_METATYPE(varnel::TGraphObject*)
