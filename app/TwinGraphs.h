#pragma once
// Two picture graphs side by side that show one shape on both pictures: the analysis rectangle
// of the region page and the skin-tone circle of the skin-tone page.
//
// - Twin nodes: each node's data pointer refers to its twin on the other graph. When a node is
//   moved or resized while it is selected, its rectangle is copied to the twin; a programmatic
//   change of an unselected node is not passed on, which is what stops the echo.
// - Selecting a node deselects its twin, so one handle set shows at a time.
// - Scrolling (optional): every scroll-bar change of one graph is applied to the other, with a
//   flag on the sending side so that the echo stops there.
// - Zoom to fit: z = min(panel width / W, panel height / H) for a W x H picture (nothing when
//   W * H is 0); both graphs zoom to z * 100 % about their centres and take the marker size
//   and pen width the page's rule gives for z.
#include <QObject>
#include <QSize>
#include <functional>

class QWidget;

namespace varnel {

class TSimpleGraph;
class TGraphNode;
class TGraphObject;

class TwinGraphs : public QObject {
    Q_OBJECT
public:
    TwinGraphs(TSimpleGraph* left, TSimpleGraph* right, bool syncScrolling, QObject* parent = nullptr);

    // Makes `a` and `b` twins (each refers to the other).
    static void Pair(TGraphNode* a, TGraphNode* b);

    struct SizeRule {
        std::function<int(double z)> markerSize;
        std::function<int(double z)> penWidth;
    };
    // Returns z, or 0 when nothing was done.
    double ZoomToFit(const QWidget* panel, QSize picture, const SizeRule& rule);

private:
    void onMoveResize(TGraphObject* object);
    void onSelection(TSimpleGraph* graph);
    void linkScrollBars(TSimpleGraph* from, TSimpleGraph* to);

    TSimpleGraph* m_left;
    TSimpleGraph* m_right;
    bool m_scrolling = false;
};

} // namespace varnel
