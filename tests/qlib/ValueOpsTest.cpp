// Value arithmetic of grey, floating-point and colour ROIs against per-pixel references.
#include "QLibTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qlibtest;

TEST(QLibValueOps, SubGCentresTheSignedDifference)
{
    struct Case { int a, b, expected; };
    // SubG keeps ((a - b) / 2 + 128) & 255, with C++ division truncating toward zero. 10-200 gives
    // -95+128 = 33, and 0-255 gives -127+128 = 1. 7-8 and 8-7 both halve to 0 and give 128, so a
    // difference of one is lost.
    for (const Case& c : {Case{10, 200, 33}, Case{200, 10, 223}, Case{0, 255, 1}, Case{255, 0, 255}, Case{7, 8, 128},
                          Case{8, 7, 128}, Case{100, 100, 128}}) {
        TQROIU a(1, 1), b(1, 1);
        a.FillL(1);
        b.FillL(1);
        a.g[0][0] = static_cast<unsigned char>(c.a);
        b.g[0][0] = static_cast<unsigned char>(c.b);
        a.SubG(&b, false);
        EXPECT_EQ(a.g[0][0], c.expected) << c.a << " - " << c.b;
    }
}

// One grey pass rule per operation: the value written where both masks are set (or all).
TEST(QLibValueOps, GreyOperationsMatchReferencesOverSizesAndMasks)
{
    std::mt19937 rng(11);
    using Rule = std::function<int(int, int)>;
    // run applies the operation and rule gives the expected value per pixel. binary marks
    // operations that also need b's mask and clear the pixels they skip.
    struct Op {
        const char* name;
        std::function<void(TQROIU&, const TQROIU&, bool)> run;
        Rule rule;  // (g, other.g) -> result
        bool binary;
    };
    // The scalars check truncation and clamping. g+37.9 is truncated and capped at 255, and g-37.9
    // is floored at 0. With -0.5, g=0 gives int(-0.5) = 0 and g=5 gives 4.
    const std::vector<Op> ops{
        {"SubG", [](TQROIU& a, const TQROIU& b, bool all) { a.SubG(&b, all); },
         [](int g, int o) { return ((g - o) / 2 + 128) & 255; }, true},
        {"NegateG", [](TQROIU& a, const TQROIU&, bool all) { a.NegateG(all); }, [](int g, int) { return 255 - g; }, false},
        {"AddScalarG 37.9", [](TQROIU& a, const TQROIU&, bool all) { a.AddScalarG(37.9, all); },
         [](int g, int) { return std::min(255, static_cast<int>(g + 37.9)); }, false},
        {"SubScalarG 37.9", [](TQROIU& a, const TQROIU&, bool all) { a.SubScalarG(37.9, all); },
         [](int g, int) { return std::max(0, static_cast<int>(g - 37.9)); }, false},
        {"AddScalarG -0.5", [](TQROIU& a, const TQROIU&, bool all) { a.AddScalarG(-0.5, all); },
         [](int g, int) { return static_cast<int>(g - 0.5); }, false},
        {"FillG", [](TQROIU& a, const TQROIU&, bool all) { a.FillG(77, all); }, [](int, int) { return 77; }, false},
    };
    for (const Op& op : ops)
        for (const QSize& s : Sizes())
            for (Mask m : Masks())
                for (bool all : {false, true}) {
                    TQROIU a(s.width(), s.height()), b(s.width(), s.height());
                    FillRandom(a, m, rng);
                    // b always gets a random mask, so binary operations meet pixels where only one
                    // of the two masks is set.
                    FillRandom(b, Mask::Random, rng);
                    TQROIU r(a);
                    op.run(r, b, all);
                    for (int x = 0; x < a.maxX; ++x)
                        for (int y = 0; y < a.maxY; ++y) {
                            // A pixel is acted on when all is true. Otherwise a's mask must be
                            // set, and for binary operations b's mask as well.
                            const bool acts = all || (a.l[x][y] && (!op.binary || b.l[x][y]));
                            EXPECT_EQ(r.g[x][y], acts ? op.rule(a.g[x][y], b.g[x][y]) : a.g[x][y]) << op.name;
                            // Binary operations clear the mask wherever they did not act. Unary
                            // ones leave the mask as it was.
                            EXPECT_EQ(r.l[x][y], op.binary && !acts ? 0 : a.l[x][y]) << op.name;
                        }
                }
}

TEST(QLibValueOps, MinMaxReportsFirstExtremesInColumnOrder)
{
    TQROIU roi(3, 2);
    roi.FillL(1);
    const int values[3][2] = {{5, 9}, {2, 9}, {2, 1}};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            roi.g[x][y] = static_cast<unsigned char>(values[x][y]);
    unsigned char min, max;
    int minX, minY, maxX, maxY;
    ASSERT_TRUE(roi.MinMaxG(min, max, minX, minY, maxX, maxY, false));
    // Scanning x outer then y, the first 1 is at (2,1) and the first 9 at (0,1). The 9 at (1,1)
    // comes later, so it does not replace (0,1).
    EXPECT_EQ(std::tuple(min, max, minX, minY, maxX, maxY), std::tuple(1, 9, 2, 1, 0, 1));
    roi.l[2][1] = 0;
    QPoint pmin, pmax;
    ASSERT_TRUE(roi.MinMaxG(min, max, pmin, pmax, false));
    EXPECT_EQ(min, 2);
    EXPECT_EQ(pmin, QPoint(1, 0)) << "the later equal 2 at (2, 0) does not replace it";
    EXPECT_EQ(pmax, QPoint(0, 1));
    roi.FillL(0);
    // With every mask clear, MinMaxG finds nothing and returns false unless all is true.
    EXPECT_FALSE(roi.MinMaxG(min, max, false));
    EXPECT_TRUE(roi.MinMaxG(min, max, true));
    EXPECT_EQ(std::tuple(min, max), std::tuple(1, 9));
}

TEST(QLibValueOps, StretchAddAndMultiplyMapOntoTheirRanges)
{
    TQROIU a(4, 1), b(4, 1);
    a.FillL(1);
    b.FillL(1);
    const int av[] = {10, 20, 30, 50}, bv[] = {2, 4, 4, 6};
    for (int x = 0; x < 4; ++x) {
        a.g[x][0] = static_cast<unsigned char>(av[x]);
        b.g[x][0] = static_cast<unsigned char>(bv[x]);
    }
    {
        TQROIU s(a);
        // An empty target range such as (5, 5) is refused.
        EXPECT_FALSE(s.StretchG(5, 5));
        ASSERT_TRUE(s.StretchG(0, 127));
        const int expected[] = {0, 31, 63, 127};  // trunc((g-10)*127/40)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(s.g[x][0], expected[x]);
    }
    {
        TQROIU sum(a);
        const TQROIU other(b);
        sum.AddG(&b, false);
        EXPECT_TRUE(SamePixels(b, other)) << "the added ROI is not changed";
        // Both operands are stretched onto [0, 127] before adding, so the sum fits a byte. b's 2,
        // 4, 4, 6 become 0, 63, 63, 127.
        const int expected[] = {0 + 0, 31 + 63, 63 + 63, 127 + 127};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(sum.g[x][0], expected[x]);
    }
    {
        TQROIU prod(a);
        ASSERT_TRUE(prod.MulG(&b, false));
        // products 20, 80, 120, 300 mapped from [20, 300] onto [0, 255], truncated
        const int expected[] = {0, 54, 91, 255};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(prod.g[x][0], expected[x]);
        TQROIU flat(a);
        flat.FillG(3, true);
        TQROIU flat2(flat);
        // A flat product has no range to stretch. MulG returns false and leaves the values
        // untouched.
        EXPECT_FALSE(flat.MulG(&flat2, false));
        EXPECT_TRUE(SamePixels(flat, flat2));
    }
    {
        TQROIU scaled(a);
        ASSERT_TRUE(scaled.MulScalarG(1.5, false));
        // trunc(1.5*g) = 15, 30, 45, 75 mapped from [15, 75]
        const int expected[] = {0, 63, 127, 255};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(scaled.g[x][0], expected[x]);
    }
}

TEST(QLibValueOps, FloatingPointRoiKeepsPlainArithmetic)
{
    std::mt19937 rng(12);
    for (const QSize& s : Sizes()) {
        TQROID a(s.width(), s.height()), b(s.width(), s.height());
        FillRandom(a, Mask::Random, rng);
        FillRandom(b, Mask::Random, rng);
        TQROID d(a), n(a);
        d.SubG(&b, false);
        n.NegateG(true);
        for (int x = 0; x < a.maxX; ++x)
            for (int y = 0; y < a.maxY; ++y) {
                const bool both = a.l[x][y] && b.l[x][y];
                // The floating-point difference is plain a - b, with no halving or centring. The
                // mask is cleared where only one input is set.
                EXPECT_EQ(d.g[x][y], both ? a.g[x][y] - b.g[x][y] : a.g[x][y]);
                EXPECT_EQ(d.l[x][y], both ? 1 : 0);
                // NegateG(true) negates every pixel, whether its mask is set or not.
                EXPECT_EQ(n.g[x][y], -a.g[x][y]);
            }
    }
}

TEST(QLibValueOps, CopyPixelMovesMaskValueAndColour)
{
    TQROIRGB a(2, 2), b(2, 2);
    a.FillL(0);
    a.FillG(0, true);
    b.FillL(1);
    b.FillG(9, true);
    b.RGB32.Fill(0x123456);
    a.RGB32.Fill(0);
    // b is uniform, so only the destination is pinned down. a[1][0] takes b's mask, grey and
    // colour, and a[0][0] keeps its zero colour.
    a.CopyPixel(&b, 1, 0, 0, 1);
    EXPECT_EQ(std::tuple(a.l[1][0], a.g[1][0], a.RGB32[1][0]), std::tuple(1, 9, 0x123456u));
    EXPECT_EQ(a.RGB32[0][0], 0u);
}
