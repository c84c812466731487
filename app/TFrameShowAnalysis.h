#pragma once
// Page 4 of the wizard: the analysis run and its results. A new page object replaces the old
// one every time the analysis starts (TFormMain::NewAnalysisPage), so no mole of an earlier run
// survives.
//
// The skin-tone page hands over the pixel scale and its own copies of the two corrected crops
// (SetInput) and then starts the run (StartRun), which shows the progress window on top of the
// main window while the headless run (analysis/AnalysisRun.h) works, keeps the window
// responsive, and afterwards shows both analysis pictures with a circle around every mole in
// its state's colour, and the counts. The page writes "ScoreSuspiciousLimit", "NaevusImageL"
// and "NaevusImageR" into its section of the run record.
#include <QImage>
#include <QWidget>
#include <memory>

class QLabel;
class TAnalysisRun;

namespace varnel {

class TGraphNaevusCanvas;
class TSimpleGraph;

class TFrameShowAnalysis : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowAnalysis(QWidget* parent = nullptr);
    ~TFrameShowAnalysis() override;

    void SetInput(double pixelsPerMM, const QImage& baseline, const QImage& followup);
    // The whole analysis; returns when it is done. Messages go through the dialog service.
    void StartRun();

    double PixelsPerMM() const { return m_pixelsPerMM; }
    const QImage& Baseline() const { return m_baseline; }
    const QImage& Followup() const { return m_followup; }
    // The finished run (null before StartRun).
    const TAnalysisRun* Run() const { return m_run.get(); }
    TSimpleGraph* CanvasL() const { return m_canvasL; }
    TSimpleGraph* CanvasR() const { return m_canvasR; }

    // "Next" on page 4: writes the conspicuity limit into the run record.
    void WriteLimit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetCaption(const QString& text);
    void SetUpCanvas(TSimpleGraph* canvas, const QImage& picture);
    void ShowStates();
    void FitCanvases();

    double m_pixelsPerMM = 0.0;
    QImage m_baseline, m_followup;
    TSimpleGraph* m_canvasL = nullptr;
    TSimpleGraph* m_canvasR = nullptr;
    QLabel* m_counts = nullptr;
    // Declared before the run, so the run's moles remove their markers while these still exist.
    std::unique_ptr<TGraphNaevusCanvas> m_markersL, m_markersR;
    std::unique_ptr<TAnalysisRun> m_run;
};

} // namespace varnel
