// Shading correction: the median radius from the scale, and a lighting gradient flattened to
// mid-grey while a mole stays dark.
#include "analysis/ShadingCorrection.h"

#include <QImage>
#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(ShadingCorrection, MedianRadiusIsHalfOfTwoCentimetres)
{
    EXPECT_EQ(ShadingMedianRadius(10.0), 100);  // the half-size median then uses 50
    EXPECT_EQ(ShadingMedianRadius(4.99), 49);   // trunc(99.8) = 99, div 2
    EXPECT_EQ(ShadingMedianRadius(0.04), 0);
}

TEST(ShadingCorrection, FlattensALightingGradientAndKeepsAMole)
{
    // 300 x 200 skin brightening from left (90) to right (190), a dark disc of radius 6 at (150, 100).
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            int v = 90 + x / 3;
            if (std::hypot(x - 150, y - 100) <= 6)
                v -= 60;
            picture.setPixel(x, y, qRgb(v, v, v));
        }
    TQROIRGB roi;
    roi.LoadFromBitmap(&picture, 0);
    CorrectShading(roi, ShadingMedianRadius(2.0));  // r = 20, median radius 10 at half size

    for (int x : {20, 80, 220, 280}) {
        const int red = TQROIRGB::Red(roi.RGB32[x][40]);
        EXPECT_NEAR(red, 128, 3) << "skin at x = " << x;
    }
    EXPECT_LT(TQROIRGB::Red(roi.RGB32[150][100]), 128 - 50);
    EXPECT_EQ(roi.g[150][100], picture.pixelColor(150, 100).red()) << "the grey channel is left alone";
}

} // namespace
