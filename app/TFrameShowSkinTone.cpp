/*
 * Builds the skin-tone page as two equally stretched graph panels, each holding a graph over one
 * crop, with a TwinGraphs object coupling the two graphs. The crops stay in the ComparisonSession;
 * the page only forwards SetCrops and reads them back. PrepareSkinTone must run before
 * CorrectSkinTone, because it inserts the paired circles that CorrectSkinTone measures.
 * StartAnalysis then hands copies of the session's crops on. A resize re-fits the zoom only once
 * PrepareSkinTone has given the graphs bounds.
 */
#include "app/TFrameShowSkinTone.h"

#include "workflow/SkinSpot.h"
#include "workflow/SkinToneCorrection.h"
#include "app/TFrameShowAnalysis.h"
#include "app/TwinGraphs.h"
#include "platform/DialogService.h"
#include "platform/GraphPanel.h"
#include "platform/TBusyCursor.h"
#include "platform/TCircularNode.h"
#include "platform/TSimpleGraph.h"
#include "platform/core/Translate.h"
#include "workflow/ComparisonSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace varnel {

namespace {

// Outline colour of both circles, drawn 3 pixels wide without fill.
const QColor SpotPen(0x61, 0x9C, 0xDB);
// Answers of the question about a mole in the circle.
constexpr int MoveCircle = 100, GoOn = 101;

// Makes a disabled, frameless graph with hidden scroll bars and adds it to the panel's layout. The
// panel must already have a layout, since layout() is used without a check. PrepareSkinTone
// enables the graph later.
TSimpleGraph* NewGraph(QWidget* panel)
{
    auto* g = new TSimpleGraph(panel);
    g->setColor(QColor(0xFE, 0xFE, 0xFE));
    g->setEnabled(false);
    g->setMinNodeSize(30);
    g->setMarkerSize(30);
    g->setFixedScrollBars(true);
    g->setScrollBarsVisible(false, false);
    g->setFrameShape(QFrame::NoFrame);
    panel->layout()->addWidget(g);
    return g;
}

} // namespace

TFrameShowSkinTone::TFrameShowSkinTone(ComparisonSession& session, const TPageChrome& analysisChrome, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_analysisChrome(analysisChrome)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowSkinTone"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_panelL = NewGraphPanel(this, QStringLiteral("PanelSGLeft"));
    m_panelR = NewGraphPanel(this, QStringLiteral("PanelSGRight"));
    row->addWidget(m_panelL, 1);
    row->addWidget(m_panelR, 1);
    m_graphL = NewGraph(m_panelL);
    m_graphR = NewGraph(m_panelR);
    m_twins = new TwinGraphs(m_graphL, m_graphR, false, this);
}

// The crops belong to the session, so PrepareSkinTone shows whatever the session holds when it
// runs.
void TFrameShowSkinTone::SetCrops(const QImage& baseline, const QImage& followup)
{
    m_session.SetCrops(baseline, followup);
}

const QImage& TFrameShowSkinTone::CropBaseline() const
{
    return m_session.CropBaseline();
}

const QImage& TFrameShowSkinTone::CropFollowup() const
{
    return m_session.CropFollowup();
}

bool TFrameShowSkinTone::PrepareSkinTone()
{
    // Each background is its crop and the bounds are exactly the crop size, so node coordinates
    // are crop pixels. clearObjects drops any circle left from an earlier visit to the page.
    auto setUp = [](TSimpleGraph* g, const QImage& crop) {
        g->setBackground(crop);
        g->setGraphBounds(QRectF(QPointF(0, 0), QSizeF(crop.size())));
        g->setMinNodeSize(10);
        g->setMarkerSize(4);
        g->setFixedScrollBars(true);
        g->setScrollBarsVisible(false, false);
        g->setCommandMode(cmEdit);
        g->setEnabled(true);
        g->clearSelection();
        g->clearObjects();
    };
    setUp(m_graphL, CropBaseline());
    setUp(m_graphR, CropFollowup());
    // The old node pointers are forgotten, because clearObjects has just removed the nodes they
    // pointed to.
    m_circleL = m_circleR = nullptr;

    // On the most even skin of both crops: the middle of the region often holds a mole.
    const SkinToneCircle spot =
        PlainSkinSpot(CropBaseline(), CropFollowup(), SkinToneSpot(CropBaseline().size()).radius);
    // The circle's bounding square. For example, centre (120, 80) with radius 15 gives the square
    // from (105, 65), 30 by 30.
    const int r = spot.radius;
    const QRectF bounds(spot.centre.x() - r, spot.centre.y() - r, 2 * r, 2 * r);
    // Both circles get the same bounds, so the same crop pixels lie under each.
    m_circleL = m_graphL->insertCircle(bounds);
    m_circleR = m_graphR->insertCircle(bounds);
    for (TCircularNode* c : {m_circleL, m_circleR}) {
        c->setPen(QPen(SpotPen, 3));
        c->setBrush(Qt::NoBrush);
        c->setNodeOptions(gnoMovable | gnoShowBackground);
    }
    // Pairing keeps the two circles identical when the user moves one of them.
    TwinGraphs::Pair(m_circleL, m_circleR);
    m_graphL->viewport()->update();
    m_graphR->viewport()->update();
    m_graphL->selectObject(m_circleL);
    zoomToFit();
    return true;
}

// Fits both graphs to the baseline crop size through the left panel. The two callables derive
// sizes from the zoom factor z. At z = 0.5 the first gives 6 (2.0 / 0.5 + 2) and the second gives
// 5 (5.5, truncated), so both sizes grow as the view zooms out.
void TFrameShowSkinTone::zoomToFit()
{
    m_twins->ZoomToFit(m_panelL, CropBaseline().size(),
                       {[](double z) { return static_cast<int>(2.0 / z + 2.0); },
                        [](double z) { return static_cast<int>(2.5 / z + 0.5); }});
}

void TFrameShowSkinTone::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The graph bounds stay empty until PrepareSkinTone sets a crop, so a resize before that does
    // not fit anything.
    if (!m_graphL->graphBounds().isEmpty())
        zoomToFit();
}

bool TFrameShowSkinTone::CorrectSkinTone()
{
    // Without a circle from PrepareSkinTone there is nothing to measure.
    if (!m_circleL) {
        DialogService::instance().message(window(), _("Internal error #193: Skin tone correction (graph node n/a)."),
                                          DialogService::Icon::Error);
        return false;
    }
    // The circle's rectangle is cut to whole pixels before the centre is taken. A left edge of
    // 105.7 with width 30 gives left 105 and cx 120.
    const QRectF c = m_circleL->rect();
    const int left = static_cast<int>(c.left()), top = static_cast<int>(c.top());
    const int width = static_cast<int>(c.width()), height = static_cast<int>(c.height());
    const int cx = left + width / 2, cy = top + height / 2;
    // A mole in the circle shifts the colours of the whole crops by its own darkness.
    const double ppmm = m_session.PixelsPerMm();
    // Both crops are tested at the same centre with half the truncated width as radius, since the
    // paired circles match.
    if (SpotHoldsMole(CropBaseline(), {cx, cy}, width / 2, ppmm)
        || SpotHoldsMole(CropFollowup(), {cx, cy}, width / 2, ppmm)) {
        DialogService::Request q;
        q.caption = _("Skin tone");
        q.text = _("The circle holds a mole. The colours are evened out on plain skin; a mole inside the circle makes them wrong. Move the circle onto plain skin?");
        q.icon = DialogService::Icon::Warning;
        q.custom = {{_("Move the circle"), MoveCircle}, {_("Go on"), GoOn}};
        // Only the two custom answers are offered. Any result other than GoOn, closing the dialog
        // included, returns false and keeps the page.
        q.commonButtons = 0;
        q.defaultResult = MoveCircle;
        if (DialogService::instance().ask(window(), q) != GoOn)
            return false;
    }
    TBusyCursor wait;
    // The callback lets the event loop run during the correction, so the window keeps repainting
    // under the busy cursor. success only decides whether message #191 appears; the method returns
    // true either way.
    const bool ok = m_session.CorrectSkinTone(cx, cy, width, [] { QCoreApplication::processEvents(); }).success;
    if (!ok)
        DialogService::instance().message(window(), _("Internal error #191: Skin tone correction (AdaptRGB)."),
                                          DialogService::Icon::Error);
    return true;
}

void TFrameShowSkinTone::StartAnalysis(TFrameShowAnalysis* page)
{
    // Without a page nothing is started.
    if (!page)
        return;
    const double scale = m_session.PixelsPerMm();
    QAbstractButton* next = m_analysisChrome.next;
    QAbstractButton* back = m_analysisChrome.back;
    // The analysis page's Back and Next buttons, where present, are disabled for the length of
    // SetInput and StartRun, then enabled again.
    for (QAbstractButton* b : {next, back})
        if (b)
            b->setEnabled(false);
    TBusyCursor wait;
    // QImage::copy gives the analysis its own pixels, so a later correction of the session's crops
    // leaves them unchanged.
    page->SetInput(scale, CropBaseline().copy(), CropFollowup().copy());
    page->StartRun();
    for (QAbstractButton* b : {next, back})
        if (b)
            b->setEnabled(true);
}

} // namespace varnel
