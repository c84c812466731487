// The baseline brought into the follow-up geometry, and the crop of the analysis rectangle.
#include "registration/Trafo.h"
#include "registration/TrafoWarp.h"

#include <QPainter>
#include <QRect>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Black picture with bright round spots (Gaussian, sigma 2 px) centred on the given pixels.
QImage Spots(QSize size, const std::vector<QPointF>& centres)
{
    // Each spot fills a 17 × 17 window, so centres must stay at least 8 pixels inside the picture;
    // 250·exp(−d²/8) is a Gaussian with sigma 2 because 2σ² = 8; taking the maximum keeps
    // overlapping spots from adding up; bytes are written at 3·x because RGB888 stores three bytes
    // per pixel.
    QImage img(size, QImage::Format_RGB888);
    img.fill(Qt::black);
    for (const QPointF& c : centres)
        for (int y = int(c.y()) - 8; y <= int(c.y()) + 8; ++y)
            for (int x = int(c.x()) - 8; x <= int(c.x()) + 8; ++x) {
                const double d2 = (x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y());
                const int v = int(std::lround(250.0 * std::exp(-d2 / 8.0)));
                uchar* p = img.scanLine(y) + 3 * x;
                p[0] = p[1] = p[2] = uchar(std::max<int>(p[0], v));
            }
    return img;
}

// Intensity-weighted centre of the red channel in a window around `around`.
QPointF Centroid(const QImage& img, QPointF around, int half = 10)
{
    // Reads only the first byte of each pixel, which in RGB888 is red, over a (2·half + 1)-pixel
    // square, and divides the weighted sums by the total brightness.
    double sx = 0, sy = 0, s = 0;
    for (int y = int(around.y()) - half; y <= int(around.y()) + half; ++y)
        for (int x = int(around.x()) - half; x <= int(around.x()) + half; ++x) {
            const double v = img.constScanLine(y)[3 * x];
            sx += v * x;
            sy += v * y;
            s += v;
        }
    return {sx / s, sy / s};
}

TEST(TrafoWarp, LesionPointsLandOnTheirFollowupPositionsWithinHalfAPixel)
{
    // Follow-up seen rotated by 12 degrees, 1.15 times larger and shifted.
    const double a = 12.0 * M_PI / 180.0, s = 1.15;
    // Maps baseline coordinates to follow-up ones: rotate by a, scale by s, then shift by (40.3,
    // −12.7).
    auto map = [&](QPointF p) {
        return QPointF(s * (std::cos(a) * p.x() - std::sin(a) * p.y()) + 40.3,
                       s * (std::sin(a) * p.x() + std::cos(a) * p.y()) - 12.7);
    };
    const std::vector<QPointF> base = {{60, 40}, {230, 90}, {110, 170}};
    std::vector<QPointF> follow;
    for (const QPointF& p : base)
        follow.push_back(map(p));

    // Three point pairs fix an affine map exactly, so Fit should reproduce map, and each warped
    // spot's centroid must land within half a pixel of its mapped centre.
    TTrafo trafo;
    ASSERT_TRUE(trafo.Fit(base[0].x(), base[0].y(), follow[0].x(), follow[0].y(),
                          base[1].x(), base[1].y(), follow[1].x(), follow[1].y(),
                          base[2].x(), base[2].y(), follow[2].x(), follow[2].y()));
    const QImage warped = varnel::WarpBaseline(Spots(QSize(300, 220), base), trafo, QSize(320, 300));
    ASSERT_EQ(warped.size(), QSize(320, 300));
    ASSERT_EQ(warped.format(), QImage::Format_RGB888);
    for (size_t i = 0; i < base.size(); ++i) {
        const QPointF c = Centroid(warped, follow[i]);
        EXPECT_NEAR(c.x(), follow[i].x(), 0.5) << "point " << i;
        EXPECT_NEAR(c.y(), follow[i].y(), 0.5) << "point " << i;
    }
}

TEST(TrafoWarp, UncoveredAreaShowsTheGreyFillAndTheIdentityKeepsPixels)
{
    QImage base(50, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            base.setPixel(x, y, qRgb(x * 5, y * 6, (x * y) % 256));
    // A default TTrafo works as the identity: the warp returns the same pixels, converted to
    // RGB888.
    TTrafo identity;
    const QImage same = varnel::WarpBaseline(base, identity, base.size());
    EXPECT_EQ(same, base.convertToFormat(QImage::Format_RGB888));

    TTrafo shifted;
    shifted.tx = 30; // the baseline's left edge lands at x = 30
    const QImage w = varnel::WarpBaseline(base, shifted, base.size());
    // Output pixels with no baseline source get the grey fill 157: x = 0 and x = 27 lie left of
    // the shifted edge at 30, while (35, 10) comes from baseline (5, 10).
    EXPECT_EQ(w.pixel(0, 20), qRgb(157, 157, 157));
    EXPECT_EQ(w.pixel(27, 5), qRgb(157, 157, 157));
    EXPECT_EQ(w.pixel(35, 10), base.pixel(5, 10));

    TTrafo flat;
    // With all four matrix entries at 0, every output pixel shows the grey fill.
    flat.a11 = flat.a12 = flat.a21 = flat.a22 = 0;
    EXPECT_EQ(varnel::WarpBaseline(base, flat, QSize(4, 3)).pixel(2, 1), qRgb(157, 157, 157));
}

TEST(CropPicture, TakesTheRectangleFromItsTopLeftCorner)
{
    QImage pic(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            pic.setPixel(x, y, qRgb(x, y, 200));
    // Pixel (u, v) of the crop is picture pixel (7 + u, 5 + v), checked at all four corners, and
    // the result is RGB888 even though the source is RGB32.
    const QImage crop = varnel::CropPicture(pic, QRect(7, 5, 20, 11));
    ASSERT_EQ(crop.size(), QSize(20, 11));
    EXPECT_EQ(crop.format(), QImage::Format_RGB888);
    for (int v : {0, 10})
        for (int u : {0, 19})
            EXPECT_EQ(crop.pixel(u, v), qRgb(7 + u, 5 + v, 200));

    // A rectangle that reaches past the picture is padded with black: crop (4, 4) is the last
    // picture pixel (39, 29), while (5, 4) would be x = 40, outside the picture; a rectangle of
    // zero width gives a null image.
    const QImage edge = varnel::CropPicture(pic, QRect(35, 25, 10, 10));
    EXPECT_EQ(edge.pixel(4, 4), qRgb(39, 29, 200));
    EXPECT_EQ(edge.pixel(5, 4), qRgb(0, 0, 0));
    EXPECT_TRUE(varnel::CropPicture(pic, QRect(3, 3, 0, 5)).isNull());
}

} // namespace
