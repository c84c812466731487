#pragma once
// The scale and the region a visit carries over from the last one.
//
// When the baseline photograph of a comparison was measured before (it was the follow-up
// photograph of a visit the history keeps), its pixels per millimetre are known: the person
// need not state the region's width again, and a second guess cannot rescale every diameter of
// the visit. The region page's pictures are the follow-up's frame, and the lesion page's
// transformation carries baseline picture pixels onto it; so, in numbers:
//   P  pixels per millimetre of the photograph in its own decoded pixels (a turn by 90 degrees
//      keeps it);
//   the baseline picture has P * scaleBaseline (the lesion page resampled the photograph);
//   the transformation multiplies areas by |det A|, lengths by sqrt|det A| (the scale of a
//   similarity; an affine map's mean scale otherwise);
//   so the region page's pictures, and the crops, have P * scaleBaseline * sqrt|det A|.
// Last time's region (a rectangle of that visit's follow-up picture, kept as its four corners
// in the photograph's own pixels) takes the same way: photograph, turned as the baseline is
// now, resampled, transformed; the new start rectangle is the box around the four corners,
// clipped to the pictures.
//
// A carried scale goes through the region page's own checks (workflow/RegionScale.h) with the
// width it gives: width in mm = rectangle width / scale, rounded; 3 to 250 cm; the resolution of
// the coarser photograph. The width field shows it in whole centimetres as a person would type
// it (CarriedWidthText); left as shown, the exact scale is used.
#include "workflow/RegionScale.h"

#include <QDateTime>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

class TTrafo;

namespace varnel {

// What the history knows of a photograph it measured as a visit's follow-up.
struct LastVisit {
    QString region;                          // the body region's name
    qint64 comparisonId = 0;                 // the history's id of that visit
    QDateTime date;                          // the photograph's date (that visit's follow-up date)
    double photoPixelsPerMm = 0;             // in the photograph's own decoded pixels
    bool hasRegion = false;
    std::array<QPointF, 4> regionCorners{};  // that visit's analysis region, photograph pixels
};

// The last visit brought onto this comparison's region pictures.
struct CarriedRegion {
    double pixelsPerMm = 0;  // of the region page's pictures and the crops
    QRect region;            // last time's region; empty when it has none or lies outside
};

// How the baseline picture of this comparison was made from its photograph.
struct BaselineFrame {
    int angle = 0;             // accumulated clockwise turn in degrees (multiples of 90)
    QSize decoded;             // the photograph as decoded, before turning
    double scale = 1.0;        // picture pixels per turned-photograph pixel
};

// A point of the decoded photograph in the picture after `angle` degrees of clockwise turns
// (pixel centres on integers); the inverse of history/PhotographFrame.h's UnturnPoint.
QPointF TurnPoint(QPointF decodedPoint, int angle, QSize decoded);

// None when the last visit has no usable scale or the transformation is degenerate.
// `pictureSize`: the region page's pictures.
std::optional<CarriedRegion> CarryLastVisit(const LastVisit& last, const TTrafo& trafo, const BaselineFrame& baseline,
                                            QSize pictureSize);

// The region page's checks for a carried scale (never InvalidSize); `widthMm` is the width the
// scale gives the rectangle, rounded.
RegionScale EvaluateCarriedRegion(int rectWidthPx, double pixelsPerMm, double scaleFactorBaseline,
                                  double scaleFactorFollowup);

// The width the rectangle has at the scale, in whole centimetres as the width field shows it
// (at least 1); empty for an unusable scale.
QString CarriedWidthText(int rectWidthPx, double pixelsPerMm);

} // namespace varnel
