#pragma once
// The progress window of the analysis run: the name of the running stage, two labelled bars
// (the analysis steps and the progress within the current step), two preview pictures and
// Cancel, on top of the main window and centred on it. It has no close button; the run hides
// it when it ends. Cancel (and Esc) emit CancelRequested once and say that the run is stopping;
// the run itself decides when it has stopped.
#include "analysis/AnalysisRun.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace varnel {

class TLinkedProgressBar;
class TPictureControl;

class TFormProgressAnalysis : public QDialog {
    Q_OBJECT
public:
    explicit TFormProgressAnalysis(QWidget* owner);

    TLinkedProgressBar* ProgressBarStep() const { return m_step; }
    TLinkedProgressBar* ProgressBarDetail() const { return m_detail; }
    TPictureControl* ImageNI() const { return m_imageNI; }
    TPictureControl* ImageNaevus() const { return m_imageNaevus; }

    // Shows the window centred on its owner and lets it paint.
    void ShowCentred();
    // Names the stage that begins above the bars.
    void ShowStage(TAnalysisStage stage);
    static QString StageName(TAnalysisStage stage);
    QLabel* LabelStage() const { return m_stage; }
    QPushButton* ButtonCancel() const { return m_cancel; }

signals:
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TLinkedProgressBar* m_step = nullptr;
    TLinkedProgressBar* m_detail = nullptr;
    TPictureControl* m_imageNI = nullptr;
    TPictureControl* m_imageNaevus = nullptr;
    QLabel* m_stage = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace varnel
