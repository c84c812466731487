/*
 * Implements the graph view on a QGraphicsScene whose coordinates are graph coordinates. The zoom
 * is a uniform view transform of zoom / 100, and the picture is painted in drawBackground rather
 * than as an item. The objects are scene items that the graph adopts, lists in m_objects and
 * deletes. Zoom and marker changes reach every object through metricsChanged(). The mouse handlers
 * add click detection and wheel reporting on top of QGraphicsView's own dispatch to items.
 */
#include "platform/TSimpleGraph.h"

#include "platform/TCircularNode.h"
#include "platform/TGraphLink.h"
#include "platform/TRectangularNode.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace varnel {

namespace {
// Zooms are kept within this range of percentages.
constexpr double MinZoomPercent = 0.5;
constexpr double MaxZoomPercent = 100000;
} // namespace

TSimpleGraph::TSimpleGraph(QWidget* parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
{
    qRegisterMetaType<TGraphObject*>();
    qRegisterMetaType<TGraphNode*>();
    setScene(m_scene);
    setFrameShape(QFrame::NoFrame);
    // With NoAnchor the view does not reposition itself when the transform changes; setZoom() then
    // recentres explicitly for the chosen origin.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setAlignment(Qt::AlignCenter);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Because the background is cached, every change to the picture, bounds, colour or zoom must
    // call resetCachedContent().
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    updateSceneRect();
    applyScrollBarPolicy();

    connect(m_scene, &QGraphicsScene::selectionChanged, this, &TSimpleGraph::selectionChanged);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int v) { emit scrolled(Qt::Horizontal, v); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int v) { emit scrolled(Qt::Vertical, v); });
}

TSimpleGraph::~TSimpleGraph()
{
    // The objects go before the view so none of them can reach a half-destroyed graph.
    m_hovered = nullptr;
    // Items that clear() destroys then find no graph, so their graph-dependent helpers use their
    // fallbacks instead of calling into this view.
    for (TGraphObject* o : m_objects)
        o->m_graph = nullptr;
    m_scene->clear();
    m_objects.clear();
}

// ---- Background picture and bounds

void TSimpleGraph::setBackground(const QImage& picture)
{
    m_picture = picture;
    m_pixmap = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    // Dropping the scaled copy and its zoom makes drawBackground() rebuild the copy from the new
    // picture.
    m_scaled = QPixmap();
    m_scaledZoom = 0;
    resetCachedContent();
    viewport()->update();
}

void TSimpleGraph::setGraphBounds(const QRectF& bounds)
{
    m_bounds = bounds.normalized();
    updateSceneRect();
    resetCachedContent();
    viewport()->update();
}

void TSimpleGraph::setColor(const QColor& colour)
{
    m_colour = colour;
    resetCachedContent();
    viewport()->update();
}

void TSimpleGraph::updateSceneRect()
{
    m_scene->setSceneRect(m_bounds.isEmpty() ? QRectF(0, 0, 1, 1) : m_bounds);
}

void TSimpleGraph::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, m_colour);
    if (m_pixmap.isNull())
        return;
    const QRectF pictureRect(m_bounds.topLeft(), QSizeF(m_pixmap.size()));
    const double s = m_zoom / 100.0;
    if (s < 1.0) {
        // Below 100 % the picture is shown from a copy scaled down once per zoom with area
        // averaging: sharper than sampling and cheap to paint while objects are dragged.
        if (m_scaled.isNull() || m_scaledZoom != s) {
            // Example: a 2000 × 1000 picture at zoom 25 becomes 500 × 250; the max keeps each side
            // at least one pixel at tiny zooms.
            const int w = std::max(1, int(std::lround(m_picture.width() * s)));
            const int h = std::max(1, int(std::lround(m_picture.height() * s)));
            m_scaled = QPixmap::fromImage(m_picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_scaledZoom = s;
        }
        // The copy is drawn in device coordinates at the rounded screen position of the picture's
        // corner, so each copy pixel lands on one screen pixel.
        const QPointF topLeft = painter->transform().map(pictureRect.topLeft());
        painter->save();
        painter->resetTransform();
        painter->drawPixmap(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), m_scaled);
        painter->restore();
        return;
    }
    // At 100 % and above: only the exposed pixels, enlarged without smoothing so every
    // picture pixel stays a sharp square.
    const QRectF exposed = rect.intersected(pictureRect);
    if (exposed.isEmpty())
        return;
    // This is the source rectangle in picture pixels, widened to whole pixels. An exposed span
    // from 10.3 to 20.6 units past the picture's left edge takes pixels 10 to 21, and the result
    // is then clipped to the pixmap.
    QRectF src(std::floor(exposed.left() - pictureRect.left()), std::floor(exposed.top() - pictureRect.top()), 0, 0);
    src.setRight(std::ceil(exposed.right() - pictureRect.left()));
    src.setBottom(std::ceil(exposed.bottom() - pictureRect.top()));
    src = src.intersected(QRectF(m_pixmap.rect()));
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The whole-pixel source goes into a target of the same size in graph units, so the view
    // transform enlarges each pixel into a square.
    painter->drawPixmap(src.translated(pictureRect.topLeft()), m_pixmap, src);
    painter->restore();
}

// ---- Zoom and scrolling

void TSimpleGraph::setZoom(double percent, TGraphZoomOrigin origin)
{
    // Both reference points are read under the old transform, before setTransform changes the
    // mapping.
    const QPointF centre = visibleCenter();
    const QPointF topLeft = mapToScene(QPoint(0, 0));
    // The requested zoom is clamped, and zoomChanged fires only when the clamped value differs
    // from the old zoom.
    percent = std::clamp(percent, MinZoomPercent, MaxZoomPercent);
    const bool changed = percent != m_zoom;
    m_zoom = percent;
    const double s = percent / 100.0;
    setTransform(QTransform::fromScale(s, s));
    resetCachedContent();
    metricsChanged();
    if (origin == zoCenter) {
        centerOn(centre);
    } else {
        // The new centre is the old top-left plus half the viewport in graph units; an 800 × 600
        // viewport at zoom 200 gives 200 × 150.
        const QSizeF half(viewport()->width() / (2 * s), viewport()->height() / (2 * s));
        centerOn(topLeft + QPointF(half.width(), half.height()));
    }
    if (changed)
        emit zoomChanged(m_zoom);
}

void TSimpleGraph::zoomOn(double percent, const QPointF& graphPoint)
{
    setZoom(percent);
    centerOn(graphPoint);
}

void TSimpleGraph::zoomKeeping(double percent, const QPointF& graphPoint)
{
    const QPointF before = mapFromScene(graphPoint);
    setZoom(percent);
    const double s = m_zoom / 100.0;
    const QPointF viewCentre(viewport()->width() / 2.0, viewport()->height() / 2.0);
    // This centre puts graphPoint back at its old viewport position. With the viewport centre at
    // (400, 300), the old position at (100, 100) and zoom 200, the centre lands 150 and 100 units
    // right of and below graphPoint.
    centerOn(graphPoint + (viewCentre - before) / s);
}

QPointF TSimpleGraph::visibleCenter() const
{
    return mapToScene(viewport()->rect().center());
}

void TSimpleGraph::setFixedScrollBars(bool fixed)
{
    m_fixedScrollBars = fixed;
    applyScrollBarPolicy();
}

void TSimpleGraph::setScrollBarsVisible(bool horizontal, bool vertical)
{
    m_hScrollVisible = horizontal;
    m_vScrollVisible = vertical;
    applyScrollBarPolicy();
}

void TSimpleGraph::applyScrollBarPolicy()
{
    auto policy = [this](bool visible) {
        if (!visible)
            return Qt::ScrollBarAlwaysOff;
        // Hidden wins over fixed: a hidden bar stays off whatever setFixedScrollBars says.
        return m_fixedScrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    };
    setHorizontalScrollBarPolicy(policy(m_hScrollVisible));
    setVerticalScrollBarPolicy(policy(m_vScrollVisible));
}

QPoint TSimpleGraph::scrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TSimpleGraph::setScrollPosition(const QPoint& position)
{
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void TSimpleGraph::centerOnGraphPoint(const QPointF& graphPoint)
{
    centerOn(graphPoint);
}

// ---- Editing

void TSimpleGraph::setCommandMode(TGraphCommandMode mode)
{
    m_mode = mode;
    setDragMode(mode == cmPan ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    for (TGraphObject* o : m_objects)
        o->unsetCursor();
}

void TSimpleGraph::setMarkerSize(int size)
{
    // Sizes below 1 become 1, and an unchanged size skips updating the objects.
    size = std::max(1, size);
    if (size == m_markerSize)
        return;
    m_markerSize = size;
    metricsChanged();
}

void TSimpleGraph::metricsChanged()
{
    for (TGraphObject* o : m_objects)
        o->metricsChanged();
    viewport()->update();
}

QPointF TSimpleGraph::limitMove(const QRectF& rect, const QPointF& delta) const
{
    if (!m_keepInside || m_bounds.isEmpty())
        return delta;
    // Each axis is limited by the far edge first and the near edge last. With bounds from 0 to
    // 1000 and the rect's right edge at 990, a dx of 20 becomes 10. When the two limits conflict,
    // the near-edge one wins.
    double dx = std::min(delta.x(), m_bounds.right() - rect.right());
    dx = std::max(dx, m_bounds.left() - rect.left());
    double dy = std::min(delta.y(), m_bounds.bottom() - rect.bottom());
    dy = std::max(dy, m_bounds.top() - rect.top());
    return QPointF(dx, dy);
}

// ---- Objects

template <class T> T* TSimpleGraph::adopt(std::unique_ptr<T> object)
{
    T* raw = object.get();
    raw->m_graph = this;
    // The scene takes ownership here; m_objects only mirrors it so the graph can walk its objects
    // in insertion order and remove them.
    m_scene->addItem(object.release());  // the scene owns its items
    m_objects.push_back(raw);
    return raw;
}

TGraphLink* TSimpleGraph::insertLink(const QPointF& begin, const QPointF& end)
{
    return adopt(std::make_unique<TGraphLink>(begin, end));
}

TRectangularNode* TSimpleGraph::insertRectangle(const QRectF& rect)
{
    return adopt(std::make_unique<TRectangularNode>(rect));
}

TCircularNode* TSimpleGraph::insertCircle(const QRectF& rect)
{
    return adopt(std::make_unique<TCircularNode>(rect));
}

void TSimpleGraph::forgetHover(TGraphObject* object)
{
    // The hover is cleared before nodeMouseLeave is emitted, so a slot that runs during the signal
    // already sees no hovered node.
    if (m_hovered && static_cast<TGraphObject*>(m_hovered) == object) {
        TGraphNode* node = std::exchange(m_hovered, nullptr);
        emit nodeMouseLeave(node);
    }
}

void TSimpleGraph::removeObject(TGraphObject* object)
{
    const auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end())
        return;
    forgetHover(object);
    m_objects.erase(it);
    // The object is taken out of the scene and detached before deletion, so its destructor finds
    // no graph.
    m_scene->removeItem(object);
    object->m_graph = nullptr;
    std::unique_ptr<TGraphObject> owned(object);
}

void TSimpleGraph::clearObjects()
{
    // Removing from the back each time sends every object through removeObject(), including its
    // hover cleanup.
    while (!m_objects.empty())
        removeObject(m_objects.back());
}

TGraphObject* TSimpleGraph::objectAt(const QPointF& graphPoint) const
{
    // Scene items come in descending stacking order, so the first graph object found is the
    // topmost one.
    for (QGraphicsItem* item : m_scene->items(graphPoint)) {
        if (auto* o = dynamic_cast<TGraphObject*>(item))
            return o;
    }
    return nullptr;
}

std::vector<TGraphObject*> TSimpleGraph::selectedObjects() const
{
    std::vector<TGraphObject*> result;
    for (TGraphObject* o : m_objects)
        if (o->isSelected())
            result.push_back(o);
    return result;
}

void TSimpleGraph::clearSelection()
{
    m_scene->clearSelection();
}

void TSimpleGraph::selectObject(TGraphObject* object)
{
    m_scene->clearSelection();
    if (object)
        object->setObjectSelected(true);
}

QPointF TSimpleGraph::toGraph(const QPoint& viewportPos) const
{
    return mapToScene(viewportPos);
}

QPoint TSimpleGraph::fromGraph(const QPointF& graphPoint) const
{
    return mapFromScene(graphPoint);
}

// ---- Mouse

void TSimpleGraph::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    m_pressButton = event->button();
    m_pressMoved = false;
    QGraphicsView::mousePressEvent(event);
}

void TSimpleGraph::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A drag counts once the pointer, with a button held, moves at least the platform's drag
    // distance from the press point.
    if (event->buttons() != Qt::NoButton && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        m_pressMoved = true;
    QGraphicsView::mouseMoveEvent(event);
    emit mouseMoved(toGraph(pos));
}

void TSimpleGraph::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    // Only a release of the pressed button without such a drag is a click; the base class handles
    // the release first.
    if (event->button() == m_pressButton && !m_pressMoved) {
        m_pressButton = Qt::NoButton;
        emit clicked(toGraph(event->position().toPoint()), event->button());
    }
}

void TSimpleGraph::wheelEvent(QWheelEvent* event)
{
    if (m_wheelScrolls) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // Accepting the event stops the turn from reaching parent widgets; the owner decides what it
    // does.
    event->accept();
    emit wheelTurned(event->angleDelta(), toGraph(event->position().toPoint()));
}

} // namespace varnel
