#pragma once
// The print preview of the report: the report's pages as they will print, one at a time, at a
// chosen zoom, and the way to the printer.
//
// Construction lays the HTML file out into pages of the default printer's paper (A4 when there
// is none, THtmlViewer.h) while the print status window shows "Previewing document"; Cancel
// there sets `cancelled` and the caller does not show the preview. A missing or unreadable file
// gives one page saying "No print data available".
//
// The page is a white sheet of the paper's real size times the zoom on a grey ground:
// Fit to Page ((view height - 12) / screen ppi / paper height in inches), Fit to Width (the
// same with widths), 100 % and 200 % (and, in the hidden zoom list, 25 .. 400 % and the last
// zoom). It opens fitted to the page, at nine tenths of its owner window's size unless a kept
// placement says otherwise. The sheet is centred while it is smaller than the view, otherwise 6 pixels from its
// edges with both scroll bars; the wheel scrolls one line. The status bar shows "Page n of m"
// and the zoom ("100%"). The window's placement is kept in the window-state file (section
// "FormPrintPreview").
//
// Print ... opens the print dialog (CUPS printers and "Print to File (PDF)"), with the page
// range 1..pages; the report is laid out again for the chosen printer's paper. When more than
// one copy (or collation) is wanted and the printer cannot make copies (a PDF file cannot),
// the program prints the document that many times itself.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QPrintDialog;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace varnel {

class TFormPrintStatus;
class THtmlViewer;
class TMetaFilePrinter;
class TStatusBarPro;

class TFormPrintPreview : public QDialog {
    Q_OBJECT
public:
    TFormPrintPreview(QWidget* owner, bool& cancelled, const QString& fileName);
    ~TFormPrintPreview() override;

    int PageCount() const;
    void ShowPage(int n);
    void UpdateNavigation();
    // Applies the zoom of the selected zoom-list item (the sheet's size and place, the scroll
    // bars, the zoom panel).
    void ScrollBox1Resize();

    void SpeedButtonPrevClick();
    void SpeedButtonNextClick();
    void FitPageButClick();
    void FitWidthButClick();
    void SpeedButton100Click();
    void SpeedButton200Click();
    void ZoomBoxChange();
    void SpeedButtonPrintClick();

    // The screen's pixels per inch the sheet is sized by (the window's logical resolution
    // unless set).
    double ScreenPixelsPerInch() const;
    void SetScreenPixelsPerInch(double ppi) { m_screenPpi = ppi; }

    QString FileName;
    int CurrentPage = 0;
    double Zoom = 1.0;

    THtmlViewer* Viewer() const { return m_viewer; }
    TMetaFilePrinter* MetaPrinter() const { return m_metaPrinter.get(); }
    TStatusBarPro* StatusBar() const { return m_statusBar; }
    TFormPrintStatus* StatusForm() const { return m_statusForm; }
    QToolButton* PrintButton() const { return m_print; }
    QToolButton* PrevButton() const { return m_prev; }
    QToolButton* NextButton() const { return m_next; }
    QToolButton* FitPageButton() const { return m_fitPage; }
    QToolButton* FitWidthButton() const { return m_fitWidth; }
    QToolButton* Zoom100Button() const { return m_zoom100; }
    QToolButton* Zoom200Button() const { return m_zoom200; }
    QComboBox* ZoomBox() const { return m_zoomBox; }
    QScrollArea* ScrollBox() const { return m_scrollBox; }
    QWidget* ContainPanel() const { return m_containPanel; }
    QWidget* PagePanel() const { return m_pagePanel; }
    QWidget* PageBox() const { return m_pageBox; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void PaintPage(QPainter& painter);
    void ScrollOneLine(int angleDelta);

    THtmlViewer* m_viewer = nullptr;
    std::unique_ptr<TMetaFilePrinter> m_metaPrinter;
    TStatusBarPro* m_statusBar = nullptr;
    TFormPrintStatus* m_statusForm = nullptr;
    QWidget* m_toolBar = nullptr;
    QToolButton* m_print = nullptr;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_fitPage = nullptr;
    QToolButton* m_fitWidth = nullptr;
    QToolButton* m_zoom100 = nullptr;
    QToolButton* m_zoom200 = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QScrollArea* m_scrollBox = nullptr;
    QWidget* m_containPanel = nullptr;
    QWidget* m_pagePanel = nullptr;
    QWidget* m_pageBox = nullptr;
    QWidget* m_hiddenViewerPanel = nullptr;
    double m_screenPpi = 0.0;
    bool m_shown = false;
};

// What the print dialog does: shown modally, the result of exec(). Tests put their own.
using PrintDialogRunner = std::function<int(QPrintDialog& dialog)>;
// Replaces the runner (null: the dialog's exec) and returns the previous one.
PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner);

// The print dialog (pages 1..pageCount, collated, "Print to File (PDF)" kept), then
// PrintOnPrinter with the printer it set up.
void PrintDocument(QWidget* owner, THtmlViewer& viewer, int pageCount);
// Prints the viewer's text on a set-up printer: its page range (all pages without one) and
// copies, made by the program when the printer cannot make them.
void PrintOnPrinter(QWidget* owner, QPrinter& printer, THtmlViewer& viewer);

} // namespace varnel
