#pragma once
// Page 3 of the wizard: a spot of plain skin evens out the colours of the two crops.
// The main window calls the hooks below from its page sequence.
#include <QWidget>

namespace varnel {
class TFrameShowAnalysis;
class TFrameShowSkinTone : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowSkinTone(QWidget* parent = nullptr);

    // Sets the page up after the region page accepted the region. False keeps page 2.
    bool PrepareSkinTone();
    // "Next" on page 3: the skin-tone correction. Only a missing circle returns false (stay).
    bool CorrectSkinTone();
    // After CorrectSkinTone: gives the new analysis page both crops and the pixel scale
    // (TFormMain::PixelsPerMM) and starts its run. Called once the page is shown.
    void StartAnalysis(TFrameShowAnalysis* page);
};

} // namespace varnel
