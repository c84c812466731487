/*
 * Checks the Graham-scan point hull and the filled mask hull. TConvexHullGrahamScan takes a point
 * list, and GetHull returns a closed chain. In the worked cases that chain runs from the smallest
 * point along the lower side to the largest, repeats the largest, comes back along the upper side
 * and ends on the first point, dropping inner and collinear points. Random point sets are compared
 * with a monotone-chain reference. ConvexHull on text masks must keep the origin and the source,
 * and cover every set pixel in one run per row and column.
 */
#include "qlib_regions/MaskText.h"

#include "QLib/QConvexHull.h"
#include "QLib/QROIRGB.h"
#include "QLib/QROIU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using Points = std::vector<TQIntPair>;

// Textbook monotone chain, lower half first, without collinear points
// and without repetitions.
Points ReferenceHullVertices(Points p)
{
    // Sorting, then unique, removes duplicates. Fewer than three distinct points, as with
    // collinear input, are returned as they are, and the random test then compares them as a set.
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3)
        return p;
    // Twice the signed area of o, a, b, computed in long long so coordinate products cannot
    // overflow int. A result <= 0 pops, which also drops collinear points.
    auto cross = [](const TQIntPair& o, const TQIntPair& a, const TQIntPair& b) {
        return (long long)(a.first - o.first) * (b.second - o.second)
             - (long long)(a.second - o.second) * (b.first - o.first);
    };
    // Lower and upper halves together, including the repeated first point, hold at most twice the
    // input size.
    Points h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The upper half walks back from the largest point. t = k + 1 keeps the finished lower half
    // from being popped.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The last entry repeats the first point, so it is cut off.
    h.resize(k - 1);
    return h;
}

} // namespace

TEST(ConvexHullGrahamScan, WorkedChains)
{
    struct Case {
        const char* name;
        Points in, hull;
    };
    const Case cases[] = {
        {"square corners and centre", {{2, 2}, {0, 0}, {1, 1}, {0, 2}, {2, 0}},
         {{0, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}, {0, 0}}},
        {"collinear", {{2, 2}, {1, 1}, {0, 0}}, {{0, 0}, {2, 2}, {2, 2}, {0, 0}}},
        {"collinear with a duplicate", {{0, 5}, {0, 3}, {0, 3}, {0, 4}}, {{0, 3}, {0, 5}, {0, 5}, {0, 3}}},
        {"two points", {{4, 1}, {3, 7}}, {{3, 7}, {4, 1}, {4, 1}, {3, 7}}},
        {"one point", {{6, 9}}, {{6, 9}}},
        {"no points", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Count must be the number of input points, duplicates included.
        TConvexHullGrahamScan scan(c.in);
        EXPECT_EQ(scan.Count, int(c.in.size()));
        EXPECT_EQ(scan.GetHull(), c.hull);
    }
}

// Random point sets: the chain is closed, visits the true hull vertices once each in order
// (apart from the stated repetition of Right) and holds no other point.
TEST(ConvexHullGrahamScan, MatchesTheTextbookHullOnRandomSets)
{
    std::mt19937 rng(3);
    for (int n : {3, 4, 7, 20, 101}) {
        for (int range : {3, 50}) {
            SCOPED_TRACE(testing::Message() << n << " points in " << range << " x " << range);
            std::uniform_int_distribution<int> coord(0, range - 1);
            Points in;
            for (int i = 0; i < n; ++i)
                in.emplace_back(coord(rng), coord(rng));
            const Points want = ReferenceHullVertices(in);
            Points got = TConvexHullGrahamScan(in).GetHull();
            // The chain must be closed. After removing its last point and the adjacent repeat of
            // the largest point, it must equal the reference vertex list.
            ASSERT_GE(got.size(), 2u);
            EXPECT_EQ(got.front(), got.back());
            got.pop_back();
            got.erase(std::unique(got.begin(), got.end()), got.end());
            if (want.size() < 3) {
                EXPECT_EQ(std::set<TQIntPair>(got.begin(), got.end()), std::set<TQIntPair>(want.begin(), want.end()));
                continue;
            }
            // Both start at the smallest point and run the same way round.
            EXPECT_EQ(got, want);
        }
    }
}

TEST(ConvexHull, FilledHullsOfMasks)
{
    struct Case {
        const char* name;
        std::vector<std::string> mask, hull;
    };
    const Case cases[] = {
        {"L-shape", {"#....", "#....", "#....", "#....", "#####"},
         {"#....", "##...", "###..", "####.", "#####"}},
        {"convex block inside a larger ROI", {"......", ".###..", ".###..", "......"},
         {"......", ".###..", ".###..", "......"}},
        {"full mask", {"###", "###"}, {"###", "###"}},
        {"empty mask", {"...", "..."}, {"...", "..."}},
        {"single pixel", {"...", ".#.", "..."}, {"...", ".#.", "..."}},
        {"two separate pixels", {"#....", ".....", "....#"}, {"##...", "..#..", "...##"}},
        {"plus sign", {".#.", "###", ".#."}, {".#.", "###", ".#."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A nonzero origin, so the test can check that the hull keeps it.
        const TQROIL roi = MaskOf(c.mask, 12, 34);
        const std::unique_ptr<TQROIL> hull = ConvexHull(roi);
        EXPECT_EQ(TextOf(*hull), c.hull);
        EXPECT_EQ(hull->X0, 12);
        EXPECT_EQ(hull->Y0, 34);
        EXPECT_EQ(TextOf(roi), c.mask) << "the source stays";
    }
}

// Every class gives a mask-only hull; grey and colour values play no part.
TEST(ConvexHull, GreyAndColourRoisGiveMaskOnlyHulls)
{
    const std::vector<std::string> mask = {"#...", "#...", "####"};
    // The edge from (0, 0) to (3, 2) is drawn through (1, 0), (1, 1) and (2, 1).
    const std::vector<std::string> want = {"##..", "###.", "####"};
    TQROIU grey(4, 3);
    SetMaskText(grey, mask);
    grey.g.Fill(77);
    TQROIRGB colour(4, 3);
    SetMaskText(colour, mask);
    colour.g.Fill(5);
    colour.RGB32.Fill(0x123456);
    for (const TQROIL* roi : {static_cast<const TQROIL*>(&grey), static_cast<const TQROIL*>(&colour)}) {
        const std::unique_ptr<TQROIL> hull = ConvexHull(*roi);
        // typeid requires a plain TQROIL even when the source is a derived class.
        EXPECT_EQ(typeid(*hull), typeid(TQROIL));
        EXPECT_EQ(TextOf(*hull), want);
    }
}

// The hull contains the mask and is one run along every row and column.
TEST(ConvexHull, ContainsTheMaskAndIsRowAndColumnConvexOverSizes)
{
    std::mt19937 rng(17);
    for (const MaskSize& size : KernelSizes())
        for (double density : {0.05, 0.3}) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " density " << density);
            TQROIL roi(size.w, size.h);
            FillRandom(roi, rng, density, false);
            const std::unique_ptr<TQROIL> hull = ConvexHull(roi);
            // Every masked source pixel must lie in the hull.
            for (int x = 0; x < size.w; ++x)
                for (int y = 0; y < size.h; ++y)
                    if (roi.l[x][y]) {
                        EXPECT_NE(hull->l[x][y], 0) << x << ", " << y;
                    }
            // Counts runs as nonzero positions whose predecessor is zero or absent. A convex
            // filled hull has at most one run per row and per column.
            auto runs = [](auto&& at, int n) {
                int count = 0;
                for (int i = 0; i < n; ++i)
                    count += at(i) != 0 && (i == 0 || at(i - 1) == 0);
                return count;
            };
            for (int y = 0; y < size.h; ++y)
                EXPECT_LE(runs([&](int x) { return hull->l[x][y]; }, size.w), 1) << "row " << y;
            for (int x = 0; x < size.w; ++x)
                EXPECT_LE(runs([&](int y) { return hull->l[x][y]; }, size.h), 1) << "column " << x;
        }
}
