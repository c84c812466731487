// Shading correction: the median radius from the scale, a lighting gradient flattened to
// mid-grey while a mole stays dark, and the whole-picture form equal to the ROI form.
#include "analysis/ShadingCorrection.h"
#include "registration/VisionBridge.h"

#include <QImage>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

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


// The whole-picture form against the ROI form it stands for: loaded into an ROI, corrected
// there and converted to OpenCV's order, byte for byte, over odd and even sizes and radii
// (0 leaves the halved picture unfiltered; a radius beyond the picture is clipped).
struct ShadingCase {
    int width, height, radius;
};

class ShadingPicture : public ::testing::TestWithParam<ShadingCase> {};

QImage Speckled(int width, int height, unsigned seed, QImage::Format format)
{
    QImage picture(width, height, format);
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 24);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Lighting across the picture, skin texture and the odd dark or bright speck.
            const int base = 60 + (120 * x) / std::max(1, width) + (40 * y) / std::max(1, height);
            const int n = next();
            const int speck = n < 8 ? -50 : (n > 250 ? 60 : 0);
            picture.setPixel(x, y, qRgb(std::clamp(base + n % 23 + speck, 0, 255), std::clamp(base - 20 + n % 17, 0, 255),
                                        std::clamp(base - 40 + n % 29 - speck, 0, 255)));
        }
    return picture;
}

TEST_P(ShadingPicture, SameBytesAsTheRoiForm)
{
    const ShadingCase c = GetParam();
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
        const QImage picture = Speckled(c.width, c.height, 7u * c.width + c.height, format);
        TQROIRGB roi;
        roi.LoadFromBitmap(&picture, 0);
        CorrectShading(roi, c.radius);
        const cv::Mat expected = QLibToIpl(roi);
        const cv::Mat actual = CorrectShading(picture, c.radius);
        ASSERT_EQ(actual.type(), CV_8UC3);
        ASSERT_EQ(actual.cols, c.width);
        ASSERT_EQ(actual.rows, c.height);
        EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0) << "format " << format;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShadingPicture,
                         ::testing::Values(ShadingCase{1, 1, 4}, ShadingCase{2, 3, 2}, ShadingCase{7, 5, 0},
                                           ShadingCase{33, 17, 5}, ShadingCase{64, 48, 9}, ShadingCase{301, 199, 40},
                                           ShadingCase{640, 479, 21}, ShadingCase{129, 257, 500}));

TEST(ShadingCorrection, AnEmptyPictureGivesAnEmptyResult)
{
    EXPECT_TRUE(CorrectShading(QImage(), 10).empty());
}

} // namespace
