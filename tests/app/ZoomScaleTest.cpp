/*
 * Tests the zoom scale, on which a bar position equals 1000*log10(zoom): 1000 steps per tenfold
 * change, so 0 is 1.0 and -301 is 0.5. It also covers how halves round, what factors outside the
 * range give, and the zoom limits for a picture. Fitting a picture into an area, and the bar range
 * built from that fit, are tested last.
 */
#include "platform/core/ZoomScale.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace varnel;

TEST(ZoomScale, BarPositionAndZoomAreInverse)
{
    const struct { int position; double zoom; } cases[] = {
        {0, 1.0}, {1000, 10.0}, {-1000, 0.1}, {500, std::sqrt(10.0)}, {2000, 100.0}, {-301, 0.5}};
    for (const auto& c : cases) {
        EXPECT_NEAR(BarPositionToZoom(c.position), c.zoom, 1e-3 * c.zoom) << c.position;
        EXPECT_EQ(ZoomToBarPosition(c.zoom), c.position) << c.zoom;
    }
}

TEST(ZoomScale, HalvesGoToTheEvenNeighbour)
{
    // z is the double nearest 10^(half/1000) for which 1000*log10(z) is exactly the half.
    for (double half : {1234.5, 1235.5, 2500.5, 4001.5, -1500.5, -2999.5}) {
        // This steps one representable double at a time upward and downward from pow's result, up
        // to 4096 steps, to find a z whose computed 1000*log10 equals the half exactly.
        double up = std::pow(10.0, half / 1000.0), down = up;
        double z = 0;
        for (int i = 0; i < 4096 && z == 0; ++i) {
            if (1000.0 * std::log10(up) == half)
                z = up;
            else if (1000.0 * std::log10(down) == half)
                z = down;
            up = std::nextafter(up, 2e5);
            down = std::nextafter(down, 0.0);
        }
        ASSERT_NE(z, 0) << "fixture: no exact half near " << half;
        // nearbyint in the default rounding mode sends halves to even: 1234.5 gives 1234 and
        // 1235.5 gives 1236.
        EXPECT_EQ(ZoomToBarPosition(z), int(std::nearbyint(half))) << half;
        EXPECT_EQ(ZoomToBarPosition(z) % 2, 0) << half;
    }
}

TEST(ZoomScale, FactorsOutsideTheRangeGive1000)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double z : {-1.0, 0.0, 100000.0, 1e9, inf, -inf, std::nan("")})
        EXPECT_EQ(ZoomToBarPosition(z), 1000) << z;
    // 1000*log10(99999) is about 4999.996, which is still in range and rounds to 5000.
    EXPECT_EQ(ZoomToBarPosition(99999.0), 5000);
}

TEST(ZoomScale, PictureLimits)
{
    // The expected values follow minimum = the larger of 400/width and 240/height (e.g. 240/100 =
    // 2.4), and maximum = 32768 over the longer side. Empty or negative sizes give 1.0 for both.
    const struct { QSize picture; double minimum, maximum; } cases[] = {
        {{480, 240}, 1.0, 32768.0 / 480}, {{1000, 600}, 0.4, 32.768}, {{4096, 100}, 2.4, 8.0},
        {{0, 0}, 1.0, 1.0}, {{0, 500}, 1.0, 1.0}, {{500, -1}, 1.0, 1.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(MinimumZoom(c.picture), c.minimum) << c.picture.width() << "x" << c.picture.height();
        EXPECT_DOUBLE_EQ(MaximumZoom(c.picture), c.maximum) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(ZoomScale, FitZoomTakesTheTighterSide)
{
    // The smaller ratio wins: for 3000x2000 in 600x500, 600/3000 = 0.2 beats 500/2000 = 0.25. A
    // zero picture side gives 1.0 and an empty area gives 0.
    const struct { QSize picture, area; double zoom; } cases[] = {
        {{200, 100}, {400, 400}, 2.0}, {{200, 100}, {100, 300}, 0.5}, {{3000, 2000}, {600, 500}, 0.2},
        {{0, 100}, {400, 400}, 1.0}, {{200, 100}, {0, 0}, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FitZoom(c.picture, c.area), c.zoom);
    const ZoomBarRange r = ZoomBarRangeFor({3000, 2000}, {600, 500});
    EXPECT_EQ(r.minimum, ZoomToBarPosition(0.12)); // -921
    EXPECT_EQ(r.maximum, ZoomToBarPosition(32768.0 / 3000));
    // The bar starts at the fit zoom of 0.2, since 1000*log10(0.2) is about -698.97, which rounds
    // to -699.
    EXPECT_EQ(r.position, -699);
}
