/*
 * Shows one local HTML help page modally in a text browser, with a button that opens the manual
 * PDF and a Close button. The constructor restores the saved placement and sets the default
 * launcher. Before each show, showEvent corrects that placement through Placement, and done saves
 * it again. OpenManual checks that the file exists and hands it to the launcher; through a guarded
 * callback it falls back to the in-program viewer when the launcher reports failure.
 * LaunchWithXdgOpen judges that failure from whether xdg-open starts, its exit code and how long
 * it ran.
 */
#include "app/TFormShowHtml.h"

#include "app/TFormManualViewer.h"
#include "platform/WindowState.h"
#include "platform/CoreMessageBridge.h"
#include "platform/DialogService.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Translate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {
namespace {

// What the desktop reports when no program is registered for a document; the message shows
// it the way the user knows it from other programs.
constexpr int NoAssociationCode = 31;
// A viewer launcher that fails later than this has had a viewer running.
constexpr int ViewerStartSeconds = 5;

// Builds a fixed-size, auto-raised tool button with a pointing-hand cursor, under an object name
// that findChild can address.
QToolButton* flatButton(QWidget* parent, const char* name, const QString& text, QSize size)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setFixedSize(size);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

TFormShowHtml::TFormShowHtml(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormShowHtml"));
    setWindowTitle(_("Help"));
    setMinimumSize(640, 480);
    resize(760, 620);
    setAttribute(Qt::WA_StyledBackground);
    // The white dialog background only paints because WA_StyledBackground is set above; the
    // tool-button rules style both bottom buttons.
    setStyleSheet(QStringLiteral(
        "QDialog#FormShowHtml { background: white; }"
        "QToolButton { font-size: 15px; color: #333333; border: 1px solid #D6D6D6; border-radius: 4px; background: #FAFAFA; }"
        "QToolButton:hover { background: #EEF4FB; border-color: #BBD4EF; }"
        "QToolButton:pressed { background: #DCE8F6; border-color: #639DDB; }"));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_viewer = new QTextBrowser(this);
    m_viewer->setObjectName(QStringLiteral("HtmlViewer"));
    m_viewer->setFrameShape(QFrame::NoFrame);
    // External links go to the desktop's handler instead of replacing the help page in this
    // viewer.
    m_viewer->setOpenExternalLinks(true);
    m_viewer->document()->setDocumentMargin(16);
    v->addWidget(m_viewer, 1);

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #D6D6D6; border: none;"));
    v->addWidget(rule);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("PanelBottom"));
    // 66 is the 45-pixel buttons plus the 10 and 11 pixel top and bottom margins set just below.
    bottom->setFixedHeight(66);
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(10, 10, 10, 11);
    m_buttonManual = flatButton(bottom, "SpeedButtonManual", _("Show Manual"), QSize(177, 45));
    m_buttonClose = flatButton(bottom, "SpeedButtonClose", _("Close"), QSize(150, 45));
    h->addWidget(m_buttonManual);
    h->addStretch(1);
    h->addWidget(m_buttonClose);
    v->addWidget(bottom);

    // ManualPath is worked out at each click, not once here.
    connect(m_buttonManual, &QToolButton::clicked, this, [this] { OpenManual(ManualPath()); });
    connect(m_buttonClose, &QToolButton::clicked, this, &QDialog::accept);

    CoreResult placement;
    // The returned flag tells showEvent whether a saved placement exists, and so whether to
    // centre. Errors go to the active window because this dialog is not shown yet.
    m_placed = RestoreWindowState(this, objectName(), true, &placement);
    ShowCoreErrors(QApplication::activeWindow(), placement, true);
    // OpenManual only ever calls m_launcher, so SetLauncher can replace this default.
    m_launcher = [this](const QString& path, std::function<void()> failed) { LaunchWithXdgOpen(this, path, std::move(failed)); };
}

TFormShowHtml::~TFormShowHtml() = default;

QRect TFormShowHtml::Placement(QRect wanted, QRect mainWindow, bool centre, const QList<QRect>& available, QSize minimum)
{
    // Example: wanted 760x900 over a 1000x700 main window with minimum 640x480 gives height
    // max(700, 480) = 700. A 400-high main window gives 480, still taller than it.
    if (mainWindow.isValid() && wanted.height() > mainWindow.height())
        wanted.setHeight(std::max(mainWindow.height(), minimum.height()));
    if (centre && mainWindow.isValid())
        wanted.moveCenter(mainWindow.center());
    // Without screens the size and centre are all that is applied.
    if (available.isEmpty())
        return wanted;
    QRect placed = FitOnScreens(wanted, available, true);
    // Cutting to a small screen must not go below the window's minimum size.
    placed.setSize(placed.size().expandedTo(minimum));
    return placed;
}

void TFormShowHtml::showEvent(QShowEvent* event)
{
    // Without a saved placement the window opens centred on the main window; a saved one is
    // kept as far as the screens and the main window's height allow.
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    QList<QRect> available;
    for (const QScreen* s : QGuiApplication::screens())
        available << s->availableGeometry();
    if (main && main->screen())
        available.prepend(main->screen()->availableGeometry()); // the fallback screen
    // Centring happens only on the first show without a saved placement. m_placed is set right
    // after, so later shows keep the window where the person left it.
    const QRect placed = Placement(geometry(), main ? main->geometry() : QRect(), !m_placed && main, available, minimumSize());
    m_placed = true;
    // The geometry is only set when it changes, which avoids a needless move and resize.
    if (placed != geometry())
        setGeometry(placed);
    QDialog::showEvent(event);
}

void TFormShowHtml::LoadPage(const QString& path)
{
    m_path = path;
    // A file URL lets relative links and images resolve against the page's own folder.
    m_viewer->setSource(QUrl::fromLocalFile(path));
    // Resetting the scroll bars makes a page loaded again into the same window start at the
    // top-left.
    m_viewer->horizontalScrollBar()->setValue(0);
    m_viewer->verticalScrollBar()->setValue(0);
}

void TFormShowHtml::ShowHelp(const QString& path)
{
    LoadPage(path);
    // Blocks until the window closes; done saves the placement on the way out.
    exec();
}

QString TFormShowHtml::ManualPath()
{
    QString name = _("Manual.pdf");
    // An empty translation falls back to the untranslated file name.
    if (name.isEmpty())
        name = QStringLiteral("Manual.pdf");
    return AppPaths::dataPath(name);
}

void TFormShowHtml::OpenManual(const QString& path)
{
    // A missing path or a directory gives error #71 without calling the launcher.
    if (!QFileInfo(path).isFile()) {
        DialogService::instance().message(this, _("Error# 71: Manual not found:") + QLatin1Char('\n') + path,
                                          DialogService::Icon::Error);
        return;
    }
    // The launcher may call back later from a process signal, after this window is gone; the guard
    // then skips the fallback.
    QPointer<TFormShowHtml> self(this);
    m_launcher(path, [self, path] {
        if (self)
            self->showManualInside(path);
    });
}

void TFormShowHtml::showManualInside(const QString& path)
{
    // Created on first need and kept, so later opens reuse the same viewer.
    if (!m_manualViewer)
        m_manualViewer = std::make_unique<TFormManualViewer>(this);
    if (!m_manualViewer->Open(path)) {
        DialogService::instance().message(this, _("Error# 70: Cannot start PDF reader.") + QLatin1Char('\n')
                                                    + _("Error code:") + QLatin1Char(' ') + QString::number(NoAssociationCode),
                                          DialogService::Icon::Error);
        return;
    }
    // A window of its own, but a child of the help window: the modal help window would
    // otherwise block it.
    if (!m_manualViewer->isVisible()) {
        // Centred on the main window (else on the help window), wholly on a screen.
        QWidget* over = parentWidget() ? parentWidget()->window() : this;
        QRect wanted(QPoint(), m_manualViewer->size());
        wanted.moveCenter(over->geometry().center());
        QList<QRect> available;
        for (const QScreen* s : QGuiApplication::screens())
            available << s->availableGeometry();
        m_manualViewer->setGeometry(FitOnScreens(wanted, available, true));
    }
    // A viewer that is already visible keeps its position and is only brought to the front.
    m_manualViewer->show();
    m_manualViewer->raise();
    m_manualViewer->activateWindow();
}

void TFormShowHtml::LaunchWithXdgOpen(QObject* owner, const QString& path, std::function<void()> failed)
{
    // findExecutable searches PATH. Without xdg-open, failed runs at once, before OpenManual
    // returns.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        failed();
        return;
    }
    // Owned by `owner` until it ends; xdg-open hands the document to the viewer and ends, or,
    // on desktops without a session helper, waits for the viewer.
    auto* process = new QProcess(owner);
    auto started = std::make_shared<QElapsedTimer>();
    auto reported = std::make_shared<bool>(false);
    // Wraps failed so that it runs at most once, however many of the handlers below report.
    auto fail = [failed, reported] {
        if (!*reported) {
            *reported = true;
            failed();
        }
    };
    QObject::connect(process, &QProcess::errorOccurred, owner, [process, fail](QProcess::ProcessError error) {
        // Only a failed start counts here; every other outcome is judged by the finished handler.
        if (error == QProcess::FailedToStart) {
            fail();
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, owner, [process, started, fail](int code, QProcess::ExitStatus status) {
        // Example: exit code 3 after 0.4 s reports failure. A non-zero exit after 8 s does not,
        // because it is past the 5000 ms limit. Exit code 0 never reports failure.
        if ((status != QProcess::NormalExit || code != 0) && started->elapsed() < ViewerStartSeconds * 1000)
            fail();
        // Deleted in every case, since as a child of owner the process would otherwise live as
        // long as owner does.
        process->deleteLater();
    });
    // xdg-open's output is discarded rather than mixed into the program's own streams.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The timer starts just before the process, so elapsed measures the launcher's run.
    started->start();
    process->start(program, {path});
}

void TFormShowHtml::done(int result)
{
    // Every way of closing (Close, Esc, reject) passes through done, so the placement is saved
    // before the base class hides the window.
    SaveWindowState(this, objectName());
    QDialog::done(result);
}

} // namespace varnel
