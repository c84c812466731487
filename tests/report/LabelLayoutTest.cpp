// The row numbers of the report's overview pictures: inside the picture and apart from each
// other, however crowded the moles, and where they always were when there is room.
#include "report/LabelLayout.h"

#include <gtest/gtest.h>
#include <random>

using namespace varnel;

namespace {

// Nine numbers 1..9 as the report asks for them at 4 px per mm: 60 pixels high, 34 wide, the
// corner 5 pixels right of and below the mole.
std::vector<TLabelRequest> Numbers(const std::vector<QPoint>& moles)
{
    std::vector<TLabelRequest> r;
    for (const QPoint& m : moles)
        r.push_back({m, m + QPoint(5, 5), QSize(34, 60)});
    return r;
}

void ExpectInsideAndApart(QSize picture, const TLabelLayout& layout, int gap, std::size_t count)
{
    ASSERT_EQ(layout.Boxes.size(), count);
    const QRect whole(QPoint(0, 0), picture);
    for (std::size_t i = 0; i < count; ++i) {
        const QRect& a = layout.Boxes[i];
        ASSERT_FALSE(a.isEmpty()) << "number " << i + 1 << " was left out";
        EXPECT_TRUE(whole.contains(a)) << "number " << i + 1 << " leaves the picture";
        for (std::size_t j = i + 1; j < count; ++j)
            EXPECT_FALSE(a.adjusted(-gap, -gap, gap, gap).intersects(layout.Boxes[j]))
                << "numbers " << i + 1 << " and " << j + 1 << " touch";
    }
}

struct CrowdCase {
    const char* name;
    QSize picture;
    std::vector<QPoint> moles;
};

class CrowdedLabels : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(CrowdedLabels, EveryNumberInsideAndApart)
{
    const CrowdCase& c = GetParam();
    const TLabelLayout layout = LayOutLabels(c.picture, Numbers(c.moles), 6, 15);
    ExpectInsideAndApart(c.picture, layout, 6, c.moles.size());
}

std::vector<QPoint> Cluster(QPoint centre, int spread, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-spread, spread);
    std::vector<QPoint> r;
    for (int i = 0; i < n; ++i)
        r.push_back(centre + QPoint(d(rng), d(rng)));
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Report, CrowdedLabels,
    ::testing::Values(
        // Nine moles within 5 mm of each other in the middle of a 100 x 75 mm picture.
        CrowdCase{"ClusterInTheMiddle", {400, 300}, Cluster({200, 150}, 10, 9, 1)},
        // The same cluster in the lower right corner, where the usual corner leaves the picture.
        CrowdCase{"ClusterInTheCorner", {400, 300}, Cluster({392, 292}, 8, 9, 2)},
        CrowdCase{"ClusterTopLeft", {400, 300}, Cluster({4, 4}, 4, 9, 3)},
        // A row of moles 3 mm apart along the bottom edge.
        CrowdCase{"LineAlongTheEdge", {400, 300}, {{40, 296}, {52, 296}, {64, 296}, {76, 296}, {88, 296}, {100, 296},
                                                   {112, 296}, {124, 296}, {136, 296}}},
        // Every mole on one point of a picture that holds the nine numbers only when they shrink.
        CrowdCase{"AllOnOnePointOfASmallPicture", {120, 100}, std::vector<QPoint>(9, QPoint(60, 50))},
        // A picture just large enough for one number.
        CrowdCase{"OneNumberInATinyPicture", {40, 62}, {{20, 30}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelLayout, NumbersWithRoomKeepTheirCorner)
{
    const std::vector<QPoint> moles = {{20, 20}, {140, 20}, {260, 20}, {20, 120}, {140, 120}};
    const TLabelLayout layout = LayOutLabels({400, 300}, Numbers(moles), 6, 15);
    EXPECT_EQ(layout.Scale, 1.0);
    for (std::size_t i = 0; i < moles.size(); ++i)
        EXPECT_EQ(layout.Boxes[i], QRect(moles[i] + QPoint(5, 5), QSize(34, 60))) << "number " << i + 1;
}

TEST(LabelLayout, EarlierRowsKeepTheirCornerAndLaterOnesMove)
{
    // Two moles 2 mm apart: number 1 where it always was, number 2 beside it, full size.
    const TLabelLayout layout = LayOutLabels({400, 300}, Numbers({{100, 100}, {108, 104}}), 6, 15);
    EXPECT_EQ(layout.Scale, 1.0);
    EXPECT_EQ(layout.Boxes[0], QRect(105, 105, 34, 60));
    ExpectInsideAndApart({400, 300}, layout, 6, 2);
    // Near its mole: within four box heights.
    EXPECT_LT((layout.Boxes[1].center() - QPoint(108, 104)).manhattanLength(), 4 * 60);
}

TEST(LabelLayout, ANumberAtTheEdgeMovesInsideAtFullSize)
{
    const TLabelLayout layout = LayOutLabels({400, 300}, Numbers({{395, 295}}), 6, 15);
    EXPECT_EQ(layout.Scale, 1.0);
    ExpectInsideAndApart({400, 300}, layout, 6, 1);
    EXPECT_FALSE(layout.Boxes[0].contains(QPoint(395, 295))) << "the number covers its mole";
}

TEST(LabelLayout, ANumberLargerThanThePictureIsLeftOut)
{
    const TLabelLayout layout = LayOutLabels({20, 20}, Numbers({{10, 10}}), 2, 30);
    ASSERT_EQ(layout.Boxes.size(), 1u);
    EXPECT_TRUE(layout.Boxes[0].isEmpty());
}

} // namespace
