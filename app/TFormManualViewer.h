#pragma once
// The manual inside the program, for desktops where no PDF viewer can be started: a window
// with the pages one under the other, page navigation (previous, next, a page number box) and
// zoom (out, in, fit to the width). Esc closes it. Built on Qt PDF; a build without it has the
// window but opens nothing (Open returns false), so the help window reports the manual as
// before.
#include <QString>
#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;
class QSpinBox;
class QToolButton;

namespace varnel {

class TFormManualViewer : public QWidget {
    Q_OBJECT
public:
    explicit TFormManualViewer(QWidget* parent = nullptr);
    ~TFormManualViewer() override;

    // True when the program was built with a PDF renderer.
    static bool Available();
    // Loads the document and shows its first page, fitted to the width; false when it cannot
    // be read as a PDF file (the window then shows nothing).
    bool Open(const QString& path);
    QString Path() const { return m_path; }
    int PageCount() const;
    // Zero-based number of the page in view.
    int CurrentPage() const;
    void GoToPage(int page);
    double Zoom() const;
    // A zoom factor (1 = the page's printed size on a 72 dpi screen), bounded to 0.25..4.
    void SetZoom(double factor);
    void FitWidth();

private:
    void refreshControls();

    QString m_path;
    QPdfDocument* m_document = nullptr; // child of the window
    QPdfView* m_view = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QSpinBox* m_page = nullptr;
    QLabel* m_pageCount = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_fitWidth = nullptr;
    QLabel* m_zoomText = nullptr;
};

} // namespace varnel
