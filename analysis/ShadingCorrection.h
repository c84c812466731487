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
//   CorrectShading(picture, r): the same correction of a whole picture (every pixel counts),
//     returned as an 8-bit three-channel cv::Mat in OpenCV's blue-green-red order, byte for byte
//     what converting the roi loaded from the picture (LoadFromBitmap) and corrected as above
//     gives (QLibToIpl). The picture is read row by row where it lies; halving, median and
//     correction run on the library's worker threads; the only large buffers are the half-size
//     picture, its median and the result. Progress as above. An empty picture gives an empty Mat.
#include "QLib/QROIRGB.h"

#include <opencv2/core/mat.hpp>

int ShadingMedianRadius(double pixelsPerMm);
void CorrectShading(TQROIRGB& roi, int radius);
cv::Mat CorrectShading(const QImage& picture, int radius);
