/*
 * Lets the person mark three moles, A, B and C, each found in both the baseline and the follow-up
 * photograph. The session lays the two photographs side by side in one combined picture, which the
 * graph shows with three two-ended link markers; each marker end has a magnifier box in the right
 * column. PrepareImages builds the picture, sets up the markers from restored start points,
 * defaults or a suggestion, and sets the zoom range. Zoom comes from the zoom bar, the wheel and
 * fitting to the view. FitTransformation is the Next step: it records the markers, tests a fit
 * aside, asks when the fit is doubtful, and only then hands the markers to the session.
 */
#include "app/TFrameMoleMapping.h"
#include "workflow/PairGeometry.h"

#include "platform/Glyphs.h"
#include "app/TWorkWithProgress.h"
#include "app/TMagnifierBox.h"
#include "platform/CoreMessageBridge.h"
#include "platform/DialogService.h"
#include "platform/TBusyCursor.h"
#include "platform/TFatScrollBar.h"
#include "platform/TGraphLink.h"
#include "platform/TSimpleGraph.h"
#include "platform/core/Translate.h"
#include "platform/core/ZoomScale.h"
#include "registration/Trafo.h"
#include "workflow/ComparisonSession.h"
#include "workflow/MarkerSuggestion.h"
#include "workflow/MeasuredScale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace varnel {

namespace {

// Marker panels are 141 pixels high: a 23-pixel caption strip, then the magnifiers from y 29.
const QColor MarkerColour(0x61, 0x9C, 0xDB);
const QColor GraphColour(0xBB, 0xBB, 0xBB);
constexpr int RightColumnWidth = 241;
constexpr int MarkerPanelHeight = 141;
constexpr int CaptionStripHeight = 23;
constexpr int ZoomStripHeight = 64;
constexpr int GraphBottomMargin = 6;

// The palette's Window colour is only painted because auto-fill is switched on.
void setBackground(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

TFrameMoleMapping::TFrameMoleMapping(ComparisonSession& session, const TPageChrome& chrome, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_chrome(chrome)
    , m_pictures(session.Pair())
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameMoleMapping"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the graph above the zoom strip.
    m_panelSG = new QWidget(this);
    m_panelSG->setObjectName(QStringLiteral("PanelSG"));
    setBackground(m_panelSG, QColor(0xF0, 0xF0, 0xF0));
    auto* left = new QVBoxLayout(m_panelSG);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    // What to do, in one line, and what Suggest markers made of the photographs, above the
    // picture where the person looks.
    auto* instruction = new QWidget(m_panelSG);
    instruction->setObjectName(QStringLiteral("PanelInstruction"));
    auto* lines = new QVBoxLayout(instruction);
    lines->setContentsMargins(10, 6, 10, 6);
    lines->setSpacing(2);
    m_labelInstruction = new QLabel(_("Drag A, B and C each onto one mole you can find in both photographs, or let \"Suggest markers\" place them; then Next."), instruction);
    m_labelInstruction->setObjectName(QStringLiteral("LabelInstruction"));
    m_labelInstruction->setWordWrap(true);
    m_labelInstruction->setStyleSheet(QStringLiteral("color: #333333; font-size: 14px;"));
    m_labelSuggestion = new QLabel(instruction);
    m_labelSuggestion->setObjectName(QStringLiteral("LabelSuggestion"));
    m_labelSuggestion->setWordWrap(true);
    m_labelSuggestion->hide();
    lines->addWidget(m_labelInstruction);
    lines->addWidget(m_labelSuggestion);
    left->addWidget(instruction);

    m_graph = new TSimpleGraph(m_panelSG);
    m_graph->setObjectName(QStringLiteral("SimpleGraph"));
    m_graph->setColor(GraphColour);
    m_graph->setMinNodeSize(30);
    m_graph->setMarkerSize(30);
    // The graph and the Suggest button stay disabled until PrepareImages has a picture to show.
    m_graph->setEnabled(false);
    left->addWidget(m_graph, 1);
    left->addSpacing(GraphBottomMargin);

    m_zoomStrip = new QWidget(m_panelSG);
    m_zoomStrip->setFixedHeight(ZoomStripHeight);
    auto* strip = new QHBoxLayout(m_zoomStrip);
    strip->setContentsMargins(0, 2, 0, 2);
    m_panelZoom = new QWidget(m_zoomStrip);
    m_panelZoom->setObjectName(QStringLiteral("PanelZoom"));
    m_panelZoom->setFixedSize(260, 60);
    m_zoomBar = new TFatScrollBar(m_panelZoom);
    m_zoomBar->setObjectName(QStringLiteral("ZoomBar"));
    m_zoomBar->setGeometry(8, 6, 240, 24);
    StyleZoomBar(m_zoomBar);
    // PrepareImages later replaces this range with one derived from the picture size, keeping the
    // position then current.
    m_zoomBar->SetParams(400, 0, 800);
    m_labelZoom = new QLabel(m_panelZoom);
    m_labelZoom->setObjectName(QStringLiteral("LabelZoom"));
    m_labelZoom->setGeometry(8, 34, 240, 22);
    m_labelZoom->setAlignment(Qt::AlignCenter);
    m_labelZoom->setStyleSheet(QStringLiteral("color: #555555;"));
    strip->addStretch(1);
    strip->addWidget(m_panelZoom);
    strip->addStretch(1);
    left->addWidget(m_zoomStrip);
    row->addWidget(m_panelSG, 1);

    // Right: the magnifiers of A, B and C.
    m_panelRight = new QWidget(this);
    m_panelRight->setObjectName(QStringLiteral("PanelRight"));
    m_panelRight->setFixedWidth(RightColumnWidth);
    setBackground(m_panelRight, GraphColour);
    auto* right = new QVBoxLayout(m_panelRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    // Panels 0, 1 and 2 become A, B and C, top to bottom.
    for (int i = 0; i < 3; ++i)
        right->addWidget(buildMarkerPanel(i));
    right->addStretch(1);
    row->addWidget(m_panelRight);

    // Runs for each drag of a link. ConstrainMarkerDrag gets the ends before and after the drag
    // and which ends moved, and writes the allowed ends into to, which replace the proposed
    // points. Links that are not two-point links pass unchanged, and so does everything while no
    // picture exists.
    m_graph->setLinkFilter([this](TGraphLink* link, QPolygonF& points, const std::vector<bool>& moved) {
        if (points.size() != 2 || m_pictures.combined.isNull())
            return;
        const QPointF from[2] = {link->point(0), link->point(1)};
        QPointF to[2] = {points[0], points[1]};
        ConstrainMarkerDrag(m_pictures.layout, from, to, moved[0], moved[1]);
        points[0] = to[0];
        points[1] = to[1];
    });
    // Moving a marker refreshes only that marker's two magnifiers.
    connect(m_graph, &TSimpleGraph::objectMoveResize, this, &TFrameMoleMapping::updateMagnifiers);
    // The wheel over the graph zooms instead of scrolling.
    connect(m_graph, &TSimpleGraph::wheelTurned, this, [this](const QPoint& delta) { wheelZoom(delta.y()); });
    connect(m_zoomBar, &TFatScrollBar::PositionChanged, this, &TFrameMoleMapping::applyZoom);

    m_suggest = new QToolButton(this);
    m_suggest->setObjectName(QStringLiteral("SpeedButtonSuggestMarkers"));
    m_suggest->setText(_("Suggest markers"));
    m_suggest->setToolTip(_("Finds the moles of both photographs and places A, B and C on three matching ones. You can still move every marker before going on."));
    m_suggest->setIcon(Glyphs::SuggestMarkers());
    m_suggest->setIconSize(QSize(30, 30));
    m_suggest->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_suggest->setAutoRaise(true);
    m_suggest->setCursor(Qt::PointingHandCursor);
    m_suggest->setEnabled(false);
    connect(m_suggest, &QToolButton::clicked, this, [this] { SuggestMarkers(); });
    // Beside Back and Next in the main window; a page on its own keeps it below the graph.
    QWidget* extras = m_chrome.bottomExtras;
    if (extras && extras->layout())
        extras->layout()->addWidget(m_suggest);
    else
        strip->insertWidget(0, m_suggest);

    // Brings the graph zoom and the zoom label in line with the bar's starting position.
    applyZoom();
}

TFrameMoleMapping::~TFrameMoleMapping()
{
    // The graph's filter refers to this page; drop it before the members it reads go.
    m_graph->setLinkFilter(nullptr);
}

QWidget* TFrameMoleMapping::buildMarkerPanel(int index)
{
    // index must be 0 to 2.
    static const char* const names[3] = {"A", "B", "C"};
    auto* panel = new QWidget(m_panelRight);
    panel->setObjectName(QStringLiteral("Panel") + QLatin1String(names[index]));
    panel->setFixedSize(RightColumnWidth, MarkerPanelHeight);
    auto* caption = new QLabel(QLatin1String(names[index]), panel);
    caption->setGeometry(0, 0, RightColumnWidth, CaptionStripHeight);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("background: #619CDB; color: white; font-weight: bold; font-size: 14px;"));
    // End 0 is p0, the baseline end, and end 1 is p1, the follow-up end, as SetupMarkers places
    // them.
    for (int end = 0; end < 2; ++end) {
        auto* box = new TMagnifierBox(panel);
        box->setObjectName(QStringLiteral("PaintBox") + QLatin1String(names[index]) + (end == 0 ? "L" : "R"));
        box->move(end == 0 ? 9 : 126, 29);
        connect(box, &TMagnifierBox::dragged, this,
                [this, index, end](const QPoint& delta) { magnifierDragged(index, end, delta); });
        m_boxes[std::size_t(index)][std::size_t(end)] = box;
    }
    return panel;
}

namespace {

// Compares the caption and both ends of every marker. FitTransformation uses it to tell whether
// the fallback markers were left untouched.
bool SameMarkers(const LesionMarkers& a, const LesionMarkers& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].caption != b[i].caption || a[i].p0 != b[i].p0 || a[i].p1 != b[i].p1)
            return false;
    return true;
}

} // namespace

// ---- Building the picture

bool TFrameMoleMapping::PrepareImages(const QImage& baseline, const QImage& followup)
{
    bool combined = false, resized = false;
    auto combine = [&] { combined = m_session.CombinePhotographs(baseline, followup, true, &resized); };
    // Pixel counts are summed in 64 bits. At or above ProgressPixels the combining runs under a
    // progress window; below it, it runs directly.
    if (qint64(baseline.width()) * baseline.height() + qint64(followup.width()) * followup.height() >= ProgressPixels)
        RunWithProgress(window(), _("Putting the two photographs side by side ..."), combine);
    else
        combine();
    if (!combined) {
        // The page then keeps no new picture, and its graph state stays as it was.
        DialogService::instance().message(this, _("Internal error #187: Missing bitmap"), DialogService::Icon::Error);
        return false;
    }
    // Markers made for pictures of another size (a photograph turned by 90 degrees since the
    // last build) could lie outside their halves: they are set up anew like after a load.

    m_graph->setBackground(m_pictures.combined);
    m_graph->setGraphBounds(QRectF(0, 0, m_pictures.combined.width(), m_pictures.combined.height()));
    m_graph->setMinNodeSize(10);
    m_graph->setMarkerSize(24);
    m_graph->setFixedScrollBars(true);
    m_graph->setScrollBarsVisible(true, true);
    m_graph->setCommandMode(cmEdit);
    m_graph->setEnabled(true);
    m_suggest->setEnabled(true);
    // Every magnifier samples the same combined picture around its marker end.
    for (auto& pair : m_boxes)
        for (TMagnifierBox* box : pair)
            box->setPicture(m_pictures.combined);

    // Worked out before SetupMarkers, which fills an empty graph. anew is true exactly when the
    // markers about to exist are fresh ones.
    const bool anew = m_picturesChanged || resized || m_graph->objects().empty();
    SetupMarkers(m_picturesChanged || resized);
    m_picturesChanged = false;
    // A fallback left from an earlier build must not trigger the unchecked-markers question for
    // this one.
    m_fallback.reset();
    if (anew && Continuing()) {
        // A continued region: the markers are found on the last photograph and the new one at
        // once; last time's markers stay only when no trustworthy suggestion exists, and then
        // "Next" asks before it goes on with them.
        if (!SuggestMarkers())
            m_fallback = Markers();
    }

    const QSize size = m_pictures.combined.size();
    // The range follows the picture size while the person's current position is kept; fitZoom may
    // move it next.
    m_zoomBar->SetParams(m_zoomBar->Position(), ZoomToBarPosition(MinimumZoom(size)),
                         ZoomToBarPosition(MaximumZoom(size)));
    // The viewport size only means something while visible; otherwise showEvent does the fit.
    m_fitPending = true;
    if (isVisible())
        fitZoom();
    // Also runs when the fit is deferred, so the graph already uses the bar's position.
    applyZoom();
    return true;
}

void TFrameMoleMapping::fitZoom()
{
    m_fitPending = false;
    if (m_pictures.combined.isNull())
        return;
    // The whole combined picture fits the graph's visible area.
    const QSize area = m_graph->viewport()->size();
    // Remembered so that resizeEvent can tell whether the person has zoomed away from the fit.
    m_fitPosition = ZoomToBarPosition(FitZoom(m_pictures.combined.size(), area));
    m_zoomBar->SetPosition(m_fitPosition);
    applyZoom();
}

void TFrameMoleMapping::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_fitPending)
        fitZoom();
}

void TFrameMoleMapping::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A picture still shown whole follows the window (resized, maximised); one the person
    // zoomed stays at their zoom.
    if ((m_fitPending || m_zoomBar->Position() == m_fitPosition) && isVisible())
        fitZoom();
}

// ---- Markers

TGraphLink* TFrameMoleMapping::Marker(int index) const
{
    static const char* const names[3] = {"A", "B", "C"};
    // Finds a marker by caption among the two-point links; the first match wins. Null when there
    // is none, for example after RemoveMarkers.
    for (TGraphObject* o : m_graph->objects()) {
        auto* link = dynamic_cast<TGraphLink*>(o);
        if (link && link->pointCount() == 2 && link->caption() == QLatin1String(names[index]))
            return link;
    }
    return nullptr;
}

int TFrameMoleMapping::markerIndex(const TGraphObject* object) const
{
    // Null objects and objects that are not markers give -1.
    for (int i = 0; i < 3; ++i)
        if (object && Marker(i) == object)
            return i;
    return -1;
}

LesionMarkers TFrameMoleMapping::Markers() const
{
    // Value-initialised, so a missing marker keeps an empty caption, which FitTransformation
    // checks for.
    LesionMarkers m{};
    for (int i = 0; i < 3; ++i) {
        if (TGraphLink* link = Marker(i)) {
            m[std::size_t(i)].caption = link->caption();
            // Points are whole picture pixels; truncation only guards the integer keys.
            m[std::size_t(i)].p0 = QPoint(int(link->point(0).x()), int(link->point(0).y()));
            m[std::size_t(i)].p1 = QPoint(int(link->point(1).x()), int(link->point(1).y()));
        }
    }
    return m;
}

void TFrameMoleMapping::SetupMarkers(bool replace)
{
    // replace drops every graph object, so the block below starts the markers again.
    if (replace)
        m_graph->clearObjects();
    // Markers are only created when none exist and there is a picture; otherwise only the
    // magnifiers refresh.
    if (m_graph->objects().empty() && !m_pictures.combined.isNull()) {
        LesionMarkers start = DefaultMarkers(m_pictures.layout);
        const PairLayout& layout = m_pictures.layout;
        // Stored start points apply only when their count matches and the baseline is the one they
        // were made on. The empty-baseline check also keeps the ratios below from dividing by
        // zero.
        if (m_startPoints.size() == start.size() && m_startName == m_session.Baseline().sourceName
            && !layout.baseline.isEmpty()) {
            // Start points are baseline pixels, scaled into the follow-up by the size ratio.
            // Example: baseline 1000x800 and follow-up 1500x1200 give 1.5 for both. Point
            // (200,100) then becomes (300,150), before mapping into the combined picture and
            // clamping to that half.
            const double fx = double(layout.followup.width()) / layout.baseline.width();
            const double fy = double(layout.followup.height()) / layout.baseline.height();
            for (std::size_t i = 0; i < start.size(); ++i) {
                const QPointF p = m_startPoints[i];
                start[i].p0 = ClampMarkerEnd(layout, 0, QPointF(BaselineToCombined(layout, p))).toPoint();
                start[i].p1 = ClampMarkerEnd(layout, 1, QPointF(FollowupToCombined(layout, QPointF(p.x() * fx, p.y() * fy)))).toPoint();
            }
        }
        // Each marker has a circle at its baseline end and a diamond at its follow-up end.
        for (const LesionMarker& m : start) {
            TGraphLink* link = m_graph->insertLink(m.p0, m.p1);
            link->setPen(QPen(MarkerColour, 3));
            link->setBrush(Qt::NoBrush);
            link->setBeginStyle(lsCircle);
            link->setEndStyle(lsDiamond);
            link->setBeginSize(30);
            link->setEndSize(30);
            link->setOptions(goSelectable | goShowCaption);
            link->setCaption(m.caption);
            QFont font = link->captionFont();
            font.setPixelSize(24);
            link->setCaptionFont(font);
            link->setCaptionColor(MarkerColour);
        }
        // New markers take the look of the zoom in force, as after any zoom change.
        applyZoom();
        // Starts with A selected.
        m_graph->selectObject(Marker(0));
    }
    updateAllMagnifiers();
    m_graph->viewport()->update();
}

bool TFrameMoleMapping::Continuing() const
{
    // An empty start name never counts as continuing.
    return !m_startName.isEmpty() && m_startName == m_session.Baseline().sourceName;
}

void TFrameMoleMapping::SetStartMarkers(const QString& baselineName, const std::vector<QPointF>& baselinePoints)
{
    m_startName = baselineName;
    m_startPoints = baselinePoints;
}

void TFrameMoleMapping::placeMarkers(const LesionMarkers& markers)
{
    // Makes sure the three markers exist, then moves their ends to the given points as they are,
    // without clamping.
    SetupMarkers(false);
    for (int i = 0; i < 3; ++i)
        if (TGraphLink* link = Marker(i)) {
            link->setPoint(0, markers[std::size_t(i)].p0);
            link->setPoint(1, markers[std::size_t(i)].p1);
        }
    updateAllMagnifiers();
    m_graph->viewport()->update();
}

void TFrameMoleMapping::setSuggestionStatus(const QString& text, bool placed)
{
    m_suggestionStatus = text;
    m_labelSuggestion->setText(text);
    // Green when markers were placed, amber for any other outcome.
    m_labelSuggestion->setStyleSheet(placed ? QStringLiteral("color: #2E7D32; font-size: 14px; font-weight: bold;")
                                            : QStringLiteral("color: #B26A00; font-size: 14px; font-weight: bold;"));
    m_labelSuggestion->setVisible(!text.isEmpty());
    // The last panel is the only one wide enough for a sentence.
    if (m_chrome.status)
        m_chrome.status(3, text);
}

bool TFrameMoleMapping::SuggestMarkers()
{
    // A nested call returns false, the same answer as "nothing placed".
    if (m_suggesting)
        return false;
    // The detection lets pending events run; neither this button nor "Next" or "Back" may start
    // meanwhile, and it works on its own reference to the pictures (shared, not copied).
    m_suggesting = true;
    QAbstractButton* next = m_chrome.next;
    QAbstractButton* back = m_chrome.back;
    // Only the buttons that were enabled before are enabled again afterwards.
    const bool nextWasEnabled = next && next->isEnabled();
    const bool backWasEnabled = back && back->isEnabled();
    for (QAbstractButton* b : {next, back})
        if (b)
            b->setEnabled(false);
    m_suggest->setEnabled(false);
    // The local copy is what the detection reads. Its cache key later shows whether m_pictures was
    // replaced meanwhile.
    const LesionPictures pictures = m_pictures;
    // The card outlines of both photographs, mapped into the combined picture, go to the detection
    // with the pictures.
    const std::array<QPolygonF, 2> cards = CardsInPictures(m_session.Card(false), m_session.Card(true), pictures.layout);
    MarkerSuggestion suggestion;
    QString failure;
    try {
        // Scoped to the try block, so the cursor comes back even when the detection throws.
        TBusyCursor wait;
        suggestion = varnel::SuggestMarkers(pictures, cards);
    } catch (const std::exception& e) {
        // A button's last resort: the markers stay, the person reads why.
        failure = QString::fromLocal8Bit(e.what());
    }
    // Re-enabled only while a picture exists.
    m_suggest->setEnabled(!m_pictures.combined.isNull());
    if (next && nextWasEnabled)
        next->setEnabled(true);
    if (back && backWasEnabled)
        back->setEnabled(true);
    m_suggesting = false;

    // Markers found for pictures that were replaced meanwhile would sit on the wrong moles.
    if (pictures.combined.cacheKey() != m_pictures.combined.cacheKey())
        return false;
    // Detection messages are shown even when no markers were placed.
    ShowCoreErrors(this, suggestion.detection);
    const bool placed = failure.isEmpty() && suggestion.result == SuggestionResult::Placed;
    if (placed)
        placeMarkers(suggestion.markers);
    // An exception's text takes the place of the suggestion's own message.
    setSuggestionStatus(failure.isEmpty() ? SuggestionMessage(suggestion) : failure, placed);
    // PrepareImages keeps last time's markers as the fallback only when this returns false.
    return placed;
}

void TFrameMoleMapping::RemoveMarkers()
{
    // The outcome spoke of markers that are gone.
    m_labelSuggestion->hide();
    // The magnifiers are then cleared, because Marker finds nothing.
    m_graph->clearObjects();
    updateAllMagnifiers();
}

void TFrameMoleMapping::ResetMarkers()
{
    // Clears every marker and builds them again from the stored start points or the defaults.
    SetupMarkers(true);
}

// ---- Magnifiers

void TFrameMoleMapping::updateMagnifiers(TGraphObject* object)
{
    // Objects that are not markers are ignored.
    const int i = markerIndex(object);
    if (i < 0)
        return;
    const TGraphLink* link = Marker(i);
    for (int end = 0; end < 2; ++end)
        m_boxes[std::size_t(i)][std::size_t(end)]->setPoint(link->point(end).toPoint());
}

void TFrameMoleMapping::updateAllMagnifiers()
{
    for (int i = 0; i < 3; ++i) {
        const TGraphLink* link = Marker(i);
        for (int end = 0; end < 2; ++end) {
            TMagnifierBox* box = m_boxes[std::size_t(i)][std::size_t(end)];
            // A magnifier without a marker is cleared rather than left on a stale point.
            if (link)
                box->setPoint(link->point(end).toPoint());
            else
                box->setPoint(QPoint(), false);
        }
    }
}

void TFrameMoleMapping::magnifierDragged(int marker, int end, const QPoint& delta)
{
    // Example: a drag of (+5, 0) moves the end to x - 5, so the picture under the cross moves
    // right with the mouse. The end is then clamped to its own half.
    TGraphLink* link = Marker(marker);
    if (!link || m_pictures.combined.isNull())
        return;
    // The picture under the cross follows the mouse: the end moves the other way.
    link->setPoint(end, ClampMarkerEnd(m_pictures.layout, end, link->point(end) - QPointF(delta)));
}

// ---- Zoom

void TFrameMoleMapping::applyMarkerLook(TGraphLink* link, int markerSize, int penWidth) const
{
    link->setBeginSize(markerSize);
    link->setEndSize(markerSize);
    QFont font = link->captionFont();
    // The caption stays 4 pixels larger than the end shapes at every zoom.
    font.setPixelSize(markerSize + 4);
    link->setCaptionFont(font);
    link->setPenWidth(penWidth);
}

void TFrameMoleMapping::applyZoom()
{
    const double z = BarPositionToZoom(m_zoomBar->Position());
    m_graph->setZoom(z * 100.0, zoCenter);
    // The sizes shrink as the zoom grows. Zoom 0.5 gives marker size 28 and pen 5; zoom 2 gives 10
    // and 1. The pen never goes below 1.
    const int markerSize = int(12.0 / z + 4.0);
    const int penWidth = std::max(1, int(2.5 / z));
    m_graph->setMarkerSize(markerSize);
    for (int i = 0; i < 3; ++i)
        if (TGraphLink* link = Marker(i))
            applyMarkerLook(link, markerSize, penWidth);
    m_labelZoom->setText(_("Zoom: ") + QString::number(z * 100.0, 'f', 1) + QStringLiteral("%"));
}

void TFrameMoleMapping::wheelZoom(int delta)
{
    // One 120-unit wheel notch moves the bar 6 steps. Deltas under 20 move it 0. A step that would
    // leave the range is dropped, not clamped.
    const int position = m_zoomBar->Position() + int(delta * 0.05);
    if (position >= m_zoomBar->Min() && position <= m_zoomBar->Max())
        m_zoomBar->SetPosition(position);
}

void TFrameMoleMapping::wheelEvent(QWheelEvent* event)
{
    wheelZoom(event->angleDelta().y());
    // Accepted so that the event does not also reach the parent.
    event->accept();
}

// ---- Next

bool TFrameMoleMapping::FitTransformation()
{
    const LesionMarkers markers = Markers();
    for (const LesionMarker& m : markers)
        if (m.caption.isEmpty())
            return false;  // no picture was built: nothing to pair
    // The markers are recorded before the fit, so they are kept even when the fit is refused or
    // declined.
    m_session.RecordMarkers(markers);

    // Fitted aside first: a refused or doubted fit leaves the region page's map as it was.
    TTrafo fit;
    // The fit is tried on a local transformation first. It fails in the case the message names,
    // and the session's map is left unchanged.
    if (!FitMarkers(fit, markers, m_pictures.layout.offset)) {
        DialogService::instance().message(
            this, _("The points within an image may not lie on a line. Please choose at least one other matching pair."),
            DialogService::Icon::Warning);
        return false;
    }
    // Last time's markers that nobody checked on the new photograph are doubtful as well: they
    // stand where the moles were in the last photograph's frame, not where they are now.
    const bool unchecked = m_fallback && SameMarkers(*m_fallback, markers);
    // The question comes for untouched fallback markers, or whenever CheckMarkerFit raises any
    // doubt.
    if (unchecked || CheckMarkerFit(markers, m_pictures.layout) != FitDoubt::None) {
        DialogService::Request r;
        r.caption = _("Lesion markers");
        r.text = unchecked ? _("The markers stand where they were at the last visit; no matching moles were found to "
                               "place them on the new photograph. Please check that each marker sits on the same mole "
                               "in both photographs. Continue anyway?")
                           : _("The markers do not seem to sit on matching moles. Continue anyway?");
        r.icon = DialogService::Icon::Question;
        r.commonButtons = DialogService::ButtonYes | DialogService::ButtonNo;
        // Enter goes on, as "Next" itself does: the check can doubt a fit the person meant.
        r.defaultResult = DialogService::Yes;
        if (DialogService::instance().ask(this, r) != DialogService::Yes)
            return false;
    }
    // Only after acceptance does the session fit the markers into its own transformation; the
    // local fit served only as the test.
    m_session.FitTransformation(markers);
    return true;
}

} // namespace varnel
