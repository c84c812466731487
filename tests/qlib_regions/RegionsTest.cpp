/*
 * Tests the region tools on masks: labelling, splitting into boxes, hole filling, keeping the
 * largest region, border extraction and shape measures. Each is checked against worked text masks
 * and, where the behaviour is easy to restate, against a plain implementation over random masks of
 * many sizes. Only mask value 1 forms regions; conn 0 means four neighbours and 1 means eight, and
 * for FillHoles it applies to the background. Labels count from 1 in the order their first pixel
 * is met, scanning columns outer and rows inner. -1 marks all other pixels, and Count is one more
 * than the number of regions.
 */
#include "qlib_regions/MaskText.h"

#include "QLib/QListTemplate.h"
#include "QLib/QROID.h"
#include "QLib/QROIRGB.h"
#include "QLib/QROIU.h"
#include "QLib/QRegions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// ---- plain reference implementations --------------------------------------------------------

// Depth-first labelling with explicit bounds checks; seeds columns outer, rows inner. Only
// the partition and the seed order matter, so a stack does as well as the queue.
std::vector<std::vector<int>> ReferenceLabels(const TQROIL& roi, int conn, int& count)
{
    // Pixels of value 1 start as 0 (unlabelled); all others, including 2s, start as -1 and are
    // never labelled.
    const int W = roi.maxX, H = roi.maxY;
    std::vector<std::vector<int>> lab(std::size_t(W), std::vector<int>(std::size_t(H), -1));
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y)
            if (roi.l[x][y] == 1)
                lab[x][y] = 0;
    // Labels begin at 1, so on return count is the number of regions plus one, the value got.Count
    // must equal.
    count = 1;
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            if (lab[x][y] != 0)
                continue;
            std::vector<std::pair<int, int>> stack{{x, y}};
            lab[x][y] = count;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        // conn 0 skips the four diagonal steps.
                        if ((dx == 0 && dy == 0) || (conn == 0 && dx != 0 && dy != 0))
                            continue;
                        const int nx = px + dx, ny = py + dy;
                        // Labelling a pixel when it is pushed, not when popped, keeps it from
                        // being pushed twice.
                        if (nx >= 0 && nx < W && ny >= 0 && ny < H && lab[nx][ny] == 0) {
                            lab[nx][ny] = count;
                            stack.push_back({nx, ny});
                        }
                    }
            }
            ++count;
        }
    return lab;
}

// Bit quads by classifying every padded 2x2 window directly.
std::array<double, 3> ReferenceShape(const TQROIL& roi)
{
    // at treats everything outside the ROI as 0. Windows start at -1 so that those overlapping the
    // border are counted too.
    auto at = [&](int x, int y) { return x >= 0 && x < roi.maxX && y >= 0 && y < roi.maxY && roi.l[x][y] != 0; };
    double q1 = 0, q2 = 0, q3 = 0, q4 = 0, qd = 0;
    for (int x = -1; x < roi.maxX; ++x)
        for (int y = -1; y < roi.maxY; ++y) {
            const bool a = at(x, y), b = at(x + 1, y), c = at(x, y + 1), d = at(x + 1, y + 1);
            const int n = a + b + c + d;
            if (n == 1)
                ++q1;
            else if (n == 3)
                ++q3;
            else if (n == 4)
                ++q4;
            else if (n == 2)
                ((a && d) || (b && c) ? qd : q2) += 1;
        }
    // Worked example: a lone pixel lies in four windows with one pixel each, so Q1 = 4, area 1 and
    // perimeter 4 * 0.7071067 = 2.8284268. Compactness is perimeter squared over 4 pi times area.
    const double area = q1 / 4 + q2 / 2 + 7 * q3 / 8 + q4 + 3 * qd / 4;
    const double perimeter = q2 + 0.7071067 * (q1 + q3 + 2 * qd);
    return {area, perimeter, perimeter * perimeter / (4 * M_PI * area)};
}

// Fills every background pixel inside the box of the 1-pixels that cannot reach the box's
// outside through background (conn applies to the background).
std::vector<std::string> ReferenceFillHoles(const TQROIL& roi, int conn)
{
    std::vector<std::string> text = TextOf(roi);
    // Bounding box of the 1-pixels; other nonzero values do not widen it.
    int minX = roi.maxX, maxX = -1, minY = roi.maxY, maxY = -1;
    for (int x = 0; x < roi.maxX; ++x)
        for (int y = 0; y < roi.maxY; ++y)
            if (roi.l[x][y] == 1) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // A box one pixel wide or high, or no 1-pixel at all, has no inside, and the text is returned
    // unchanged.
    if (minX >= maxX || minY >= maxY)
        return text;
    // Coordinates shift by one so the first and last columns and rows form a frame. The frame
    // always counts as background, and the flood starts from its corner (0, 0).
    const int w = maxX - minX + 3, h = maxY - minY + 3;  // box plus an outside frame
    std::vector<std::vector<char>> outside(std::size_t(w), std::vector<char>(std::size_t(h), 0));
    auto background = [&](int bx, int by) {
        if (bx == 0 || by == 0 || bx == w - 1 || by == h - 1)
            return true;
        return roi.l[minX + bx - 1][minY + by - 1] == 0;
    };
    std::vector<std::pair<int, int>> stack{{0, 0}};
    outside[0][0] = 1;
    while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                if ((dx == 0 && dy == 0) || (conn == 0 && dx != 0 && dy != 0))
                    continue;
                const int nx = px + dx, ny = py + dy;
                if (nx >= 0 && nx < w && ny >= 0 && ny < h && !outside[nx][ny] && background(nx, ny)) {
                    outside[nx][ny] = 1;
                    stack.push_back({nx, ny});
                }
            }
    }
    // Inside the box, every pixel that is set or that the flood could not reach becomes '#'.
    for (int x = minX; x <= maxX; ++x)
        for (int y = minY; y <= maxY; ++y)
            if (roi.l[x][y] != 0 || !outside[x - minX + 1][y - minY + 1])
                text[std::size_t(y)][std::size_t(x)] = '#';
    return text;
}

} // namespace

// ---- labelling ----------------------------------------------------------------------------------

TEST(LabelRegions, MatchesThePlainReferenceOverSizesConnectivitiesAndMasks)
{
    std::mt19937 rng(11);
    std::vector<MaskSize> sizes = KernelSizes();
    // Regions whose breadth-first front is thousands of points wide.
    sizes.push_back({1500, 900});
    for (const MaskSize& size : sizes)
        for (int conn : {0, 1})
            for (double density : {0.3, 0.6, 0.97}) {
                SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " conn " << conn
                                                << " density " << density);
                TQROIL roi(size.w, size.h);
                // Masks include 2s, which must stay unlabelled.
                FillRandom(roi, rng, density, true);
                int count = 0;
                const auto want = ReferenceLabels(roi, conn, count);
                TQRegionLabels got;
                // LabelRegions reports success only when at least one region exists.
                EXPECT_EQ(LabelRegions(roi, conn, got), count > 1);
                ASSERT_EQ(got.Count, count);
                for (int x = 0; x < size.w; ++x)
                    for (int y = 0; y < size.h; ++y)
                        ASSERT_EQ(got.Label[x][y], want[x][y]) << "at " << x << ", " << y;
                // Builds a bounding box per label from the reference labels. MinX, MaxX, MinY and
                // MaxY must match for every label from 1 upward.
                std::vector<int> minX(count, size.w), maxX(count, -1), minY(count, size.h), maxY(count, -1);
                for (int x = 0; x < size.w; ++x)
                    for (int y = 0; y < size.h; ++y)
                        if (const int n = want[x][y]; n > 0) {
                            minX[n] = std::min(minX[n], x);
                            maxX[n] = std::max(maxX[n], x);
                            minY[n] = std::min(minY[n], y);
                            maxY[n] = std::max(maxY[n], y);
                        }
                for (int n = 1; n < count; ++n) {
                    ASSERT_EQ(got.MinX[n], minX[n]) << "label " << n;
                    ASSERT_EQ(got.MaxX[n], maxX[n]) << "label " << n;
                    ASSERT_EQ(got.MinY[n], minY[n]) << "label " << n;
                    ASSERT_EQ(got.MaxY[n], maxY[n]) << "label " << n;
                }
            }
}

TEST(LabelRegions, NumbersRegionsByColumnThenRowAndSplitsDiagonalsOnlyWithFourNeighbours)
{
    struct Case {
        std::vector<std::string> mask;
        int conn;
        std::vector<std::string> labels;  // digits = labels, '.' = -1
    };
    // In the X case with four neighbours, the column order visits (0, 0), (0, 2), (1, 1), (2, 0),
    // (2, 2), which gives labels 1 to 5 in that order.
    const Case cases[] = {
        {{"#.", ".#"}, 0, {"1.", ".2"}},
        {{"#.", ".#"}, 1, {"1.", ".1"}},
        {{".#", "#."}, 0, {".2", "1."}},
        // The region starting further left comes first, although the other starts higher.
        {{"..##", "....", "#..."}, 1, {"..22", "....", "1..."}},
        {{"#.#", ".#.", "#.#"}, 0, {"1.4", ".3.", "2.5"}},
        {{"#.#", ".#.", "#.#"}, 1, {"1.1", ".1.", "1.1"}},
    };
    for (const Case& c : cases) {
        TQROIL roi = MaskOf(c.mask);
        TQRegionLabels got;
        ASSERT_TRUE(LabelRegions(roi, c.conn, got));
        std::vector<std::string> text = c.mask;
        for (int y = 0; y < roi.maxY; ++y)
            for (int x = 0; x < roi.maxX; ++x)
                text[std::size_t(y)][std::size_t(x)] = got.Label[x][y] < 0 ? '.' : char('0' + got.Label[x][y]);
        EXPECT_EQ(text, c.labels) << "conn " << c.conn;
    }
}

TEST(LabelRegions, OnlyTheValueOneIsARegion)
{
    // The 2s fill four pixels but form no region. The call must return false with Count 1, the
    // mask must stay untouched, and the split list must be empty.
    TQROIL roi = MaskOf({"22.", "2.2"});
    TQRegionLabels got;
    EXPECT_FALSE(LabelRegions(roi, 1, got));
    EXPECT_EQ(got.Count, 1);
    EXPECT_EQ(roi.CountL(false), 4);
    EXPECT_EQ(SplitRegions(roi, 1)->Count(), 0);
}

// ---- splitting ---------------------------------------------------------------------------------

TEST(SplitRegions, BoxesInLabelOrderWithTheSourceClassAndValues)
{
    // Two eight-connected regions: the L in the top-left corner and the plus on the right.
    const std::vector<std::string> mask = {
        "##...",
        "#..#.",
        "..###",
        "...#.",
    };
    // Expected boxes in image coordinates (source origin (10, 20)) and their masks.
    struct Region {
        int x0, y0;
        std::vector<std::string> l;
    };
    // Box origins: columns 0..1, rows 0..1 give (10, 20); columns 2..4, rows 1..3 give (12, 21).
    const Region regions[] = {
        {10, 20, {"##", "#."}},
        {12, 21, {".#.", "###", ".#."}},
    };
    // Checks the split list for count, origin and mask text, and through checkValues the values
    // each class carries.
    auto checkList = [&](const auto& list, auto&& checkValues) {
        ASSERT_EQ(list.Count(), 2);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const auto* item = list.Get(k);
            EXPECT_EQ(item->X0, regions[k].x0);
            EXPECT_EQ(item->Y0, regions[k].y0);
            EXPECT_EQ(TextOf(*item), regions[k].l);
            checkValues(*item);
        }
    };
    // Grey value of a source pixel: distinct everywhere, so a shifted box shows.
    auto value = [](int x, int y) { return 10 * x + y; };

    {
        SCOPED_TRACE("mask");
        TQROIL roi = MaskOf(mask, 10, 20);
        checkList(*SplitRegions(roi, 1), [](const TQROIL&) {});
    }
    {
        SCOPED_TRACE("grey");
        TQROIU roi(5, 4);
        SetMaskText(roi, mask);
        roi.X0 = 10;
        roi.Y0 = 20;
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 4; ++y)
                roi.g[x][y] = static_cast<unsigned char>(value(x, y));
        checkList(*SplitRegions(roi, 1), [&](const TQROIU& item) {
            // A grey source gives grey items, not colour ones. Each item value must equal the
            // source value at its image position; value 10x + y differs for every pixel, so a
            // shifted box shows.
            EXPECT_EQ(dynamic_cast<const TQROIRGB*>(&item), nullptr);
            for (int x = 0; x < item.maxX; ++x)
                for (int y = 0; y < item.maxY; ++y)
                    EXPECT_EQ(item.g[x][y], value(item.X0 - 10 + x, item.Y0 - 20 + y));
        });
        // Seen as a mask, a grey ROI splits into plain masks.
        checkList(*SplitRegions(static_cast<const TQROIL&>(roi), 1),
                  [](const TQROIL& item) { EXPECT_EQ(typeid(item), typeid(TQROIL)); });
    }
    {
        SCOPED_TRACE("colour");
        TQROIRGB roi(5, 4);
        SetMaskText(roi, mask);
        roi.X0 = 10;
        roi.Y0 = 20;
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 4; ++y) {
                roi.g[x][y] = static_cast<unsigned char>(value(x, y));
                roi.RGB32[x][y] = TQROIRGB::Pack(x, y, 200);
            }
        checkList(*SplitRegions(roi, 1), [&](const TQROIU& item) {
            // Colour items must be TQROIRGB and carry the packed colour of the matching source
            // pixel.
            const auto* colour = dynamic_cast<const TQROIRGB*>(&item);
            ASSERT_NE(colour, nullptr);
            for (int x = 0; x < item.maxX; ++x)
                for (int y = 0; y < item.maxY; ++y)
                    EXPECT_EQ(colour->RGB32[x][y], TQROIRGB::Pack(item.X0 - 10 + x, item.Y0 - 20 + y, 200));
        });
    }
    {
        SCOPED_TRACE("value");
        TQROID roi(5, 4);
        SetMaskText(roi, mask);
        roi.X0 = 10;
        roi.Y0 = 20;
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 4; ++y)
                roi.g[x][y] = value(x, y) + 0.5;
        // Double values keep the fraction .5, so any rounding would show.
        checkList(*SplitRegions(roi, 1), [&](const TQROID& item) {
            for (int x = 0; x < item.maxX; ++x)
                for (int y = 0; y < item.maxY; ++y)
                    EXPECT_EQ(item.g[x][y], value(item.X0 - 10 + x, item.Y0 - 20 + y) + 0.5);
        });
    }
}

// ---- filling holes -----------------------------------------------------------------------------

TEST(FillHoles, Cases)
{
    struct Case {
        const char* name;
        int conn;
        std::vector<std::string> mask, filled;
    };
    const Case cases[] = {
        {"ring of eight", 0, {".....", ".###.", ".#.#.", ".###.", "....."},
         {".....", ".###.", ".###.", ".###.", "....."}},
        {"C open to the box edge", 0, {"###", "#..", "###"}, {"###", "#..", "###"}},
        // The centre touches the outside only at its corners.
        {"diamond, four-connected background", 0, {".#.", "#.#", ".#."}, {".#.", "###", ".#."}},
        {"diamond, eight-connected background", 1, {".#.", "#.#", ".#."}, {".#.", "#.#", ".#."}},
        {"two holes touching at a corner", 0, {"####", "#.##", "##.#", "####"},
         {"####", "####", "####", "####"}},
        {"one pixel high", 0, {"..###.."}, {"..###.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The origin (3, -2), including a negative y, must survive the fill.
        TQROIL roi = MaskOf(c.mask, 3, -2);
        FillHoles(roi, c.conn);
        EXPECT_EQ(TextOf(roi), c.filled);
        EXPECT_EQ(roi.X0, 3);
        EXPECT_EQ(roi.Y0, -2);
    }
}

TEST(FillHoles, MatchesThePlainReferenceOverSizesAndMasks)
{
    std::mt19937 rng(5);
    for (const MaskSize& size : KernelSizes())
        for (int conn : {0, 1})
            for (double density : {0.5, 0.75}) {
                SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " conn " << conn
                                                << " density " << density);
                TQROIL roi(size.w, size.h);
                FillRandom(roi, rng, density, false);
                // The expected text is computed first, because FillHoles changes roi in place.
                const auto want = ReferenceFillHoles(roi, conn);
                FillHoles(roi, conn);
                EXPECT_EQ(TextOf(roi), want);
            }
}

// ---- keeping the largest region ----------------------------------------------------------------

TEST(KeepLargestRegion, Cases)
{
    struct Case {
        const char* name;
        std::vector<std::string> mask;
        int conn;
        bool result;
        std::vector<std::string> kept;
    };
    // Largest of three: the left pair has 2 pixels, (2, 2) has 1 and the right group has 4, so
    // only the right group stays. In the tie both regions hold 2 pixels, and (0, 1) comes before
    // (3, 0) in column order.
    const Case cases[] = {
        {"largest of three", {"#..##", "#...#", "..#.#"}, 1, true, {"...##", "....#", "....#"}},
        // Equal sizes: the region whose first pixel comes first in column order stays.
        {"tie", {"...##", "##..."}, 1, true, {".....", "##..."}},
        {"diagonal pair is one region with conn 1", {"#..", ".#.", "..#"}, 1, true, {"#..", ".#.", "..#"}},
        {"diagonal pair splits with conn 0", {"##.", "..#"}, 0, true, {"##.", "..."}},
        {"no region, twos are cleared too", {".2.", "..."}, 1, false, {"...", "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQROIL roi = MaskOf(c.mask, 7, 9);
        // Returns whether a region was found. With none, the whole mask, 2s included, is cleared.
        EXPECT_EQ(KeepLargestRegion(roi, c.conn), c.result);
        EXPECT_EQ(TextOf(roi), c.kept);
    }
}

// ---- borders -----------------------------------------------------------------------------------

TEST(ExtractBorder, RimAndFourNeighbourBorderInColumnOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> mask;
        std::vector<std::pair<int, int>> points;
    };
    // Border points are set pixels on the ROI rim or with an unset four-neighbour, listed columns
    // outer and rows inner. An empty mask still returns true, with no points.
    const Case cases[] = {
        {"block inside", {".....", ".###.", ".###.", ".###.", "....."},
         {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}},
        {"full ROI: the rim", {"###", "###", "###"},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"any nonzero value counts", {"2#", ".."}, {{0, 0}, {1, 0}}},
        {"empty", {"...", "..."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQROIL roi = MaskOf(c.mask, 40, 50);
        TQEdge edge;
        edge.SetColor(0x00FF00);
        edge.AddPoint(99, 99, 0, 0);  // cleared first
        EXPECT_TRUE(ExtractBorder(roi, edge));
        ASSERT_EQ(edge.Count(), int(c.points.size()));
        for (int k = 0; k < edge.Count(); ++k) {
            const TQPoint* p = edge.Get(k);
            // Each point holds ROI coordinates together with the ROI origin and the edge colour.
            EXPECT_EQ(std::make_pair(p->x, p->y), c.points[std::size_t(k)]);
            EXPECT_EQ(p->X0, 40);
            EXPECT_EQ(p->Y0, 50);
            EXPECT_EQ(p->Color, 0x00FF00u);
        }
    }
}

// ---- shape measures ----------------------------------------------------------------------------

TEST(ShapeMeasures, WorkedValues)
{
    struct Case {
        const char* name;
        std::vector<std::string> mask;
        double area, perimeter, compactness;
    };
    // For 2 x 2, four corner windows with one pixel, four edge windows with two side by side and
    // one full window give area 1 + 2 + 1 = 4 and perimeter 4 + 4 * 0.7071067. For the diagonal
    // pair, area is 6/4 + 3/4 = 2.25 and perimeter is 0.7071067 * (6 + 2). 0.07957747154594767 is
    // 1 / (4 pi).
    const Case cases[] = {
        {"single pixel", {"...", ".#.", "..."}, 1.0, 2.8284268, 2.8284268 * 2.8284268 * 0.07957747154594767},
        {"2 x 2", {"##", "##"}, 4.0, 6.8284268, 6.8284268 * 6.8284268 * 0.07957747154594767 / 4},
        // Two diagonal pixels: Q1 = 6, QD = 1.
        {"diagonal pair", {"#.", ".#"}, 2.25, 0.7071067 * 8, 0.7071067 * 8 * 0.7071067 * 8 * 0.07957747154594767 / 2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQROIL roi = MaskOf(c.mask);
        double area = 0, perimeter = 0, compactness = 0;
        EXPECT_TRUE(ShapeMeasures(roi, area, perimeter, compactness));
        EXPECT_DOUBLE_EQ(area, c.area);
        EXPECT_DOUBLE_EQ(perimeter, c.perimeter);
        EXPECT_DOUBLE_EQ(compactness, c.compactness);
    }
    // The lone-pixel compactness itself comes to about 0.6366.
    EXPECT_NEAR(2.8284268 * 2.8284268 * 0.07957747154594767, 0.6366, 1e-4);

    TQROIL empty = MaskOf({"...", "..."});
    double area = 0, perimeter = 0, compactness = 0;
    // An empty mask returns false and sets all three outputs to -1.
    EXPECT_FALSE(ShapeMeasures(empty, area, perimeter, compactness));
    EXPECT_EQ(area, -1.0);
    EXPECT_EQ(perimeter, -1.0);
    EXPECT_EQ(compactness, -1.0);
}

TEST(ShapeMeasures, MatchThePlainReferenceOverSizesAndMasks)
{
    std::mt19937 rng(23);
    for (const MaskSize& size : KernelSizes())
        for (double density : {0.2, 0.5, 0.9}) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " density " << density);
            TQROIL roi(size.w, size.h);
            // Masks include 2s; any nonzero value counts as set, both here and in ReferenceShape.
            FillRandom(roi, rng, density, true);
            double area = 0, perimeter = 0, compactness = 0;
            const bool any = ShapeMeasures(roi, area, perimeter, compactness);
            // Success must match whether any pixel is nonzero.
            EXPECT_EQ(any, roi.CountL(false) > 0);
            if (!any)
                continue;
            const auto want = ReferenceShape(roi);
            EXPECT_NEAR(area, want[0], 1e-9);
            EXPECT_NEAR(perimeter, want[1], 1e-9);
            EXPECT_NEAR(compactness, want[2], 1e-9);
        }
}
