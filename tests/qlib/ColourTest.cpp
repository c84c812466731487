// Colour channels, colour statistics, channel arithmetic and colour-space conversions.
#include "QLibTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qlibtest;

namespace {
// A 1×1 colour ROI, masked in, with grey 0 and the given colour.
TQROIRGB OnePixel(int r, int g, int b)
{
    TQROIRGB roi(1, 1);
    roi.FillL(1);
    roi.FillG(0, true);
    roi.RGB32[0][0] = TQROIRGB::Pack(r, g, b);
    return roi;
}

// Splits a packed colour into red, green and blue.
std::array<int, 3> Bytes(std::uint32_t c)
{
    return {TQROIRGB::Red(c), TQROIRGB::Green(c), TQROIRGB::Blue(c)};
}
} // namespace

TEST(QLibColour, ChannelAccessTouchesOneByte)
{
    TQROIRGB roi = OnePixel(1, 2, 3);
    roi.SetRed(0, 0, 200);
    roi.SetGreen(0, 0, 100);
    roi.SetBlue(0, 0, 50);
    // 200, 100 and 50 are 0xC8, 0x64 and 0x32, each written into its own byte.
    EXPECT_EQ(roi.RGB32[0][0], 0xC86432u);
    // Each GFrom call copies one colour channel into the grey plane.
    roi.GFromRed();
    EXPECT_EQ(roi.g[0][0], 200);
    roi.GFromGreen();
    EXPECT_EQ(roi.g[0][0], 100);
    roi.GFromBlue();
    EXPECT_EQ(roi.g[0][0], 50);
}

TEST(QLibColour, StatisticsMatchReferencesOverSizesAndMasks)
{
    std::mt19937 rng(41);
    for (const QSize& s : Sizes())
        for (Mask m : Masks())
            for (bool all : {false, true}) {
                TQROIRGB roi(s.width(), s.height());
                FillRandom(roi, m, rng);
                // The reference sums, minima and maxima are taken over masked pixels, or over
                // every pixel when all is set.
                double sum[3] = {0, 0, 0};
                int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
                int n = 0;
                for (int x = 0; x < roi.maxX; ++x)
                    for (int y = 0; y < roi.maxY; ++y)
                        if (all || roi.l[x][y]) {
                            const auto b = Bytes(roi.RGB32[x][y]);
                            for (int k = 0; k < 3; ++k) {
                                sum[k] += b[k];
                                lo[k] = std::min(lo[k], b[k]);
                                hi[k] = std::max(hi[k], b[k]);
                            }
                            ++n;
                        }
                double R = -1, G = -1, B = -1;
                // With nothing counted, MeanRGB returns false and the outputs are expected to be
                // 0.
                EXPECT_EQ(roi.MeanRGB(R, G, B, all), n > 0);
                EXPECT_DOUBLE_EQ(R, n ? sum[0] / n : 0.0);
                EXPECT_DOUBLE_EQ(B, n ? sum[2] / n : 0.0);
                int c[6];
                ASSERT_EQ(roi.MinMaxChannels(c[0], c[1], c[2], c[3], c[4], c[5], all), n > 0);
                unsigned char mn, mx;
                ASSERT_EQ(roi.MinMaxRGB(mn, mx, all), n > 0);
                ASSERT_EQ(roi.MinMaxG(mn, mx, all), n > 0) << "MinMaxG of a colour ROI is MinMaxRGB";
                if (n == 0)
                    continue;
                // MinMaxChannels reports red min, red max, green min, green max, blue min and blue
                // max, in that order.
                EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]}));
                // MinMaxRGB reports the smallest byte of any channel and the largest byte of any
                // channel.
                EXPECT_EQ(mn, std::min({lo[0], lo[1], lo[2]}));
                EXPECT_EQ(mx, std::max({hi[0], hi[1], hi[2]}));
            }
}

TEST(QLibColour, ChannelArithmeticMatchesReferences)
{
    using Rule = std::function<int(int, int)>;
    // One operation with its reference rules. Binary operations also need b's mask, and are
    // expected to clear a's mask where they do not act.
    struct Op {
        const char* name;
        std::function<void(TQROIRGB&, const TQROIRGB&, bool)> run;
        Rule channel;           // (a, b) -> byte, per colour channel
        Rule grey;              // on g; nullptr = unchanged
        bool binary;
    };
    // Half the difference, centred on 128 and kept to a byte. For example, a = 0 and b = 255 give
    // −255/2 = −127, then 128 − 127 = 1.
    const Rule centred = [](int a, int b) { return ((a - b) / 2 + 128) & 255; };
    const std::vector<Op> ops{
        {"AverageWith", [](TQROIRGB& a, const TQROIRGB& b, bool all) { a.AverageWith(&b, all); },
         [](int a, int b) { return (a + b) / 2; }, [](int a, int b) { return (a + b) / 2; }, true},
        {"CentredDifference", [](TQROIRGB& a, const TQROIRGB& b, bool all) { a.CentredDifference(&b, all); }, centred, centred, true},
        {"SubG", [](TQROIRGB& a, const TQROIRGB& b, bool all) { a.SubG(&b, all); }, centred, centred, true},
        {"SubtractWithOffset", [](TQROIRGB& a, const TQROIRGB& b, bool all) { a.SubtractWithOffset(&b, 128, 40, 250, all); },
         nullptr, nullptr, true},
        {"AddScalarG", [](TQROIRGB& a, const TQROIRGB&, bool all) { a.AddScalarG(20.7, all); },
         [](int a, int) { return std::min(255, int(a + 20.7)); }, [](int a, int) { return std::min(255, int(a + 20.7)); }, false},
        {"SubScalarG", [](TQROIRGB& a, const TQROIRGB&, bool all) { a.SubScalarG(20.7, all); },
         [](int a, int) { return std::max(0, int(a - 20.7)); }, [](int a, int) { return std::max(0, int(a - 20.7)); }, false},
    };
    // The per-channel offsets passed to SubtractWithOffset above, used for its clamped reference.
    const int offsets[3] = {128, 40, 250};
    std::mt19937 rng(42);
    for (const Op& op : ops)
        for (const QSize& s : Sizes())
            for (Mask m : Masks())
                for (bool all : {false, true}) {
                    TQROIRGB a(s.width(), s.height()), b(s.width(), s.height());
                    FillRandom(a, m, rng);
                    // b always gets a random mask, so binary operations meet pixels where only a
                    // is masked in.
                    FillRandom(b, Mask::Random, rng);
                    TQROIRGB r(a);
                    op.run(r, b, all);
                    for (int x = 0; x < a.maxX; ++x)
                        for (int y = 0; y < a.maxY; ++y) {
                            // With all set, masks are ignored. Otherwise a pixel counts only where
                            // a is masked in and, for binary operations, b is too.
                            const bool acts = all || (a.l[x][y] && (!op.binary || b.l[x][y]));
                            const auto ca = Bytes(a.RGB32[x][y]), cb = Bytes(b.RGB32[x][y]), cr = Bytes(r.RGB32[x][y]);
                            for (int k = 0; k < 3; ++k) {
                                const int expected = !acts ? ca[k]
                                    : op.channel        ? op.channel(ca[k], cb[k])
                                                        : std::clamp(offsets[k] + ca[k] - cb[k], 0, 255);
                                ASSERT_EQ(cr[k], expected) << op.name << " channel " << k;
                            }
                            ASSERT_EQ(r.g[x][y], acts && op.grey ? op.grey(a.g[x][y], b.g[x][y]) : a.g[x][y]) << op.name;
                            // Binary operations clear a's mask wherever they did not act, while
                            // unary ones keep it.
                            ASSERT_EQ(r.l[x][y], op.binary && !acts ? 0 : a.l[x][y]) << op.name;
                        }
                }
}

TEST(QLibColour, SubtractingAnIdenticalCopyWithOffset128GivesMidGrey)
{
    std::mt19937 rng(43);
    TQROIRGB a(9, 7);
    FillRandom(a, Mask::Full, rng);
    const TQROIRGB b(a);
    // Each channel becomes 128 + a − a = 128, so every pixel is 0x808080.
    a.SubtractWithOffset(&b, 128, 128, 128, false);
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 7; ++y)
            EXPECT_EQ(a.RGB32[x][y], 0x808080u);
}

TEST(QLibColourSpace, WorkedValues)
{
    struct Case { int kind; std::array<int, 3> in, out; };
    const Case cases[] = {
        {6, {255, 0, 0}, {0, 255, 255}},
        {6, {0, 255, 0}, {85, 255, 255}},
        {6, {0, 0, 255}, {170, 255, 255}},
        {6, {100, 100, 100}, {0, 0, 100}},
        {6, {255, 0, 1}, {255, 255, 255}},   // H = 4093
        {6, {0, 0, 0}, {0, 0, 0}},
        {6, {200, 200, 10}, {42, 242, 200}}, // red and green tie: red wins, H = (1140+190)*4096 div 1140 - 4096
        {1, {255, 255, 255}, {254, 128, 127}},
        {1, {0, 0, 0}, {0, 128, 128}},
        {0, {0, 0, 0}, {0, 0, 0}},
        {0, {255, 255, 255}, {254, 0, 0}},
        {3, {255, 255, 255}, {242, 255, 255}},
        {3, {10, 20, 30}, {16, 18, 31}},
        {4, {10, 20, 30}, {245, 235, 225}},
        {2, {255, 255, 255}, {255, 14, 0}},  // 14.99925: truncated
        {2, {100, 50, 30}, {49, 18, 1}},
        {1, {200, 100, 50}, {187, 149, 169}},
        {0, {200, 100, 50}, {187, 65, 90}},
    };
    for (const Case& c : cases) {
        TQROIRGB roi = OnePixel(c.in[0], c.in[1], c.in[2]);
        // Clearing the mask and setting grey to 77 shows that conversion ignores both.
        roi.FillL(0);
        roi.g[0][0] = 77;
        ASSERT_TRUE(roi.ConvertColourSpace(c.kind));
        EXPECT_EQ(Bytes(roi.RGB32[0][0]), c.out) << "kind " << c.kind << " of (" << c.in[0] << "," << c.in[1] << "," << c.in[2] << ")";
        EXPECT_EQ(roi.g[0][0], 77);
        EXPECT_EQ(roi.l[0][0], 0) << "the mask is ignored and kept";
    }
    TQROIRGB roi = OnePixel(1, 2, 3);
    // Kinds −1, 5 and 8 are refused, and the colour is left as it was.
    for (int kind : {-1, 5, 8}) {
        EXPECT_FALSE(roi.ConvertColourSpace(kind));
        EXPECT_EQ(roi.RGB32[0][0], 0x010203u);
    }
}

TEST(QLibColourSpace, HsvMatchesAFloatingPointHueOverAllColours)
{
    // Integer hue against the hexcone formula in double, truncated the same way, on a grid.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 5) {
                TQROIRGB roi = OnePixel(r, g, b);
                roi.ConvertColourSpace(6);
                const auto out = Bytes(roi.RGB32[0][0]);
                const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
                double h = 0;
                if (d > 0)
                    h = r == mx ? (6.0 * d + g - b) / (6.0 * d) : g == mx ? (2.0 * d + b - r) / (6.0 * d) : (4.0 * d + r - g) / (6.0 * d);
                // The hue is placed on a 0 to 4096 scale. The 1e-9 keeps exact values from
                // flooring one step low, and pure red (h = 1) wraps to 0.
                int H = int(std::floor(h * 4096 + 1e-9));
                if (H >= 4096)
                    H -= 4096;
                // The stored byte is H/16. For example, green (0, 255, 0) gives h = 1/3, H = 1365
                // and byte 85, matching the worked value above.
                ASSERT_EQ(out[0], H / 16) << r << "," << g << "," << b;
                // Saturation goes through the scale 4080 before dividing by 16, so a full
                // saturation gives 255.
                ASSERT_EQ(out[1], mx ? (d * 4080 / mx) / 16 : 0);
                ASSERT_EQ(out[2], mx);
            }
}

TEST(QLibColourSpace, PrincipalComponentsUseOnlyTheMask)
{
    // Colours along one line through colour space: the first component carries everything.
    TQROIRGB roi(5, 1);
    roi.FillL(1);
    roi.l[4][0] = 0;
    const int t[5] = {-60, -20, 20, 60, 0};
    for (int x = 0; x < 5; ++x)
        roi.RGB32[x][0] = TQROIRGB::Pack(100 + t[x], 100 + t[x], 100 + t[x]);
    roi.RGB32[4][0] = 0x010203;
    ASSERT_TRUE(roi.ConvertColourSpace(7));
    for (int x = 0; x < 4; ++x) {
        const auto c = Bytes(roi.RGB32[x][0]);
        // The expected first component is 128 plus 2/7 of t√3, truncated. For example, t = −60
        // gives 128 − 29.69, which becomes 98.
        EXPECT_EQ(c[0], int(128 + 2.0 / 7.0 * t[x] * std::sqrt(3.0))) << x;
        EXPECT_NEAR(c[1], 128, 1);
        EXPECT_NEAR(c[2], 128, 1);
    }
    EXPECT_EQ(roi.RGB32[4][0], 0x010203u) << "unmasked pixels keep their colour";
    // With an empty mask, the conversion still succeeds and changes nothing.
    roi.FillL(0);
    roi.RGB32[0][0] = 0x445566;
    EXPECT_TRUE(roi.ConvertColourSpace(7));
    EXPECT_EQ(roi.RGB32[0][0], 0x445566u);
}
