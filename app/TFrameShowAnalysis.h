#pragma once
// Page 4 of the wizard: the analysis run and its results. A new page object replaces the old
// one every time the analysis starts (TFormMain::NewAnalysisPage), so no mole of an earlier run
// survives.
//
// The skin-tone page hands over the pixel scale and its own copies of the two corrected crops
// (SetInput) and starts the run (StartRun), which the comparison session keeps: the progress window stays on top of the main window
// while the headless run (analysis/AnalysisRun.h) works and the windows keep painting. Then the
// page shows the result:
//  - the two analysis pictures on two canvases kept at the same scroll position, with a circle
//    around every accepted mole in its state's colour (green unremarkable, red conspicuous or
//    new, blue vanished);
//  - two thumbnail lists, one row per pair in both, by change score descending (rows of equal
//    score in the order the analysis made them), captioned "n - Check" or "n - Ok"; where a
//    partner is missing, its list shows the other picture cut where it should be;
//  - the zoom bar (0..800, zoom 10^(position / 1000)) and the conspicuity bar (-b..b; limit =
//    -position / 100, written to the run record), the disclaimer, Back and Next.
// Clicking a circle or a thumbnail (or Enter on a row) selects the pair everywhere, centres both
// canvases on it and makes both circles blink every 500 ms.
// What changed is said in words (analysis/ChangeWords.h): in every thumbnail's tooltip and in
// the line under the two pictures for the selected pair; without a selection that line says how
// many rows are "Check", or that none is, and when no mole was found a message takes the lists'
// place. A double-click on a thumbnail, or "Close-up", shows the selected pair side by side,
// zoomed on the mole (TFormPairCloseUp). The conspicuity bar is labelled "fewer" and "more" at
// its ends; its arrow step is a twentieth of its half range (5 for the usual -101..101). The wheel zooms (twelve times
// faster over a list); steps beyond the bar's range are ignored.
// The session writes "NaevusImageL" and "NaevusImageR" when the run finished, the page
// "ScoreSuspiciousLimit" whenever the limit moves.
#include "app/TPageChrome.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTimer;
class QToolButton;
class TAnalysisRun;
class TNaevus;
class TNaevusPair;

namespace varnel {

class ComparisonSession;
class HistorySaveBar;
class TCircularNode;
class TFatScrollBar;
class TFormPairCloseUp;
class TGraphNaevusCanvas;
class TSimpleGraph;

class TFrameShowAnalysis : public QWidget {
    Q_OBJECT
public:
    // The page's bars go into the chrome's top and bottom boxes; its heading tells while it runs.
    explicit TFrameShowAnalysis(ComparisonSession& session, const TPageChrome& chrome = {}, QWidget* parent = nullptr);
    ~TFrameShowAnalysis() override;

    void SetInput(double pixelsPerMM, const QImage& baseline, const QImage& followup);
    // The whole analysis; returns when it is done, cancelled or failed. Messages go through
    // the dialog service. A run that did not finish leaves the session as it was before the
    // skin-tone page's Next (ComparisonSession::AbandonAnalysis).
    void StartRun();
    // The session's time line notes of the follow-up moles (read from the history after a
    // finished run) shown again: their words after each row's, and "Check" for a mole whose
    // time line changed conspicuously even when this visit's step alone did not.
    void ShowTimeline();
    // The last StartRun was cancelled with the progress window's Cancel.
    bool WasCancelled() const { return m_cancelled; }

    double PixelsPerMM() const { return m_pixelsPerMM; }
    const QImage& Baseline() const { return m_baseline; }
    const QImage& Followup() const { return m_followup; }
    // The finished run (null before StartRun), the session's.
    const TAnalysisRun* Run() const { return m_run; }
    ComparisonSession& Session() const { return m_session; }
    // The rows in list order.
    const std::vector<TNaevusPair*>& Rows() const { return m_rows; }

    TSimpleGraph* CanvasL() const { return m_canvasL; }
    TSimpleGraph* CanvasR() const { return m_canvasR; }
    QListWidget* ListViewL() const { return m_listL; }
    QListWidget* ListViewR() const { return m_listR; }
    TFatScrollBar* ZoomBar() const { return m_zoomBar; }
    TFatScrollBar* LimitBar() const { return m_limitBar; }
    QLabel* LabelZoom() const { return m_labelZoom; }
    QLabel* LabelScore() const { return m_labelScore; }
    QToolButton* ChangedOnlyButton() const { return m_changedOnly; }
    // The line under the pictures, the message shown instead of empty lists, the bar's ends.
    QLabel* LabelChange() const { return m_labelChange; }
    QLabel* EmptyMessage() const { return m_emptyMessage; }
    QLabel* LabelFewer() const { return m_labelFewer; }
    QLabel* LabelMore() const { return m_labelMore; }
    QToolButton* CloseUpButton() const { return m_closeUpButton; }
    // The close-up window while it is open (null otherwise).
    TFormPairCloseUp* CloseUp() const;
    // What changed about the row, in words.
    QString ChangeText(int row) const;
    void ShowCloseUp();
    QToolButton* PrintButton() const { return m_print; }
    TCircularNode* SelectedL() const { return m_selectedL; }
    TCircularNode* SelectedR() const { return m_selectedR; }
    // The pair whose markers blink (null: none).
    TNaevusPair* SelectedPair() const { return m_selectedPair; }

    // "Next" on page 4: writes the conspicuity limit into the run record.
    void WriteLimit();

    void ApplyZoom();
    void ApplyLimit();
    void UpdateView();
    // Selects a row: both lists, both markers, both canvases centred on it.
    void SelectPair(TNaevusPair* pair);
    void DeselectMarkers();
    // The wheel: `delta` in eighths of a degree, as Qt gives it.
    void WheelZoom(int delta);
    // One blink step (the timer calls it every 500 ms).
    void BlinkStep();

signals:
    void PrintRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCanvases();
    void BuildLists();
    void BuildBars();
    void BuildChangeLine();
    // The line under the pictures and the message in place of the lists.
    void UpdateChangeLine();
    int RowOf(const TNaevusPair* pair) const;
    // "Check": the pair at the limit, or the follow-up mole's time line since it was first seen.
    bool RowCheck(const TNaevusPair* pair) const;
    void SetCaption(const QString& text);
    void SetupCanvas(TSimpleGraph* canvas, const QImage& picture);
    void ClearResults();
    void AddRows();
    void RefreshThumbnail(TNaevus* naevus, QListWidget* list, int row);
    void SelectMarker(TCircularNode* node);
    // Every marker's line width for the current zoom; selected markers are twice as wide.
    void ApplyMarkerWidths();
    void CanvasClicked(TSimpleGraph* canvas, const QPointF& graphPoint);
    void ListClicked(QListWidget* list, QListWidgetItem* item);
    void KeepNeighbourhoodVisible(QListWidget* list, int row);
    void SyncScrollFrom(TSimpleGraph* from);
    void LayoutBottomBar();
    TCircularNode* MarkerNode(const TNaevus* naevus) const;

    ComparisonSession& m_session;
    TPageChrome m_chrome;
    double m_pixelsPerMM = 550.0;
    double m_limit = 0.0;  // the slider's conspicuity limit, also the run's
    QImage m_baseline, m_followup;
    TSimpleGraph* m_canvasL = nullptr;
    TSimpleGraph* m_canvasR = nullptr;
    QWidget* m_panelSGLeft = nullptr;
    QListWidget* m_listL = nullptr;
    QListWidget* m_listR = nullptr;
    // The page's controls in the main window's top and bottom panels; they go with the page.
    std::unique_ptr<QWidget> m_topBar, m_bottomBar;
    QToolButton* m_print = nullptr;
    QToolButton* m_changedOnly = nullptr;
    HistorySaveBar* m_saveBar = nullptr;  // a child of this page
    QToolButton* m_debug = nullptr;
    QLabel* m_disclaimer = nullptr;
    QWidget* m_panelZoom = nullptr;
    QWidget* m_panelScore = nullptr;
    TFatScrollBar* m_zoomBar = nullptr;
    TFatScrollBar* m_limitBar = nullptr;
    QLabel* m_labelZoom = nullptr;
    QLabel* m_labelScore = nullptr;
    QTimer* m_blinkTimer = nullptr;
    bool m_blinkOn = false;
    bool m_syncScroll = true;
    bool m_forwarding = false;
    TCircularNode* m_selectedL = nullptr;
    TCircularNode* m_selectedR = nullptr;
    TNaevusPair* m_selectedPair = nullptr;
    std::vector<TNaevusPair*> m_rows;
    std::vector<QString> m_words;  // per row
    QLabel* m_labelChange = nullptr;
    QToolButton* m_closeUpButton = nullptr;
    QWidget* m_listsPanel = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QLabel* m_labelFewer = nullptr;
    QLabel* m_labelMore = nullptr;
    QPointer<TFormPairCloseUp> m_closeUp;
    // The markers of the run's moles; the page takes them off before the canvases go.
    std::unique_ptr<TGraphNaevusCanvas> m_markersL, m_markersR;
    TAnalysisRun* m_run = nullptr;  // the session's run of this page
    bool m_cancelled = false;
};

} // namespace varnel
