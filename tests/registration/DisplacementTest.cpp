// The displacement field: grid geometry, matching of known shifts, ties, fold correction,
// rounding, messages, worker pools and what reaches the progress bar and the previews.
#include "registration/Displacement.h"

#include "FieldTestSupport.h"
#include "QLib/QLibImage.h"
#include "QLib/QStatus.h"
#include "registration/VisionBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using fieldtest::RecordedMessages;
using fieldtest::Texture;

// Texts() is compared verbatim in the message tests, so this must match the field's own error text
// character for character, including its spelling.
const char* const Msg35 =
    "Internal error #35: Left and ricght image are differnt in size - no template matching can be performed.";
// The tests expect this single text both for images that are small but still get a full field and
// for tiny or empty ones.
const char* const Msg39 = "Internal error #39: Images too small for template matching.";

// ---- grid geometry --------------------------------------------------------------------------------

struct GridCase {
    // Image size in pixels that CellSize and TCoverage2D are given.
    int width, height;
    // Scale passed to CellSize; the cases include zero, negative and NaN.
    double pixelsPerMM;
    // Expected cell side T, segment counts per axis and the pixel where the first segment starts
    // on each axis.
    int cell, countX, countY, offsetX, offsetY;
};

class GridGeometryTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridGeometryTest, CellsOfAboutTwoCentimetres)
{
    const GridCase& c = GetParam();
    // CellSize alone picks T; the grid built below only checks how T divides the image.
    const int t = TDisplacement::CellSize(c.width, c.height, c.pixelsPerMM);
    EXPECT_EQ(t, c.cell);
    // Each count is the axis length divided by T and floored, and Offset is half the leftover,
    // floored. For example, 3000 / 101 gives 29 cells using 2929 pixels; the 71 left give an
    // offset of 35.
    TCoverage2D grid(c.width, c.height, t, t);
    EXPECT_TRUE(grid.Init());
    EXPECT_EQ(grid.CountX(), c.countX);
    EXPECT_EQ(grid.CountY(), c.countY);
    EXPECT_EQ(grid.X->Offset, c.offsetX);
    EXPECT_EQ(grid.Y->Offset, c.offsetY);
}

// Every row follows count = floor(length / T) and offset = floor((length - count * T) / 2). For
// example, 1104 / 145 gives 7 rows using 1015 pixels, so the offset is 89 / 2 = 44.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridGeometryTest,
    ::testing::Values(
        // 30 x 20 cells of 2 cm give T = 100, made odd: 101.
        GridCase{3000, 2000, 5.0, 101, 29, 19, 35, 40},
        // 60 and 40 cells are capped at 50 and 40: T = min(12, 10) = 10 -> 11; more than 50 columns.
        GridCase{600, 400, 0.5, 11, 54, 36, 3, 2},
        // Below 5 cells per axis: 5; an odd T stays.
        GridCase{40, 60, 1.0, 9, 4, 6, 2, 3},
        GridCase{1453, 1104, 7.263, 145, 10, 7, 1, 44},
        // Scales that are no positive number: 0 -> 50 cells, negative or NaN -> 5 cells.
        GridCase{3000, 2000, 0.0, 41, 73, 48, 3, 16},
        GridCase{3000, 2000, -1.0, 401, 7, 4, 96, 198},
        GridCase{3000, 2000, std::nan(""), 401, 7, 4, 96, 198}));

struct SegmentCase {
    // A position on the 3000-pixel axis, which may lie before the first centre or outside the
    // axis.
    int p;
    // The expected centre of SegmentBelow and of SegmentAbove for p.
    int below, above;  // centres, -1 for none
};

class SegmentTest : public ::testing::TestWithParam<SegmentCase> {};

// The cases fit index = (p - 85) / 101 with C++ truncation: p = -15 gives -100 / 101 = 0, while p
// = -16 gives -101 / 101 = -1, which is no segment. SegmentAbove is the next index, and past index
// 28 there is none.
TEST_P(SegmentTest, BelowAndAboveAtBothEnds)
{
    // 3000 pixels in 29 segments of 101 after 35 pixels: centres 85, 186, ..., 2913.
    TCoverage1D axis(3000, 101);
    ASSERT_TRUE(axis.Init());
    // A missing segment reports -1 from Center(), so "none" can be compared like any other centre.
    EXPECT_EQ(axis.SegmentBelow(GetParam().p).Center(), GetParam().below);
    EXPECT_EQ(axis.SegmentAbove(GetParam().p).Center(), GetParam().above);
}

INSTANTIATE_TEST_SUITE_P(Cases, SegmentTest,
                         ::testing::Values(SegmentCase{0, 85, 186}, SegmentCase{84, 85, 186}, SegmentCase{85, 85, 186},
                                           SegmentCase{185, 85, 186}, SegmentCase{186, 186, 287},
                                           SegmentCase{-15, 85, 186},  // truncation toward zero
                                           SegmentCase{-16, -1, 85}, SegmentCase{2912, 2812, 2913},
                                           SegmentCase{2913, 2913, -1}, SegmentCase{2999, 2913, -1}));

TEST(Coverage, SegmentsAndMissingSegments)
{
    TCoverage1D axis(3000, 101);
    ASSERT_TRUE(axis.Init());
    // Segment k starts at Offset + k * T and centres T / 2 = 50 pixels further on, so segment 28
    // starts at 2863 and centres at 2913.
    EXPECT_EQ(axis.SegmentAt(0).Start(), 35);
    EXPECT_EQ(axis.SegmentAt(28).Start(), 35 + 28 * 101);
    EXPECT_EQ(axis.SegmentAt(28).Center(), 2913);
    // Any index outside 0..CountX-1 yields a segment whose Start and Center are both -1, not a
    // read past the end.
    EXPECT_EQ(axis.SegmentAt(29).Start(), -1);
    EXPECT_EQ(axis.SegmentAt(-1).Center(), -1);
    TCoverage1D none(100, 101);
    // Init fails when the axis is shorter than one cell (100 < 101) or the cell size is zero.
    EXPECT_FALSE(none.Init());
    TCoverage1D zero(100, 0);
    EXPECT_FALSE(zero.Init());
    TCoverage2D flat(3000, 50, 101, 101);
    // A 2D coverage fails when either axis fails; here the height of 50 cannot hold a 101-pixel
    // cell.
    EXPECT_FALSE(flat.Init());
}

TEST(DisplacementGeometry, SearchWindowsAreShiftedNotShrunkAtTheBorder)
{
    // Only the geometry is read; the pixels stay uninitialised.
    const cv::Mat image(2000, 3000, CV_8UC3);
    TDisplacement field(image, image, 5.0);
    // CellAt reads the grid, so CreateGrid has to succeed first.
    ASSERT_TRUE(field.CreateGrid());
    struct Row {
        int i, j;
        cv::Rect templ, search;
    };
    // In these rows the search window is the template moved up and left by T, 3T wide, and clamped
    // into [0, size - 1 - 3T]. Cell (14, 9) gives 1449 - 101 = 1348. The last cell would start at
    // 2762 but is pushed back to 2696.
    const Row rows[] = {
        // Template at the left and top edges: window at 0, still 3T wide.
        {0, 0, {35, 40, 101, 101}, {0, 0, 303, 303}},
        {1, 1, {136, 141, 101, 101}, {35, 40, 303, 303}},
        // Last cells: the window keeps one pixel from the right and bottom borders.
        {28, 18, {2863, 1858, 101, 101}, {3000 - 1 - 303, 2000 - 1 - 303, 303, 303}},
        {14, 9, {1449, 949, 101, 101}, {1348, 848, 303, 303}},
    };
    for (const Row& r : rows) {
        const TCellGeometry c = field.CellAt(r.i, r.j);
        EXPECT_EQ(c.Template, r.templ) << r.i << "," << r.j;
        EXPECT_EQ(c.Search, r.search) << r.i << "," << r.j;
        // The centre is Template.x + T / 2 with integer division: 101 / 2 = 50.
        EXPECT_EQ(c.CenterX, r.templ.x + 50);
        EXPECT_EQ(c.CenterY, r.templ.y + 50);
    }
}

// ---- matching known images ------------------------------------------------------------------------

// Every grid node of the field.
template <class F>
void ForEachNode(const TDisplacement& field, F&& f)
{
    // Columns form the outer loop and rows the inner one. This is the cell numbering n = i *
    // CountY + j that the preview test uses to find cell n.
    for (int i = 0; i < field.Grid->CountX(); ++i)
        for (int j = 0; j < field.Grid->CountY(); ++j)
            f(field.Grid->SegmentX(i).Center(), field.Grid->SegmentY(j).Center());
}

// Compute fills every pixel, not only the nodes. The check covers all 320 x 240 positions and all
// three presence flags.
TEST(DisplacementField, IdenticalImagesGiveZeroEverywhere)
{
    const cv::Mat image = Texture(320, 240, 11);
    TDisplacement field(image, image.clone(), 1.0);
    field.Compute();
    // Scores are checked only at nodes, where a template matched itself exactly. The fields are
    // indexed [x][y].
    ForEachNode(field, [&](int x, int y) { EXPECT_NEAR(field.Quality->g[x][y], 1.0, 1e-5); });
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 240; ++y) {
            ASSERT_EQ(field.DX->g[x][y], 0.0) << x << "," << y;
            ASSERT_EQ(field.DY->g[x][y], 0.0) << x << "," << y;
            ASSERT_TRUE(field.DX->l[x][y] && field.DY->l[x][y] && field.Quality->l[x][y]);
        }
}

TEST(DisplacementField, ShiftedFollowUpGivesTheShift)
{
    // Follow-up pixel c shows baseline pixel c - (5, -3): cut from one larger texture. 330 x 240
    // at 1 pixel per mm: cells of 21 after 7 and 4 pixels, so every template's skin is in the
    // baseline too.
    const cv::Mat skin = Texture(370, 280, 12);
    // Follow-up pixel c is skin(c + (5, 13)), which is baseline pixel c + (-5, 3). The field
    // therefore reads follow-up position minus baseline position: (5, -3).
    const cv::Mat baseline = skin(cv::Rect(10, 10, 330, 240)).clone();
    const cv::Mat followUp = skin(cv::Rect(5, 13, 330, 240)).clone();

    TDisplacement nodes(baseline, followUp, 1.0);
    // The tests that call MatchGrid directly always call ClearFields first, and it must succeed.
    ASSERT_TRUE(nodes.ClearFields());
    nodes.MatchGrid();
    int count = 0;
    ForEachNode(nodes, [&](int x, int y) {
        EXPECT_EQ(nodes.DX->g[x][y], 5.0) << x << "," << y;
        EXPECT_EQ(nodes.DY->g[x][y], -3.0) << x << "," << y;
        ++count;
    });
    // JobsDone counts matched cells, one per node, whichever worker matched them.
    EXPECT_EQ(count, nodes.JobsDone);

    TDisplacement field(baseline, followUp, 1.0);
    field.Compute();
    const int t = field.Grid->SizeX();
    // Only positions at least one cell in from every edge are sampled.
    for (int x = t; x < 330 - t; x += 7)
        for (int y = t; y < 240 - t; y += 5) {
            const TDisplacementVector d = field.GetDisplacement(x, y);
            ASSERT_EQ(d.dx, 5) << x << "," << y;
            ASSERT_EQ(d.dy, -3) << x << "," << y;
        }
}

TEST(DisplacementField, TiedCellIsInterpolatedFromItsNeighbours)
{
    const cv::Mat skin = Texture(370, 280, 13);
    const cv::Mat baseline = skin(cv::Rect(10, 10, 330, 240)).clone();
    cv::Mat followUp = skin(cv::Rect(5, 13, 330, 240)).clone();
    TDisplacement field(baseline, followUp, 1.0);
    // CreateGrid is needed before CellAt can give the template rectangle to paint over.
    ASSERT_TRUE(field.CreateGrid());
    // A plain patch over one interior cell's template: its scores are equal everywhere.
    const TCellGeometry cell = field.CellAt(3, 2);
    // A flat template scores the same at every offset, so no single best match exists.
    followUp(cell.Template).setTo(cv::Scalar(120, 140, 170));

    ASSERT_TRUE(field.ClearFields());
    field.MatchGrid();
    // MatchGrid leaves a tie without a value or a score: its flags are cleared and its quality is
    // 0.
    EXPECT_FALSE(field.DX->l[cell.CenterX][cell.CenterY]);
    EXPECT_FALSE(field.Quality->l[cell.CenterX][cell.CenterY]);
    EXPECT_EQ(field.Quality->g[cell.CenterX][cell.CenterY], 0.0);

    TDisplacement full(baseline, followUp, 1.0);
    full.Compute();
    // Compute fills the cleared node from its neighbours. The shift comes back whole and the
    // interpolated score stays high.
    const TDisplacementVector d = full.GetDisplacement(cell.CenterX, cell.CenterY);
    EXPECT_EQ(d.dx, 5);
    EXPECT_EQ(d.dy, -3);
    EXPECT_GT(full.Quality->g[cell.CenterX][cell.CenterY], 0.9);
}

// Unlike a tie, a low score keeps the node: it stays present, holds a zero displacement and keeps
// its score. A weak match therefore pulls interpolation toward no movement.
TEST(DisplacementField, LowScoresCountWithZeroDisplacement)
{
    // Unrelated pictures: scores stay low, so nodes hold 0 but are present with their score.
    const cv::Mat baseline = Texture(300, 300, 14, 1.0);
    const cv::Mat followUp = Texture(300, 300, 15, 1.0);
    TDisplacement field(baseline, followUp, 3.0);
    ASSERT_TRUE(field.ClearFields());
    field.MatchGrid();
    ForEachNode(field, [&](int x, int y) {
        ASSERT_TRUE(field.DX->l[x][y]);
        EXPECT_LE(field.Quality->g[x][y], 0.5);
        EXPECT_EQ(field.DX->g[x][y], 0.0);
        EXPECT_EQ(field.DY->g[x][y], 0.0);
    });
}

// ---- fold correction ------------------------------------------------------------------------------

// 550 x 550 at 5 pixels per mm: 4 x 4 cells of 111, nodes at 108, 219, 330, 441.
struct FoldCase {
    // Written into the test name after non-alphanumerics become underscores.
    const char* name;
    // Pixel position of the examined node, one of 108, 219, 330 and 441 on each axis.
    cv::Point node;
    // Displacement written at that node over the uniform (4, -2) of all the others.
    cv::Point2d nodeShift;
    // Optional further edits to flags or neighbours, run before CorrectFolds.
    std::function<void(TDisplacement&)> extra;
    // Displacement the node must hold after one CorrectFolds pass.
    cv::Point2d expected;
    // Expected return of CorrectFolds, which is true when any node in the grid moved, not only
    // this one.
    bool changed;
};

class FoldTest : public ::testing::TestWithParam<FoldCase> {};

// Sets one pixel as a full node: both displacements, all three presence flags and a score of 1.
// Callers lower Quality afterwards where a case needs a weaker score.
void SetNode(TDisplacement& f, int x, int y, double dx, double dy)
{
    f.DX->g[x][y] = dx;
    f.DY->g[x][y] = dy;
    f.DX->l[x][y] = f.DY->l[x][y] = f.Quality->l[x][y] = 1;
    f.Quality->g[x][y] = 1.0;
}

TEST_P(FoldTest, NodeOutsideItsNeighboursMovesToTheirCentroid)
{
    const FoldCase& c = GetParam();
    // Black pixels are enough, since these tests write node values by hand and never match.
    const cv::Mat image(550, 550, CV_8UC3, cv::Scalar(0, 0, 0));
    TDisplacement field(image, image, 5.0);
    ASSERT_TRUE(field.ClearFields());
    ASSERT_TRUE(field.CreateGrid());
    // 550 / 111 = 4 cells, leaving 106, so the offset is 53 and the centres are 53 + 55 = 108,
    // then 219, 330 and 441.
    ASSERT_EQ(field.Grid->SizeX(), 111);
    // Every node starts at (4, -2), so in the simple cases the centroid of the neighbours is the
    // node position plus (4, -2).
    ForEachNode(field, [&](int x, int y) { SetNode(field, x, y, 4.0, -2.0); });
    SetNode(field, c.node.x, c.node.y, c.nodeShift.x, c.nodeShift.y);
    if (c.extra)
        c.extra(field);
    // One pass only; repeated passes are exercised in the densify test.
    EXPECT_EQ(field.CorrectFolds(), c.changed);
    EXPECT_EQ(field.DX->g[c.node.x][c.node.y], c.expected.x);
    EXPECT_EQ(field.DY->g[c.node.x][c.node.y], c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldTest,
    ::testing::Values(
        // Displaced past its right neighbour: back to the centroid of the four, which all moved by (4, -2).
        FoldCase{"folded", {219, 219}, {150, 0}, nullptr, {4, -2}, true},
        FoldCase{"folded upwards", {330, 330}, {0, -200}, nullptr, {4, -2}, true},
        // Exactly on the edge from the left neighbour (112, 217) to the upper one (223, 106).
        FoldCase{"on an edge", {219, 219}, {-54.5, -54.5}, nullptr, {-54.5, -54.5}, false},
        FoldCase{"inside", {219, 219}, {20, 30}, nullptr, {20, 30}, false},
        // Border nodes have no quadrilateral and are left alone (their interior neighbours,
        // now folded in turn, move).
        FoldCase{"left border", {108, 219}, {300, 0}, nullptr, {300, 0}, true},
        FoldCase{"bottom border", {219, 441}, {0, -300}, nullptr, {0, -300}, true},
        // A neighbour without a value: not examined.
        FoldCase{"neighbour missing", {219, 219}, {150, 0},
                 [](TDisplacement& f) { f.DX->l[330][219] = 0; }, {150, 0}, false},
        // A node without both values is not examined (as a neighbour its x value still counts).
        FoldCase{"node without value", {219, 219}, {150, 0},
                 [](TDisplacement& f) { f.DY->l[219][219] = 0; }, {150, 0}, true},
        // Neighbours displaced differently: the centroid of where they went.
        FoldCase{"uneven neighbours", {219, 219}, {-150, 0},
                 [](TDisplacement& f) {
                     // The four neighbours land at (118, 219), (219, 114), (328, 219) and (219,
                     // 330). Their centroid is (221, 220.5), which from node (219, 219) is
                     // displacement (2, 1.5).
                     SetNode(f, 108, 219, 10, 0);
                     SetNode(f, 219, 108, 0, 6);
                     SetNode(f, 330, 219, -2, 0);
                     SetNode(f, 219, 330, 0, 0);
                 },
                 {2, 1.5}, true}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so spaces
        // and other characters become '_'.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// ---- nodes that disagree with their neighbours -----------------------------------------------------

// Same grid: T = 111, so a node may differ by up to 11.1 pixels from the median of its neighbours.
struct OutlierCase {
    // Case name, sanitised like the fold cases.
    const char* name;
    // Edits the uniform (4, -2) grid into the case's node values and flags.
    std::function<void(TDisplacement&)> setup;
    // Node positions RejectOutliers must clear; every other node must keep its prior values.
    std::vector<cv::Point> cleared;
};

class OutlierTest : public ::testing::TestWithParam<OutlierCase> {};

TEST_P(OutlierTest, NodesFarFromTheirNeighboursAreCleared)
{
    const OutlierCase& c = GetParam();
    const cv::Mat image(550, 550, CV_8UC3, cv::Scalar(0, 0, 0));
    TDisplacement field(image, image, 5.0);
    ASSERT_TRUE(field.ClearFields());
    ASSERT_TRUE(field.CreateGrid());
    ForEachNode(field, [&](int x, int y) { SetNode(field, x, y, 4.0, -2.0); });
    c.setup(field);
    // Values before RejectOutliers, so every node left alone can be compared with what it held.
    TQROID dx(*field.DX), dy(*field.DY);
    // RejectOutliers returns how many nodes it cleared.
    EXPECT_EQ(field.RejectOutliers(), static_cast<int>(c.cleared.size()));
    ForEachNode(field, [&](int x, int y) {
        const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), cv::Point(x, y)) != c.cleared.end();
        if (cleared) {
            // A cleared node loses all three flags and its score drops to 0, as a tie does after
            // MatchGrid.
            EXPECT_FALSE(field.DX->l[x][y] || field.DY->l[x][y] || field.Quality->l[x][y]) << x << "," << y;
            EXPECT_EQ(field.Quality->g[x][y], 0.0);
        } else {
            EXPECT_EQ(field.DX->l[x][y], dx.l[x][y]) << x << "," << y;
            EXPECT_EQ(field.DX->g[x][y], dx.g[x][y]) << x << "," << y;
            EXPECT_EQ(field.DY->g[x][y], dy.g[x][y]) << x << "," << y;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlierTest,
    ::testing::Values(
        OutlierCase{"interior", [](TDisplacement& f) { SetNode(f, 219, 219, 40, -2); }, {{219, 219}}},
        OutlierCase{"corner", [](TDisplacement& f) { SetNode(f, 441, 108, 4, 30); }, {{441, 108}}},
        OutlierCase{"border low score", [](TDisplacement& f) { SetNode(f, 108, 330, 0, 0); f.Quality->g[108][330] = 0.3; }, {}},
        OutlierCase{"two side by side",
                    [](TDisplacement& f) {
                        // Each of the two counts the other among its eight neighbours, but the
                        // median stays (4, -2), so both are cleared.
                        SetNode(f, 219, 219, 60, 50);
                        SetNode(f, 330, 219, 61, 50);
                    },
                    {{219, 219}, {330, 219}}},
        OutlierCase{"just inside the limit", [](TDisplacement& f) { SetNode(f, 219, 219, 4 + 11, -2 - 11); }, {}},
        OutlierCase{"just outside the limit", [](TDisplacement& f) { SetNode(f, 219, 219, 4, -2 - 11.2); }, {{219, 219}}},
        // 4.4 pixels more per cell to the right: a steep field, but no node disagrees.
        OutlierCase{"steep smooth field",
                    [](TDisplacement& f) { ForEachNode(f, [&](int x, int y) { SetNode(f, x, y, 0.04 * x, -0.03 * y); }); },
                    {}},
        // Judged on fewer than three neighbours: kept.
        OutlierCase{"too few neighbours",
                    [](TDisplacement& f) {
                        // With both flags cleared no node is present, so each of the three set
                        // next has only two present neighbours.
                        ForEachNode(f, [&](int x, int y) { f.DX->l[x][y] = f.DY->l[x][y] = 0; });
                        SetNode(f, 108, 108, 50, 50);
                        SetNode(f, 219, 108, 0, 0);
                        SetNode(f, 108, 219, 0, 0);
                    },
                    {}},
        // Only present neighbours count: three of eight are enough.
        OutlierCase{"sparse neighbours",
                    [](TDisplacement& f) {
                        // Clearing DX presence alone takes a node out of the count. Left are (330,
                        // 219), (219, 330) and (330, 330) at (4, -2), and -30 is 34 away in x.
                        for (const cv::Point p : {cv::Point(108, 108), cv::Point(219, 108), cv::Point(330, 108),
                                                  cv::Point(108, 219), cv::Point(108, 330)})
                            f.DX->l[p.x][p.y] = 0;
                        SetNode(f, 219, 219, -30, -2);
                    },
                    {{219, 219}}}),
    [](const auto& info) {
        // Same sanitising as the fold test names.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// ---- queries --------------------------------------------------------------------------------------

TEST(DisplacementQuery, RoundsHalvesToEvenAndIsZeroOutside)
{
    const cv::Mat image(60, 80, CV_8UC3, cv::Scalar(0, 0, 0));
    TDisplacement field(image, image, 1.0);
    // Before ClearFields there is no field at all, and the query answers 0 rather than failing.
    EXPECT_EQ(field.GetDisplacement(10, 10).dx, 0);  // before any field
    ASSERT_TRUE(field.ClearFields());
    // Pairs of stored value and expected result: exact halves go to the even neighbour (2.5 -> 2,
    // 3.5 -> 4, -2.5 -> -2, 0.5 -> 0), other values to the nearest integer.
    const double values[][2] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.49, 2}, {2.51, 3}, {-0.4, 0}};
    int y = 0;
    for (const auto& v : values) {
        // A pixel whose three flags are set is answered from its stored value without
        // interpolation. Each value sits on its own row y, and dy is stored negated to check
        // negative rounding too.
        SetNode(field, 5, y, v[0], -v[0]);
        const TDisplacementVector d = field.GetDisplacement(5, y);
        EXPECT_EQ(d.dx, static_cast<int>(v[1])) << v[0];
        EXPECT_EQ(d.dy, -static_cast<int>(v[1])) << -v[0];
        ++y;
    }
    for (const cv::Point p : {cv::Point(-1, 0), cv::Point(80, 0), cv::Point(0, -1), cv::Point(0, 60), cv::Point(-5, 70)}) {
        // A 7 is planted at the in-range pixel nearest each outside point. If the query clamped
        // positions into the image it would read that 7 instead of 0.
        SetNode(field, std::clamp(p.x, 0, 79), std::clamp(p.y, 0, 59), 7, 7);
        const TDisplacementVector d = field.GetDisplacement(p.x, p.y);
        EXPECT_EQ(d.dx, 0) << p;
        EXPECT_EQ(d.dy, 0) << p;
    }
}

// The analysis keeps only the rounded field once it is complete: every position (and every one
// outside) answers as before; an incomplete field keeps its values and still interpolates.
TEST(DisplacementQuery, RoundedFieldAnswersAsTheFullOne)
{
    const cv::Mat baseline = Texture(203, 151, 33);
    const cv::Mat followUp = fieldtest::Warp(baseline, [](int x, int y) { return cv::Point2d(2.3 + 0.02 * y, -1.6 + 0.015 * x); });
    TDisplacement full(baseline, followUp, 1.5), kept(baseline, followUp, 1.5);
    full.Compute();
    kept.Compute();
    // After a complete Compute, KeepRoundedOnly succeeds and releases the three double fields.
    // Queries must then come from the rounded values alone.
    ASSERT_TRUE(kept.KeepRoundedOnly());
    EXPECT_FALSE(kept.DX || kept.DY || kept.Quality);
    int moved = 0;
    // Starting at -2 and running two past each edge also compares the answers outside the image.
    for (int x = -2; x < 205; ++x)
        for (int y = -2; y < 153; ++y) {
            const TDisplacementVector a = full.GetDisplacement(x, y), b = kept.GetDisplacement(x, y);
            ASSERT_EQ(a.dx, b.dx) << x << "," << y;
            ASSERT_EQ(a.dy, b.dy) << x << "," << y;
            moved += a.dx != 0 || a.dy != 0;
        }
    // Guards against both fields agreeing only because they answer 0 everywhere.
    EXPECT_GT(moved, 1000);

    TDisplacement open(baseline, baseline, 1.5);
    ASSERT_TRUE(open.ClearFields());
    // A field that only went through ClearFields is incomplete. KeepRoundedOnly refuses and leaves
    // DX, DY and Quality in place.
    EXPECT_FALSE(open.KeepRoundedOnly());
    EXPECT_TRUE(open.DX && open.DY && open.Quality);
}

TEST(DisplacementQuery, PositionsBetweenNodesWeighByScoreAndDistance)
{
    const cv::Mat image(550, 550, CV_8UC3, cv::Scalar(0, 0, 0));
    TDisplacement field(image, image, 5.0);
    ASSERT_TRUE(field.ClearFields());
    ASSERT_TRUE(field.CreateGrid());
    // Corners of (250, 230): (219, 219), (219, 330), (330, 219), (330, 330).
    SetNode(field, 219, 219, 2.0, 1.0);
    SetNode(field, 330, 219, 6.0, -1.0);
    field.Quality->g[330][219] = 0.5;
    // (219, 330) has no match (quality 0); (330, 330) scored 0.25 and so holds 0.
    SetNode(field, 330, 330, 0.0, 0.0);
    field.Quality->g[330][330] = 0.25;
    // The query writes the interpolated result into the fields at (250, 230), which the checks
    // below read back.
    field.GetDisplacement(250, 230);
    // Each corner weighs score / (distance + 0.001). The distance from (250, 230) to (219, 219) is
    // (31, 11) and to (330, 219) is (80, 11).
    const double w1 = 1.0 / (std::hypot(31.0, 11.0) + 0.001);
    const double w2 = 0.5 / (std::hypot(80.0, 11.0) + 0.001);
    // (330, 330) is (80, 100) away. Its 0.25 weight joins the sum and the score average but adds 0
    // to dx and dy. (219, 330) has score 0 and contributes nothing.
    const double w3 = 0.25 / (std::hypot(80.0, 100.0) + 0.001);
    const double sum = w1 + w2 + w3;
    EXPECT_NEAR(field.DX->g[250][230], (2.0 * w1 + 6.0 * w2) / sum, 1e-12);
    EXPECT_NEAR(field.DY->g[250][230], (1.0 * w1 - 1.0 * w2) / sum, 1e-12);
    // The interpolated score is the same weighted mean taken over the corners' scores.
    EXPECT_NEAR(field.Quality->g[250][230], (w1 + 0.5 * w2 + 0.25 * w3) / sum, 1e-12);
    EXPECT_TRUE(field.DX->l[250][230] && field.DY->l[250][230] && field.Quality->l[250][230]);
    // No corner with a score: 0.
    field.GetDisplacement(20, 500);
    EXPECT_EQ(field.DX->g[20][500], 0.0);
    EXPECT_EQ(field.Quality->g[20][500], 0.0);
}

TEST(DisplacementQuery, SmoothingAveragesOverOneCell)
{
    // T = 111: a single 1 spreads to 1 / 111^2 over the 111 x 111 window around it.
    const cv::Mat image(550, 550, CV_8UC3, cv::Scalar(0, 0, 0));
    TDisplacement field(image, image, 5.0);
    ASSERT_TRUE(field.ClearFields());
    ASSERT_TRUE(field.CreateGrid());
    // Every pixel is marked present first, so the smoothing window sees defined values everywhere.
    field.DX->FillL(1);
    field.DY->FillL(1);
    field.DX->g[200][300] = 1.0;
    field.DY->g[200][300] = -1.0;
    field.Quality->g[200][300] = 0.75;
    // With T = 111 odd, the window reaches 55 pixels each way: (255, 300) still sees the single 1
    // and (256, 300) does not.
    field.Smooth();
    const double share = 1.0 / (111.0 * 111.0);
    for (const cv::Point p : {cv::Point(200, 300), cv::Point(255, 300), cv::Point(145, 245), cv::Point(200, 355)}) {
        EXPECT_NEAR(field.DX->g[p.x][p.y], share, 1e-15) << p;
        EXPECT_NEAR(field.DY->g[p.x][p.y], -share, 1e-15) << p;
    }
    for (const cv::Point p : {cv::Point(256, 300), cv::Point(144, 300), cv::Point(200, 356), cv::Point(200, 244)}) {
        EXPECT_EQ(field.DX->g[p.x][p.y], 0.0) << p;
        EXPECT_EQ(field.DY->g[p.x][p.y], 0.0) << p;
    }
    // Smooth changes only DX and DY; Quality keeps its 0.75.
    EXPECT_EQ(field.Quality->g[200][300], 0.75);
}

// ---- messages and odd images ----------------------------------------------------------------------

// The field shows nothing itself: its faults come back from Compute (and stay in Outcome).
TEST(DisplacementMessages, DifferentSizesStopWithAZeroField)
{
    // Catches any message the field would show itself; it must stay empty because faults come back
    // only through CoreResult.
    RecordedMessages messages;
    const cv::Mat baseline = Texture(200, 150, 16);
    // Sizes differing in width only, in height only, and in both.
    for (const cv::Size other : {cv::Size(201, 150), cv::Size(200, 149), cv::Size(120, 300)}) {
        TDisplacement field(baseline, Texture(other.width, other.height, 17), 1.0);
        const varnel::CoreResult r = field.Compute();
        EXPECT_EQ(r.Texts(), QStringList{QString(Msg35)}) << other;
        ASSERT_NE(field.DX, nullptr);
        // The zero field is allocated at the baseline's size, so queries still have a full-size
        // field behind them.
        EXPECT_EQ(field.DX->maxX, 200);
        EXPECT_EQ(field.DX->maxY, 150);
        // Starting at -1 and ending at 200 also covers the positions outside.
        for (int x = -1; x <= 200; x += 3)
            for (int y = -1; y <= 150; y += 3) {
                const TDisplacementVector d = field.GetDisplacement(x, y);
                ASSERT_EQ(d.dx, 0);
                ASSERT_EQ(d.dy, 0);
            }
        // Outcome keeps exactly the one text, so the queries afterwards added nothing.
        EXPECT_EQ(field.Outcome.Texts(), QStringList{QString(Msg35)}) << "no further fault from the queries";
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST(DisplacementMessages, SmallImagesWarnAndStillGetAField)
{
    RecordedMessages messages;
    const cv::Mat skin = Texture(60, 70, 18);
    const cv::Mat baseline = skin(cv::Rect(4, 4, 45, 60)).clone();
    // Follow-up pixel c is skin(c + (2, 5)), which is baseline c + (-2, 1), giving displacement
    // (2, -1).
    const cv::Mat followUp = skin(cv::Rect(2, 5, 45, 60)).clone();  // shift (2, -1)
    TDisplacement field(baseline, followUp, 1.0);
    const varnel::CoreResult r = field.Compute();
    EXPECT_EQ(r.Texts(), QStringList{QString(Msg39)});
    // 45 pixels wide at 1 px/mm falls to the five-cell minimum per axis. The warning comes back,
    // yet the field is computed.
    EXPECT_EQ(field.Grid->CountX(), 5);
    const TDisplacementVector d = field.GetDisplacement(22, 30);
    EXPECT_EQ(d.dx, 2);
    EXPECT_EQ(d.dy, -1);
    EXPECT_TRUE(messages.texts.empty());
}

TEST(DisplacementMessages, TinyAndEmptyImagesReadNothingOutside)
{
    RecordedMessages messages;
    // Sizes below, at and just above a few pixels per side, and one only 12 wide. None may throw
    // or leave a pixel without a value.
    for (const cv::Size s : {cv::Size(1, 1), cv::Size(3, 3), cv::Size(2, 7), cv::Size(9, 4), cv::Size(12, 60)}) {
        const cv::Mat image = Texture(s.width, s.height, 19);
        TDisplacement field(image, image.clone(), 1.0);
        varnel::CoreResult r;
        EXPECT_NO_THROW(r = field.Compute()) << s;
        EXPECT_EQ(r.Texts(), QStringList{QString(Msg39)}) << s;
        ASSERT_NE(field.DX, nullptr);
        for (int x = 0; x < s.width; ++x)
            for (int y = 0; y < s.height; ++y)
                ASSERT_TRUE(field.DX->l[x][y]) << s;
        // Every cell of whatever grid was built is still matched.
        EXPECT_EQ(field.JobsDone, field.Grid->CountX() * field.Grid->CountY());
    }
    TDisplacement empty{cv::Mat(), cv::Mat(), 1.0};
    varnel::CoreResult r;
    EXPECT_NO_THROW(r = empty.Compute());
    EXPECT_EQ(r.Texts(), QStringList{QString(Msg39)});
    // With no pixels no field is allocated; the query on it still answers 0.
    EXPECT_EQ(empty.DX, nullptr);
    EXPECT_EQ(empty.GetDisplacement(0, 0).dx, 0);
    EXPECT_TRUE(messages.texts.empty());
}

// ---- workers, progress and previews ---------------------------------------------------------------

cv::Point2d SmoothWarp(int x, int y)
{
    // Smooth warp of up to about 4 pixels, similar to the accuracy test's warp but varying faster.
    return {3.0 * std::sin(x / 60.0) + 1.0, 2.5 * std::cos(y / 45.0 + x / 150.0)};
}

bool SameField(const TQROID& a, const TQROID& b)
{
    // Bytewise comparison of values and flags: equal results must be bit-identical, not just
    // close.
    return a.maxX == b.maxX && a.maxY == b.maxY &&
           std::memcmp(a.g.Data(), b.g.Data(), a.g.Count() * sizeof(double)) == 0 &&
           std::memcmp(a.l.Data(), b.l.Data(), a.l.Count()) == 0;
}

TEST(DisplacementWorkers, ResultDoesNotDependOnThePoolSize)
{
    const cv::Mat baseline = Texture(400, 300, 20);
    cv::Mat followUp = fieldtest::Warp(baseline, SmoothWarp);
    // One plain cell (template at 138, 103 of 31 x 31) so that a tie and its interpolation
    // take part too.
    followUp(cv::Rect(130, 95, 50, 50)).setTo(cv::Scalar(128, 128, 128));
    TDisplacement one(baseline, followUp, 1.5);
    one.ThreadCount = 1;
    one.Compute();
    const int cells = one.Grid->CountX() * one.Grid->CountY();
    EXPECT_EQ(one.JobsDone, cells);
    // 1000 threads exceed the number of cells.
    for (int threads : {2, 3, 7, 1000}) {
        TDisplacement many(baseline, followUp, 1.5);
        many.ThreadCount = threads;
        many.Compute();
        EXPECT_EQ(many.JobsDone, cells) << threads;
        EXPECT_TRUE(SameField(*one.DX, *many.DX)) << threads;
        EXPECT_TRUE(SameField(*one.DY, *many.DY)) << threads;
        EXPECT_TRUE(SameField(*one.Quality, *many.Quality)) << threads;
    }
}

TEST(DisplacementWorkers, DensifyingEqualsVisitingEveryPositionInOrder)
{
    // Plain patches over the templates of a corner, an interior and a last-column cell: three
    // nodes without a match, which positions before them see empty and positions after them
    // see filled.
    const cv::Mat baseline = Texture(400, 300, 22);
    cv::Mat followUp = fieldtest::Warp(baseline, SmoothWarp);
    for (const cv::Rect r : {cv::Rect(0, 0, 50, 45), cv::Rect(130, 95, 50, 50), cv::Rect(350, 250, 50, 50)})
        followUp(r).setTo(cv::Scalar(128, 128, 128));
    TDisplacement parallel(baseline, followUp, 1.5), visited(baseline, followUp, 1.5);
    for (TDisplacement* f : {&parallel, &visited}) {
        ASSERT_TRUE(f->ClearFields());
        f->MatchGrid();
        // Both fields get the same preparation, and CorrectFolds is repeated until it reports no
        // change. The two differ only in how the positions get filled.
        f->RejectOutliers();
        while (f->CorrectFolds()) {
        }
    }
    int open = 0;
    ForEachNode(parallel, [&](int x, int y) { open += parallel.DX->l[x][y] ? 0 : 1; });
    // The three flat patches leave exactly three nodes open before densifying.
    EXPECT_EQ(open, 3);
    parallel.ThreadCount = 3;
    parallel.Densify();
    // The reference visits x in the outer loop and y in the inner one. Densify with three workers
    // has to give the same values as this order, including at the open nodes.
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 300; ++y)
            visited.GetDisplacement(x, y);
    EXPECT_TRUE(SameField(*parallel.DX, *visited.DX));
    EXPECT_TRUE(SameField(*parallel.DY, *visited.DY));
    EXPECT_TRUE(SameField(*parallel.Quality, *visited.Quality));
}

// Records every range and position and the thread each came from.
class RecordingBar : public TQProgressBar {
public:
    void SetRange(int min, int max) override
    {
        ranges.push_back({min, max});
        threads.push_back(std::this_thread::get_id());
    }
    void SetPosition(int position) override
    {
        positions.push_back(position);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    std::vector<std::thread::id> threads;
};

class RecordingControl : public TQOffscreenImageControl {
public:
    void Repaint() override
    {
        // The picture is stored at each Repaint, so each preview shown can be matched later.
        pictures.push_back(*Picture());
        sizes.push_back(Picture()->size());
        formats.push_back(Picture()->format());
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<QImage> pictures;
    std::vector<QSize> sizes;
    std::vector<QImage::Format> formats;
    std::vector<std::thread::id> threads;
};

// Counts event pumping and records the thread it ran on.
class CountingPump : public TQEventPump {
public:
    void ProcessPendingEvents() override
    {
        ++calls;
        threads.push_back(std::this_thread::get_id());
    }
    int calls = 0;
    std::vector<std::thread::id> threads;
};

TEST(DisplacementWorkers, ProgressAndPreviewsReachOnlyTheWaitingThread)
{
    const cv::Mat baseline = Texture(400, 300, 21);
    const cv::Mat followUp = fieldtest::Warp(baseline, SmoothWarp);
    RecordingBar bar;
    RecordingControl search, templ;
    CountingPump pump;
    // The pump is installed on the shared QStatus. The guard below removes it at scope exit, even
    // when an ASSERT returns early.
    QStatus.SetEventPump(&pump);
    struct Unpump {
        ~Unpump() { QStatus.SetEventPump(nullptr); }
    } unpump;
    TDisplacement field(baseline, followUp, 1.0, &bar);
    field.PreviewSearch = &search;
    field.PreviewTemplate = &templ;
    field.ThreadCount = 3;
    field.Compute();

    const int cells = field.Grid->CountX() * field.Grid->CountY();
    const int t = field.Grid->SizeX();
    // With more than 50 cells the step is at least 2, so skipped cells really are tested.
    ASSERT_GT(cells, 50);  // so that the preview step is above 1
    // Every step-th cell is previewed. For example, 130 cells give step 130 / 50 + 1 = 3 and
    // ceil(130 / 3) = 44 previews.
    const int step = cells / 50 + 1;
    const std::size_t previews = static_cast<std::size_t>((cells + step - 1) / step);

    ASSERT_EQ(bar.ranges.size(), 1u);
    // The bar is set up once, with one unit per cell.
    EXPECT_EQ(bar.ranges[0], std::make_pair(0, cells));
    ASSERT_FALSE(bar.positions.empty());
    EXPECT_EQ(bar.positions.front(), 0);
    EXPECT_EQ(bar.positions.back(), cells);
    // Positions start at 0, end at the cell count and never go back, whatever order the workers
    // finish in.
    EXPECT_TRUE(std::is_sorted(bar.positions.begin(), bar.positions.end()));

    EXPECT_EQ(search.sizes.size(), previews);
    EXPECT_EQ(templ.sizes.size(), previews);
    for (const QSize s : search.sizes)
        EXPECT_EQ(s, QSize(3 * t, 3 * t));
    for (const QSize s : templ.sizes)
        EXPECT_EQ(s, QSize(t, t));
    for (const QImage::Format f : search.formats)
        EXPECT_EQ(f, QImage::Format_RGB32);
    // Cells 0, step, 2 step, ... in whatever order they finished.
    std::vector<QImage> expected;
    for (int n = 0; n < cells; n += step) {
        // Cell n is column n / CountY and row n % CountY, the numbering ForEachNode follows.
        const TCellGeometry c = field.CellAt(n / field.Grid->CountY(), n % field.Grid->CountY());
        expected.push_back(IplToBitmap(followUp(c.Template)).convertToFormat(QImage::Format_RGB32));
    }
    // Workers finish in no fixed order, so each shown template is only required to be one of the
    // expected ones.
    for (const QImage& shown : templ.pictures)
        EXPECT_NE(std::find(expected.begin(), expected.end(), shown), expected.end());
    EXPECT_GE(pump.calls, 1);

    const std::thread::id me = std::this_thread::get_id();
    // The bar, both previews and the pump are touched only by the thread waiting in Compute, never
    // by a worker.
    for (const auto* ids : {&bar.threads, &search.threads, &templ.threads, &pump.threads})
        for (const std::thread::id id : *ids)
            EXPECT_EQ(id, me);
}

} // namespace
