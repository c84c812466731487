#pragma once
// From the pixels of an analysis crop back to the pixels of the photograph it was cut from.
//
// The pages turn each photograph by multiples of 90 degrees clockwise (RotatePicture), resample
// it by its side's scale factor (area averaging: picture pixel x covers turned-photograph pixels
// x/f .. (x+1)/f, so its centre is turned pixel (x + 0.5)/f - 0.5), warp the baseline picture
// onto the follow-up picture with the transformation (baseline picture -> follow-up picture) and
// cut both crops from the region (crop pixel (u, v) is picture pixel (left + u, top + v)).
// The functions below undo these steps exactly; the result is in the photograph's own pixels as
// it was decoded, before any turn. A transformation that cannot be inverted gives no point.
#include <QPointF>
#include <QSize>
#include <optional>

namespace varnel {

struct CropFrame {
    QPoint regionTopLeft;       // of the crops, in picture pixels
    double a11 = 1, a12 = 0, a21 = 0, a22 = 1, tx = 0, ty = 0;  // baseline picture -> follow-up picture
    double scaleBaseline = 1, scaleFollowup = 1;  // picture pixels per turned-photograph pixel
    int angleBaseline = 0, angleFollowup = 0;     // accumulated turns in degrees (multiples of 90)
    QSize photoBaseline, photoFollowup;           // the photographs as decoded, before turning
};

// A point of a turned picture back in the picture before `angle` degrees of clockwise turns;
// `decoded` is the size before turning.
QPointF UnturnPoint(QPointF turned, int angle, QSize decoded);

// A centre of the baseline (followup = false) or follow-up crop in its photograph's own pixels.
std::optional<QPointF> CropToPhotograph(const CropFrame& frame, bool followup, QPointF crop);

} // namespace varnel
