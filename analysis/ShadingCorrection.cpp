#include "analysis/ShadingCorrection.h"

#include <cmath>

int ShadingMedianRadius(double pixelsPerMm)
{
    const int n = static_cast<int>(std::trunc(20.0 * pixelsPerMm));
    return n / 2;
}

void CorrectShading(TQROIRGB& roi, int radius)
{
    TQROIRGB background(roi);
    background.ResizeFactor(0.5, QInterpolationBilinear);
    background.FilterMedian(static_cast<int>(std::trunc(0.5 * radius)), false);
    background.Resize(roi.maxX, roi.maxY, QInterpolationNearest);
    roi.SubtractWithOffset(&background, 128, 128, 128, false);
}
