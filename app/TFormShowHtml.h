#pragma once
// The help window: one HTML help page of the current wizard page, and a button that opens the
// manual (a PDF file beside the program, named by the translation of "Manual.pdf") in the
// desktop's PDF viewer. Its placement is kept in the window-state file as "FormShowHtml"; it
// always opens on the screen and no taller than the main window. Esc closes it.
#include <QDialog>
#include <QList>
#include <QRect>
#include <functional>
#include <memory>

class QTextBrowser;
class QToolButton;

namespace varnel {

class TFormManualViewer;

class TFormShowHtml : public QDialog {
    Q_OBJECT
public:
    explicit TFormShowHtml(QWidget* parent = nullptr);
    ~TFormShowHtml() override;

    // Loads the page and shows the window modally.
    void ShowHelp(const QString& path);
    // Loads the page into the viewer, scrolled to the top-left corner.
    void LoadPage(const QString& path);
    QString PagePath() const { return m_path; }
    QTextBrowser* Viewer() const { return m_viewer; }

    // The manual in the current language: the program's folder + translation of "Manual.pdf".
    static QString ManualPath();
    // Opens `path` with the desktop's viewer; error #71 when it is missing. When no viewer can
    // be started, the manual opens inside the program (TFormManualViewer); error #70 only when
    // that cannot show it either (messages through the dialog service).
    void OpenManual(const QString& path);

    // Starts the desktop's viewer for a document and calls `failed`, now or later, when none
    // could be started. The default runs xdg-open: failed when it is missing, cannot start,
    // or ends with an error within a few seconds (no viewer for the kind of document); a run
    // longer than that is a viewer the user has been reading in.
    using Launcher = std::function<void(const QString& path, std::function<void()> failed)>;
    void SetLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    static void LaunchWithXdgOpen(QObject* owner, const QString& path, std::function<void()> failed);
    // The manual inside the program; null until it was first needed.
    TFormManualViewer* ManualViewer() const { return m_manualViewer.get(); }

    void done(int result) override;

    // Where the window opens: `wanted` (its own or its saved placement) no taller than the
    // main window `mainWindow` (but not below `minimum`), centred on the main window when
    // `centre`, then moved and cut to lie wholly on the available area of a screen.
    static QRect Placement(QRect wanted, QRect mainWindow, bool centre, const QList<QRect>& available, QSize minimum);

protected:
    void showEvent(QShowEvent*) override;

private:
    QTextBrowser* m_viewer = nullptr;
    QToolButton* m_buttonManual = nullptr;
    QToolButton* m_buttonClose = nullptr;
    void showManualInside(const QString& path);

    QString m_path;
    bool m_placed = false;
    Launcher m_launcher;
    std::unique_ptr<TFormManualViewer> m_manualViewer;
};

} // namespace varnel
