#pragma once
// The small window that tells what is being laid out or printed and lets the user stop it.
//
// PrintWithStatus(status, viewer, printer, from, to, copies, cancelled) shows the window,
// prints pages from..to `copies` times (each copy a complete run through the pages) and hides
// it again. The first line says what is done, e.g. "Previewing document", "Printing pages 2
// to 3", "Printing 2 copies of document"; the second line follows the viewer's page events:
// "Formating" / "Printing page number 2", or with several copies "Formating copy 1  of copy 2"
// / "Printing page number 2 of copy 1". While it prints, pending events are handled at every
// page, so Cancel can be pressed; after Cancel every later page event (also of the remaining
// copies) stops the printing. The window is modal to the whole program while it is shown.
#include <QDialog>
#include <climits>

class QLabel;
class QPushButton;

namespace varnel {

class THtmlViewer;
class TViewerPrinter;

// A page range that runs to the end of the document.
inline constexpr int LastPage = INT_MAX;

class TFormPrintStatus : public QDialog {
    Q_OBJECT
public:
    explicit TFormPrintStatus(QWidget* owner = nullptr);
    ~TFormPrintStatus() override;

    QLabel* InfoLabel() const { return m_info; }
    QLabel* StatusLabel() const { return m_status; }
    QPushButton* CancelButton() const { return m_cancel; }

    void SpeedButtonCancelClick();
    // The viewer's page event while this window is in charge.
    void PageEvent(THtmlViewer* sender, int page, bool& done);

    // The first line for a preview or a print of pages from..to in `copies` copies.
    static QString InfoText(bool preview, int copies, int fromPage, int toPage);
    // The second line at `page` (0: formatting) of copy `copy` of `copies`.
    static QString StatusText(int page, int copy, int copies);

    bool Cancelled = false;
    int CurrentCopy = 0;
    int Copies = 0;

signals:
    // Either line changed (for whoever watches the progress, tests among them).
    void TextsChanged();

private:
    QLabel* m_info = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Lays out (`printer` a TMetaFilePrinter: "Previewing") or prints pages fromPage..toPage in
// `copies` copies, then ends the printer's document. `cancelled` tells whether Cancel was
// pressed.
void PrintWithStatus(TFormPrintStatus& status, THtmlViewer& viewer, TViewerPrinter& printer, int fromPage, int toPage,
                     int copies, bool& cancelled);

} // namespace varnel
