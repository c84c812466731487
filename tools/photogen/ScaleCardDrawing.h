#pragma once
// The printed scale card (workflow/ScaleCard.h) drawn into a generated photograph, with its
// truth. The card lies on a plane turned in the picture by `turnDeg` and tilted away from the
// camera by `tiltDeg` about an axis at `tiltAxisDeg`; a pinhole camera `distanceMm` away from
// the marker's centre looks at it, its axis through that centre, so the marker's centre is seen
// at exactly `pixelsPerMm` along the direction the tilt does not shorten (the truth), and the rest
// of the card in slight perspective. Drawn with 4 x 4 samples a pixel, a light falling off across
// the card, sensor noise and a mild blur, over whatever the photograph shows there.
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <array>
#include <cmath>
#include <cstdint>

namespace photogen {

struct CardPlacement {
    double pixelsPerMm = 4.0;
    QPointF markerCentre;        // in photograph pixels
    double turnDeg = 0.0;
    double tiltDeg = 0.0;
    double tiltAxisDeg = 0.0;
    double distanceMm = 350.0;
};

struct CardTruth {
    bool drawn = false;
    double pixelsPerMm = 0.0;
    std::array<QPointF, 4> corners{};  // the marker's, in the printed order (top-left first, clockwise)
    double tiltDeg = 0.0;
    QPolygonF outline;                 // the whole card's four corners, in the same order
};

// Draws the card into `photo` (RGB888). Not drawn (drawn = false) when a part of the card would
// fall outside the photograph or behind the camera.
CardTruth DrawScaleCard(QImage& photo, const CardPlacement& placement, std::uint64_t noiseSeed);

// The bounding box of the card as `placement` would draw it, in photograph pixels.
QRectF ScaleCardExtent(const CardPlacement& placement);

// The card in a generated pair (varnel-photogen --scale-card): which photographs show it, and how.
// The card lies on the skin, so it is seen at the photograph's own pixels per millimetre; it is
// drawn in the photograph's lower left corner (or with its marker's centre at `at`), turned and
// tilted as given (NaN: drawn from the seed, turn 0 .. 360 and tilt 0 .. 20 degrees).
struct ScaleCardOptions {
    bool baseline = false, followup = false;
    double turnDeg = NAN, tiltDeg = NAN;
    QPointF at{-1, -1};
};

// Draws the card into photograph `state` (0 baseline, 1 follow-up) of a generated pair as
// `options` says; the truth says whether it was drawn.
CardTruth DrawPairCard(QImage& photo, int state, double pixelsPerMm, const ScaleCardOptions& options, std::uint64_t seed);

// Whether the card of `truth` hides any of the disc of `radius` pixels around `centre`: the
// centre lies on the card or the disc reaches its outline. False when the card was not drawn.
bool CardCovers(const CardTruth& truth, QPointF centre, double radius);

// The value of truth.json's "scale_card" key for the two photographs (null for one without the card).
QString ScaleCardTruthJson(const CardTruth truth[2]);

} // namespace photogen
