/*
 * Builds the print status window and runs one layout or print through it. PrintWithStatus sets the
 * first line from InfoText, shows the window modal over the outermost owner and swaps the viewer's
 * page callback for PageEvent. PageEvent writes StatusText into the second line and lets pending
 * events run. Cancel only sets Cancelled, and the next PageEvent turns that into `done`. After all
 * copies, or an exception, the printer's document is ended and the viewer's earlier callback is
 * restored.
 */
#include "report/TFormPrintStatus.h"

#include "platform/core/Translate.h"
#include "report/THtmlViewer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace varnel {

namespace {

// Fills a printf-style translated format, passed as UTF-8, with integers; the two-argument
// overload below works the same way.
QString Formatted(const QString& format, int a)
{
    return QString::asprintf(format.toUtf8().constData(), a);
}

QString Formatted(const QString& format, int a, int b)
{
    return QString::asprintf(format.toUtf8().constData(), a, b);
}

} // namespace

TFormPrintStatus::TFormPrintStatus(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FormPrintStatus"));
    setWindowTitle(_("Print status"));
    setFixedSize(345, 144);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 14, 12, 12);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("InfoLabel"));
    m_info->setAlignment(Qt::AlignCenter);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_status->setAlignment(Qt::AlignCenter);
    m_cancel = new QPushButton(_("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("SpeedButtonCancel"));
    m_cancel->setAutoDefault(false);
    v->addWidget(m_info);
    v->addWidget(m_status);
    v->addStretch(1);
    v->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &TFormPrintStatus::SpeedButtonCancelClick);
}

TFormPrintStatus::~TFormPrintStatus() = default;

void TFormPrintStatus::SpeedButtonCancelClick()
{
    Cancelled = true;
    // A second press changes nothing, and the printing stops only at the next page event.
    m_cancel->setEnabled(false);
}

QString TFormPrintStatus::InfoText(bool preview, int copies, int fromPage, int toPage)
{
    QString text = preview ? _("Previewing") : _("Printing");
    if (copies >= 2)
        text += QLatin1Char(' ') + Formatted(_("%d copies of"), copies);
    // E.g. 2..3 gives " pages 2 to 3", 1..LastPage gives " document", and 4..4 gives " page 4".
    if (fromPage == toPage)
        text += Formatted(_(" page %d"), fromPage);
    else if (fromPage > 1 || toPage != LastPage)
        text += Formatted(_(" pages %d to %d"), fromPage, toPage);
    else
        text += _(" document");
    return text;
}

QString TFormPrintStatus::StatusText(int page, int copy, int copies)
{
    // Page 0 is the event fired before the layout, so it gets the formatting text.
    if (copies < 2)
        return page == 0 ? _("Formating") : Formatted(_("Printing page number %d"), page);
    return page == 0 ? Formatted(_("Formating copy %d  of copy %d"), copy, copies)
                     : Formatted(_("Printing page number %d of copy %d"), page, copy);
}

void TFormPrintStatus::PageEvent(THtmlViewer*, int page, bool& done)
{
    // Every event after Cancel, including those of the later copies' runs, sets `done`, so each
    // remaining Print returns before its layout.
    if (Cancelled) {
        done = true;
        return;
    }
    m_status->setText(StatusText(page, CurrentCopy, Copies));
    emit TextsChanged();
    repaint();
    // The only moment a person can press Cancel while the pages are made.
    QCoreApplication::processEvents();
}

void PrintWithStatus(TFormPrintStatus& status, THtmlViewer& viewer, TViewerPrinter& printer, int fromPage, int toPage,
                     int copies, bool& cancelled)
{
    // The loop below runs while CurrentCopy is at most Copies, so copies below 1 print nothing,
    // but the document is still ended.
    status.Copies = copies;
    status.CurrentCopy = 1;
    // A TMetaFilePrinter target counts as a preview for the first line.
    const bool preview = dynamic_cast<TMetaFilePrinter*>(&printer) != nullptr;
    status.InfoLabel()->setText(TFormPrintStatus::InfoText(preview, copies, fromPage, toPage));
    status.StatusLabel()->clear();
    emit status.TextsChanged();

    // Centred on the main window (the outermost owner: the preview's owner); modal, so nothing
    // else starts while the events are handled.
    const QWidget* centre = status.parentWidget();
    // Walks up to the outermost parent; with no parent at all the window is not moved.
    while (centre && centre->parentWidget())
        centre = centre->parentWidget();
    if (centre)
        status.move(centre->window()->frameGeometry().center() - QPoint(status.width() / 2, status.height() / 2));
    status.setWindowModality(Qt::ApplicationModal);
    status.show();

    // The earlier callback is kept and restored, so the window takes the page events only during
    // this run.
    THtmlViewer::PageEvent previous = std::move(viewer.OnPageEvent);
    viewer.OnPageEvent = [&status](THtmlViewer* sender, int page, bool& done) { status.PageEvent(sender, page, done); };
    try {
        while (status.CurrentCopy <= status.Copies) {
            viewer.Print(printer, fromPage, toPage);
            ++status.CurrentCopy;
        }
    } catch (const std::exception&) {
        // A failure inside the printing ends the copies; what was printed stays printed.
    }
    // Ended once after every copy, also after a cancel or an exception, so all copies go into one
    // document or job.
    printer.EndDoc();
    viewer.OnPageEvent = std::move(previous);
    status.hide();
    cancelled = status.Cancelled;
}

} // namespace varnel
