#pragma once
// The progress window of the analysis run: two labelled bars (the analysis steps and the
// progress within the current step) and two preview pictures, on top of the main window and
// centred on it. It has no close button; the run hides it when it ends.
#include <QDialog>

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

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TLinkedProgressBar* m_step = nullptr;
    TLinkedProgressBar* m_detail = nullptr;
    TPictureControl* m_imageNI = nullptr;
    TPictureControl* m_imageNaevus = nullptr;
};

} // namespace varnel
