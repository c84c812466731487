#pragma once
// Page 4 of the wizard: the analysis run and its results. A new page object replaces the old
// one every time the analysis starts (TFormMain::NewAnalysisPage).
//
// The skin-tone page hands over the pixel scale and its own copies of the two corrected crops
// (SetInput) and then starts the run (StartRun). Until the analysis run exists the page shows
// the two crops side by side, each scaled to fit its half.
#include <QImage>
#include <QWidget>

namespace varnel {

class TFrameShowAnalysis : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowAnalysis(QWidget* parent = nullptr);

    void SetInput(double pixelsPerMM, const QImage& baseline, const QImage& followup);
    void StartRun();

    double PixelsPerMM() const { return m_pixelsPerMM; }
    const QImage& Baseline() const { return m_baseline; }
    const QImage& Followup() const { return m_followup; }

    // "Next" on page 4: writes the conspicuity limit into the run record.
    void WriteLimit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_pixelsPerMM = 0.0;
    QImage m_baseline, m_followup;
};

} // namespace varnel
