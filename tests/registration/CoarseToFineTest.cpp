// The coarse-to-fine search of the displacement field's cells against the exhaustive search on
// the same pictures: its scale, its choice of coarse maxima, the known cases where it applies,
// and generated warped pairs at the scales the analysis meets.
#include "registration/Displacement.h"

#include "FieldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using fieldtest::Texture;
using fieldtest::Warp;

TEST(CoarseToFine, CoarsePixelIsTheLargestPowerOfTwoUpToHalfAMillimetre)
{
    struct Case {
        double ppmm;
        int factor;
    };
    for (const Case& c : {Case{0.5, 1}, Case{3.9, 1}, Case{4.0, 2}, Case{6.0, 2}, Case{7.99, 2}, Case{8.0, 4},
                          Case{12.0, 4}, Case{17.7, 8}, Case{20.0, 8}, Case{20.9, 8}, Case{32.0, 16}, Case{0.0, 1},
                          Case{-3.0, 1}, Case{std::nan(""), 1}})
        EXPECT_EQ(TDisplacement::CoarseFactor(c.ppmm), c.factor) << c.ppmm;
}

cv::Mat Map(int w, int h, std::initializer_list<std::tuple<int, int, float>> values, float rest = 0.0f)
{
    cv::Mat m(h, w, CV_32F, cv::Scalar(rest));
    for (const auto& [x, y, v] : values)
        m.at<float>(y, x) = v;
    return m;
}

TEST(CoarseToFine, PeaksAreLocalMaximaWithinTheMarginBestFirst)
{
    // Five separate maxima: 0.9, 0.88, 0.86, 0.855 and 0.7 (beyond the margin); at most four.
    const cv::Mat five = Map(20, 12, {{2, 2, 0.9f}, {10, 3, 0.88f}, {17, 9, 0.86f}, {5, 9, 0.855f}, {14, 6, 0.7f}});
    EXPECT_EQ(TDisplacement::CoarsePeaks(five, 4, 0.05),
              (std::vector<cv::Point>{{2, 2}, {10, 3}, {17, 9}, {5, 9}}));
    EXPECT_EQ(TDisplacement::CoarsePeaks(five, 2, 0.05), (std::vector<cv::Point>{{2, 2}, {10, 3}}));
    EXPECT_EQ(TDisplacement::CoarsePeaks(five, 4, 0.03), (std::vector<cv::Point>{{2, 2}, {10, 3}}));
    // A slope is not a peak: only its top counts.
    const cv::Mat slope = Map(6, 1, {{0, 0, 0.5f}, {1, 0, 0.6f}, {2, 0, 0.7f}, {3, 0, 0.8f}, {4, 0, 0.79f}, {5, 0, 0.78f}});
    EXPECT_EQ(TDisplacement::CoarsePeaks(slope, 4, 0.05), (std::vector<cv::Point>{{3, 0}}));
    // A ridge of equal values counts once (its first point in scan order).
    const cv::Mat ridge = Map(12, 5, {{3, 2, 0.9f}, {4, 2, 0.9f}, {5, 2, 0.9f}, {10, 2, 0.87f}});
    EXPECT_EQ(TDisplacement::CoarsePeaks(ridge, 4, 0.05), (std::vector<cv::Point>{{3, 2}, {10, 2}}));
    // NaN (a flat window) is never a peak.
    cv::Mat nan = Map(3, 3, {{1, 1, 0.5f}});
    nan.at<float>(0, 0) = std::nanf("");
    EXPECT_EQ(TDisplacement::CoarsePeaks(nan, 4, 0.05), (std::vector<cv::Point>{{1, 1}}));
}

// The nodes of MatchGrid in one mode.
std::vector<TDisplacement::TNode> Nodes(const cv::Mat& baseline, const cv::Mat& followUp, double ppmm, TSearchMode mode)
{
    TDisplacement field(baseline, followUp, ppmm);
    field.Search = mode;
    field.MatchGrid();
    return field.Nodes;
}

// Skin-like texture whose blobs are a few tenths of a millimetre, as the smoothed analysis
// pictures show skin.
cv::Mat Skin(int w, int h, double ppmm, std::uint64_t seed)
{
    return Texture(w, h, seed, std::max(1.0, 0.15 * ppmm));
}

TEST(CoarseToFine, KnownCasesWhereTheCoarseSearchApplies)
{
    constexpr double Ppmm = 8.0;  // coarse pixels of 4
    const cv::Mat skin = Skin(1100, 800, Ppmm, 21);
    const cv::Mat same = skin(cv::Rect(20, 20, 1000, 720)).clone();
    for (const auto& n : Nodes(same, same.clone(), Ppmm, TSearchMode::CoarseToFine)) {
        ASSERT_TRUE(n.Present);
        EXPECT_EQ(n.DX, 0.0);
        EXPECT_EQ(n.DY, 0.0);
        EXPECT_NEAR(n.Quality, 1.0, 1e-5);
    }
    // Follow-up pixel c shows baseline pixel c - (5, -3).
    const cv::Mat followUp = skin(cv::Rect(15, 23, 1000, 720)).clone();
    const auto nodes = Nodes(same, followUp, Ppmm, TSearchMode::CoarseToFine);
    ASSERT_FALSE(nodes.empty());
    for (const auto& n : nodes) {
        ASSERT_TRUE(n.Present);
        EXPECT_EQ(n.DX, 5.0);
        EXPECT_EQ(n.DY, -3.0);
    }
    // The whole field too.
    TDisplacement field(same, followUp, Ppmm);
    field.Search = TSearchMode::CoarseToFine;
    field.Compute();
    const int t = field.Grid->SizeX();
    for (int x = t; x < 1000 - t; x += 37)
        for (int y = t; y < 720 - t; y += 29) {
            const TDisplacementVector d = field.GetDisplacement(x, y);
            ASSERT_EQ(d.dx, 5) << x << "," << y;
            ASSERT_EQ(d.dy, -3) << x << "," << y;
        }
}

TEST(CoarseToFine, AUniformTemplateIsATieInBothModes)
{
    constexpr double Ppmm = 8.0;
    cv::Mat base = Skin(1000, 720, Ppmm, 22);
    cv::Mat follow = base.clone();
    // The first cell of the follow-up (and the skin it would be found in) made one flat colour.
    TDisplacement probe(base, follow, Ppmm);
    ASSERT_TRUE(probe.CreateGrid());
    const TCellGeometry cell = probe.CellAt(0, 0);
    follow(cell.Template).setTo(cv::Scalar(120, 130, 140));
    for (TSearchMode mode : {TSearchMode::Exhaustive, TSearchMode::CoarseToFine}) {
        const auto nodes = Nodes(base, follow, Ppmm, mode);
        EXPECT_FALSE(nodes[0].Present) << int(mode);
        EXPECT_TRUE(nodes[1].Present) << int(mode);
    }
}

struct PairCase {
    const char* name;
    int width, height;
    double ppmm;
    // Smooth displacement in pixels: a shift, a stretch and a bend.
    double shiftX, shiftY, stretch, bend;
};

class CoarseToFinePairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(CoarseToFinePairs, EveryCellWithinAPixelOfTheExhaustiveSearch)
{
    const PairCase& c = GetParam();
    const cv::Mat base = Skin(c.width, c.height, c.ppmm, 31 + static_cast<std::uint64_t>(c.ppmm));
    const cv::Mat follow = Warp(base, [&](int x, int y) {
        const double u = double(x) / c.width - 0.5, v = double(y) / c.height - 0.5;
        return cv::Point2d(c.shiftX + c.stretch * u + c.bend * v * v, c.shiftY - c.stretch * v + c.bend * std::sin(3 * u));
    });
    const auto exact = Nodes(base, follow, c.ppmm, TSearchMode::Exhaustive);
    const auto fast = Nodes(base, follow, c.ppmm, TSearchMode::CoarseToFine);
    ASSERT_EQ(exact.size(), fast.size());
    ASSERT_GE(exact.size(), 20u);
    for (std::size_t k = 0; k < exact.size(); ++k) {
        ASSERT_EQ(exact[k].Present, fast[k].Present) << "cell " << k;
        EXPECT_LE(std::abs(exact[k].DX - fast[k].DX), 1.0) << "cell " << k;
        EXPECT_LE(std::abs(exact[k].DY - fast[k].DY), 1.0) << "cell " << k;
        EXPECT_NEAR(exact[k].Quality, fast[k].Quality, 0.01) << "cell " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, CoarseToFinePairs,
    ::testing::Values(PairCase{"coarse2", 701, 523, 6.0, 4, -7, 9, 6},        // coarse pixels of 2
                      PairCase{"coarse4", 1203, 901, 10.6, -12, 5, 14, 10},  // 4
                      PairCase{"coarse8", 1801, 1213, 20.0, 25, -18, 20, 16}),  // 8
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
