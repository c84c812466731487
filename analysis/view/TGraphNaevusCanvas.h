#pragma once
// The results canvas as the mole detection sees it: circle markers on a picture graph.
//
// Each marker is a TCircularNode that cannot be moved or selected by the person, with the mole
// as its data pointer, so a click on the graph (objectAt) tells which mole was meant. The
// graph owns the nodes; this adapter only keeps the handles and must outlive no graph.
#include "analysis/NaevusCanvas.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace varnel {

class TCircularNode;
class TSimpleGraph;

class TGraphNaevusCanvas : public TNaevusCanvas {
public:
    explicit TGraphNaevusCanvas(TSimpleGraph* graph);
    ~TGraphNaevusCanvas() override;

    TNaevusMarker* AddCircleMarker(const QRect& bounds, int penWidth, TNaevus* naevus) override;
    void RemoveMarker(TNaevusMarker* marker) override;
    void SetMarkerColour(TNaevusMarker* marker, std::uint32_t colour) override;
    void SetMarkerPenWidth(TNaevusMarker* marker, int width) override;
    void SetMarkerVisible(TNaevusMarker* marker, bool visible) override;

    // The node of a marker (null for a handle this canvas does not know).
    static TCircularNode* Node(TNaevusMarker* marker);
    TSimpleGraph* Graph() const;

private:
    QPointer<TSimpleGraph> m_graph;
    std::vector<std::unique_ptr<TNaevusMarker>> m_markers;
};

} // namespace varnel
