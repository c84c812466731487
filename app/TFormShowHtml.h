#pragma once
// The help window: one HTML help page of the current wizard page, and a button that opens the
// manual (a PDF file beside the program, named by the translation of "Manual.pdf") in the
// desktop's PDF viewer. Its placement is kept in the window-state file as "FormShowHtml"; it
// always opens on the screen and no taller than the main window. Esc closes it.
#include <QDialog>
#include <QList>
#include <QRect>

class QTextBrowser;
class QToolButton;

namespace varnel {

class TFormShowHtml : public QDialog {
    Q_OBJECT
public:
    explicit TFormShowHtml(QWidget* parent = nullptr);

    // Loads the page and shows the window modally.
    void ShowHelp(const QString& path);
    // Loads the page into the viewer, scrolled to the top-left corner.
    void LoadPage(const QString& path);
    QString PagePath() const { return m_path; }
    QTextBrowser* Viewer() const { return m_viewer; }

    // The manual in the current language: the program's folder + translation of "Manual.pdf".
    static QString ManualPath();
    // Opens `path` with the desktop's viewer; error #71 when it is missing, #70 when no viewer
    // could be started (both through the dialog service).
    void OpenManual(const QString& path);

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
    QString m_path;
    bool m_placed = false;
};

} // namespace varnel
