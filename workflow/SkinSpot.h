#pragma once
// Where the skin-tone spot goes by default, and whether a spot holds a mole.
//
// PlainSkinSpot(baseline, followup, radius) -> centre of the most even skin of both crops:
//   1. Both crops (the same size) are turned grey (0.299 R + 0.587 G + 0.114 B) and shrunk by
//      s = min(1, 256 / longer side) (area averaging); the spot's window there is a square of
//      side 2q + 1, q = max(1, round(radius * s)).
//   2. For every window wholly inside the shrunk crop: score = variance of the baseline window
//      + variance of the follow-up window + 4000 * (share of dark pixels of each window, summed),
//      a pixel being dark below 0.8 times its picture's median. A mole raises both terms, a hair
//      the first; lighting that falls off slowly hardly any.
//   3. The centre of the lowest score, back at full size (trunc((i + 0.5) / s)), clamped so the
//      circle stays off the crop's one-pixel frame. Ties go to the window nearest the crop's
//      middle, then the smaller y, then the smaller x. The middle of the crop (SkinToneSpot)
//      is kept whenever its own score is at most the lowest + max(1, 5 % of it): on even skin
//      the spot stays where it always started.
//   Crops of different sizes, null crops, radius <= 0 or a crop too small for the circle give
//   SkinToneSpot(size) unchanged. The result depends on the pixels only (deterministic).
//
// SpotHoldsMole(crop, centre, radius, pixelsPerMm) -> true when the circle holds a dark spot
// of at least 1 mm across:
//   the skin level is the median grey inside the circle; dark = inside the circle and at least
//   max(12, 15 % of the level) below it; an opening with a disc of 0.6 mm (at least 3 pixels)
//   removes hairs, noise and pores; a mole is a remaining 8-connected component of at least
//   pi * (0.5 mm)^2 pixels that keeps 2 pixels off the circle's rim (darkness reaching the rim
//   goes on outside: shade, a fold, a pattern; a mole cut by the rim is not counted). pixelsPerMm <= 0 counts the circle as 6 mm across. Pixels outside
//   the crop are not looked at.
#include "workflow/SkinToneCorrection.h"

#include <QImage>
#include <QPoint>

namespace varnel {

SkinToneCircle PlainSkinSpot(const QImage& baseline, const QImage& followup, int radius);

bool SpotHoldsMole(const QImage& crop, QPoint centre, int radius, double pixelsPerMm);

} // namespace varnel
