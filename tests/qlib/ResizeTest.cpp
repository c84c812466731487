// Resampling of every ROI class with both interpolation kinds, against a per-pixel reference.
#include "QLibTestSupport.h"

#include "QLib/QStatus.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qlibtest;

namespace {
// Where target index i of m samples a source side of n, and the bilinear neighbours/weights.
struct Tap { int lo, hi; double wHi, wLo; int nearest; };

// The target index maps to source coordinate s = i(n-1)/(m-1), so the first and last targets land
// on the source ends. For n=3, m=5, i=1: s=0.5, lo 0, hi 1, weights 0.5 each, and nearest
// trunc(1.0)=1, which rounds halves up. lo is capped at n-2 so that the last target (s=n-1) gets
// hi=n-1 with wHi 1. A one-pixel source puts all of its weight on index 0.
Tap TapAt(int i, int n, int m)
{
    const double s = m > 1 ? double(i * (n - 1)) / (m - 1) : 0.0;
    Tap t{};
    t.nearest = std::min(int(std::trunc(s + 0.5)), n - 1);
    if (n == 1) {
        t = {0, 0, 0.0, 1.0, 0};
        return t;
    }
    t.lo = std::min(int(std::trunc(s)), n - 2);
    t.hi = t.lo + 1;
    t.wHi = s - t.lo;
    t.wLo = t.hi - s;
    return t;
}

template <class Get>
double Bilinear(const Tap& tx, const Tap& ty, Get v)
{
    // Per axis, wHi+wLo is 1. TQROID results are compared exactly, so this grouping of the sums is
    // part of what is checked.
    return ty.wHi * (tx.wHi * v(tx.hi, ty.hi) + tx.wLo * v(tx.lo, ty.hi)) +
           ty.wLo * (tx.wHi * v(tx.hi, ty.lo) + tx.wLo * v(tx.lo, ty.lo));
}

// Checks a resized colour/grey/value/mask ROI against the source, pixel by pixel.
template <class R>
void ExpectResampled(const R& src, const R& dst, int kind)
{
    for (int i = 0; i < dst.maxX; ++i)
        for (int j = 0; j < dst.maxY; ++j) {
            const Tap tx = TapAt(i, src.maxX, dst.maxX), ty = TapAt(j, src.maxY, dst.maxY);
            SCOPED_TRACE(testing::Message() << src.maxX << "x" << src.maxY << " -> " << dst.maxX << "x" << dst.maxY
                                            << " kind " << kind << " at " << i << "," << j);
            // Kind 1 is nearest neighbour: mask, grey and colour all copy the source pixel at the
            // rounded position.
            if (kind == 1) {
                ASSERT_EQ(dst.l[i][j], src.l[tx.nearest][ty.nearest]);
                if constexpr (requires { src.g; }) {
                    ASSERT_EQ(dst.g[i][j], src.g[tx.nearest][ty.nearest]);
                }
                if constexpr (requires { src.RGB32; }) {
                    ASSERT_EQ(dst.RGB32[i][j], src.RGB32[tx.nearest][ty.nearest]);
                }
                continue;
            }
            // Bilinear masks are set where any neighbour with non-zero weight is set. A neighbour
            // that is set but weighted 0 adds nothing.
            const double mask = Bilinear(tx, ty, [&](int x, int y) { return double(src.l[x][y]); });
            ASSERT_EQ(dst.l[i][j], mask != 0.0 ? 1 : 0);
            if constexpr (std::is_same_v<R, TQROID>) {
                ASSERT_EQ(dst.g[i][j], Bilinear(tx, ty, [&](int x, int y) { return src.g[x][y]; }));
            } else if constexpr (requires { src.g; }) {
                // Grey results are truncated by int(), not rounded. Halfway between 0 and 100
                // gives 50.
                ASSERT_EQ(dst.g[i][j], int(Bilinear(tx, ty, [&](int x, int y) { return double(src.g[x][y]); })));
            }
            if constexpr (requires { src.RGB32; }) {
                for (int shift : {16, 8, 0}) {
                    // Each colour channel is interpolated on its own and truncated, and the top
                    // byte must come out zero.
                    const int v = int(Bilinear(tx, ty, [&](int x, int y) { return double((src.RGB32[x][y] >> shift) & 255); }));
                    ASSERT_EQ(int((dst.RGB32[i][j] >> shift) & 255), v) << "channel shift " << shift;
                }
                ASSERT_EQ(dst.RGB32[i][j] >> 24, 0u);
            }
        }
}

template <class R>
void CheckClass(std::mt19937& rng)
{
    const std::vector<QSize> targets{{1, 1}, {2, 2}, {3, 5}, {9, 4}, {16, 9}, {40, 23}};
    for (const QSize& s : Sizes())
        for (const QSize& t : targets)
            for (int kind : {0, 1}) {
                R src(s.width(), s.height());
                if constexpr (std::is_same_v<R, TQROIL>)
                    FillMask(src, Mask::Random, rng);
                else
                    FillRandom(src, Mask::Random, rng);
                // A non-zero origin shows that Resize keeps X0 and Y0 while it changes the size.
                src.X0 = 3;
                src.Y0 = 4;
                // dst is resized as a copy, so src keeps the original pixels for the reference.
                R dst(src);
                dst.Resize(t.width(), t.height(), kind);
                ASSERT_EQ(dst.maxX, t.width());
                ASSERT_EQ(dst.maxY, t.height());
                EXPECT_EQ(std::pair(dst.X0, dst.Y0), std::pair(3, 4)) << "the origin stays";
                ExpectResampled(src, dst, kind);
            }
}
} // namespace

TEST(QLibResize, EveryClassMatchesTheReferenceOverSizesAndKinds)
{
    std::mt19937 rng(31);
    CheckClass<TQROIL>(rng);
    CheckClass<TQROIU>(rng);
    CheckClass<TQROIRGB>(rng);
    CheckClass<TQROID>(rng);
}

TEST(QLibResize, WorkedCasesAndIdentity)
{
    TQROIU grey(2, 2);
    grey.FillL(1);
    grey.g[0][0] = 0;
    grey.g[1][0] = 100;
    grey.g[0][1] = 100;
    grey.g[1][1] = 200;
    grey.Resize(3, 3, 0);
    // 2 x 2 to 3 x 3 samples at half steps. [1][0] lies between 0 and 100, giving 50. The centre
    // weighs all four pixels by a quarter: (0+100+100+200)/4 = 100. [2][2] lands exactly on source
    // [1][1], which is 200.
    EXPECT_EQ(std::tuple(grey.g[1][0], grey.g[0][1], grey.g[1][1], grey.g[2][2]), std::tuple(50, 50, 100, 200));

    std::mt19937 rng(32);
    for (int kind : {0, 1}) {
        TQROIRGB colour(7, 5);
        FillRandom(colour, Mask::Random, rng);
        // At the same size s equals i and the whole weight falls on one pixel (the last index has
        // wHi 1, wLo 0), so both kinds must return identical pixels.
        TQROIRGB same(colour);
        same.Resize(7, 5, kind);
        EXPECT_TRUE(SamePixels(same, colour)) << "kind " << kind;
        TQROID values(7, 5);
        FillRandom(values, Mask::Random, rng);
        TQROID sameValues(values);
        sameValues.Resize(7, 5, kind);
        EXPECT_TRUE(SamePixels(sameValues, values));
    }
}

TEST(QLibResize, BilinearMaskNeedsOneWeightedNeighbour)
{
    // Masked only at [1][1] of a 3 x 3 source; target 5 x 5 samples at half steps.
    TQROIL mask(3, 3);
    mask.FillL(0);
    mask.l[1][1] = 1;
    // Targets 1 and 3 fall half way between source 0/1 and 1/2, so they take weight 0.5 from
    // [1][1]. Targets 0 and 4 sit exactly on source 0 and 2 with weight 0 on index 1, so they stay
    // clear.
    mask.Resize(5, 5, 0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(mask.l[i][j], (i >= 1 && i <= 3 && j >= 1 && j <= 3) ? 1 : 0) << i << "," << j;
    TQROIL none(4, 4);
    none.FillL(0);
    none.Resize(7, 3, 0);
    EXPECT_EQ(none.CountL(false), 0);
}

TEST(QLibResize, FactorsRoundPerClass)
{
    struct Case { double fx, fy; int w, h; int maskW, maskH; };
    // From 101 x 51, factor 0.5 is expected to give 51 x 26 for the value ROIs but 50 x 25 for the
    // plain mask. 0.3 and 0.1 truncate 30.3 and 5.1. Factor 0.001 still leaves 1 x 1.
    for (const Case& c : {Case{0.5, 0.5, 51, 26, 50, 25}, Case{2.0, 1.0, 202, 51, 202, 51}, Case{0.3, 0.1, 30, 5, 30, 5},
                          Case{0.001, 0.001, 1, 1, 1, 1}}) {
        TQROIRGB colour(101, 51);
        TQROIU grey(101, 51);
        TQROID values(101, 51);
        TQROIL mask(101, 51);
        for (TQROIL* roi : std::initializer_list<TQROIL*>{&colour, &grey, &values, &mask}) {
            roi->FillL(1);
            // Equal factors go through ResizeFactor and unequal ones through ResizeFactors, so
            // both entry points are covered.
            if (c.fx == c.fy)
                roi->ResizeFactor(c.fx, 0);
            else
                roi->ResizeFactors(c.fx, c.fy, 1);
        }
        for (TQROIL* roi : std::initializer_list<TQROIL*>{&colour, &grey, &values})
            EXPECT_EQ(std::pair(roi->maxX, roi->maxY), std::pair(c.w, c.h)) << typeid(*roi).name() << " factor " << c.fx;
        EXPECT_EQ(std::pair(mask.maxX, mask.maxY), std::pair(c.maskW, c.maskH)) << "factor " << c.fx;
        // The colour matrix itself must take the new width, not only maxX.
        EXPECT_EQ(colour.RGB32.MaxX(), c.w);
    }
}

namespace {
// Collects every text passed to the sink, so the test can compare the exact messages.
struct Messages : TQMessageSink {
    void ShowMessage(const QString& text) override { shown << text; }
    QStringList shown;
};
} // namespace

TEST(QLibResize, UnknownKindShowsTheMessageAndEmptiesTheNewPixels)
{
    Messages messages;
    // QStatus outlives this test while messages does not, so the sink is reset right after the
    // call.
    QStatus.SetMessageSink(&messages);
    TQROIRGB roi(4, 4);
    roi.FillL(1);
    roi.FillG(9, true);
    roi.RGB32.Fill(0x102030);
    // Kind 2 is neither bilinear (0) nor nearest (1), so it takes the error path.
    roi.Resize(6, 2, 2);
    QStatus.SetMessageSink(nullptr);
    ASSERT_EQ(messages.shown, QStringList{"Internal error: Undefinded interpolation function in method resize."});
    EXPECT_EQ(std::pair(roi.maxX, roi.maxY), std::pair(6, 2));
    EXPECT_EQ(roi.CountL(false), 0);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(std::pair(int(roi.g[x][y]), roi.RGB32[x][y]), std::pair(0, 0u));
}
