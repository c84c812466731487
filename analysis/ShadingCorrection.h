#pragma once
// Evening out uneven lighting before the two analysis pictures are registered.
//
// Contract:
//   ShadingMedianRadius(ppmm) = trunc(20 * ppmm) div 2: about 1 cm of skin, so the median follows
//     the lighting but not a mole.
//   CorrectShading(roi, r): the background is the roi halved (bilinear), median-filtered per colour
//     byte with radius trunc(0.5 * r) over its masked pixels, and scaled back to the roi's size
//     with nearest-neighbour interpolation; every masked pixel's channel then becomes
//     clamp(128 + value - background, 0, 255), so the local skin level is mid-grey. The grey
//     channel g and the mask stay as they were. Progress goes to the library's bar index 0 (the
//     median filter) when one is registered.
#include "QLib/QROIRGB.h"

int ShadingMedianRadius(double pixelsPerMm);
void CorrectShading(TQROIRGB& roi, int radius);
