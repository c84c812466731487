#pragma once
// Page 0's photograph area, owned by the main window: the baseline (left) and follow-up (right)
// photographs, each in a scroll box with a zoom bar under it.
//
// The main window's page sequence relies only on the members below; how photographs are
// chosen, decoded and rotated lives here. SetPictures is the single place where a loaded
// pair arrives (also used by tests); it emits LoadedChanged, on which the main window enables
// "Next" of page 0.
#include <QDateTime>
#include <QImage>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace varnel {

class TFatScrollBar;

class TPanelLoadImages : public QWidget {
    Q_OBJECT
public:
    explicit TPanelLoadImages(QWidget* parent = nullptr);

    struct Side {
        QImage picture;        // as shown (after rotation); null = not loaded
        QString sourceName;    // name under which the photograph was loaded
        QDateTime date;        // the photograph's date
        int angle = 0;         // accumulated rotation in degrees
    };
    // Puts a photograph on one side (false = baseline/left, true = follow-up/right).
    void SetPicture(bool followup, const Side& side);
    const Side& Baseline() const { return m_side[0]; }
    const Side& Followup() const { return m_side[1]; }

    bool BothLoaded() const;
    // The image-dates check: true when the baseline is dated later than the follow-up.
    bool DatesReversed() const;
    // "Swap" of the image-dates question: exchanges both sides (names, angles, pictures),
    // recomputes the zoom limits. False when the photographs could not be loaded again.
    bool SwapImages();
    // Writes EditImageL/R, EditImageDataL/R and AngleL/R into the run record (section FormMain).
    void WriteSettings();

    // Recomputes both zoom bars from the shown pictures and refreshes status panels 1 and 2.
    void RecomputeZoomLimits();
    // Called on the main window's first showing: lays out the grid, puts the pictures at the
    // top-left corner of their scroll boxes.
    void PrepareFirstShow();

    TFatScrollBar* ZoomBar(bool followup) const { return m_zoomBar[followup ? 1 : 0]; }

signals:
    void LoadedChanged();

private:
    void showZoomed(int side);
    static QImage placeholderPicture();

    Side m_side[2];
    QImage m_shown[2];
    QScrollArea* m_scroll[2] = {};
    QLabel* m_image[2] = {};
    TFatScrollBar* m_zoomBar[2] = {};
};

} // namespace varnel
