/*
 * Shows an HTML report file as printed pages and prints it. The constructor loads the file into a
 * hidden THtmlViewer and passes it with a TMetaFilePrinter to PrintWithStatus, so the recorded
 * pages come from that printer's metafiles. Four exclusive buttons each set an index in a hidden
 * zoom list. ScrollBox1Resize turns that index into a zoom, sizes the white sheet inside a dark
 * panel and switches the scroll bars. PaintPage scales the current page's picture onto the sheet.
 * Printing opens a print dialog, run through a replaceable runner, and passes the viewer to
 * PrintWithStatus again with the chosen printer.
 */
#include "report/TFormPrintPreview.h"

#include "platform/Glyphs.h"
#include "platform/WindowState.h"
#include "platform/CoreMessageBridge.h"
#include "platform/TStatusBarPro.h"
#include "platform/core/Translate.h"
#include "report/TFormPrintHtmlGen.h"
#include "report/TFormPrintStatus.h"
#include "report/THtmlViewer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>

namespace varnel {

namespace {

// Zoom-list items: 0 fit to page, 1 fit to width, 2 the last zoom, then fixed zooms.
enum ZoomItem { ZoomFitPage = 0, ZoomFitWidth = 1, ZoomCustom = 2, Zoom100 = 6, Zoom200 = 9 };
// Zoom-list items 3..11 map to FixedZooms[item - 3], so Zoom100 (6) gives 1.0 and Zoom200 (9)
// gives 2.0; the list's captions and ZoomItem must stay in this order.
constexpr double FixedZooms[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// Pixels of dark panel kept on each side of the sheet; the fit zooms subtract twice this from the
// view.
constexpr int SheetMargin = 6;

// The sheet of paper: paints the current page's picture.
class TPageBox : public QWidget {
public:
    // All painting goes through the callback, so the dialog alone decides which page the sheet
    // shows and how it is scaled.
    TPageBox(QWidget* parent, std::function<void(QPainter&)> paint)
        : QWidget(parent), m_paint(std::move(paint))
    {
        setObjectName(QStringLiteral("PB1"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// A sheet inside a frame with arrows to its edges: along both axes (page) or across (width).
QIcon FitGlyph(bool wholePage)
{
    // A 32 x 32 transparent icon. The whole-page variant draws a narrow 12 x 22 sheet with
    // vertical arrows, and the width variant a 20 x 22 sheet with horizontal arrows.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c(0x55, 0x55, 0x55);
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(wholePage ? 10 : 6, 5, wholePage ? 12 : 20, 22));
    p.setPen(QPen(QColor(0x63, 0x9D, 0xDB), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // d is the unit direction and n its perpendicular, so the head's two strokes end 3 px back and
    // 3 px aside from the tip: from (16,16) to (16,7) gives d = (0,-1), n = (1,0), heads ending at
    // (19,10) and (13,10).
    const auto arrow = [&p](QPointF a, QPointF b) {
        p.drawLine(a, b);
        const QPointF d = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
        const QPointF n(-d.y(), d.x());
        p.drawLine(b, b - 3 * d + 3 * n);
        p.drawLine(b, b - 3 * d - 3 * n);
    };
    if (wholePage) {
        arrow(QPointF(16, 16), QPointF(16, 7));
        arrow(QPointF(16, 16), QPointF(16, 25));
    } else {
        arrow(QPointF(16, 16), QPointF(8, 16));
        arrow(QPointF(16, 16), QPointF(24, 16));
    }
    return QIcon(pm);
}

// An auto-raised tool button with a pointer cursor. `name` becomes its object name and `hint` its
// tooltip, which is the only text of the icon-only fit buttons.
QToolButton* FlatButton(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Created on first use and shared by every print. While it is empty, PrintDocument runs the dialog
// with exec instead.
PrintDialogRunner& DialogRunner()
{
    static PrintDialogRunner runner;
    return runner;
}

} // namespace

// BuildControls must come first because the viewer's parent is the hidden panel made there.
// m_metaPrinter is still null during building, so resizes in that phase leave ScrollBox1Resize
// early. `cancelled` is reset here and may be set by PrintWithStatus.
TFormPrintPreview::TFormPrintPreview(QWidget* owner, bool& cancelled, const QString& fileName)
    : QDialog(owner)
{
    cancelled = false;
    setObjectName(QStringLiteral("FormPrintPreview"));
    setWindowTitle(_("Print Preview"));
    resize(682, 502);
    BuildControls();
    m_zoomBox->setCurrentIndex(ZoomFitPage);

    m_metaPrinter = std::make_unique<TMetaFilePrinter>();
    m_viewer = new THtmlViewer(m_hiddenViewerPanel);
    FileName = fileName;
    // A missing path, a folder or a file the viewer cannot load all leave the fixed message in the
    // viewer instead of the report.
    if (!QFileInfo(fileName).isFile() || !m_viewer->LoadFromFile(fileName))
        m_viewer->LoadFromString(_("No print data available"));

    m_statusForm = new TFormPrintStatus(this);
    try {
        // Records pages 1 to LastPage, one copy, into the metafile printer that PageCount and
        // PaintPage read later.
        PrintWithStatus(*m_statusForm, *m_viewer, *m_metaPrinter, 1, LastPage, 1, cancelled);
    } catch (const std::exception&) {
        // The preview then shows what was laid out, possibly nothing.
    }
}

TFormPrintPreview::~TFormPrintPreview() = default;

void TFormPrintPreview::BuildControls()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBarPanel"));
    m_toolBar->setFixedHeight(54);
    m_toolBar->setAutoFillBackground(true);
    QPalette white = m_toolBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_toolBar->setPalette(white);
    auto* h = new QHBoxLayout(m_toolBar);
    h->setContentsMargins(6, 4, 6, 4);
    m_print = FlatButton(m_toolBar, "SpeedButtonPrint", _("Print ..."), QString());
    m_print->setIcon(Glyphs::Print());
    m_print->setIconSize(QSize(28, 28));
    m_print->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_prev = FlatButton(m_toolBar, "SpeedButtonPrev", _("Prev"), QString());
    m_next = FlatButton(m_toolBar, "SpeedButtonNext", _("Next"), QString());
    m_prev->setEnabled(false);
    m_next->setEnabled(false);
    m_fitPage = FlatButton(m_toolBar, "FitPageBut", QString(), _("Fit to Page"));
    m_fitPage->setIcon(FitGlyph(true));
    m_fitWidth = FlatButton(m_toolBar, "FitWidthBut", QString(), _("Fit to Width"));
    m_fitWidth->setIcon(FitGlyph(false));
    m_zoom100 = FlatButton(m_toolBar, "SpeedButton100", _("100%"), _("100%"));
    m_zoom200 = FlatButton(m_toolBar, "SpeedButton200", _("200%"), _("200%"));
    // The group is exclusive, so checking one fit or zoom button unchecks the others.
    auto* group = new QButtonGroup(this);
    for (QToolButton* b : {m_fitPage, m_fitWidth, m_zoom100, m_zoom200}) {
        b->setCheckable(true);
        b->setMinimumWidth(44);
        b->setIconSize(QSize(28, 28));
        group->addButton(b);
    }
    m_fitPage->setChecked(true);
    m_zoomBox = new QComboBox(m_toolBar);
    m_zoomBox->setObjectName(QStringLiteral("ZoomBox"));
    // The index of each entry is what ScrollBox1Resize interprets; insert nothing without updating
    // ZoomItem and FixedZooms.
    m_zoomBox->addItems({_("Fit To Page"), _("Fit To Width"), _("Custom"), QStringLiteral("25%"), QStringLiteral("50%"),
                         QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"),
                         QStringLiteral("200%"), QStringLiteral("300%"), QStringLiteral("400%")});
    // Kept hidden: the buttons set its index. Its activation still reaches ZoomBoxChange.
    m_zoomBox->hide();
    h->addWidget(m_print);
    h->addSpacing(12);
    h->addWidget(m_prev);
    h->addWidget(m_next);
    h->addSpacing(12);
    h->addWidget(m_fitPage);
    h->addWidget(m_fitWidth);
    h->addWidget(m_zoom100);
    h->addWidget(m_zoom200);
    h->addWidget(m_zoomBox);
    h->addStretch(1);
    v->addWidget(m_toolBar);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    // The panel's size is set by ScrollBox1Resize, so it can grow beyond the view and need scroll
    // bars.
    m_scrollBox->setWidgetResizable(false);
    m_scrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_containPanel = new QWidget;
    m_containPanel->setObjectName(QStringLiteral("ContainPanel"));
    m_containPanel->setAutoFillBackground(true);
    QPalette shadow = m_containPanel->palette();
    shadow.setColor(QPalette::Window, shadow.color(QPalette::Dark));
    m_containPanel->setPalette(shadow);
    m_pagePanel = new QWidget(m_containPanel);
    m_pagePanel->setObjectName(QStringLiteral("PagePanel"));
    m_pagePanel->setAutoFillBackground(true);
    QPalette paper = m_pagePanel->palette();
    paper.setColor(QPalette::Window, Qt::white);
    m_pagePanel->setPalette(paper);
    m_pageBox = new TPageBox(m_pagePanel, [this](QPainter& p) { PaintPage(p); });
    m_scrollBox->setWidget(m_containPanel);
    // Resizes of the scroll area refit the sheet. Wheel events on its viewport are taken over so
    // each one scrolls a single line.
    m_scrollBox->installEventFilter(this);
    m_scrollBox->viewport()->installEventFilter(this);
    middle->addWidget(m_scrollBox, 1);
    // Parent of the THtmlViewer; it stays hidden because only the recorded pages are shown.
    m_hiddenViewerPanel = new QWidget(this);
    m_hiddenViewerPanel->setObjectName(QStringLiteral("PanelHiddenViewer"));
    m_hiddenViewerPanel->hide();
    middle->addWidget(m_hiddenViewerPanel);
    v->addLayout(middle, 1);

    // Panel 0 holds "Page n of m" and panel 1 the zoom percentage.
    m_statusBar = new TStatusBarPro({180, 120, 120}, this);
    m_statusBar->setSizeGripEnabled(false);
    for (int i : {0, 1})
        m_statusBar->Panel(i)->setAlignment(Qt::AlignCenter);
    v->addWidget(m_statusBar);

    connect(m_print, &QToolButton::clicked, this, &TFormPrintPreview::SpeedButtonPrintClick);
    connect(m_prev, &QToolButton::clicked, this, &TFormPrintPreview::SpeedButtonPrevClick);
    connect(m_next, &QToolButton::clicked, this, &TFormPrintPreview::SpeedButtonNextClick);
    connect(m_fitPage, &QToolButton::clicked, this, &TFormPrintPreview::FitPageButClick);
    connect(m_fitWidth, &QToolButton::clicked, this, &TFormPrintPreview::FitWidthButClick);
    connect(m_zoom100, &QToolButton::clicked, this, &TFormPrintPreview::SpeedButton100Click);
    connect(m_zoom200, &QToolButton::clicked, this, &TFormPrintPreview::SpeedButton200Click);
    connect(m_zoomBox, &QComboBox::activated, this, &TFormPrintPreview::ZoomBoxChange);
}

int TFormPrintPreview::PageCount() const
{
    // Taken as the number of pages: ShowPage shows it as the total, and UpdateNavigation allows
    // indices 0 to this minus one.
    return m_metaPrinter->GetLastAvailPage();
}

void TFormPrintPreview::ShowPage(int n)
{
    // No range check here: PaintPage draws nothing for an index at or beyond PageCount.
    CurrentPage = n;
    m_statusBar->SetPanelText(0, QString::asprintf(_("Page %d of %d").toUtf8().constData(), n + 1, PageCount()));
    m_pageBox->update();
}

void TFormPrintPreview::UpdateNavigation()
{
    // With no pages both buttons stay disabled; with one page both are disabled at index 0.
    m_next->setEnabled(CurrentPage + 1 < PageCount());
    m_prev->setEnabled(CurrentPage > 0);
}

double TFormPrintPreview::ScreenPixelsPerInch() const
{
    // A positive m_screenPpi overrides the widget's logical vertical DPI.
    return m_screenPpi > 0 ? m_screenPpi : double(logicalDpiY());
}

void TFormPrintPreview::ScrollBox1Resize()
{
    if (!m_metaPrinter) // a resize while the form is being built
        return;
    // With no selected item the sheet falls back to fit to page.
    if (m_zoomBox->currentIndex() < 0)
        m_zoomBox->setCurrentIndex(ZoomFitPage);
    const int item = m_zoomBox->currentIndex();
    const double ppi = ScreenPixelsPerInch();
    const TMetaFilePrinter& mp = *m_metaPrinter;
    const double paperWidthInches = double(mp.PaperWidth()) / mp.PixelsPerInchX();
    const double paperHeightInches = double(mp.PaperHeight()) / mp.PixelsPerInchY();
    // The view without scroll bars: whether they are needed follows from the sheet's size.
    const QSize client = m_scrollBox->maximumViewportSize();
    // An item beyond 11 keeps 1.0. For fit to page with a 600 px view, 96 ppi and 3508 px paper at
    // 300 ppi (11.693 in), zoom = 588 / 96 / 11.693 ≈ 0.524.
    double zoom = 1.0;
    if (item == ZoomFitPage)
        zoom = (client.height() - 2 * SheetMargin) / ppi / paperHeightInches;
    else if (item == ZoomFitWidth)
        zoom = (client.width() - 2 * SheetMargin) / ppi / paperWidthInches;
    else if (item == ZoomCustom)
        zoom = Zoom;
    else if (item >= 3 && item <= 11)
        zoom = FixedZooms[item - 3];
    // A view smaller than its margins would give no sheet at all.
    zoom = std::max(zoom, 0.01);

    // The sheet's size in screen pixels, truncated; with the numbers above, trunc(96 * 0.524 *
    // 11.693) = 588.
    const int pageHeight = int(std::trunc(ppi * zoom * mp.PaperHeight() / mp.PixelsPerInchY()));
    const int pageWidth = int(std::trunc(ppi * zoom * mp.PaperWidth() / mp.PixelsPerInchX()));
    int containHeight = pageHeight + 2 * SheetMargin;
    // When the sheet and margins fit, the panel takes the view's size less one pixel and the sheet
    // is centred in it. With a 599 px panel and a 500 px sheet, top = 299 - 250 = 49. Otherwise
    // the panel is the sheet plus margins and the sheet sits SheetMargin from the edge.
    if (containHeight < client.height())
        containHeight = client.height() - 1;
    int containWidth = pageWidth + 2 * SheetMargin;
    if (containWidth < client.width())
        containWidth = client.width() - 1;
    const int top = pageHeight + 2 * SheetMargin < containHeight ? containHeight / 2 - pageHeight / 2 : SheetMargin;
    const int left = pageWidth + 2 * SheetMargin < containWidth ? containWidth / 2 - pageWidth / 2 : SheetMargin;
    // Both bars go on when either direction overflows and both go off otherwise. Switching them
    // changes the view, so ZoomBoxChange runs this twice.
    const bool bars = client.width() < pageWidth + 2 * SheetMargin || client.height() < pageHeight + 2 * SheetMargin;
    m_scrollBox->setHorizontalScrollBarPolicy(bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scrollBox->setVerticalScrollBarPolicy(bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_containPanel->resize(containWidth, containHeight);
    m_pagePanel->setGeometry(left, top, pageWidth, pageHeight);
    m_pageBox->setGeometry(0, 0, pageWidth, pageHeight);

    // Stored so that the Custom item later reuses the last zoom.
    Zoom = zoom;
    // Whole percent with grouping, e.g. 0.524 becomes "52%".
    m_statusBar->SetPanelText(1, FormatFixed(zoom * 100, 0, QLocale(), true) + QStringLiteral("%"));
}

void TFormPrintPreview::PaintPage(QPainter& painter)
{
    // Without a page the sheet stays the page panel's plain white.
    const QPicture* page = m_metaPrinter ? m_metaPrinter->GetMetaFile(CurrentPage) : nullptr;
    if (!page || CurrentPage >= PageCount())
        return;
    const TMetaFilePrinter& mp = *m_metaPrinter;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Printer pixels of the paper map onto the whole sheet widget, so the page scales with the
    // zoom. The window starts at minus the offsets, so the recorded origin lies OffsetX, OffsetY
    // inside the paper's corner.
    painter.setWindow(-mp.OffsetX(), -mp.OffsetY(), mp.PaperWidth(), mp.PaperHeight());
    painter.setViewport(0, 0, m_pageBox->width(), m_pageBox->height());
    painter.drawPicture(0, 0, *page);
}

void TFormPrintPreview::SpeedButtonPrevClick()
{
    // Relies on UpdateNavigation having disabled the button at the first or last page.
    ShowPage(CurrentPage - 1);
    UpdateNavigation();
}

void TFormPrintPreview::SpeedButtonNextClick()
{
    ShowPage(CurrentPage + 1);
    UpdateNavigation();
}

void TFormPrintPreview::FitPageButClick()
{
    m_fitPage->setChecked(true);
    m_zoomBox->setCurrentIndex(ZoomFitPage);
    ScrollBox1Resize();
}

void TFormPrintPreview::FitWidthButClick()
{
    m_fitWidth->setChecked(true);
    m_zoomBox->setCurrentIndex(ZoomFitWidth);
    ScrollBox1Resize();
}

void TFormPrintPreview::SpeedButton100Click()
{
    m_zoom100->setChecked(true);
    m_zoomBox->setCurrentIndex(Zoom100);
    ScrollBox1Resize();
}

void TFormPrintPreview::SpeedButton200Click()
{
    m_zoom200->setChecked(true);
    m_zoomBox->setCurrentIndex(Zoom200);
    ScrollBox1Resize();
}

void TFormPrintPreview::ZoomBoxChange()
{
    // Twice: the first pass may switch the scroll bars, which changes the view for the second.
    ScrollBox1Resize();
    ScrollBox1Resize();
}

void TFormPrintPreview::SpeedButtonPrintClick()
{
    try {
        // The preview's page count becomes the dialog's highest selectable page.
        PrintDocument(this, *m_viewer, PageCount());
    } catch (const std::exception&) {
        // Printing ends without a message, as a failure inside the printing does.
    }
}

void TFormPrintPreview::ScrollOneLine(int angleDelta)
{
    // A zero vertical delta, as from a horizontal wheel, does nothing. Otherwise each event moves
    // exactly one step: down for a negative delta, up for a positive one, whatever its size.
    if (angleDelta == 0)
        return;
    m_scrollBox->verticalScrollBar()->triggerAction(angleDelta < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                                   : QAbstractSlider::SliderSingleStepSub);
}

void TFormPrintPreview::showEvent(QShowEvent* event)
{
    // Only on the first show. The 90 % size comes first so that a kept placement restored next can
    // replace it, and the sheet is fitted once the final size is known.
    if (!m_shown) {
        m_shown = true;
        // Without a kept placement the preview takes most of the window it belongs to, so the
        // page fitted into it is large enough to read.
        if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
            resize(std::max(width(), owner->width() * 9 / 10), std::max(height(), owner->height() * 9 / 10));
        CoreResult placement;
        RestoreWindowState(this, objectName(), true, &placement);
        // Passes the result of restoring the placement to ShowCoreErrors, with the active window
        // as the owner of any message.
        ShowCoreErrors(QApplication::activeWindow(), placement, true);
        ShowPage(0);
        UpdateNavigation();
        ScrollBox1Resize();
    }
    QDialog::showEvent(event);
}

void TFormPrintPreview::done(int result)
{
    // Runs for accept and reject alike, so every close keeps the placement under the form's object
    // name.
    SaveWindowState(this, objectName());
    QDialog::done(result);
}

void TFormPrintPreview::wheelEvent(QWheelEvent* event)
{
    // Wheel turns over the dialog outside the viewport scroll the page the same way.
    ScrollOneLine(event->angleDelta().y());
    event->accept();
}

bool TFormPrintPreview::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the scroll area handle its own resize as well.
    if (watched == m_scrollBox && event->type() == QEvent::Resize) {
        ScrollBox1Resize();
        return false;
    }
    if (watched == m_scrollBox->viewport() && event->type() == QEvent::Wheel) {
        ScrollOneLine(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // Consumed so the scroll area does not scroll again on the same wheel event.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- printing

PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner)
{
    // Returns the runner it replaces so the caller can put it back.
    PrintDialogRunner previous = std::move(DialogRunner());
    DialogRunner() = std::move(runner);
    return previous;
}

void PrintDocument(QWidget* owner, THtmlViewer& viewer, int pageCount)
{
    // Defaults to all pages, with 1..1 preset for a range. setMinMax keeps the maximum at least 1
    // even when there are no pages.
    QPrinter printer(QPrinter::HighResolution);
    printer.setCollateCopies(true);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(1, 1);
    QPrintDialog dialog(&printer, owner);
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile
                      | QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    // A set runner decides the answer instead of the modal exec.
    const int answer = DialogRunner() ? DialogRunner()(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return;
    PrintOnPrinter(owner, printer, viewer);
}

void PrintOnPrinter(QWidget* owner, QPrinter& printer, THtmlViewer& viewer)
{
    // Without a page range the print covers 1 to LastPage. A range's start is raised to at least
    // 1.
    const bool range = printer.printRange() == QPrinter::PageRange;
    const int toPage = range ? printer.toPage() : LastPage;
    const int fromPage = range ? std::max(1, printer.fromPage()) : 1;
    TFormPrintStatus status(owner);
    TvwPrinter target(printer);
    // Copies and collation are the printer's when it can make copies at all.
    const bool printerCopies = printer.supportsMultipleCopies();
    const int copies = printer.copyCount();
    bool cancelled = false;
    // When the printer cannot make copies, it is told one copy and PrintWithStatus receives the
    // count, e.g. 3. The count is set back afterwards. Otherwise the printer keeps its own copies
    // and collation, and one pass is printed.
    if ((printer.collateCopies() && !printerCopies) || (copies > 1 && !printerCopies)) {
        printer.setCopyCount(1);
        PrintWithStatus(status, viewer, target, fromPage, toPage, copies, cancelled);
        printer.setCopyCount(copies);
    } else {
        PrintWithStatus(status, viewer, target, fromPage, toPage, 1, cancelled);
    }
}

} // namespace varnel
