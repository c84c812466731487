// Grid nodes that disagree with the nodes around them: a cell locked onto another mole is cleared
// (and filled from its neighbours later), a field that bends smoothly is left bit for bit, on
// the border as inside.
#include "registration/FieldOutliers.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace {

// 1100 x 1100 pixels at 5 px/mm: 10 x 10 cells of T = 101 (2 cm), nodes at 50 + 101 k; the limit
// is 0.75 mm = 3.75 px inside, twice that where a node has fewer than two pairs of opposite
// neighbours.
constexpr int Side = 1100;
constexpr double Ppmm = 5.0;

struct Node {
    int i, j;
};

struct OutlierFieldCase {
    const char* name;
    std::vector<std::pair<Node, cv::Point2d>> offsets;  // added to the smooth field at these nodes
    std::vector<Node> cleared;
};

class FieldOutliersTest : public ::testing::TestWithParam<OutlierFieldCase> {};

// A field that changes by 4 px in x and 3 px in y from one node to the next (more than the
// limit) and bends a little: the nodes' own median would call every border node an outlier.
cv::Point2d Smooth(int x, int y)
{
    return {0.04 * (x - 550) + 2e-5 * (y - 550) * (y - 550), -0.03 * y + 1e-5 * (x - 300) * (x - 300)};
}

TEST_P(FieldOutliersTest, OnlyNodesOffTheirNeighboursGo)
{
    const OutlierFieldCase& c = GetParam();
    const cv::Mat image(Side, Side, CV_8UC3, cv::Scalar(0, 0, 0));
    TDisplacement field(image, image, Ppmm);
    ASSERT_TRUE(field.ClearFields());
    ASSERT_TRUE(field.CreateGrid());
    ASSERT_EQ(field.Grid->CountX(), 10);
    auto at = [&](Node n) { return cv::Point(field.Grid->SegmentX(n.i).Center(), field.Grid->SegmentY(n.j).Center()); };
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const cv::Point p = at({i, j});
            cv::Point2d d = Smooth(p.x, p.y);
            for (const auto& [n, off] : c.offsets)
                if (n.i == i && n.j == j)
                    d += off;
            field.DX->g[p.x][p.y] = d.x;
            field.DY->g[p.x][p.y] = d.y;
            field.Quality->g[p.x][p.y] = 0.9;
            field.DX->l[p.x][p.y] = field.DY->l[p.x][p.y] = field.Quality->l[p.x][p.y] = 1;
        }
    const TQROID dx(*field.DX), dy(*field.DY), q(*field.Quality);

    EXPECT_EQ(RejectFieldOutliers(*field.Grid, *field.DX, *field.DY, *field.Quality, Ppmm),
              static_cast<int>(c.cleared.size()));
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const cv::Point p = at({i, j});
            const bool gone = std::any_of(c.cleared.begin(), c.cleared.end(), [&](Node n) { return n.i == i && n.j == j; });
            if (gone) {
                EXPECT_FALSE(field.DX->l[p.x][p.y] || field.DY->l[p.x][p.y] || field.Quality->l[p.x][p.y]) << i << "," << j;
            } else {
                EXPECT_TRUE(field.DX->l[p.x][p.y] && field.DY->l[p.x][p.y]) << i << "," << j;
                EXPECT_EQ(field.DX->g[p.x][p.y], dx.g[p.x][p.y]) << i << "," << j;
                EXPECT_EQ(field.DY->g[p.x][p.y], dy.g[p.x][p.y]) << i << "," << j;
                EXPECT_EQ(field.Quality->g[p.x][p.y], q.g[p.x][p.y]) << i << "," << j;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldOutliersTest,
    ::testing::Values(
        OutlierFieldCase{"smooth field", {}, {}},
        // A corner cell locked onto a mole 15 px (3 mm) to the right.
        OutlierFieldCase{"corner", {{{0, 0}, {15, 0}}}, {{0, 0}}},
        // Border and corner nodes are predicted from farther away: twice the limit (7.5 px).
        OutlierFieldCase{"border", {{{0, 5}, {0, -9}}}, {{0, 5}}},
        OutlierFieldCase{"border, within twice the limit", {{{9, 5}, {6, 0}}}, {}},
        // Two neighbouring cells holding one changed mole, locked in different directions.
        OutlierFieldCase{"two side by side", {{{4, 4}, {12, 0}}, {{5, 4}, {-8, 5}}}, {{4, 4}, {5, 4}}},
        OutlierFieldCase{"interior, far", {{{6, 3}, {-60, 45}}}, {{6, 3}}},
        // Within the limit (3.75 px): kept as matched.
        OutlierFieldCase{"small disagreement", {{{3, 6}, {3, -3}}}, {}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// Where most nodes disagree there is no majority to trust: nothing is cleared.
TEST(FieldOutliers, NoMajorityNoChange)
{
    const cv::Mat image(Side, Side, CV_8UC3, cv::Scalar(0, 0, 0));
    TDisplacement field(image, image, Ppmm);
    ASSERT_TRUE(field.ClearFields());
    ASSERT_TRUE(field.CreateGrid());
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const int x = field.Grid->SegmentX(i).Center(), y = field.Grid->SegmentY(j).Center();
            field.DX->g[x][y] = ((i * 7 + j * 13) % 11) * 9.0;
            field.DY->g[x][y] = ((i * 5 + j * 3) % 7) * -11.0;
            field.DX->l[x][y] = field.DY->l[x][y] = field.Quality->l[x][y] = 1;
        }
    const TQROID dx(*field.DX);
    EXPECT_EQ(RejectFieldOutliers(*field.Grid, *field.DX, *field.DY, *field.Quality, Ppmm), 0);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const int x = field.Grid->SegmentX(i).Center(), y = field.Grid->SegmentY(j).Center();
            EXPECT_EQ(field.DX->g[x][y], dx.g[x][y]);
            EXPECT_TRUE(field.DX->l[x][y]);
        }
}

} // namespace
