// Box mean of grey, colour and value ROIs: worked values and the pixel-by-pixel reference.
#include "FilterReference.h"

#include <gtest/gtest.h>

using namespace filtertest;

namespace {

TEST(FilterMean, SinglePeakGivesTwentyEightOnItsBlock)
{
    TQROIU roi(7, 6);
    roi.FillL(1);
    roi.FillG(0, true);
    roi.g[3][2] = 255;
    ASSERT_TRUE(roi.FilterMean(1, true));
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 6; ++y) {
            const bool block = std::abs(x - 3) <= 1 && std::abs(y - 2) <= 1;
            // The row pass turns the peak row into 255/3 = 85 over three columns. The column pass
            // gives 85/3 = 28.3, rounded to 28. All nine windows are full, and no other window
            // holds the peak.
            EXPECT_EQ(roi.g[x][y], block ? 28 : 0) << x << "," << y;
        }
}

TEST(FilterMean, ConstantRoiStaysAndRadiusZeroDoesNothing)
{
    TQROIU grey(9, 4);
    grey.FillL(1);
    grey.FillG(93, true);
    TQROID values(5, 8);
    values.FillL(1);
    values.FillG(-2.75, true);
    ASSERT_TRUE(grey.FilterMean(1, true));
    ASSERT_TRUE(values.FilterMean(3, false));
    for (int x = 0; x < grey.maxX; ++x)
        for (int y = 0; y < grey.maxY; ++y)
            EXPECT_EQ(grey.g[x][y], 93);
    for (int x = 0; x < values.maxX; ++x)
        for (int y = 0; y < values.maxY; ++y)
            EXPECT_EQ(values.g[x][y], -2.75);

    const TQROIU before(grey);
    // Radius 0 is refused with false, and the ROI must stay unchanged.
    EXPECT_FALSE(grey.FilterMean(0, true));
    ExpectSameRoi(grey, before, "radius 0");
}

TEST(FilterMean, MaskedMeanIsTheMeanOfMaskedRowMeans)
{
    // Column 1 of row 0 is outside the mask: row 0 averages 10 and 40 only.
    TQROID roi(3, 2);
    roi.FillL(1);
    roi.l[1][0] = 0;
    const double v[3][2] = {{10, 1}, {999, 2}, {40, 3}};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            roi.g[x][y] = v[x][y];
    roi.FilterMean(5, false);
    // At x=0, the row pass gives 25 in row 0 and (1+2+3)/3 = 2 in row 1. The column pass then
    // averages those two values.
    EXPECT_DOUBLE_EQ(roi.g[0][0], (25.0 + 2.0) / 2);
    EXPECT_EQ(roi.g[1][0], 999.0);  // outside the mask: untouched
    EXPECT_EQ(roi.l[1][0], 0);
}

struct MeanCase {
    int w, h, r;
};

const std::vector<MeanCase>& Cases()
{
    // Radius 40 is wider than both sides of 33 x 17, so every window is clipped to the ROI.
    static const std::vector<MeanCase> c{{1, 1, 1}, {2, 3, 1}, {5, 5, 2}, {7, 4, 3}, {16, 9, 1},
                                         {33, 17, 4}, {33, 17, 40}, {64, 37, 9}};
    return c;
}

template <class Roi>
void Check(const char* name)
{
    std::mt19937 rng(4711);
    for (const MeanCase& c : Cases())
        for (Mask mask : qlibtest::Masks())
            for (bool all : {false, true}) {
                // TQROID gets signed random doubles. Grey and colour ROIs get uniform bytes.
                const Roi src = [&] {
                    if constexpr (std::is_same_v<Roi, TQROID>) {
                        Roi r(c.w, c.h);
                        qlibtest::FillRandom(r, mask, rng);
                        return r;
                    } else {
                        return RandomRoi<Roi>(c.w, c.h, mask, Values::Uniform, rng);
                    }
                }();
                Roi want(src), got(src);
                if constexpr (std::is_same_v<Roi, TQROID>) {
                    ReferenceMean(want.g, want.l, c.w, c.h, c.r, all, [](double s, int n) { return s / n; });
                } else if constexpr (std::is_same_v<Roi, TQROIRGB>) {
                    // Colour is checked one channel at a time. Each byte plane is taken out, run
                    // through the reference with half-up rounding and written back into its bits.
                    // The mask from the last plane becomes the expected mask.
                    for (int shift : {16, 8, 0}) {
                        TQMatrix<unsigned char> plane(c.w, c.h), mask0(want.l);
                        for (int x = 0; x < c.w; ++x)
                            for (int y = 0; y < c.h; ++y)
                                plane[x][y] = static_cast<unsigned char>((src.RGB32[x][y] >> shift) & 255);
                        ReferenceMean(plane, mask0, c.w, c.h, c.r, all, RoundHalfUp);
                        for (int x = 0; x < c.w; ++x)
                            for (int y = 0; y < c.h; ++y)
                                want.RGB32[x][y] = (want.RGB32[x][y] & ~(255u << shift)) | (std::uint32_t(plane[x][y]) << shift);
                        if (shift == 0)
                            want.l = mask0;
                    }
                } else {
                    // Grey rounds each pass half up, the same as the colour channels.
                    ReferenceMean(want.g, want.l, c.w, c.h, c.r, all, RoundHalfUp);
                }
                ASSERT_TRUE(got.FilterMean(c.r, all));
                // The label names class, size, radius, mask kind and all, so a failing case can be
                // found in the grid.
                ExpectSameRoi(got, want, std::string(name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                             " r" + std::to_string(c.r) + " mask" + std::to_string(int(mask)) +
                                             " all" + std::to_string(all));
            }
}

// Doubles are compared exactly: the filter adds and subtracts in the order of the reference.
TEST(FilterMean, EqualsTheReferenceForEveryClass)
{
    Check<TQROIU>("grey");
    Check<TQROIRGB>("colour");
    Check<TQROID>("double");
}

} // namespace
