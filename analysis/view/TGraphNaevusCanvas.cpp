/*
 * Adapts marker requests to circle nodes on a picture graph. Each TNaevusMarker handle is
 * heap-allocated, owned by m_markers and points at its node. Callers keep the raw handle and pass
 * it back to the setters and RemoveMarker, which reach the node through Node. m_graph is a
 * QPointer, so it reads null once the graph is destroyed; every method except RemoveMarker then
 * does nothing.
 */
#include "analysis/view/TGraphNaevusCanvas.h"

#include "platform/TCircularNode.h"
#include "platform/TSimpleGraph.h"

#include <algorithm>

// The handle given to callers; its node is null only before AddCircleMarker sets it.
struct TNaevusMarker {
    varnel::TCircularNode* node = nullptr;
};

namespace varnel {

namespace {

// The low byte is red, the next green and the third blue, and the top byte is ignored: 0x00FF8040
// gives red 0x40, green 0x80, blue 0xFF.
QColor FromPlatformColour(std::uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

TGraphNaevusCanvas::TGraphNaevusCanvas(TSimpleGraph* graph) : m_graph(graph) {}

TGraphNaevusCanvas::~TGraphNaevusCanvas() = default;

TSimpleGraph* TGraphNaevusCanvas::Graph() const { return m_graph.data(); }

TNaevusMarker* TGraphNaevusCanvas::AddCircleMarker(const QRect& bounds, int penWidth, TNaevus* naevus)
{
    // A destroyed graph leaves m_graph null, so no node can be made and the caller gets a null
    // handle.
    if (!m_graph)
        return nullptr;
    auto marker = std::make_unique<TNaevusMarker>();
    // QRect(QPoint(l, t), QPoint(r, b)) holds the corners; the circle spans them exactly.
    const QRectF rect(QPointF(bounds.left(), bounds.top()), QPointF(bounds.right(), bounds.bottom()));
    marker->node = m_graph->insertCircle(rect);
    marker->node->setNodeOptions(0);
    marker->node->setOptions(0);
    marker->node->setPenWidth(penWidth);
    marker->node->setBrush(Qt::NoBrush);
    marker->node->setDataPointer(naevus);
    m_markers.push_back(std::move(marker));
    // The vector holds unique_ptrs, so the returned pointer stays valid when the vector grows,
    // until RemoveMarker erases it.
    return m_markers.back().get();
}

void TGraphNaevusCanvas::RemoveMarker(TNaevusMarker* marker)
{
    // Linear search by address; a null handle, or one this canvas did not create, matches nothing
    // and is ignored.
    const auto it = std::find_if(m_markers.begin(), m_markers.end(), [&](const auto& m) { return m.get() == marker; });
    if (it == m_markers.end())
        return;
    // Without a graph the node is not removed, but the handle is still erased below.
    if (m_graph && (*it)->node)
        m_graph->removeObject((*it)->node);
    // Frees the handle; the caller's pointer must not be used after this.
    m_markers.erase(it);
}

void TGraphNaevusCanvas::SetMarkerColour(TNaevusMarker* marker, std::uint32_t colour)
{
    if (!m_graph)
        return;
    // A null marker gives a null node, so nothing is set.
    if (TCircularNode* n = Node(marker))
        n->setPenColor(FromPlatformColour(colour));
}

void TGraphNaevusCanvas::SetMarkerPenWidth(TNaevusMarker* marker, int width)
{
    if (!m_graph)
        return;
    if (TCircularNode* n = Node(marker))
        n->setPenWidth(width);
}

void TGraphNaevusCanvas::SetMarkerVisible(TNaevusMarker* marker, bool visible)
{
    if (!m_graph)
        return;
    if (TCircularNode* n = Node(marker))
        n->setVisible(visible);
}

TCircularNode* TGraphNaevusCanvas::Node(TNaevusMarker* marker)
{
    return marker ? marker->node : nullptr;
}

} // namespace varnel
