#pragma once
// Page 2 of the wizard: the analysis region on both photographs and its real width.
// The main window calls the hooks below from its page sequence.
#include <QWidget>

namespace varnel {

class TFrameShowTrafo : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowTrafo(QWidget* parent = nullptr);

    // Sets the page up after the lesion page fitted the transformation. False keeps page 1.
    bool PrepareRegion();
    // "Next" on page 2: the region-width dialog and the resolution checks; on success the two
    // crops go to the skin-tone page and the pixel scale to TFormMain::SetPixelsPerMM.
    // False keeps page 2.
    bool AcceptRegion();
};

} // namespace varnel
