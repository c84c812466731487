/*
 * Links two TSimpleGraph views. Both graphs' move/resize and selection signals go to handlers that
 * act on the twin node found through each node's data pointer. The views' scroll bars can
 * optionally be cross-connected. ZoomToFit applies one zoom, marker size and pen width to both
 * graphs.
 */
#include "app/TwinGraphs.h"

#include "platform/TGraphNode.h"
#include "platform/TSimpleGraph.h"

#include <QScrollBar>
#include <algorithm>

namespace varnel {

TwinGraphs::TwinGraphs(TSimpleGraph* left, TSimpleGraph* right, bool syncScrolling, QObject* parent)
    : QObject(parent), m_left(left), m_right(right)
{
    for (TSimpleGraph* g : {left, right}) {
        connect(g, &TSimpleGraph::objectMoveResize, this, &TwinGraphs::onMoveResize);
        // The lambda carries the graph so that onSelection knows which side's selection changed.
        connect(g, &TSimpleGraph::selectionChanged, this, [this, g] { onSelection(g); });
    }
    if (syncScrolling) {
        linkScrollBars(left, right);
        linkScrollBars(right, left);
    }
}

void TwinGraphs::Pair(TGraphNode* a, TGraphNode* b)
{
    a->setDataPointer(b);
    b->setDataPointer(a);
}

void TwinGraphs::onMoveResize(TGraphObject* object)
{
    auto* node = dynamic_cast<TGraphNode*>(object);
    // Only a selected node passes its rectangle on; the twin moved by setRect is unselected, so
    // its own signal stops here.
    if (!node || !node->isObjectSelected())
        return;
    auto* twin = node->dataAs<TGraphNode>();
    if (twin && twin->rect() != node->rect())
        twin->setRect(node->rect());
}

void TwinGraphs::onSelection(TSimpleGraph* graph)
{
    for (TGraphObject* o : graph->selectedObjects()) {
        auto* node = dynamic_cast<TGraphNode*>(o);
        if (!node)
            continue;
        // Only twins that are currently selected are touched, so each node of the selection clears
        // at most one handle set on the other side.
        if (auto* twin = node->dataAs<TGraphNode>(); twin && twin->isObjectSelected())
            twin->setObjectSelected(false);
    }
}

void TwinGraphs::linkScrollBars(TSimpleGraph* from, TSimpleGraph* to)
{
    auto link = [this](QScrollBar* src, QScrollBar* dst) {
        connect(src, &QScrollBar::valueChanged, this, [this, dst](int value) {
            // A single flag covers all four links. It is set before setValue, so the reverse link
            // fired by that change returns at once.
            if (m_scrolling)
                return;
            m_scrolling = true;
            dst->setValue(value);
            m_scrolling = false;
        });
    };
    link(from->horizontalScrollBar(), to->horizontalScrollBar());
    link(from->verticalScrollBar(), to->verticalScrollBar());
}

double TwinGraphs::ZoomToFit(const QWidget* panel, QSize picture, const SizeRule& rule)
{
    if (picture.isEmpty() || !panel)
        return 0.0;
    const QRect client = panel->contentsRect();
    // contentsRect excludes the panel's frame. Example: an 800x600 area and a 1600x900 picture
    // give min(0.5, 0.667) = 0.5, so both graphs zoom to 50 %.
    const double z = std::min(double(client.width()) / picture.width(), double(client.height()) / picture.height());
    if (z <= 0.0)
        return 0.0;
    for (TSimpleGraph* g : {m_left, m_right}) {
        g->setZoom(z * 100.0, zoCenter);
        g->setMarkerSize(rule.markerSize(z));
        const int pen = rule.penWidth(z);
        // The pen width goes to every object of both graphs, not only to the twin nodes.
        for (TGraphObject* o : g->objects())
            o->setPenWidth(pen);
    }
    return z;
}

} // namespace varnel
