/*
 * Builds the manual window: a tool bar of page and zoom controls above a Qt PDF view that shows
 * all pages in one column, or a plain stretch when built without Qt PDF. The buttons, the page box
 * and Esc drive GoToPage, SetZoom, FitWidth and close. Those methods, and any page or zoom change
 * the view reports on its own (scrolling, for instance), end in refreshControls. refreshControls
 * works out the state of every control again from PageCount, CurrentPage, Zoom and the zoom mode.
 * The page box counts from one, while the methods take zero-based pages.
 */
#include "app/TFormManualViewer.h"

#include "platform/core/Translate.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#ifdef VARNEL_HAVE_QTPDF
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#endif

#include <algorithm>
#include <cmath>

namespace varnel {
namespace {

// Bounds for SetZoom and the zoom buttons. Each click multiplies or divides by ZoomStep: from 1.0,
// zooming in twice gives 1.5625, and zooming out seven times would give about 0.21, which is held
// at 0.25.
constexpr double MinimumZoom = 0.25;
constexpr double MaximumZoom = 4.0;
constexpr double ZoomStep = 1.25;

// Makes a flat, auto-raised tool bar button at least 36 x 32 pixels, named so it can be found by
// object name.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setMinimumSize(36, 32);
    return b;
}

} // namespace

TFormManualViewer::TFormManualViewer(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormManualViewer"));
    setWindowTitle(_("Manual"));
    setMinimumSize(640, 480);
    resize(820, 900);

    // No margins or spacing, so the tool bar and the view fill the window edge to edge.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PanelTools"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(8, 4, 8, 4);
    m_previous = toolButton(bar, "ButtonPreviousPage", QStringLiteral("\u25B2"), _("Previous page"));
    m_next = toolButton(bar, "ButtonNextPage", QStringLiteral("\u25BC"), _("Next page"));
    m_page = new QSpinBox(bar);
    m_page->setObjectName(QStringLiteral("SpinPage"));
    m_page->setRange(1, 1);
    m_page->setToolTip(_("Page"));
    m_pageCount = new QLabel(bar);
    m_pageCount->setObjectName(QStringLiteral("LabelPageCount"));
    m_zoomOut = toolButton(bar, "ButtonZoomOut", QStringLiteral("\u2212"), _("Zoom out"));
    m_zoomText = new QLabel(bar);
    m_zoomText->setObjectName(QStringLiteral("LabelZoom"));
    m_zoomText->setMinimumWidth(48);
    m_zoomText->setAlignment(Qt::AlignCenter);
    m_zoomIn = toolButton(bar, "ButtonZoomIn", QStringLiteral("+"), _("Zoom in"));
    m_fitWidth = toolButton(bar, "ButtonFitWidth", _("Fit width"), _("Fit the page to the window's width"));
    m_fitWidth->setCheckable(true);
    // Page controls sit on the left and zoom controls on the right, with the stretch between them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_previous, m_next, m_page, m_pageCount})
        h->addWidget(w);
    h->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_zoomOut, m_zoomText, m_zoomIn, m_fitWidth})
        h->addWidget(w);
    v->addWidget(bar);

#ifdef VARNEL_HAVE_QTPDF
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("PdfView"));
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setDocument(m_document);
    v->addWidget(m_view, 1);
    // Keeps the tool bar in step when the view itself changes page, zoom factor or zoom mode, not
    // only when a button does.
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { refreshControls(); });
    connect(m_view, &QPdfView::zoomFactorChanged, this, [this] { refreshControls(); });
    connect(m_view, &QPdfView::zoomModeChanged, this, [this] { refreshControls(); });
#else
    v->addStretch(1);
#endif

    connect(m_previous, &QToolButton::clicked, this, [this] { GoToPage(CurrentPage() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { GoToPage(CurrentPage() + 1); });
    // The box shows pages from 1 while GoToPage takes them from 0, hence the minus one. GoToPage
    // clamps the value, so typing 99 in a 10-page manual goes to the last page.
    connect(m_page, &QSpinBox::editingFinished, this, [this] { GoToPage(m_page->value() - 1); });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { SetZoom(Zoom() / ZoomStep); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { SetZoom(Zoom() * ZoomStep); });
    connect(m_fitWidth, &QToolButton::clicked, this, &TFormManualViewer::FitWidth);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // Run once with no document loaded: the count is 0, so every navigation and zoom control
    // starts disabled.
    refreshControls();
}

TFormManualViewer::~TFormManualViewer() = default;

bool TFormManualViewer::Available()
{
#ifdef VARNEL_HAVE_QTPDF
    return true;
#else
    return false;
#endif
}

bool TFormManualViewer::Open(const QString& path)
{
    // The path is kept even when loading fails.
    m_path = path;
#ifdef VARNEL_HAVE_QTPDF
    // A file that loads without error but has no pages counts as a failure too. The document is
    // then closed so nothing of it stays loaded.
    const bool ok = m_document->load(path) == QPdfDocument::Error::None && m_document->pageCount() > 0;
    if (!ok)
        m_document->close();
    // Each opened file starts fitted to the width at its first page, whatever zoom the previous
    // one had. With no pages, GoToPage returns at once and the refresh below still updates the
    // controls.
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    GoToPage(0);
    refreshControls();
    return ok;
#else
    refreshControls();
    return false;
#endif
}

int TFormManualViewer::PageCount() const
{
#ifdef VARNEL_HAVE_QTPDF
    return m_document->pageCount();
#else
    return 0;
#endif
}

int TFormManualViewer::CurrentPage() const
{
#ifdef VARNEL_HAVE_QTPDF
    return m_view->pageNavigator()->currentPage();
#else
    return 0;
#endif
}

void TFormManualViewer::GoToPage(int page)
{
#ifdef VARNEL_HAVE_QTPDF
    // Without pages there is nowhere to go. This return also skips the refresh.
    if (PageCount() <= 0)
        return;
    // An out-of-range request goes to the nearest end: with 10 pages, 12 becomes 9 and -1 becomes
    // 0. The jump keeps the current zoom factor.
    page = std::clamp(page, 0, PageCount() - 1);
    m_view->pageNavigator()->jump(page, QPointF(), m_view->zoomFactor());
#else
    (void)page;
#endif
    refreshControls();
}

double TFormManualViewer::Zoom() const
{
#ifdef VARNEL_HAVE_QTPDF
    return m_view->zoomFactor();
#else
    return 1.0;
#endif
}

void TFormManualViewer::SetZoom(double factor)
{
#ifdef VARNEL_HAVE_QTPDF
    // Leaves fit-to-width first, since in that mode the view would keep setting its own factor. A
    // request of 5 is held at 4.
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(std::clamp(factor, MinimumZoom, MaximumZoom));
#else
    (void)factor;
#endif
    refreshControls();
}

void TFormManualViewer::FitWidth()
{
#ifdef VARNEL_HAVE_QTPDF
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
#endif
    refreshControls();
}

void TFormManualViewer::refreshControls()
{
    const int count = PageCount();
    const int current = CurrentPage();
    {
        // Blocks the box's signals while its range and value are set from the view, so the update
        // does not report itself as a change.
        const QSignalBlocker block(m_page);
        // The range never drops below 1..1, so with no document the box still shows 1.
        m_page->setRange(1, std::max(1, count));
        m_page->setValue(current + 1);
    }
    m_page->setEnabled(count > 1);
    m_pageCount->setText(_("of %1").arg(count));
    // For page 0 of 5, previous is disabled and next enabled; on page 4, next is disabled.
    m_previous->setEnabled(current > 0);
    m_next->setEnabled(current + 1 < count);
    // The small tolerance lets a factor clamped exactly to a bound disable its button despite
    // rounding.
    m_zoomOut->setEnabled(count > 0 && Zoom() > MinimumZoom + 1e-9);
    m_zoomIn->setEnabled(count > 0 && Zoom() < MaximumZoom - 1e-9);
    m_fitWidth->setEnabled(count > 0);
    bool fitted = false;
#ifdef VARNEL_HAVE_QTPDF
    fitted = m_view->zoomMode() == QPdfView::ZoomMode::FitToWidth;
#endif
    // Fitted to the width, the view keeps no factor of its own to show.
    m_fitWidth->setChecked(fitted);
    // A custom factor of 1.25 is shown as "125 %". When fitted, or with no document, the label is
    // empty.
    m_zoomText->setText(fitted || count == 0 ? QString() : QStringLiteral("%1 %").arg(std::lround(Zoom() * 100)));
}

} // namespace varnel
