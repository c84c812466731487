/*
 * Shows the results of a comparison analysis: the baseline picture on the left canvas and the
 * follow-up on the right, each with a circular marker per detected mole, a bold change line, two
 * thumbnail lists with one row per mole pair, and bottom and top bars for zoom, conspicuity level,
 * "Changed only" and printing. SetInput stores the pictures, and StartRun later runs the session's
 * analysis on them, attaches the markers and fills the rows. The selection is held in m_selectedL,
 * m_selectedR and m_selectedPair, which are shared by the canvases, the lists, the change line and
 * the close-up window. A timer blinks the selected markers, and scrolling is mirrored between the
 * two canvases and between the two lists.
 */
#include "app/TFrameShowAnalysis.h"
#include "app/HistorySaveBar.h"
#include "history/SessionTimeline.h"

#include "analysis/AnalysisRun.h"
#include "analysis/ChangeWords.h"
#include "app/TFormPairCloseUp.h"
#include "analysis/view/TFormProgressAnalysis.h"
#include "analysis/view/TGraphNaevusCanvas.h"
#include "analysis/Thumbnails.h"
#include "platform/Glyphs.h"
#include "platform/CoreMessageBridge.h"
#include "platform/DialogService.h"
#include "platform/GraphPanel.h"
#include "platform/TBusyCursor.h"
#include "platform/TCircularNode.h"
#include "platform/TFatScrollBar.h"
#include "platform/TLinkedProgressBar.h"
#include "platform/TPictureControl.h"
#include "platform/TSimpleGraph.h"
#include "platform/core/Translate.h"
#include "platform/core/ZoomScale.h"
#include "report/PrintReport.h"
#include "workflow/ComparisonSession.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>

namespace varnel {

namespace {

const QColor CanvasColour(0xFE, 0xFE, 0xFE);
// Fixed height of the lists panel; each list cell is ThumbSize + 26 pixels tall, so the caption
// fits under the picture.
constexpr int ListHeight = 174;
// Lower limit for each bar panel's width in LayoutBottomBar, used when the bottom bar is narrow.
constexpr int BarPanelWidth = 130;
// The disclaimer's fixed width; the bar panels start at 250 + 2 * 4 = 258 pixels.
constexpr int DisclaimerWidth = 250;
// A wheel notch over a list moves the zoom bar twelve times as far as over a canvas: a delta of
// 120 becomes 120 * 12 * 0.05 = 72 positions in WheelZoom instead of 6.
constexpr int WheelListFactor = 12;
// Marker lines in screen pixels, whatever the zoom: a circle of one picture pixel would vanish
// when the picture is shown small.
constexpr double MarkerLine = 1.5, SelectedMarkerLine = 3.0;

// A centred grey caption for the bar panels; "fewer" and "more" override the alignment after
// creation.
QLabel* NewBarLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #555555;"));
    return l;
}

// The same picture when selected: the row's highlight shows the selection, the mole stays true to colour.
QIcon ThumbIcon(const QImage& picture)
{
    const QPixmap pm = QPixmap::fromImage(picture);
    QIcon icon;
    // The same pixmap for both modes, as the comment above says.
    icon.addPixmap(pm, QIcon::Normal);
    icon.addPixmap(pm, QIcon::Selected);
    return icon;
}

QString RowCaption(int row, bool check)
{
    // Row 0 flagged gives "1 - Check"; rows are shown one-based.
    return QString::number(row + 1) + QStringLiteral(" - ") + (check ? _("Check") : _("Ok"));
}

// The conspicuity bar's steps for a range of -b..b: an arrow a twentieth of b (a multiple of 5
// from b = 100 on), a page five arrows.
void SetLimitBarSteps(TFatScrollBar* bar, int b)
{
    // Worked: b = 400 gives 400 / 20 = 20, already a multiple of 5, so the arrow is 20 and the
    // page is 100; b = 130 gives 6, rounded down to 5; b = 50 gives 2 and a page of 10; b = 10
    // gives 0, lifted to 1.
    const int small = b >= 100 ? std::max(5, (b / 20) / 5 * 5) : std::max(1, b / 20);
    bar->SetSmallChange(small);
    bar->SetLargeChange(5 * small);
}

} // namespace

// Builds the parts top to bottom in the order they stack in the vertical layout: canvases, change
// line, lists, then the save bar. The bars go into the chrome's boxes instead.
TFrameShowAnalysis::TFrameShowAnalysis(ComparisonSession& session, const TPageChrome& chrome, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_chrome(chrome)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowAnalysis"));
    // The layout must exist before the Build methods run, because each of them appends to
    // layout().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildCanvases();
    BuildChangeLine();
    BuildLists();
    BuildBars();
    m_saveBar = new HistorySaveBar(session, this);
    layout->addWidget(m_saveBar);
    // The mole marker helpers wrap the canvases, so they are made after BuildCanvases; StartRun
    // attaches them to the run's images.
    m_markersL = std::make_unique<TGraphNaevusCanvas>(m_canvasL);
    m_markersR = std::make_unique<TGraphNaevusCanvas>(m_canvasR);

    // Runs for the page's whole life; every 500 ms BlinkStep flips the selected markers, which
    // gives one on/off cycle per second. With nothing selected, each tick only toggles m_blinkOn.
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setObjectName(QStringLiteral("TimerBlink"));
    m_blinkTimer->setInterval(500);
    connect(m_blinkTimer, &QTimer::timeout, this, &TFrameShowAnalysis::BlinkStep);
    m_blinkTimer->start();
    // At this point no canvas has a background, so this only sets the zoom label from the bar's
    // initial position 400.
    ApplyZoom();
    connect(this, &TFrameShowAnalysis::PrintRequested, this, [this] { PrintResults(window(), m_session); });
}

TFrameShowAnalysis::~TFrameShowAnalysis()
{
    // The rows point into the moles; the run stays with the session, its moles lose their
    // markers before the canvases go.
    m_rows.clear();
    m_selectedPair = nullptr;
    // The moles are only detached when this page's run is still the session's current run.
    if (m_run && m_run == m_session.Run())
        for (TNaevusImage* image : {m_run->ImageL.get(), m_run->ImageR.get()})
            if (image)
                image->DetachCanvas();
    m_run = nullptr;
}

// ---- construction

void TFrameShowAnalysis::BuildCanvases()
{
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("GridPanelCanvases"));
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(4);
    m_panelSGLeft = NewGraphPanel(grid, QStringLiteral("PanelSGLeft"));
    QWidget* right = NewGraphPanel(grid, QStringLiteral("PanelSGRight"));
    // The canvases stay disabled until SetupCanvas gives them a picture.
    m_canvasL = new TSimpleGraph(m_panelSGLeft);
    m_canvasL->setObjectName(QStringLiteral("CanvasL"));
    m_canvasR = new TSimpleGraph(right);
    m_canvasR->setObjectName(QStringLiteral("CanvasR"));
    m_panelSGLeft->layout()->addWidget(m_canvasL);
    right->layout()->addWidget(m_canvasR);
    for (TSimpleGraph* c : {m_canvasL, m_canvasR}) {
        c->setColor(CanvasColour);
        c->setMinNodeSize(30);
        c->setMarkerSize(30);
        c->setObjectsKeptInside(false);
        c->setEnabled(false);
        // A click selects the mole under it, the wheel zooms both canvases, and scrolling or
        // moving the mouse forwards this canvas's scroll position to the other one.
        connect(c, &TSimpleGraph::clicked, this, [this, c](const QPointF& p, Qt::MouseButton) { CanvasClicked(c, p); });
        connect(c, &TSimpleGraph::wheelTurned, this, [this](const QPoint& delta) { WheelZoom(delta.y()); });
        connect(c, &TSimpleGraph::scrolled, this, [this, c] { SyncScrollFrom(c); });
        connect(c, &TSimpleGraph::mouseMoved, this, [this, c] { SyncScrollFrom(c); });
    }
    m_canvasL->viewport()->setCursor(Qt::CrossCursor);
    g->addWidget(m_panelSGLeft, 0, 0);
    g->addWidget(right, 0, 1);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    layout()->addWidget(grid);
    // The canvas grid takes all spare height; the lists panel has a fixed height and the change
    // line keeps its natural height.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(grid, 1);
}

void TFrameShowAnalysis::BuildChangeLine()
{
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("PanelChange"));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(6, 4, 6, 0);
    m_labelChange = new QLabel(line);
    m_labelChange->setObjectName(QStringLiteral("LabelChange"));
    // Kept to one line; UpdateChangeLine puts the selected row's caption and words here.
    m_labelChange->setWordWrap(false);
    // Plain text, so quotes and angle brackets in the translated or described text show as
    // written.
    m_labelChange->setTextFormat(Qt::PlainText);
    QFont f = m_labelChange->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setBold(true);
    m_labelChange->setFont(f);
    m_closeUpButton = new QToolButton(line);
    m_closeUpButton->setObjectName(QStringLiteral("ButtonCloseUp"));
    m_closeUpButton->setText(_("Close-up"));
    m_closeUpButton->setToolTip(_("Both pictures of the selected mole side by side, enlarged"));
    // UpdateChangeLine enables the button only while a pair that has a row is selected.
    m_closeUpButton->setEnabled(false);
    connect(m_closeUpButton, &QToolButton::clicked, this, &TFrameShowAnalysis::ShowCloseUp);
    h->addWidget(m_labelChange, 1);
    h->addWidget(m_closeUpButton);
    layout()->addWidget(line);
}

void TFrameShowAnalysis::BuildLists()
{
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("GridPanelLists"));
    grid->setFixedHeight(ListHeight);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 4, 0, 0);
    g->setSpacing(4);
    int column = 0;
    // Loops over the addresses of the two members, so each new list is stored in m_listL or
    // m_listR; the column counter both names it and places it.
    for (QListWidget** list : {&m_listL, &m_listR}) {
        auto* l = new QListWidget(grid);
        l->setObjectName(column == 0 ? QStringLiteral("ListViewL") : QStringLiteral("ListViewR"));
        l->setViewMode(QListView::IconMode);
        l->setFlow(QListView::LeftToRight);
        l->setWrapping(false);
        l->setMovement(QListView::Static);
        l->setResizeMode(QListView::Adjust);
        l->setIconSize(QSize(ThumbSize + 2, ThumbSize + 2));
        // Each cell is 12 pixels wider than the thumbnail and 26 pixels taller, which leaves room
        // for the row caption.
        l->setGridSize(QSize(ThumbSize + 4 + 8, ThumbSize + 4 + 22));
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        l->setUniformItemSizes(true);
        l->setMouseTracking(true);
        l->viewport()->setCursor(Qt::PointingHandCursor);
        // The viewports are filtered so that a wheel turn over a list zooms the canvases instead
        // of scrolling it (see eventFilter).
        l->viewport()->installEventFilter(this);
        connect(l, &QListWidget::itemClicked, this, [this, l](QListWidgetItem* item) { ListClicked(l, item); });
        connect(l, &QListWidget::itemActivated, this, [this, l](QListWidgetItem* item) { ListClicked(l, item); });
        // A double-click first selects the row, so ShowCloseUp finds a selected pair.
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l](QListWidgetItem* item) {
            ListClicked(l, item);
            ShowCloseUp();
        });
        // Mirrors horizontal scrolling. The equality check ends the echo: setting the other bar
        // triggers its own handler, which then finds both values equal and stops.
        connect(l->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, l](int value) {
            QListWidget* other = l == m_listL ? m_listR : m_listL;
            if (other->horizontalScrollBar()->value() != value)
                other->horizontalScrollBar()->setValue(value);
        });
        // Mirrors the current row. Row -1, which comes from clear(), is not forwarded.
        connect(l, &QListWidget::currentRowChanged, this, [this, l](int row) {
            QListWidget* other = l == m_listL ? m_listR : m_listL;
            if (row >= 0 && other->currentRow() != row)
                other->setCurrentRow(row);
        });
        g->addWidget(l, 0, column++);
        *list = l;
    }
    // In the lists' place when there is no row to show.
    m_emptyMessage = new QLabel(grid);
    m_emptyMessage->setObjectName(QStringLiteral("LabelNoMoles"));
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    QFont f = m_emptyMessage->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    m_emptyMessage->setFont(f);
    m_emptyMessage->setStyleSheet(QStringLiteral("color: #333333; background: white; border: 1px solid #d0d0d0;"));
    m_emptyMessage->hide();
    g->addWidget(m_emptyMessage, 0, 0, 1, 2);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    layout()->addWidget(grid);
    m_listsPanel = grid;
}

void TFrameShowAnalysis::BuildBars()
{
    // Without these chrome boxes the top and bottom bars are built but never placed anywhere.
    QWidget* topExtras = m_chrome.topExtras;
    QWidget* bottomExtras = m_chrome.bottomExtras;

    m_topBar = std::make_unique<QWidget>();
    m_topBar->setObjectName(QStringLiteral("PanelAnalysisButtons"));
    auto* th = new QHBoxLayout(m_topBar.get());
    th->setContentsMargins(0, 0, 0, 0);
    m_debug = new QToolButton(m_topBar.get());
    m_debug->setObjectName(QStringLiteral("ButtonTemplateDebug"));
    m_debug->setText(_("Debug"));
    // Built but hidden; no code on this page shows it or connects it.
    m_debug->hide();
    m_changedOnly = new QToolButton(m_topBar.get());
    m_changedOnly->setObjectName(QStringLiteral("SpeedButtonChangedOnly"));
    m_changedOnly->setText(_("Changed only"));
    m_changedOnly->setToolTip(_("Show only the moles that changed"));
    m_changedOnly->setIcon(Glyphs::ChangedOnly());
    m_changedOnly->setCheckable(true);
    m_changedOnly->hide();
    m_print = new QToolButton(m_topBar.get());
    m_print->setObjectName(QStringLiteral("SpeedButtonPrint"));
    m_print->setText(_("Print"));
    m_print->setToolTip(_("Print the report"));
    m_print->setIcon(Glyphs::Print());
    m_print->setEnabled(false);
    for (QToolButton* b : {m_changedOnly, m_print}) {
        b->setIconSize(QSize(30, 30));
        b->setFixedSize(44, 44);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setCursor(Qt::PointingHandCursor);
    }
    th->addWidget(m_debug);
    th->addWidget(m_changedOnly);
    th->addWidget(m_print);
    // Toggling "Changed only" re-runs UpdateView, which recomputes the states and hides unflagged
    // rows.
    connect(m_changedOnly, &QToolButton::toggled, this, [this] { UpdateView(); });
    connect(m_print, &QToolButton::clicked, this, &TFrameShowAnalysis::PrintRequested);
    if (topExtras)
        topExtras->layout()->addWidget(m_topBar.get());

    m_bottomBar = std::make_unique<QWidget>();
    m_bottomBar->setObjectName(QStringLiteral("PanelShowAnalysisBottom"));
    m_bottomBar->setMinimumHeight(50);
    m_disclaimer = new QLabel(_("Assessment is for informational purpose only and cannot replace a regular mole check at your skin doctor. "),
                              m_bottomBar.get());
    m_disclaimer->setObjectName(QStringLiteral("LabelDisclaimer"));
    m_disclaimer->setWordWrap(true);
    m_disclaimer->setStyleSheet(QStringLiteral("color: #639DDB;"));
    m_disclaimer->setGeometry(0, 0, DisclaimerWidth, 50);
    m_panelZoom = new QWidget(m_bottomBar.get());
    m_panelZoom->setObjectName(QStringLiteral("PanelFatSBZoom"));
    m_panelScore = new QWidget(m_bottomBar.get());
    m_panelScore->setObjectName(QStringLiteral("PanelFatSBScore"));
    m_zoomBar = new TFatScrollBar(m_panelZoom);
    m_zoomBar->setObjectName(QStringLiteral("ZoomBar"));
    StyleZoomBar(m_zoomBar);
    // Placeholder range until SetupCanvas sets one from the picture.
    m_zoomBar->SetParams(400, 0, 800);
    m_labelZoom = NewBarLabel(m_panelZoom, "LabelZoom");
    m_limitBar = new TFatScrollBar(m_panelScore);
    m_limitBar->setObjectName(QStringLiteral("LimitBar"));
    StyleZoomBar(m_limitBar);
    // Placeholder range of -400..400 until StartRun sets the assessment's slider range.
    m_limitBar->SetParams(0, -400, 400);
    SetLimitBarSteps(m_limitBar, 400);
    m_limitBar->setToolTip(_("To the right more moles are marked \"Check\", to the left fewer"));
    m_labelScore = NewBarLabel(m_panelScore, "LabelScore");
    m_labelFewer = NewBarLabel(m_panelScore, "LabelFewer");
    m_labelFewer->setText(_("fewer"));
    m_labelFewer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labelMore = NewBarLabel(m_panelScore, "LabelMore");
    m_labelMore->setText(_("more"));
    m_labelMore->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(m_zoomBar, &TFatScrollBar::PositionChanged, this, &TFrameShowAnalysis::ApplyZoom);
    connect(m_limitBar, &TFatScrollBar::PositionChanged, this, &TFrameShowAnalysis::ApplyLimit);
    // The bottom bar has no layout, so its resizes are caught here and turned into LayoutBottomBar
    // calls.
    m_bottomBar->installEventFilter(this);
    if (bottomExtras)
        bottomExtras->layout()->addWidget(m_bottomBar.get());
    LayoutBottomBar();
    // Matches the limit bar's starting position 0.
    m_labelScore->setText(_("Conspicuity level") + QStringLiteral(": ") + QString::number(0.0, 'f', 1));
}

// The disclaimer on the left, the two bar panels sharing the rest; the bars a multiple of 24
// pixels wide, centred in their panels.
void TFrameShowAnalysis::LayoutBottomBar()
{
    if (!m_bottomBar)
        return;
    const int h = m_bottomBar->height();
    const int margin = 4;
    m_disclaimer->setGeometry(0, std::max(0, (h - 50) / 2), DisclaimerWidth, 50);
    const int z0 = DisclaimerWidth + 2 * margin;
    // Worked: a bar 1000 pixels wide gives pw = max(130, (1000 - 258) / 2) = 371, barWidth = ((371
    // - 16) / 24) * 24 = 336, and left = (371 - 336) / 2 = 17.
    const int pw = std::max(BarPanelWidth, (m_bottomBar->width() - z0) / 2);
    m_panelZoom->setGeometry(z0, 0, pw, h);
    m_panelScore->setGeometry(z0 + pw, 0, pw, h);
    const int barWidth = std::max(48, ((pw - 16) / 24) * 24);
    const int left = (pw - barWidth) / 2;
    m_zoomBar->setGeometry(left, 2, barWidth, 24);
    // Both bars share the same offset, because the two panels have the same width.
    m_limitBar->setGeometry(left, 2, barWidth, 24);
    m_labelZoom->setGeometry(0, 28, pw, 22);
    // "fewer" and "more" under the ends of the bar, the caption between them.
    const int fw = m_labelFewer->sizeHint().width(), mw = m_labelMore->sizeHint().width();
    m_labelFewer->setGeometry(left, 28, fw, 22);
    m_labelMore->setGeometry(left + barWidth - mw, 28, mw, 22);
    // Clamping against pw / 2 on both sides keeps the caption's width from going negative: when
    // the end labels are wide, captionLeft ≤ pw / 2 ≤ captionRight.
    const int captionLeft = std::min(left + fw + 4, pw / 2);
    const int captionRight = std::max(left + barWidth - mw - 4, pw / 2);
    m_labelScore->setGeometry(captionLeft, 28, captionRight - captionLeft, 22);
}

// ---- the run

void TFrameShowAnalysis::SetInput(double pixelsPerMM, const QImage& baseline, const QImage& followup)
{
    // Stored for StartRun, which analyses exactly these pictures; call this first.
    m_pixelsPerMM = pixelsPerMM;
    m_baseline = baseline;
    m_followup = followup;
    SetupCanvas(m_canvasL, m_baseline);
    SetupCanvas(m_canvasR, m_followup);
    ApplyZoom();
}

void TFrameShowAnalysis::SetCaption(const QString& text)
{
    if (m_chrome.heading)
        m_chrome.heading->setText(text);
}

void TFrameShowAnalysis::SetupCanvas(TSimpleGraph* canvas, const QImage& picture)
{
    // Objects are cleared first, so a null picture leaves an empty canvas and the zoom bar
    // untouched.
    canvas->clearObjects();
    if (picture.isNull())
        return;
    canvas->setGraphBounds(QRectF(QPointF(0, 0), QSizeF(picture.size())));
    canvas->setMinNodeSize(10);
    canvas->setMarkerSize(4);
    canvas->setFixedScrollBars(true);
    canvas->setBackground(picture);
    const QSize area = m_panelSGLeft->size();
    // The range comes from the picture, and the fit uses the left panel's size, since both panels
    // stretch equally. Before layout, when that size is zero, the zoom is 100. Because SetupCanvas
    // runs for the left canvas and then the right, the follow-up picture's fit and limits are the
    // ones left on the bar.
    m_zoomBar->SetParams(ZoomToBarPosition(area.width() > 0 && area.height() > 0 ? FitZoom(picture.size(), area) : 100.0),
                         ZoomToBarPosition(MinimumZoom(picture.size())), ZoomToBarPosition(MaximumZoom(picture.size())));
    canvas->setScrollBarsVisible(true, true);
    canvas->setCommandMode(cmPan);
    canvas->setEnabled(true);
}

void TFrameShowAnalysis::ClearResults()
{
    // Deselects first, because DeselectMarkers reads the markers and Partner links of the moles
    // that the rows still point into.
    DeselectMarkers();
    if (m_closeUp)
        m_closeUp->close();
    m_listL->clear();
    m_listR->clear();
    m_rows.clear();
    m_words.clear();
    m_selectedPair = nullptr;
    // Only a run that is still the session's current one is dropped from the session.
    if (m_run && m_run == m_session.Run())
        m_session.DropAnalysis();
    m_run = nullptr;
    UpdateChangeLine();
}

void TFrameShowAnalysis::StartRun()
{
    // Everything from an earlier run goes, and Print and "Changed only" stay off until this run
    // finishes.
    ClearResults();
    m_print->setEnabled(false);
    m_changedOnly->setEnabled(false);
    SetCaption(_("Analysis running ..."));
    SetupCanvas(m_canvasL, m_baseline);
    SetupCanvas(m_canvasR, m_followup);
    ApplyZoom();
    // The run belongs to the session; this page only keeps a pointer to it.
    m_run = &m_session.StartAnalysis(m_baseline, m_followup, m_pixelsPerMM);
    m_saveBar->UpdateReady();

    auto progress = std::make_unique<TFormProgressAnalysis>(window());
    progress->ImageNI()->SetPicture(m_baseline);
    progress->ImageNaevus()->SetPicture(m_followup);
    // The lambda captures a copy of the run pointer, not m_run.
    TAnalysisRun* run = m_run;
    connect(progress.get(), &TFormProgressAnalysis::CancelRequested, this, [run] { run->Cancel(); });
    TAnalysisSinks sinks;
    sinks.StageBegins = [w = progress.get()](TAnalysisStage stage) { w->ShowStage(stage); };
    sinks.StepBar = progress->ProgressBarStep();
    sinks.DetailBar = progress->ProgressBarDetail();
    sinks.PreviewNI = progress->ImageNI();
    sinks.PreviewNaevus = progress->ImageNaevus();
    progress->ShowCentred();
    bool finished = false;
    m_cancelled = false;
    {
        TBusyCursor wait;
        try {
            // The run executes inside this call. Any outcome other than Finished counts as
            // cancelled; after an exception, both finished and m_cancelled stay false.
            finished = m_run->Run(sinks) == TRunOutcome::Finished;
            m_cancelled = !finished;
        } catch (const std::exception& e) {
            DialogService::instance().message(this, _("The analysis failed: %1").arg(QString::fromLocal8Bit(e.what())),
                                              DialogService::Icon::Error);
        }
        // The preview sinks point at the progress window's picture controls, which
        // progress.reset() destroys next.
        m_run->ReleasePreviews();
    }
    progress.reset();
    if (finished)
        ShowCoreErrors(this, m_run->Result);
    // Cancelled or failed: the session abandons the run and the canvases get fresh, marker-free
    // copies of the pictures.
    if (!finished) {
        // Nothing of the run stays: the skin-tone page gets its crops back as they were.
        m_session.AbandonAnalysis();
        m_run = nullptr;
        SetupCanvas(m_canvasL, m_baseline);
        SetupCanvas(m_canvasR, m_followup);
        SetCaption(_("Check analysis results"));
        return;
    }
    // The markers of the finished run go on the canvases here, not while it detects.
    m_run->ImageL->AttachCanvas(m_markersL.get());
    m_run->ImageR->AttachCanvas(m_markersR.get());
    AddRows();
    // The limit bar's range follows the assessment, and its position returns to 0.
    m_limitBar->SetParams(0, -m_run->Assessment.SliderRange, m_run->Assessment.SliderRange);
    SetLimitBarSteps(m_limitBar, m_run->Assessment.SliderRange);
    ApplyZoom();
    // Runs after AddRows, so the UpdateView inside it has rows to caption. It also writes the
    // limit to the run record.
    ApplyLimit();
    m_print->setEnabled(true);
    m_changedOnly->setEnabled(true);
    SetCaption(_("Check analysis results"));
    m_session.FinishAnalysis();
    m_saveBar->UpdateReady();
    m_saveBar->EncodeCropsAhead();
    // Each mole's time line, when the baseline photograph is in the history: its words after the
    // row's, and "Check" when it changed conspicuously since it was first measured.
    m_session.SetTimelineNotes(TimelineNotesFromDefaultHistory(m_session));
    ShowTimeline();
}

void TFrameShowAnalysis::ShowTimeline()
{
    if (!m_run)
        return;
    // Rebuilds every row's words from DescribeChange, then adds the follow-up mole's note in
    // parentheses, so calling it twice does not double the notes.
    for (int row = 0; row < int(m_rows.size()) && row < int(m_words.size()); ++row) {
        const TNaevusPair* pair = m_rows[std::size_t(row)];
        QString words = DescribeChange(pair->NaevusL, pair->NaevusR, m_run->SkinToneShift).Text;
        if (const TimelineNote* note = pair->NaevusR ? m_session.TimelineNoteFor(pair->NaevusR->ID) : nullptr)
            words += QStringLiteral(" (") + note->words + QLatin1Char(')');
        m_words[std::size_t(row)] = words;
    }
    UpdateView();
}

// ---- the view

void TFrameShowAnalysis::AddRows()
{
    // Each row is one pair in ResultOrder's order. Each list gets one item per row with the row
    // index in Qt::UserRole, so items line up across both lists.
    m_rows = ResultOrder(m_run->Assessment.Pairs);
    m_words.clear();
    for (int row = 0; row < int(m_rows.size()); ++row) {
        TNaevusPair* pair = m_rows[std::size_t(row)];
        m_words.push_back(DescribeChange(pair->NaevusL, pair->NaevusR, m_run->SkinToneShift).Text);
        for (QListWidget* list : {m_listL, m_listR}) {
            auto* item = new QListWidgetItem(list);
            // Both lists use the left list's cell size, which keeps their rows at the same
            // positions.
            item->setSizeHint(m_listL->gridSize());
            item->setTextAlignment(Qt::AlignHCenter);
            item->setData(Qt::UserRole, row);
            const bool left = list == m_listL;
            TNaevus* own = left ? pair->NaevusL : pair->NaevusR;
            TNaevus* other = left ? pair->NaevusR : pair->NaevusL;
            // A side with no mole of its own gets a placeholder now. Sides with a mole get their
            // icon later from RefreshThumbnail in UpdateView, and a pair missing both moles gets
            // no icon.
            if (!own && other) {
                // Where the partner should be: the other picture cut around that place.
                const TNaevusImage& image = left ? *m_run->ImageL : *m_run->ImageR;
                // The placeholder is cut from this side's picture at the place the Displacement
                // gives for the partner mole; !left tells which direction to map.
                item->setIcon(ThumbIcon(PlaceholderThumbnail(*other, image, m_run->Displacement.get(), !left, m_pixelsPerMM)));
            }
        }
    }
}

// The mole remembers the list, colour and row of its current icon, and a new thumbnail is drawn
// only when one of them changes. A null side returns at once, so a placeholder stays.
void TFrameShowAnalysis::RefreshThumbnail(TNaevus* naevus, QListWidget* list, int row)
{
    if (!naevus)
        return;
    const std::uint32_t colour = StateColour(naevus);
    if (naevus->ThumbView == list && naevus->ThumbColour == int(colour) && naevus->ThumbIndex == row)
        return;
    list->item(row)->setIcon(ThumbIcon(MoleThumbnail(*naevus, colour)));
    naevus->ThumbView = list;
    naevus->ThumbColour = int(colour);
    naevus->ThumbIndex = row;
}

void TFrameShowAnalysis::UpdateView()
{
    // Does nothing before a finished run.
    if (!m_run || !m_run->ImageL || !m_run->ImageR)
        return;
    // States are recomputed first, so each marker and thumbnail below is drawn in the colour for
    // the current limit and filter.
    UpdateStates(*m_run->ImageL, *m_run->ImageR, m_changedOnly->isChecked());
    for (TNaevusImage* image : {m_run->ImageL.get(), m_run->ImageR.get()})
        for (int i = 0; i < image->Count(); ++i)
            image->Get(i)->DrawMarker(StateColour(image->Get(i)), 0);
    ApplyMarkerWidths();
    // Bounded by both the item count and the rows, in case they differ.
    for (int row = 0; row < m_listR->count() && row < int(m_rows.size()); ++row) {
        TNaevusPair* pair = m_rows[std::size_t(row)];
        RefreshThumbnail(pair->NaevusL, m_listL, row);
        RefreshThumbnail(pair->NaevusR, m_listR, row);
        const QString caption = RowCaption(row, RowCheck(pair));
        m_listL->item(row)->setText(caption);
        m_listR->item(row)->setText(caption);
        const QString tip = caption + QStringLiteral(": ") + ChangeText(row) + QLatin1Char('\n') + _("Double-click for a close-up.");
        m_listL->item(row)->setToolTip(tip);
        m_listR->item(row)->setToolTip(tip);
        // The changed-only filter hides unremarkable rows in both lists.
        const bool hidden = m_changedOnly->isChecked() && !RowCheck(pair);
        m_listL->item(row)->setHidden(hidden);
        m_listR->item(row)->setHidden(hidden);
    }
    UpdateChangeLine();
}

QString TFrameShowAnalysis::ChangeText(int row) const
{
    return row >= 0 && row < int(m_words.size()) ? m_words[std::size_t(row)] : QString();
}

bool TFrameShowAnalysis::RowCheck(const TNaevusPair* pair) const
{
    if (pair->IsSuspicious())
        return true;
    const TimelineNote* note = pair->NaevusR ? m_session.TimelineNoteFor(pair->NaevusR->ID) : nullptr;
    return note && note->check;
}

// Gives -1 for null or for a pair that has no row.
int TFrameShowAnalysis::RowOf(const TNaevusPair* pair) const
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), pair);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

void TFrameShowAnalysis::UpdateChangeLine()
{
    const bool finished = m_run && m_run->ImageL && m_run->ImageR;
    int checks = 0, shown = 0;
    // checks counts flagged rows; shown counts right-list items that the "Changed only" filter has
    // not hidden.
    for (int row = 0; row < int(m_rows.size()); ++row) {
        checks += RowCheck(m_rows[std::size_t(row)]) ? 1 : 0;
        shown += m_listR->item(row) && !m_listR->item(row)->isHidden() ? 1 : 0;
    }
    const int selected = RowOf(m_selectedPair);
    QString line;
    // Order of cases: no finished run gives an empty line, then no moles, then the selected row's
    // words, then "none changed", and otherwise the count, for example "3 of 12 moles are marked
    // \"Check\"".
    if (!finished)
        line.clear();
    else if (m_rows.empty())
        line = _("No mole was found in the analysis region.");
    else if (selected >= 0)
        line = RowCaption(selected, RowCheck(m_selectedPair)) + QStringLiteral(": ") + ChangeText(selected);
    else if (checks == 0)
        line = _("None of the %1 moles changed conspicuously at this conspicuity level.").arg(m_rows.size());
    else
        line = _("%1 of %2 moles are marked \"Check\". Click a circle or a picture to see what changed.")
                   .arg(checks)
                   .arg(m_rows.size());
    m_labelChange->setText(line);
    m_closeUpButton->setEnabled(selected >= 0);

    // Empty means a finished run with no visible row. Either no mole was found, or the filter
    // hides every row; the text tells the two apart.
    const bool empty = finished && shown == 0;
    if (empty)
        m_emptyMessage->setText(m_rows.empty() ? _("No mole was found in the analysis region, so there is nothing to compare. "
                                                   "If it holds moles, go back and check the region and its width.")
                                               : _("No mole changed conspicuously at this conspicuity level."));
    m_emptyMessage->setVisible(empty);
    m_listL->setVisible(!empty);
    m_listR->setVisible(!empty);
    // An open close-up follows the selection as it changes.
    if (m_closeUp && selected >= 0)
        m_closeUp->ShowPair(*m_run, *m_selectedPair, RowCaption(selected, RowCheck(m_selectedPair)), ChangeText(selected));
}

TFormPairCloseUp* TFrameShowAnalysis::CloseUp() const
{
    return m_closeUp.data();
}

void TFrameShowAnalysis::ShowCloseUp()
{
    const int selected = RowOf(m_selectedPair);
    // Needs a finished run and a selected pair that has a row.
    if (!m_run || selected < 0)
        return;
    if (!m_closeUp) {
        m_closeUp = new TFormPairCloseUp(this);
        // The window deletes itself when closed, and a later call creates a new one.
        m_closeUp->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_closeUp->ShowPair(*m_run, *m_selectedPair, RowCaption(selected, RowCheck(m_selectedPair)), ChangeText(selected));
    m_closeUp->show();
    m_closeUp->raise();
}

void TFrameShowAnalysis::ApplyZoom()
{
    // A canvas with a selected marker zooms around that marker's centre; other canvases zoom
    // around their centre. Canvases without a picture are skipped. For example, z = 1.5 gives the
    // label "Zoom: 150.0%".
    const double z = BarPositionToZoom(m_zoomBar->Position());
    const TCircularNode* selected[2] = {m_selectedL, m_selectedR};
    TSimpleGraph* canvases[2] = {m_canvasL, m_canvasR};
    for (int i = 0; i < 2; ++i) {
        if (canvases[i]->background().isNull())
            continue;
        if (selected[i])
            canvases[i]->zoomOn(z * 100.0, selected[i]->center());
        else
            canvases[i]->setZoom(z * 100.0, zoCenter);
    }
    m_labelZoom->setText(_("Zoom: ") + QString::number(z * 100.0, 'f', 1) + QStringLiteral("%"));
    ApplyMarkerWidths();
}

void TFrameShowAnalysis::ApplyMarkerWidths()
{
    const double z = BarPositionToZoom(m_zoomBar->Position());
    for (TSimpleGraph* canvas : {m_canvasL, m_canvasR})
        for (TGraphObject* o : canvas->objects())
            if (auto* node = dynamic_cast<TCircularNode*>(o))
                node->setPenWidth((node == m_selectedL || node == m_selectedR ? SelectedMarkerLine : MarkerLine) / z);
}

void TFrameShowAnalysis::ApplyLimit()
{
    const int position = m_limitBar->Position();
    // The bar position becomes the limit with its sign flipped, scaled by 0.01: position 40 gives
    // limit -0.4 and the label "Conspicuity level: 40.0".
    m_limit = -(position * 0.01);
    if (m_run)
        m_run->SetConspicuityLimit(m_limit);
    WriteLimit();
    UpdateView();
    m_labelScore->setText(_("Conspicuity level") + QStringLiteral(": ") + QString::number(position * 0.01 * 100, 'f', 1));
}

void TFrameShowAnalysis::WriteLimit()
{
    // Called on every change of the bar, so the run record always holds the limit currently shown.
    m_session.Record().WriteConspicuityLimit(m_limit);
}

void TFrameShowAnalysis::WheelZoom(int delta)
{
    // Truncation is toward zero, so 400 with a delta of -10 gives 399.5 and then 399. A step that
    // would leave the range is dropped rather than clamped: at 798 of 800, a delta of +120 would
    // give 804, so the bar stays at 798.
    const int position = static_cast<int>(std::trunc(m_zoomBar->Position() + delta * 0.05));
    if (position >= m_zoomBar->Min() && position <= m_zoomBar->Max())
        m_zoomBar->SetPosition(position);
}

// ---- selection

TCircularNode* TFrameShowAnalysis::MarkerNode(const TNaevus* naevus) const
{
    // Null for a missing mole, such as a pair's absent side.
    return naevus ? TGraphNaevusCanvas::Node(naevus->Marker) : nullptr;
}

void TFrameShowAnalysis::DeselectMarkers()
{
    for (TCircularNode** selected : {&m_selectedL, &m_selectedR}) {
        TCircularNode* node = *selected;
        if (!node)
            continue;
        // Restores the mole and its partner to their state colour, and their visibility from the
        // mole's Visible flag, which undoes any hiding by the blink. The colour is read with red
        // in the low byte, then green, then blue. Partner may be null; MarkerNode then gives null.
        if (auto* naevus = node->dataAs<TNaevus>()) {
            for (TNaevus* n : {naevus, naevus->Partner}) {
                if (TCircularNode* m = MarkerNode(n)) {
                    m->setPenColor(QColor(int(StateColour(n) & 0xFF), int((StateColour(n) >> 8) & 0xFF),
                                          int((StateColour(n) >> 16) & 0xFF)));
                    m->setVisible(n->Visible);
                }
            }
        }
        *selected = nullptr;
    }
    m_selectedPair = nullptr;
    ApplyMarkerWidths();
    UpdateChangeLine();
}

// Puts the marker of the mole and of its partner into the slot of the canvas each one sits on. It
// does not clear the previous selection; callers deselect first.
void TFrameShowAnalysis::SelectMarker(TCircularNode* node)
{
    auto* naevus = node ? node->dataAs<TNaevus>() : nullptr;
    if (!naevus)
        return;
    for (TNaevus* n : {naevus, naevus->Partner}) {
        TCircularNode* m = MarkerNode(n);
        if (!m)
            continue;
        (m->graph() == m_canvasL ? m_selectedL : m_selectedR) = m;
    }
    // Null for a mole without a pair, so such a selection shows no row in the change line.
    m_selectedPair = naevus->Pair;
    ApplyMarkerWidths();
}

void TFrameShowAnalysis::SelectPair(TNaevusPair* pair)
{
    if (!pair)
        return;
    DeselectMarkers();
    const auto it = std::find(m_rows.begin(), m_rows.end(), pair);
    if (it != m_rows.end()) {
        const int row = int(it - m_rows.begin());
        for (QListWidget* list : {m_listL, m_listR}) {
            list->setCurrentRow(row);
            list->scrollToItem(list->item(row));
        }
    }
    // Sync is off while both canvases are scrolled on purpose. With both moles present, the second
    // pass centres on the follow-up mole and copies that position to the left canvas, so both
    // canvases end on it.
    m_syncScroll = false;
    for (TNaevus* n : {pair->NaevusL, pair->NaevusR}) {
        TCircularNode* node = MarkerNode(n);
        if (!node)
            continue;
        SelectMarker(node);
        TSimpleGraph* canvas = node->graph();
        TSimpleGraph* other = canvas == m_canvasL ? m_canvasR : m_canvasL;
        canvas->centerOnGraphPoint(node->center());
        other->setScrollPosition(canvas->scrollPosition());
    }
    m_syncScroll = true;
    m_selectedPair = pair;
    UpdateChangeLine();
    BlinkStep();
}

void TFrameShowAnalysis::CanvasClicked(TSimpleGraph* canvas, const QPointF& graphPoint)
{
    DeselectMarkers();
    auto* node = dynamic_cast<TCircularNode*>(canvas->objectAt(graphPoint));
    auto* naevus = node ? node->dataAs<TNaevus>() : nullptr;
    if (!naevus)
        return;
    // A paired mole selects its whole pair and its row; an unpaired mole selects only its own
    // marker.
    if (naevus->Pair) {
        SelectPair(naevus->Pair);
        return;
    }
    SelectMarker(node);
}

void TFrameShowAnalysis::ListClicked(QListWidget* list, QListWidgetItem* item)
{
    if (!item)
        return;
    // The row comes from the item's Qt::UserRole data, not from its position in the list.
    const int row = item->data(Qt::UserRole).toInt();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    SelectPair(m_rows[std::size_t(row)]);
    KeepNeighbourhoodVisible(list, row);
}

// A click near the right edge brings the next row into view, near the left edge the previous
// one, in both lists.
void TFrameShowAnalysis::KeepNeighbourhoodVisible(QListWidget* list, int row)
{
    // An item starting within two cells of the right edge brings the next row into view; one
    // starting within one cell plus 4 pixels of the left edge brings the previous row. Both lists
    // scroll to the same target.
    const int p = ThumbSize + 4;
    const int x = list->visualItemRect(list->item(row)).left();
    int target = row;
    if (x > list->viewport()->width() - 2 * p && row + 1 < list->count())
        target = row + 1;
    else if (x < p + 4 && row > 0)
        target = row - 1;
    for (QListWidget* l : {m_listL, m_listR})
        l->scrollToItem(l->item(target));
}

void TFrameShowAnalysis::BlinkStep()
{
    // Only the selected markers blink; DeselectMarkers restores their visibility.
    m_blinkOn = !m_blinkOn;
    for (TCircularNode* node : {m_selectedL, m_selectedR})
        if (node)
            node->setVisible(m_blinkOn);
}

void TFrameShowAnalysis::SyncScrollFrom(TSimpleGraph* from)
{
    // Skipped while SelectPair positions both canvases itself. m_forwarding guards against
    // re-entry in case setting the other canvas reports a scroll back.
    if (!m_syncScroll || m_forwarding)
        return;
    m_forwarding = true;
    TSimpleGraph* to = from == m_canvasL ? m_canvasR : m_canvasL;
    if (to->scrollPosition() != from->scrollPosition())
        to->setScrollPosition(from->scrollPosition());
    m_forwarding = false;
}

// ---- events

void TFrameShowAnalysis::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The canvases change size with the page, so the zoom is applied again.
    ApplyZoom();
}

bool TFrameShowAnalysis::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bottomBar.get() && event->type() == QEvent::Resize) {
        LayoutBottomBar();
        // The resize still goes on to the bottom bar.
        return false;
    }
    if ((watched == m_listL->viewport() || watched == m_listR->viewport()) && event->type() == QEvent::Wheel) {
        WheelZoom(static_cast<QWheelEvent*>(event)->angleDelta().y() * WheelListFactor);
        // The wheel event is consumed, so the list does not scroll as well as zoom.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace varnel
