// ROI containers: storage, construction, copying and the mask operations.
#include "QLibTestSupport.h"

#include "QLib/QListTemplate.h"

#include <gtest/gtest.h>
#include <limits>

using namespace qlibtest;

// The matrix is one block in which column x starts at Data() + x * maxY. For a 4x3 matrix, m[2][1]
// is element 2*3+1 = 7, which the index fill sets to 7.0.
TEST(QLibMatrix, ColumnsAreContiguousSlicesOfOneBlock)
{
    TQMatrix<double> m(4, 3);
    for (long x = 0; x < 4; ++x)
        EXPECT_EQ(m[x], m.Data() + x * 3);
    for (std::size_t k = 0; k < m.Count(); ++k)
        m.Data()[k] = static_cast<double>(k);
    EXPECT_EQ(m[2][1], 7.0);

    // Copying allocates a separate block with the same contents, so copy[3][2] is element 3*3+2 =
    // 11. Free then leaves the matrix equal to nullptr with a count of zero.
    TQMatrix<double> copy(m);
    EXPECT_NE(copy.Data(), m.Data());
    EXPECT_EQ(copy[3][2], 11.0);
    copy.Free();
    EXPECT_TRUE(copy == nullptr);
    EXPECT_EQ(copy.Count(), 0u);
}

// Two requests must fail: 3e9 x 3e9, and one with a negative width. Each must throw
// std::runtime_error with the fixed library text and leave the matrix empty, so a caught failure
// keeps no partly made block.
TEST(QLibMatrix, FailedLargeAllocationThrowsTheLibraryMessage)
{
    const long huge = 3'000'000'000L;
    for (auto [maxX, maxY] : {std::pair{huge, huge}, std::pair{-5L, 4000L}}) {
        TQMatrix<double> m;
        try {
            m.Create(maxX, maxY);
            FAIL() << "allocation of " << maxX << " x " << maxY << " succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "QLib: Can not create matrix with new - CreateMatrix(T**& m, long maxX, long maxY)");
        }
        // The failed Create must not leave a block attached to m.
        EXPECT_TRUE(m == nullptr);
    }
}

// Checks what each constructor form carries over. The copy constructor takes pixels, origin and
// border state, but the lookup table comes out zero. TQROIU built from a colour ROI takes its grey
// part, and TQROID takes l and g from a grey ROI.
TEST(QLibContainers, ConstructorFormsCopyTheRightThings)
{
    std::mt19937 rng(1);
    TQROIRGB src(6, 5);
    FillRandom(src, Mask::Random, rng);
    src.X0 = 10;
    src.Y0 = 20;
    // AddBorder(1) grows src to 8x7 and records BorderAdded and BorderWidth, so the copy below
    // must carry both.
    src.AddBorder(1);
    src.LUT[3] = 9;

    const TQROIRGB copy(src);
    EXPECT_TRUE(SamePixels(copy, src));
    EXPECT_EQ(copy.X0, 10);
    EXPECT_EQ(copy.Y0, 20);
    EXPECT_EQ(copy.BorderAdded, 1);
    EXPECT_EQ(copy.BorderWidth, 1);
    EXPECT_EQ(copy.LUT[3], 0) << "the lookup table is never copied";

    const TQROIU grey(src);  // the grey part of a colour ROI
    EXPECT_TRUE(SamePixels(grey, static_cast<const TQROIU&>(src)));

    const TQROID values(grey);
    EXPECT_EQ(values.X0, 10);
    for (int x = 0; x < src.maxX; ++x)
        for (int y = 0; y < src.maxY; ++y) {
            EXPECT_EQ(values.g[x][y], grey.g[x][y]);
            EXPECT_EQ(values.l[x][y], grey.l[x][y]);
        }

    // The arguments act as x offset 2, y offset 1, width 3 and height 4. So sub[x][y] is
    // src[x+2][y+1], which fits inside the bordered 8x7 src. The window's origin is 0,0; src's
    // 10,20 is not taken.
    const TQROIRGB sub(&src, 2, 1, 3, 4);
    EXPECT_EQ(sub.maxX, 3);
    EXPECT_EQ(sub.maxY, 4);
    EXPECT_EQ(sub.X0, 0);
    EXPECT_EQ(sub.Y0, 0);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(sub.l[x][y], src.l[x + 2][y + 1]);
            EXPECT_EQ(sub.g[x][y], src.g[x + 2][y + 1]);
            EXPECT_EQ(sub.RGB32[x][y], src.RGB32[x + 2][y + 1]);
        }

    // A default ROI has zero size and a null colour matrix. CountL(true) counts every pixel, so a
    // 1x1 mask gives 1.
    const TQROIRGB empty;
    EXPECT_EQ(empty.maxX, 0);
    EXPECT_TRUE(empty.RGB32 == nullptr);
    const TQROIL one(1, 1);
    EXPECT_EQ(one.CountL(true), 1);
}

// Assign copies the origin first. It then copies class data only when the source has the same
// class or a derived one, and returns false otherwise. Trace: grey takes colour's 4x3 data and X0
// 7. Assigning the mask returns false, yet X0 becomes 3 while maxX and g stay at 4.
TEST(QLibContainers, AssignCopiesClassDataOnlyFromTheSameClassOrDerived)
{
    std::mt19937 rng(2);
    TQROIRGB colour(4, 3);
    FillRandom(colour, Mask::Random, rng);
    colour.X0 = 7;
    TQROIL mask(2, 2);
    mask.X0 = 3;

    TQROIU grey(9, 9);
    EXPECT_TRUE(grey.Assign(&colour)) << "a colour ROI is a grey ROI";
    EXPECT_TRUE(SamePixels(grey, static_cast<const TQROIU&>(colour)));
    EXPECT_EQ(grey.X0, 7);

    EXPECT_FALSE(grey.Assign(&mask));
    EXPECT_EQ(grey.X0, 3) << "origin is copied even when the class test fails";
    EXPECT_EQ(grey.maxX, 4) << "class data stays";
    EXPECT_EQ(grey.g.MaxX(), 4);

    // TQROID refuses a TQROIU source, so its size stays 1x1.
    TQROID values(1, 1);
    EXPECT_FALSE(values.Assign(&grey));
    EXPECT_EQ(values.maxX, 1);

    TQROIRGB back;
    EXPECT_TRUE(back.Assign(&colour));
    EXPECT_TRUE(SamePixels(back, colour));
}

// NewSameClass returns an owning pointer to a new object of the caller's dynamic class, sized as
// asked. For the colour ROI, RGB32 is also made 2x5.
TEST(QLibContainers, NewSameClassAndSetSizeKeepEveryMatrixInShape)
{
    const TQROIL mask(3, 3);
    const TQROIU grey(3, 3);
    const TQROIRGB colour(3, 3);
    const TQROID values(3, 3);
    EXPECT_EQ(typeid(*mask.NewSameClass(2, 5)), typeid(TQROIL));
    EXPECT_EQ(typeid(*grey.NewSameClass(2, 5)), typeid(TQROIU));
    EXPECT_EQ(typeid(*values.NewSameClass(2, 5)), typeid(TQROID));
    auto made = colour.NewSameClass(2, 5);
    ASSERT_EQ(typeid(*made), typeid(TQROIRGB));
    auto* c = static_cast<TQROIRGB*>(made.get());
    EXPECT_EQ(c->RGB32.MaxX(), 2);
    EXPECT_EQ(c->RGB32.MaxY(), 5);

    // SetSize must resize l, g and RGB32 together with maxX, so every matrix keeps the ROI's
    // shape.
    c->SetSize(7, 1);
    EXPECT_EQ(c->maxX, 7);
    EXPECT_EQ(c->l.MaxX(), 7);
    EXPECT_EQ(c->g.MaxY(), 1);
    EXPECT_EQ(c->RGB32.MaxX(), 7);
}

// For each size, RemoveBorder without a border leaves the pixels as they are. Of the two AddBorder
// calls only the first counts, giving (w+4)x(h+4). The added pixels are a 2-pixel frame of zeros
// around the old pixels, which shift by 2. RemoveBorder then restores the original exactly and
// resets BorderAdded.
TEST(QLibContainers, BorderIsAddedOnceAndRemovedExactly)
{
    std::mt19937 rng(3);
    for (const QSize& s : Sizes()) {
        TQROIRGB roi(s.width(), s.height());
        FillRandom(roi, Mask::Random, rng);
        const TQROIRGB before(roi);
        roi.RemoveBorder();
        EXPECT_TRUE(SamePixels(roi, before)) << "no border to remove";

        roi.AddBorder(2);
        roi.AddBorder(3);
        ASSERT_EQ(roi.maxX, s.width() + 4);
        ASSERT_EQ(roi.maxY, s.height() + 4);
        EXPECT_EQ(roi.BorderWidth, 2);
        for (int x = 0; x < roi.maxX; ++x)
            for (int y = 0; y < roi.maxY; ++y) {
                const bool inner = x >= 2 && y >= 2 && x < s.width() + 2 && y < s.height() + 2;
                EXPECT_EQ(roi.l[x][y], inner ? before.l[x - 2][y - 2] : 0);
                EXPECT_EQ(roi.g[x][y], inner ? before.g[x - 2][y - 2] : 0);
                EXPECT_EQ(roi.RGB32[x][y], inner ? before.RGB32[x - 2][y - 2] : 0u);
            }
        roi.RemoveBorder();
        EXPECT_TRUE(SamePixels(roi, before));
        EXPECT_EQ(roi.BorderAdded, 0);
    }
}

// ---- mask operations against plain per-pixel references -----------------------------------

TEST(QLibMaskOps, SetBorderLMatchesTheFrameRule)
{
    // SetBorderL(0, width) writes 0 within width of any edge, or to the whole ROI when width
    // exceeds half of either side. Example: 5x5 with width 3 gives 3 > 5/2 = 2, so every pixel
    // becomes 0. 5x5 with width 2 leaves only (2,2) at 1, and width 0 changes nothing.
    struct Case { int w, h, width; };
    for (const Case& c : {Case{5, 5, 3}, Case{5, 5, 2}, Case{7, 4, 1}, Case{7, 4, 3}, Case{1, 1, 0}, Case{6, 9, 0}}) {
        TQROIL roi(c.w, c.h);
        roi.FillL(1);
        roi.SetBorderL(0, c.width);
        const bool whole = c.width > c.w / 2 || c.width > c.h / 2;
        for (int x = 0; x < c.w; ++x)
            for (int y = 0; y < c.h; ++y) {
                const bool frame = whole || x < c.width || x >= c.w - c.width || y < c.width || y >= c.h - c.width;
                EXPECT_EQ(roi.l[x][y], frame ? 0 : 1) << c.w << "x" << c.h << " width " << c.width << " at " << x << "," << y;
            }
    }
}

// For every size and mask pattern, plain loops give the reference. CountL(false) counts non-zero
// pixels and CountL(true) counts all of them. CenterOfGravity returns whether any pixel is set; it
// gives the mean x and y of the set pixels, or 0,0 when none is set.
TEST(QLibMaskOps, CountCentreInvertAndCombineMatchReferences)
{
    std::mt19937 rng(4);
    for (const QSize& s : Sizes())
        for (Mask m : Masks()) {
            TQROIL a(s.width(), s.height()), b(s.width(), s.height());
            FillMask(a, m, rng);
            FillMask(b, Mask::Random, rng);
            int n = 0;
            double sx = 0, sy = 0;
            for (int x = 0; x < a.maxX; ++x)
                for (int y = 0; y < a.maxY; ++y)
                    if (a.l[x][y]) {
                        ++n;
                        sx += x;
                        sy += y;
                    }
            EXPECT_EQ(a.CountL(false), n);
            EXPECT_EQ(a.CountL(true), s.width() * s.height());
            double cx = -1, cy = -1;
            EXPECT_EQ(a.CenterOfGravity(cx, cy), n > 0);
            EXPECT_DOUBLE_EQ(cx, n ? sx / n : 0.0);
            EXPECT_DOUBLE_EQ(cy, n ? sy / n : 0.0);

            // Each Op pairs a member function with its boolean rule. The call must return true
            // exactly when some pixel of a changes, which the loop below works out beforehand;
            // result pixels are 0 or 1.
            struct Op { bool (TQROIL::*fn)(const TQROIL*); bool (*rule)(bool, bool); };
            for (Op op : {Op{&TQROIL::AndL, [](bool p, bool q) { return p && q; }},
                          Op{&TQROIL::OrL, [](bool p, bool q) { return p || q; }},
                          Op{&TQROIL::XorL, [](bool p, bool q) { return p != q; }}}) {
                TQROIL r(a);
                bool changed = false;
                for (int x = 0; x < a.maxX; ++x)
                    for (int y = 0; y < a.maxY; ++y)
                        changed |= (op.rule(a.l[x][y], b.l[x][y]) ? 1 : 0) != a.l[x][y];
                EXPECT_EQ((r.*op.fn)(&b), changed);
                for (int x = 0; x < a.maxX; ++x)
                    for (int y = 0; y < a.maxY; ++y)
                        EXPECT_EQ(r.l[x][y], op.rule(a.l[x][y], b.l[x][y]) ? 1 : 0);
                // A target one column wider makes each operation return false and leaves r
                // unchanged.
                TQROIL other(s.width() + 1, s.height());
                other.FillL(1);
                EXPECT_FALSE((r.*op.fn)(&other)) << "different sizes change nothing";
            }

            // InvertL turns any non-zero pixel into 0 and 0 into 1.
            TQROIL inv(a);
            inv.InvertL();
            for (int x = 0; x < a.maxX; ++x)
                for (int y = 0; y < a.maxY; ++y)
                    EXPECT_EQ(inv.l[x][y], a.l[x][y] ? 0 : 1);
        }
}

// Pixel (0,0): 2 AND 7 is stored as 1, not 2. The call reports a change because 1 differs from 2,
// and the zero pixel stays 0, so one pixel is counted.
TEST(QLibMaskOps, MaskValuesOtherThanOneCountAsSet)
{
    TQROIL a(2, 1), b(2, 1);
    a.l[0][0] = 2;
    a.l[1][0] = 0;
    b.FillL(7);
    EXPECT_TRUE(a.AndL(&b)) << "2 becomes 1";
    EXPECT_EQ(a.l[0][0], 1);
    EXPECT_EQ(a.CountL(false), 1);
}

// Both calls match pixels by image position: destination (x,y) reads source (x + dst.X0 - src.X0,
// y + dst.Y0 - src.Y0). With all false only set source pixels are taken; with all true every
// overlapping pixel is. CopyOverlap writes only l, while PasteOverlap writes l, g and RGB32.
// Example: a destination at (12,21) reads source (2,1) into its (0,0).
TEST(QLibMaskOps, CopyAndPasteOverlapFollowImagePositions)
{
    std::mt19937 rng(5);
    struct Case { int w, h, X0, Y0; };
    // Source 7x5 at (10, 20); destinations overlapping in every way, and one far away.
    for (const Case& c : {Case{4, 3, 12, 21}, Case{9, 9, 8, 18}, Case{5, 5, 14, 23}, Case{3, 3, 6, 17},
                          Case{7, 5, 10, 20}, Case{3, 3, 100, 100}}) {
        for (bool all : {false, true}) {
            TQROIRGB src(7, 5);
            FillRandom(src, Mask::Random, rng);
            src.X0 = 10;
            src.Y0 = 20;
            TQROIRGB dst(c.w, c.h);
            FillRandom(dst, Mask::Random, rng);
            dst.X0 = c.X0;
            dst.Y0 = c.Y0;
            const TQROIRGB before(dst);

            TQROIRGB masked(dst), pasted(dst);
            masked.CopyOverlap(&src, all);
            pasted.PasteOverlap(&src, all);
            for (int x = 0; x < c.w; ++x)
                for (int y = 0; y < c.h; ++y) {
                    const int sx = x + c.X0 - 10, sy = y + c.Y0 - 20;
                    const bool inside = sx >= 0 && sy >= 0 && sx < 7 && sy < 5;
                    const bool take = inside && (all || src.l[sx][sy] != 0);
                    EXPECT_EQ(masked.l[x][y], take ? src.l[sx][sy] : before.l[x][y]);
                    EXPECT_EQ(masked.g[x][y], before.g[x][y]) << "CopyOverlap moves only the mask";
                    EXPECT_EQ(pasted.l[x][y], take ? src.l[sx][sy] : before.l[x][y]);
                    EXPECT_EQ(pasted.g[x][y], take ? src.g[sx][sy] : before.g[x][y]);
                    EXPECT_EQ(pasted.RGB32[x][y], take ? src.RGB32[sx][sy] : before.RGB32[x][y]);
                }
            // The loop direction does not matter: copying the other way round agrees too.
            TQROIL back(src);
            TQROIL small(dst);
            // In the reverse direction back keeps src's origin 10,20. Each back pixel reads dst at
            // (x + 10 - c.X0, y + 20 - c.Y0), under the same set-pixel rule.
            back.CopyOverlap(&small, all);
            for (int x = 0; x < 7; ++x)
                for (int y = 0; y < 5; ++y) {
                    const int dx = x + 10 - c.X0, dy = y + 20 - c.Y0;
                    const bool inside = dx >= 0 && dy >= 0 && dx < c.w && dy < c.h;
                    const bool take = inside && (all || dst.l[dx][dy] != 0);
                    EXPECT_EQ(back.l[x][y], take ? dst.l[dx][dy] : src.l[x][y]);
                }
        }
    }
}

// ClipCircle clears the four strips. When r > 0 it also clears each pixel whose squared distance
// to (cx,cy) exceeds r*r; r = 0 turns the circle off. Example for 9x9 with centre (4,4) and r 3:
// pixel (1,1) is 18 > 9 away and is cleared though it is not in a strip. A right strip of 9 on a
// 5-wide ROI clears every column.
TEST(QLibMaskOps, ClipCircleClearsStripsAndOutside)
{
    struct Case { int w, h, cx, cy, r, left, right, top, bottom; };
    for (const Case& c : {Case{9, 9, 4, 4, 3, 1, 1, 1, 1}, Case{6, 4, 2, 1, 0, 2, 0, 0, 1}, Case{5, 5, 0, 0, 2, 0, 9, 0, 0},
                          Case{7, 3, 3, 1, 1, 0, 0, 5, 0}}) {
        TQROIRGB roi(c.w, c.h);
        roi.FillL(1);
        roi.ClipCircle(c.cx, c.cy, c.r, c.left, c.right, c.top, c.bottom);
        for (int x = 0; x < c.w; ++x)
            for (int y = 0; y < c.h; ++y) {
                const bool strip = x < c.left || x >= c.w - c.right || y < c.top || y >= c.h - c.bottom;
                const bool out = c.r > 0 && (x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy) > c.r * c.r;
                EXPECT_EQ(roi.l[x][y], strip || out ? 0 : 1) << x << "," << y;
            }
    }
}

// Centres, radii and strip widths at the ends of int (a hostile run record can ask for them):
// the result is the plain geometric one, computed here in 128 bits, with no overflow on the way.
TEST(QLibMaskOps, ClipCircleTakesAnyIntWithoutOverflow)
{
    // The reference uses __int128 so that 9 - right, x - cx and the squares cannot overflow.
    // Example: with cx = INT_MIN and r = INT_MAX, column 0 has dx = 2^31 > r, so every pixel is
    // cleared. Strips of INT_MIN clear nothing, and strips of INT_MAX clear everything.
    constexpr int Max = std::numeric_limits<int>::max(), Min = std::numeric_limits<int>::min();
    struct Case { int cx, cy, r, left, right, top, bottom; };
    const Case cases[] = {
        {Min, 3, Max, 0, 0, 0, 0},   // just out of reach: x - cx > r for every column
        {Min, Min, Max, 0, 0, 0, 0}, // too far in both directions
        {Max, Max, Max, 1, 1, 1, 1},
        {4, 3, Max, Min, Min, Min, Min},
        {4, 3, 2, Max, Max, Max, Max},
        {-5, 3, 7, 0, Min, 0, Min},
    };
    for (const Case& c : cases) {
        TQROIL roi(9, 7);
        roi.FillL(1);
        roi.ClipCircle(c.cx, c.cy, c.r, c.left, c.right, c.top, c.bottom);
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 7; ++y) {
                using i128 = __int128;
                const bool strip = x < c.left || i128(x) >= i128(9) - c.right || y < c.top || i128(y) >= i128(7) - c.bottom;
                const i128 dx = i128(x) - c.cx, dy = i128(y) - c.cy;
                const bool out = c.r > 0 && dx * dx + dy * dy > i128(c.r) * c.r;
                EXPECT_EQ(roi.l[x][y], strip || out ? 0 : 1) << c.cx << " " << c.cy << " " << x << "," << y;
            }
    }
}

// When no pixel has the value, BoundingBox returns false and reports minX 6, maxX -1, minY 5, maxY
// -1. The single pixel (2,3) alone also gives false. Adding (4,1) gives the box 2..4 by 1..3.
// Value 0 spans the background, here the whole 6x5.
TEST(QLibMaskOps, BoundingBoxAndRect)
{
    TQROIL roi(6, 5);
    roi.FillL(0);
    int minX, maxX, minY, maxY;
    EXPECT_FALSE(roi.BoundingBox(minX, maxX, minY, maxY, 1));
    EXPECT_EQ(minX, 6);
    EXPECT_EQ(maxX, -1);
    EXPECT_EQ(minY, 5);
    EXPECT_EQ(maxY, -1);
    roi.l[2][3] = 1;
    EXPECT_FALSE(roi.BoundingBox(minX, maxX, minY, maxY, 1)) << "one pixel is too thin";
    roi.l[4][1] = 1;
    EXPECT_TRUE(roi.BoundingBox(minX, maxX, minY, maxY, 1));
    EXPECT_EQ(std::tuple(minX, maxX, minY, maxY), std::tuple(2, 4, 1, 3));
    EXPECT_TRUE(roi.BoundingBox(minX, maxX, minY, maxY, 0)) << "the box of the background";
    EXPECT_EQ(std::tuple(minX, maxX, minY, maxY), std::tuple(0, 5, 0, 4));

    // GetRect starts at the origin and spans maxX by maxY. Origin (3,-2) with 6x5 gives right and
    // bottom edges of 9 and 3.
    roi.X0 = 3;
    roi.Y0 = -2;
    const QRect r = roi.GetRect();
    EXPECT_EQ(std::tuple(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()), std::tuple(3, -2, 9, 3));
}

// The all-ones target does not keep its old pixels. It ends with only the items' set pixels,
// placed at each item's origin: a's 2x2 block in columns 1 and 2, rows 0 and 1, and b's pixel
// (2,0) at (0+2, 3+0). This gives the expected rows.
TEST(QLibLists, MergeIntoCopiesEveryItemsSetPixels)
{
    TQListROIL list;
    auto a = std::make_unique<TQROIL>(2, 2);
    a->FillL(1);
    a->X0 = 1;
    auto b = std::make_unique<TQROIU>(3, 1);
    b->FillL(0);
    b->l[2][0] = 1;
    b->X0 = 0;
    b->Y0 = 3;
    list.Add(std::move(a));
    list.Add(std::move(b));
    TQROIL target(4, 4);
    target.FillL(1);
    list.MergeInto(&target);
    const char* expected[] = {"0110", "0110", "0000", "0010"};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.l[x][y], expected[y][x] - '0') << x << "," << y;
}
