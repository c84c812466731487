/*
 * Builds the region page: a hidden note label above two equally stretched graph panels, a
 * TwinGraphs object coupling the graphs, and an owned width dialog. Pictures, crops,
 * transformation and scale all live in the ComparisonSession, and the page's getters only read
 * them. PrepareRegion fills the graphs, with the baseline warped by the session, and inserts the
 * paired rectangles. AcceptRegion then reads the left rectangle, runs the width dialog and the
 * session's region checks, and has the session cut the crops once they pass. A resize re-fits the
 * zoom only after PrepareRegion has set graph bounds.
 */
#include "app/TFrameShowTrafo.h"

#include "platform/core/Translate.h"

#include "workflow/RegionScale.h"
#include "app/TFormEnterRegionSize.h"
#include "app/TWorkWithProgress.h"
#include "app/TwinGraphs.h"
#include "platform/DialogService.h"
#include "platform/GraphPanel.h"
#include "platform/TRectangularNode.h"
#include "platform/TSimpleGraph.h"
#include "registration/TrafoWarp.h"
#include "workflow/ComparisonSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// Outline colour of both region rectangles, drawn 3 pixels wide without fill.
const QColor RegionPen(0x61, 0x9C, 0xDB);
// Answers of the question about an implausible scale.
constexpr int ChangeWidth = 100, WidthIsRight = 101;

// A width derived from the zoom factor z, never below 1. z = 1 gives 3 (2.5 + 0.5), and z = 4
// gives 1 (0.625 + 0.5, truncated).
int PenWidthFor(double z)
{
    return std::max(1, static_cast<int>(2.5 / z + 0.5));
}

// Makes a disabled, frameless graph and adds it to the panel's layout. The panel must already have
// a layout, since it is used without a check.
TSimpleGraph* NewGraph(QWidget* panel)
{
    auto* g = new TSimpleGraph(panel);
    g->setColor(QColor(0xBB, 0xBB, 0xBB));
    g->setEnabled(false);
    g->setMarkerSize(30);
    g->setFrameShape(QFrame::NoFrame);
    panel->layout()->addWidget(g);
    return g;
}

} // namespace

TFrameShowTrafo::TFrameShowTrafo(ComparisonSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowTrafo"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The note stays hidden until PrepareRegion finds data carried from an earlier visit.
    m_carriedNote = new QLabel(this);
    m_carriedNote->setObjectName(QStringLiteral("LabelFromLastVisit"));
    m_carriedNote->setWordWrap(true);
    m_carriedNote->setStyleSheet(QStringLiteral("QLabel { background: #E8F1FB; color: #1F3F66; padding: 6px; }"));
    m_carriedNote->hide();
    column->addWidget(m_carriedNote);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The picture row gets all the stretch, so the note takes only the height its text needs.
    column->addLayout(row, 1);
    m_panelL = NewGraphPanel(this, QStringLiteral("PanelSGLeft"));
    m_panelR = NewGraphPanel(this, QStringLiteral("PanelSGRight"));
    row->addWidget(m_panelL, 1);
    row->addWidget(m_panelR, 1);
    m_graphL = NewGraph(m_panelL);
    m_graphR = NewGraph(m_panelR);
    m_twins = new TwinGraphs(m_graphL, m_graphR, true, this);
    m_form = std::make_unique<TFormEnterRegionSize>(this);
}

TFrameShowTrafo::~TFrameShowTrafo() = default;

TTrafo& TFrameShowTrafo::Trafo()
{
    return m_session.Trafo();
}

const TTrafo& TFrameShowTrafo::Trafo() const
{
    return m_session.Trafo();
}

// The pictures and factors go straight into the session; PictureL, PictureR, ScaleL and ScaleR
// read them back from there.
void TFrameShowTrafo::SetPictures(const QImage& baseline, const QImage& followup, double scaleBaseline,
                                  double scaleFollowup)
{
    m_session.SetRegionPictures(baseline, followup, scaleBaseline, scaleFollowup);
}

const QImage& TFrameShowTrafo::PictureL() const
{
    return m_session.Pair().pictureL;
}

const QImage& TFrameShowTrafo::PictureR() const
{
    return m_session.Pair().pictureR;
}

double TFrameShowTrafo::ScaleL() const
{
    return m_session.Pair().layout.scaleL;
}

double TFrameShowTrafo::ScaleR() const
{
    return m_session.Pair().layout.scaleR;
}

const QImage& TFrameShowTrafo::CropBaseline() const
{
    return m_session.CropBaseline();
}

const QImage& TFrameShowTrafo::CropFollowup() const
{
    return m_session.CropFollowup();
}

double TFrameShowTrafo::PixelsPerMM() const
{
    return m_session.PixelsPerMm();
}

bool TFrameShowTrafo::PrepareRegion()
{
    // Removes the rectangles of an earlier visit to the page, and the pointers to them with it.
    for (TSimpleGraph* g : {m_graphL, m_graphR}) {
        g->clearSelection();
        g->clearObjects();
    }
    m_rectL = m_rectR = nullptr;

    const QImage& pictureL = m_session.Pair().pictureL;
    QImage left;
    auto warp = [&] { left = m_session.WarpedBaseline(); };
    // Pictures of at least ProgressPixels pixels are warped under a progress window, smaller ones
    // directly. The area is computed in 64 bits, so width times height cannot overflow int.
    if (qint64(pictureL.width()) * pictureL.height() >= ProgressPixels)
        RunWithProgress(window(), _("Laying the baseline picture over the follow-up picture ..."), warp);
    else
        warp();
    // The right graph shows the follow-up picture converted to 24-bit RGB; the left shows the
    // warped baseline.
    const QImage right = m_session.Pair().pictureR.convertToFormat(QImage::Format_RGB888);
    auto setUp = [](TSimpleGraph* g, const QImage& picture) {
        g->setBackground(picture);
        g->setGraphBounds(QRectF(QPointF(0, 0), QSizeF(picture.size())));
        // The carried region below is used only when each side is at least 100, the same figure as
        // this minimum node size.
        g->setMinNodeSize(100);
        g->setMarkerSize(4);
        g->setFixedScrollBars(true);
        g->setScrollBarsVisible(false, false);
        g->setCommandMode(cmEdit);
        g->setEnabled(true);
    };
    setUp(m_graphL, left);
    setUp(m_graphR, right);

    const int W = left.width(), H = left.height();
    // With an empty warped picture the graphs get backgrounds but no rectangle, and Region() then
    // stays empty.
    if (W <= 0 || H <= 0)
        return true;
    // The default rectangle runs from 15 % to 85 % of each side. For 1000 x 600 that is left 150,
    // top 90, 700 by 420.
    const int l = static_cast<int>(0.15 * W), t = static_cast<int>(0.15 * H);
    const int r = static_cast<int>(0.85 * W), b = static_cast<int>(0.85 * H);
    QRectF start(l, t, r - l, b - t);
    // A baseline photograph of an earlier visit: that visit's region and scale.
    const std::optional<CarriedRegion> carried = m_session.Carried();
    // A carried region narrower or lower than 100 pixels is not used; only its scale is passed on.
    const bool carriedRegion = carried && carried->region.width() >= 100 && carried->region.height() >= 100;
    if (carriedRegion)
        start = QRectF(carried->region);
    // The form gets the carried scale (0.0 without one) and the previous visit's date (an invalid
    // date without one).
    m_form->SetCarried(carried ? carried->pixelsPerMm : 0.0, m_session.Previous() ? m_session.Previous()->date : QDateTime());
    if (carried) {
        // The date is written out in the current locale, with the month as a word.
        const QString date = QLocale().toString(m_session.Previous()->date.date(), QStringLiteral("d MMMM yyyy"));
        m_carriedNote->setText(carriedRegion
                                   ? _("The region and its width are from your last visit (%1). Move the rectangle if "
                                       "it no longer covers the same skin.")
                                         .arg(date)
                                   : _("The width is from your last visit (%1); last time's region does not fit these "
                                       "photographs.")
                                         .arg(date));
    }
    // The note shows exactly when the session carries data, whichever of the two texts was set.
    m_carriedNote->setVisible(carried.has_value());
    m_rectL = m_graphL->insertRectangle(start);
    m_rectR = m_graphR->insertRectangle(start);
    for (TRectangularNode* n : {m_rectL, m_rectR}) {
        n->setPen(QPen(RegionPen, 3));
        n->setBrush(Qt::NoBrush);
    }
    TwinGraphs::Pair(m_rectL, m_rectR);
    m_graphL->viewport()->update();
    m_graphR->viewport()->update();
    m_graphL->selectObject(m_rectL);

    // Fits both graphs to the warped picture. At z = 0.5 the first size is 28 (12 / 0.5 + 4), and
    // PenWidthFor gives 5.
    m_twins->ZoomToFit(m_panelL, QSize(W, H), {[](double z) { return static_cast<int>(12.0 / z + 4.0); }, PenWidthFor});
    return true;
}

QRect TFrameShowTrafo::Region() const
{
    // Without a rectangle (no PrepareRegion, or an empty picture) the region is empty.
    if (!m_rectL)
        return QRect();
    // Each coordinate is truncated toward zero separately, so width and height are not rounded
    // from the right edge.
    const QRectF r = m_rectL->rect();
    return QRect(static_cast<int>(r.left()), static_cast<int>(r.top()), static_cast<int>(r.width()),
                 static_cast<int>(r.height()));
}

bool TFrameShowTrafo::AcceptRegion()
{
    const QRect region = Region();
    // The form gets the follow-up picture under the rectangle and the region's width in pixels.
    m_form->SetRegion(m_graphR->background().copy(region), region.width());
    // The scale card, when a photograph holds one, gives the width; two cards check the markers.
    const CardScales cards = m_session.CardScalesOfRegion();
    m_form->SetMeasured(MeasuredWidthText(region.width(), cards.pixelsPerMm), cards.pixelsPerMm);
    // A disagreement between two cards is only a warning; the width dialog still follows.
    if (const QString doubt = CardDisagreementText(cards); !doubt.isEmpty())
        DialogService::instance().message(window(), doubt, DialogService::Icon::Warning, _("Scale card"));
    // A dialog closed without confirming keeps page 2.
    if (!m_form->Execute(window()))
        return false;
    // A width measured with the scale card, or left as the last visit gave it, takes that exact scale.
    const RegionScale scale = m_form->IsMeasured()  ? m_session.EvaluateRegionMeasured(region, cards.pixelsPerMm)
                              : m_form->CarriedKept() ? m_session.EvaluateRegion(region, QString())
                                                      : m_session.EvaluateRegion(region, m_form->WidthText());
    // Any verdict other than Ok is shown. The region is refused only when accepted() is false, so
    // some verdicts merely inform.
    if (scale.verdict != RegionScale::Verdict::Ok) {
        const RegionMessage m = MessageFor(scale.verdict);
        DialogService::Request q;
        q.caption = m.caption;
        q.text = m.text;
        q.icon = m.warningIcon ? DialogService::Icon::Warning : DialogService::Icon::None;
        DialogService::instance().ask(window(), q);
        if (!scale.accepted())
            return false;
    }
    // A width that makes an implausible scale changes every size the analysis measures.
    const RegionMessage doubt = ImplausibleScaleQuestion(scale.widthMm, scale.pixelsPerMm);
    if (!doubt.text.isEmpty()) {
        DialogService::Request q;
        q.caption = doubt.caption;
        q.text = doubt.text;
        q.icon = DialogService::Icon::Warning;
        q.custom = {{_("Change the width"), ChangeWidth}, {_("The width is right"), WidthIsRight}};
        q.commonButtons = 0;
        q.defaultResult = ChangeWidth;
        // Any answer other than "The width is right", closing the dialog included, keeps page 2.
        if (DialogService::instance().ask(window(), q) != WidthIsRight) {
            // The next Next asks again, with the width as typed to correct it.
            m_form->KeepText();
            return false;
        }
    }

    // The crops come from the graphs' backgrounds, which are the warped baseline and the converted
    // follow-up picture.
    const QImage backgroundL = m_graphL->background(), backgroundR = m_graphR->background();
    auto crop = [&] { m_session.CutCrops(backgroundL, backgroundR); };
    // Regions of at least ProgressPixels pixels are cut under a progress window; the area is
    // computed in 64 bits.
    if (qint64(region.width()) * region.height() >= ProgressPixels)
        RunWithProgress(window(), _("Cutting out the analysis region ..."), crop);
    else
        crop();
    return true;
}

void TFrameShowTrafo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before PrepareRegion the graphs have no bounds and nothing is fitted.
    if (m_graphL->graphBounds().isEmpty())
        return;
    const QSize picture = m_graphL->background().size();
    // A resize fits with 5 / z + 4 as the first size, not PrepareRegion's 12 / z + 4. At z = 1 it
    // gives 9.
    m_twins->ZoomToFit(m_panelL, picture, {[](double z) { return static_cast<int>(5.0 / z + 4.0); }, PenWidthFor});
}

} // namespace varnel
