// Grey-level statistics, integral image and box sums, gradient, offsets and lookup tables.
#include "FilterReference.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filtertest;

namespace {

// Full-mask w x h grey ROI with every value set to value.
TQROIU Constant(int w, int h, int value)
{
    TQROIU roi(w, h);
    roi.FillL(1);
    roi.FillG(static_cast<unsigned char>(value), true);
    return roi;
}

TEST(Percentile, IsOneAboveTheLevelWhereTheCountReachesTheRank)
{
    struct Case {
        const char* name;
        int value;
        double p;
        int want;
    };
    // Each constant image gives its level plus one, except 255, which stays at 255. At p 0 the
    // rank is already reached at level 0, so the answer is 1 whatever the constant.
    const Case cases[] = {
        {"median of constant 100", 100, 0.5, 101},
        {"p 0 of constant 100", 100, 0.0, 1},
        {"p 0 of constant 0", 0, 0.0, 1},
        {"p 1 of constant 255 stays at 255", 255, 1.0, 255},
        {"p 1 of constant 254", 254, 1.0, 255},
    };
    for (const Case& c : cases) {
        const TQROIU roi = Constant(5, 3, c.value);
        // all is false, so only masked pixels count; Constant masks every pixel.
        EXPECT_EQ(roi.Percentile(c.p, false), c.want) << c.name;
    }
    TQROIU ramp(10, 1);
    ramp.FillL(1);
    for (int x = 0; x < 10; ++x)
        ramp.g[x][0] = static_cast<unsigned char>(10 * x);  // 0, 10, ..., 90
    EXPECT_EQ(ramp.Median(true), 31);                      // t = 4 reached by 0, 10, 20, 30
    ramp.FillL(0);
    // With the mask cleared and all false, no pixel is counted. A count of 0 already reaches the
    // rank at level 0, which again gives 1.
    EXPECT_EQ(ramp.Percentile(0.5, false), 1);             // no pixel at all
}

TEST(Statistics, HistogramMeanAndStandardDeviationMatchADirectCount)
{
    std::mt19937 rng(31);
    // For every size, mask and all flag, counts directly the histogram, mean and sample standard
    // deviation (divisor n - 1) of the pixels that are masked, or of every pixel when all is set.
    for (QSize s : qlibtest::Sizes())
        for (Mask mask : qlibtest::Masks())
            for (bool all : {false, true}) {
                TQROIU roi(s.width(), s.height());
                qlibtest::FillRandom(roi, mask, rng);
                std::array<int, 256> h{};
                double sum = 0;
                std::vector<double> v;
                for (int x = 0; x < roi.maxX; ++x)
                    for (int y = 0; y < roi.maxY; ++y)
                        if (all || roi.l[x][y]) {
                            ++h[roi.g[x][y]];
                            v.push_back(roi.g[x][y]);
                            sum += roi.g[x][y];
                        }
                EXPECT_EQ(roi.Histogram(all), h);
                // Both outputs start at -5, so the checks show they are written even when the call
                // reports failure.
                double mean = -5, sd = -5;
                const bool ok = roi.MeanStdDevG(mean, sd, all);
                // An empty selection must give mean 0. A standard deviation needs at least two
                // pixels; otherwise it must be -1 and MeanStdDevG must return false, while MeanG
                // needs only one pixel.
                const double wantMean = v.empty() ? 0.0 : sum / v.size();
                EXPECT_NEAR(mean, wantMean, 1e-9);
                double sq = 0;
                for (double x : v)
                    sq += (x - wantMean) * (x - wantMean);
                const double wantSd = v.size() > 1 ? std::sqrt(sq / (v.size() - 1)) : -1.0;
                EXPECT_NEAR(sd, wantSd, 1e-9);
                EXPECT_EQ(ok, v.size() > 1);
                double m2 = -5;
                EXPECT_EQ(roi.MeanG(m2, all), !v.empty());
                EXPECT_NEAR(m2, wantMean, 1e-9);
            }
}

TEST(IntegralImage, BoxSumsEqualDirectSums)
{
    std::mt19937 rng(8);
    for (QSize s : qlibtest::Sizes()) {
        TQROIU roi(s.width(), s.height());
        // BoxSum sums values over the box whatever the mask, and the integral image itself carries
        // no masked pixel.
        qlibtest::FillRandom(roi, Mask::Random, rng);  // the mask is ignored
        const auto I = roi.IntegralImage();
        ASSERT_EQ(I->maxX, roi.maxX);
        ASSERT_EQ(I->CountL(false), 0);
        auto direct = [&](int x0, int y0, int w, int h) {
            double sum = 0;
            for (int x = x0; x < x0 + w; ++x)
                for (int y = y0; y < y0 + h; ++y)
                    sum += roi.g[x][y];
            return sum;
        };
        double whole = -1;
        // A box is given as origin plus width and height and covers [x0, x0 + w) x [y0, y0 + h).
        // The whole ROI must succeed and match the direct sum.
        EXPECT_TRUE(roi.BoxSum(I.get(), 0, 0, roi.maxX, roi.maxY, whole));
        EXPECT_EQ(whole, direct(0, 0, roi.maxX, roi.maxY));
        for (int k = 0; k < 20; ++k) {
            // Widths and heights are drawn from 0 up to the room left, so every box stays inside
            // the ROI and empty boxes with sum 0 occur.
            const int x0 = std::uniform_int_distribution<int>(0, roi.maxX - 1)(rng);
            const int y0 = std::uniform_int_distribution<int>(0, roi.maxY - 1)(rng);
            const int w = std::uniform_int_distribution<int>(0, roi.maxX - x0)(rng);
            const int h = std::uniform_int_distribution<int>(0, roi.maxY - y0)(rng);
            double sum = -1;
            roi.BoxSum(I.get(), x0, y0, w, h, sum);
            EXPECT_EQ(sum, direct(x0, y0, w, h)) << x0 << "," << y0 << " " << w << "x" << h;
        }
    }
}

TEST(IntegralImageDeathTest, BoxOutsideTheRoiIsAnAssertion)
{
    TQROIU roi = Constant(4, 4, 1);
    const auto I = roi.IntegralImage();
    double sum = 0;
    // x 2 with width 3 reaches column 4 of a 4-wide ROI, one past its end, and must hit the
    // library's assertion.
    EXPECT_DEATH(roi.BoxSum(I.get(), 2, 1, 3, 2, sum), "Assertion failed: .*QLib/QROIU");
}

// |g[x-1]-g[x+1]| and |g[y-1]-g[y+1]| over pairs inside the ROI and the mask (or all).
template <class Roi>
Roi ReferenceGradient(const Roi& src, bool all)
{
    Roi out(src);
    // in reads the source mask, so a pixel removed from out's mask still serves as a neighbour for
    // later pixels.
    auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < src.maxX && y < src.maxY && (all || src.l[x][y]); };
    for (int x = 0; x < src.maxX; ++x)
        for (int y = 0; y < src.maxY; ++y) {
            if (!in(x, y))
                continue;
            // best stays -1 when neither the horizontal nor the vertical pair lies inside. Such a
            // pixel leaves the mask with its value kept; otherwise it takes the larger difference,
            // truncated to the value type.
            double best = -1;
            if (in(x - 1, y) && in(x + 1, y))
                best = std::fabs(double(src.g[x - 1][y]) - double(src.g[x + 1][y]));
            if (in(x, y - 1) && in(x, y + 1))
                best = std::max(best, std::fabs(double(src.g[x][y - 1]) - double(src.g[x][y + 1])));
            if (best < 0)
                out.l[x][y] = 0;
            else
                out.g[x][y] = static_cast<typename Roi::ValueType>(best);
        }
    return out;
}

TEST(Gradient, EqualsTheReferenceForGreyAndValues)
{
    std::mt19937 rng(12);
    // Each size, mask and all flag is checked on both the grey class and the double-valued class.
    for (QSize s : qlibtest::Sizes())
        for (Mask mask : qlibtest::Masks())
            for (bool all : {false, true}) {
                TQROIU grey(s.width(), s.height());
                qlibtest::FillRandom(grey, mask, rng);
                TQROID values(s.width(), s.height());
                qlibtest::FillRandom(values, mask, rng);
                const TQROIU wantGrey = ReferenceGradient(grey, all);
                const TQROID wantValues = ReferenceGradient(values, all);
                grey.Gradient(all);
                values.Gradient(all);
                ExpectSameRoi(grey, wantGrey, "grey");
                ExpectSameRoi(values, wantValues, "values");
            }
}

TEST(Gradient, PixelWithoutAPairLeavesTheMask)
{
    TQROIU roi = Constant(3, 3, 50);
    // All pixels are 50 except the top middle, which is 90. With all true every pixel counts.
    roi.g[1][0] = 90;
    roi.Gradient(true);
    EXPECT_EQ(roi.l[0][0], 0);   // corner: no pair either way
    EXPECT_EQ(roi.l[1][0], 1);   // top edge: horizontal pair only
    EXPECT_EQ(roi.g[1][0], 0);   // |50 - 50|
    EXPECT_EQ(roi.g[1][1], 40);  // vertical |90 - 50|
}

TEST(SubtractWithOffsetG, ClampsAndClearsWhereEitherMaskIsUnset)
{
    struct Case {
        int a, b, offset, want;
    };
    // The result is a - b + offset clamped to 0..255: 100 - 30 + 128 = 198; 10 - 200 + 128 = -62
    // gives 0; 250 + 128 = 378 gives 255; 7 - 7 + 0 = 0.
    const Case cases[] = {{100, 30, 128, 198}, {10, 200, 128, 0}, {250, 0, 128, 255}, {7, 7, 0, 0}};
    for (const Case& c : cases) {
        TQROIU roi = Constant(2, 1, c.a), other = Constant(2, 1, c.b);
        // Pixel 1 leaves the other mask, so the result must clear it in roi's mask too and keep a
        // there.
        other.l[1][0] = 0;
        roi.SubtractWithOffsetG(&other, c.offset, false);
        EXPECT_EQ(roi.g[0][0], c.want) << c.a << " - " << c.b << " + " << c.offset;
        EXPECT_EQ(roi.l[1][0], 0);
        EXPECT_EQ(roi.g[1][0], c.a);
    }
}

TEST(SubtractWithOffsetGDeathTest, SizesMustMatch)
{
    TQROIU a = Constant(2, 2, 1), b = Constant(3, 2, 1);
    // A 2 x 2 and a 3 x 2 ROI differ in width, so the call must fail its size assertion.
    EXPECT_DEATH(a.SubtractWithOffsetG(&b, 128, true),
                 "Assertion failed: maxX == ptemp->maxX && maxY == ptemp->maxY, file QLib/QROIU");
}

TEST(FlattenBackground, SubtractsTheMedianAroundMidGreyOrTheMean)
{
    std::mt19937 rng(2);
    for (bool useMean : {false, true}) {
        // The expected result is built by hand. The background is a radius-3 median over the same
        // masked pixels. It is subtracted with offset 128, or with the background mean truncated
        // to int, per channel for colour.
        const auto src = RandomRoi<TQROIRGB>(23, 14, Mask::Random, Values::Uniform, rng);
        TQROIU grey(src);
        TQROIRGB colour(src);
        TQROIU greyBg(grey);
        greyBg.FilterPercentileSingle(3, 0.5, false);
        TQROIRGB colourBg(colour);
        colourBg.FilterPercentileSingle(3, 0.5, false);
        double m = 0, R = 0, G = 0, B = 0;
        greyBg.MeanG(m, false);
        colourBg.MeanRGB(R, G, B, false);
        TQROIU wantGrey(grey);
        wantGrey.SubtractWithOffsetG(&greyBg, useMean ? int(m) : 128, false);
        TQROIRGB wantColour(colour);
        wantColour.SubtractWithOffset(&colourBg, useMean ? int(R) : 128, useMean ? int(G) : 128,
                                      useMean ? int(B) : 128, false);
        grey.FlattenBackground(3, useMean, false);
        colour.FlattenBackground(3, useMean, false);
        ExpectSameRoi(grey, wantGrey, "grey");
        ExpectSameRoi(colour, wantColour, "colour");
    }
}

TEST(EqualizeHistogram, MapsCumulativeCountsOntoTheFullRange)
{
    // Stretched to 0..255 first: levels 10, 20, 30 become 0, 127, 255 (trunc).
    TQROIU roi(4, 1);
    roi.FillL(1);
    const int v[4] = {10, 20, 20, 30};
    for (int x = 0; x < 4; ++x)
        roi.g[x][0] = static_cast<unsigned char>(v[x]);
    roi.EqualizeHistogram(false);
    // c = 1, 3, 4 of N = 4 -> 63, 191, 255.
    EXPECT_EQ(roi.g[0][0], 63);
    // These expected values equal 255 * c / N truncated: 63.75 gives 63 and 191.25 gives 191.
    EXPECT_EQ(roi.g[1][0], 191);
    EXPECT_EQ(roi.g[3][0], 255);

    // all = true with a partial mask: more pixels counted than the mask holds saturates at 255.
    TQROIU part = Constant(4, 1, 0);
    // Only pixels 2 and 3 stay masked, but all true counts all four.
    part.l[0][0] = 0;
    part.l[1][0] = 0;
    part.g[3][0] = 9;
    part.EqualizeHistogram(true);
    EXPECT_EQ(part.LUT[0], 255);
}

TEST(ApplyLUT, MapsEveryPixelAndEveryColourByte)
{
    TQROIRGB roi(2, 1);
    roi.FillL(0);
    roi.g[0][0] = 1;
    roi.g[1][0] = 2;
    roi.RGB32[0][0] = TQROIRGB::Pack(1, 2, 3);
    roi.RGB32[1][0] = TQROIRGB::Pack(3, 3, 1);
    // Reversing table: level i maps to 255 - i.
    for (int i = 0; i < 256; ++i)
        roi.LUT[static_cast<std::size_t>(i)] = static_cast<unsigned char>(255 - i);
    // The mask is all zero, yet every grey value and each of the three colour bytes must be
    // mapped.
    roi.ApplyLUT();
    EXPECT_EQ(roi.g[0][0], 254);
    EXPECT_EQ(roi.g[1][0], 253);
    EXPECT_EQ(roi.RGB32[0][0], TQROIRGB::Pack(254, 253, 252));
    EXPECT_EQ(roi.RGB32[1][0], TQROIRGB::Pack(252, 252, 254));
}

} // namespace
