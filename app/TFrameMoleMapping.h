#pragma once
// Page 1 of the wizard: the user marks three matching lesions A, B and C on both photographs.
// The main window calls the hooks below from its page sequence.
#include <QWidget>
class QImage;
namespace varnel {

class TFrameMoleMapping : public QWidget {
    Q_OBJECT
public:
    explicit TFrameMoleMapping(QWidget* parent = nullptr);

    // Builds the combined picture from the two photographs as shown on page 0. The main window
    // shows page 1 whatever this returns.
    bool PrepareImages(const QImage& baseline, const QImage& followup);
    // "Next" on page 1: writes the marker points, fits the transformation from the three lesion
    // pairs and hands both pictures to the region page. False (after telling the user why)
    // keeps the wizard on page 1.
    bool FitTransformation();
    // "Back" on page 1: removes every lesion marker.
    void RemoveMarkers();
    // "Start mole mapping" on the greeting page: removes the markers and sets up the default ones.
    void ResetMarkers();
};

} // namespace varnel
