// The OpenCV bridge: best-match rules on score maps, the inversion of the squared-difference
// methods, and the conversions between OpenCV images, colour ROIs and bitmaps.
#include "registration/VisionBridge.h"

#include "FieldTestSupport.h"
#include "QLib/QROIRGB.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

// Lays the values out in row-major order. The clone is needed because the Mat header only wraps
// the vector's buffer, and that buffer is freed when the function returns.
cv::Mat Map(int rows, int cols, std::vector<float> values)
{
    return cv::Mat(rows, cols, CV_32F, values.data()).clone();
}

// threshold is the lowest score that counts, and rejectTies makes a best value that occurs more
// than once give no result.
struct ScanCase {
    const char* name;
    int rows, cols;
    std::vector<float> values;
    double threshold;
    bool rejectTies;
    bool found;
    int x, y;  // map position of the result
};

class BestOfMapTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(BestOfMapTest, ScanOrderThresholdAndTies)
{
    const ScanCase& c = GetParam();
    const cv::Mat map = Map(c.rows, c.cols, c.values);
    // A 5 x 3 template puts the centre 2 columns and 1 row after the map position.
    const auto best = THalvorOpenCVMatch::BestOfMap(map, 5, 3, c.threshold, c.rejectTies);
    // BestOfMap returns null when it finds no result.
    ASSERT_EQ(best != nullptr, c.found);
    if (c.found) {
        EXPECT_EQ(best->X, c.x + 2);
        EXPECT_EQ(best->Y, c.y + 1);
        // The reported score is the map value itself, unchanged.
        EXPECT_EQ(best->MatchScore, map.at<float>(c.y, c.x));
    }
}

const float NaN = std::nanf("");

// Tracing two cases: in "larger value after a tie" the 2 x 2 map holds 7, 1 / 7, 9, so the later 9
// beats the tied 7s and the result is (1, 1). In "tie after the larger value stays rejected" the
// largest value, 7, occurs three times, so nothing is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, BestOfMapTest,
    ::testing::Values(
        ScanCase{"single maximum", 1, 4, {3, 5, 7, 2}, -1e100, true, true, 2, 0},
        ScanCase{"tie rejected", 1, 4, {3, 7, 7, 5}, -1e100, true, false, 0, 0},
        ScanCase{"tie apart rejected", 1, 4, {7, 1, 5, 7}, -1e100, true, false, 0, 0},
        ScanCase{"tie kept without rejection: first wins", 1, 4, {3, 7, 7, 5}, -1e100, false, true, 1, 0},
        ScanCase{"larger value after a tie", 2, 2, {7, 1, 7, 9}, -1e100, true, true, 1, 1},
        ScanCase{"tie after the larger value stays rejected", 2, 3, {7, 7, 1, 7, 2, 3}, -1e100, true, false, 0, 0},
        ScanCase{"rows before columns", 2, 2, {1, 8, 9, 2}, -1e100, true, true, 0, 1},
        ScanCase{"all below the threshold", 1, 3, {3, 4, 9}, 10, true, false, 0, 0},
        ScanCase{"value equal to the threshold counts", 1, 2, {3, 5}, 5, true, true, 1, 0},
        ScanCase{"NaN skipped", 1, 3, {NaN, 2, NaN}, -1e100, true, true, 1, 0},
        ScanCase{"only NaN", 1, 2, {NaN, NaN}, -1e100, true, false, 0, 0},
        ScanCase{"uniform map", 2, 2, {1, 1, 1, 1}, -1e100, true, false, 0, 0}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes '_'.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(HalvorOpenCVMatch, TemplateAsLargeAsTheSearchGivesOneScoreAtTheCentre)
{
    const cv::Mat search = fieldtest::Texture(7, 5, 3);
    // A template equal to the whole search leaves a single position, and its normed correlation is
    // about 1. The centre of a 7 x 5 template is (7/2, 5/2) = (3, 2).
    THalvorOpenCVMatch m(search, search.clone());
    const auto best = m.FindBest(-1e100, 5, true);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(m.ResultImage.size(), cv::Size(1, 1));
    EXPECT_EQ(best->X, 3);
    EXPECT_EQ(best->Y, 2);
    EXPECT_NEAR(best->MatchScore, 1.0, 1e-5);
}

TEST(HalvorOpenCVMatch, TemplateLargerThanTheSearchGivesNothing)
{
    const cv::Mat search = fieldtest::Texture(20, 10, 4);
    // Each template size exceeds the search in width, in height, or in both.
    for (const cv::Size t : {cv::Size(21, 5), cv::Size(5, 11), cv::Size(21, 11)}) {
        THalvorOpenCVMatch m(search, fieldtest::Texture(t.width, t.height, 5));
        EXPECT_EQ(m.FindBest(-1e100, 5, true), nullptr) << t;
        EXPECT_TRUE(m.ResultImage.empty());
    }
    // Refusals OpenCV would throw on.
    THalvorOpenCVMatch grey(search, cv::Mat(3, 3, CV_8UC1, cv::Scalar(1)));
    // ComputeScores returns false instead of letting OpenCV throw, both for this one-channel byte
    // template and for method numbers outside 0 to 5.
    EXPECT_FALSE(grey.ComputeScores(5));
    THalvorOpenCVMatch method(search, fieldtest::Texture(3, 3, 6));
    EXPECT_FALSE(method.ComputeScores(6));
    EXPECT_FALSE(method.ComputeScores(-1));
}

TEST(HalvorOpenCVMatch, UniformImagesTieEverywhere)
{
    const cv::Mat search(30, 40, CV_8UC3, cv::Scalar(90, 120, 150));
    const cv::Mat templ(9, 9, CV_8UC3, cv::Scalar(90, 120, 150));
    // Every position gets the same score with each of the six methods, so rejecting ties gives no
    // result.
    for (int method = 0; method <= 5; ++method) {
        THalvorOpenCVMatch m(search, templ);
        EXPECT_EQ(m.FindBest(-1e100, method, true), nullptr) << "method " << method;
    }
    // A uniform template in textured skin ties as well (the displacement relies on it).
    THalvorOpenCVMatch skin(fieldtest::Texture(40, 30, 7), templ);
    // A flat template also scores the same at every position, so the same rejection applies.
    EXPECT_EQ(skin.FindBest(-1e100, 5, true), nullptr);
}

TEST(HalvorOpenCVMatch, SquaredDifferencesTurnedRound)
{
    const cv::Mat search = fieldtest::Texture(60, 40, 8);
    // The 13 x 9 copy starts at (23, 11), so its centre is (23 + 6, 11 + 4).
    const cv::Mat templ = search(cv::Rect(23, 11, 13, 9)).clone();
    for (int method : {0, 1}) {
        cv::Mat raw;
        cv::matchTemplate(search, templ, raw, method);
        THalvorOpenCVMatch m(search, templ);
        ASSERT_TRUE(m.ComputeScores(method));
        // Method 1 is turned round as 1 minus the value, and method 0 as the map's maximum minus
        // the value, so the smallest difference becomes the highest score.
        float ref = 1.0f;
        if (method == 0) {
            double mn, mx;
            cv::minMaxLoc(raw, &mn, &mx);
            ref = static_cast<float>(mx);
        }
        for (int y = 0; y < raw.rows; ++y)
            for (int x = 0; x < raw.cols; ++x)
                ASSERT_EQ(m.ResultImage.at<float>(y, x), ref - raw.at<float>(y, x)) << method << " at " << x << "," << y;

        const auto best = m.FindBest(-1e100, method, true);
        ASSERT_NE(best, nullptr) << method;
        EXPECT_EQ(best->X, 23 + 6);
        EXPECT_EQ(best->Y, 11 + 4);
        if (method == 1)
            EXPECT_NEAR(best->MatchScore, 1.0, 1e-6);
        else  // the largest squared difference of the map, less the (near) zero at the copy
            EXPECT_NEAR(best->MatchScore, ref, 1e-4 * ref);
    }
    // Other methods keep OpenCV's map.
    cv::Mat raw;
    cv::matchTemplate(search, templ, raw, cv::TM_CCOEFF_NORMED);
    THalvorOpenCVMatch m(search, templ);
    ASSERT_TRUE(m.ComputeScores(5));
    // A zero infinity norm means the two maps are identical.
    EXPECT_EQ(cv::norm(raw, m.ResultImage, cv::NORM_INF), 0.0);
}

// ---- conversions --------------------------------------------------------------------------------

TEST(VisionConversions, GreyChannels)
{
    cv::Mat image(1, 2, CV_8UC3);
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(10, 20, 31);  // B, G, R
    image.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 255, 254);
    struct Row {
        int channel;
        int first, second;
    };
    // As the rows show, channel 0 gives the truncated mean, (10 + 20 + 31) / 3 = 20 and (255 + 255
    // + 254) / 3 = 254. Channels 1, 2 and 3 give red, green and blue, and 7 gives the same as 3.
    for (const Row r : {Row{0, 20, 254}, Row{1, 31, 254}, Row{2, 20, 255}, Row{3, 10, 255}, Row{7, 10, 255}}) {
        TQROIRGB target(2, 1);
        // The 99 fill would show up in any pixel the conversion left untouched.
        target.g.Fill(99);
        IplToGrey(image, target, r.channel);
        EXPECT_EQ(target.g[0][0], r.first) << "channel " << r.channel;
        EXPECT_EQ(target.g[1][0], r.second) << "channel " << r.channel;
    }
    // One channel: its byte whatever the channel; other depths: nothing.
    const cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(77));
    TQROIRGB t(1, 1);
    IplToGrey(grey, t, 2);
    EXPECT_EQ(t.g[0][0], 77);
    t.g[0][0] = 5;
    IplToGrey(cv::Mat(1, 1, CV_16UC3, cv::Scalar(1000, 1000, 1000)), t, 0);
    // A 16-bit image leaves the target as it was, so the 5 set just before survives.
    EXPECT_EQ(t.g[0][0], 5);
    // A target smaller than the image takes what fits.
    TQROIRGB small(1, 1);
    // A 1 x 1 target takes only pixel (0, 0), whose red byte is 31.
    IplToGrey(image, small, 1);
    EXPECT_EQ(small.g[0][0], 31);
}

TEST(VisionConversions, QLibRoundTripKeepsEveryColour)
{
    TQROIRGB roi(5, 3);
    roi.FillL(0);
    // Each step multiplies and adds, so neighbouring pixels get different colours. The mask keeps
    // the top byte zero.
    std::uint32_t v = 0x00123456;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y, v = v * 2654435761u + 12345u)
            roi.RGB32[x][y] = v & 0x00FFFFFF;
    const cv::Mat image = QLibToIpl(roi);
    ASSERT_EQ(image.type(), CV_8UC3);
    ASSERT_EQ(image.size(), cv::Size(5, 3));
    // Mat indexes row then column, while RGB32 indexes x then y. The bytes come out in blue,
    // green, red order.
    const cv::Vec3b p = image.at<cv::Vec3b>(2, 4);
    EXPECT_EQ(p[0], TQROIRGB::Blue(roi.RGB32[4][2]));
    EXPECT_EQ(p[1], TQROIRGB::Green(roi.RGB32[4][2]));
    EXPECT_EQ(p[2], TQROIRGB::Red(roi.RGB32[4][2]));

    const auto back = IplToQLib(image, 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->maxX, 5);
    ASSERT_EQ(back->maxY, 3);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(back->RGB32[x][y], roi.RGB32[x][y]);
            // The conversion back sets l to 1 at every pixel and g to the truncated mean of the
            // three colours.
            EXPECT_EQ(back->l[x][y], 1);
            const std::uint32_t w = roi.RGB32[x][y];
            EXPECT_EQ(back->g[x][y], (TQROIRGB::Red(w) + TQROIRGB::Green(w) + TQROIRGB::Blue(w)) / 3);
        }
    // An empty Mat gives null.
    EXPECT_EQ(IplToQLib(cv::Mat(), 0), nullptr);
}

TEST(VisionConversions, BitmapsKeepColoursAndOrientation)
{
    QImage bmp(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            bmp.setPixel(x, y, qRgb(10 * x + 1, 20 * y + 2, 3 + x + y));
    for (const QImage::Format f : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_ARGB32}) {
        const QImage source = bmp.convertToFormat(f);
        const cv::Mat image = BitmapToIpl(source);
        ASSERT_EQ(image.type(), CV_8UC3);
        ASSERT_EQ(image.size(), cv::Size(4, 3));
        // The conversion leaves the format of its source unchanged.
        EXPECT_EQ(source.format(), f);
        // Pixel x = 3, y = 2 was written as qRgb(31, 42, 8), and it reads back in blue, green, red
        // order.
        EXPECT_EQ(image.at<cv::Vec3b>(2, 3), cv::Vec3b(3 + 3 + 2, 20 * 2 + 2, 10 * 3 + 1));

        const QImage back = IplToBitmap(image);
        EXPECT_EQ(back.format(), QImage::Format_RGB888);
        // Converted back to RGB32, the result must equal the original bitmap pixel for pixel.
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), bmp);
    }
    // Grey spreads to all three bytes; a 4-channel image drops the fourth.
    cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(40));
    grey.at<unsigned char>(1, 0) = 200;
    const QImage g = IplToBitmap(grey);
    // pixel(0, 1) is x = 0, y = 1, which is Mat element (1, 0) set to 200.
    EXPECT_EQ(g.pixel(0, 1), qRgb(200, 200, 200));
    EXPECT_EQ(g.pixel(1, 1), qRgb(40, 40, 40));
    const QImage four = IplToBitmap(cv::Mat(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
    // The scalar's first three values are taken as blue, green and red, and the fourth is dropped.
    EXPECT_EQ(four.pixel(0, 0), qRgb(3, 2, 1));
    // A float image gives a null QImage, and a null QImage gives an empty Mat.
    EXPECT_TRUE(IplToBitmap(cv::Mat(2, 2, CV_32FC1, cv::Scalar(1))).isNull());
    EXPECT_TRUE(BitmapToIpl(QImage()).empty());
}

TEST(VisionConversions, CropIsAnExactCopyOfItsOwn)
{
    const cv::Mat image = fieldtest::Texture(30, 20, 9);
    cv::Mat crop = CropIpl(image, 4, 6, 10, 7);
    ASSERT_EQ(crop.size(), cv::Size(10, 7));
    EXPECT_EQ(crop.type(), image.type());
    EXPECT_EQ(cv::norm(crop, image(cv::Rect(4, 6, 10, 7)), cv::NORM_INF), 0.0);
    // Clearing the crop must leave the image unchanged, which shows the crop owns its pixels.
    crop.setTo(cv::Scalar(0, 0, 0));
    EXPECT_NE(cv::norm(image(cv::Rect(4, 6, 10, 7)), cv::NORM_INF), 0.0);
    EXPECT_EQ(CropIpl(image, 0, 0, 30, 20).size(), cv::Size(30, 20));
    // Rectangles that leave the image give nothing rather than reading beside it.
    for (const cv::Rect r : {cv::Rect(-1, 0, 5, 5), cv::Rect(26, 0, 5, 5), cv::Rect(0, 16, 5, 5), cv::Rect(0, 0, 0, 5)})
        EXPECT_TRUE(CropIpl(image, r.x, r.y, r.width, r.height).empty()) << r;
}

TEST(VisionConversions, FloatPixels)
{
    cv::Mat m(2, 3, CV_32FC2);
    m.at<cv::Vec2f>(1, 2) = cv::Vec2f(1.5f, -2.25f);
    // The arguments are x, then y, then channel. An x or channel out of range, or a matrix that is
    // not float, gives NaN.
    EXPECT_EQ(PixelF32(m, 2, 1, 0), 1.5f);
    EXPECT_EQ(PixelF32(m, 2, 1, 1), -2.25f);
    EXPECT_TRUE(std::isnan(PixelF32(m, 3, 1, 0)));
    EXPECT_TRUE(std::isnan(PixelF32(m, 0, 0, 2)));
    EXPECT_TRUE(std::isnan(PixelF32(cv::Mat(2, 2, CV_8UC1), 0, 0, 0)));
}

TEST(VisionConversions, GaussianSmoothingIsElevenWideWithSigmaTwo)
{
    // A single bright pixel spreads into the kernel itself: 11 x 11, sigma 0.3*(5-1)+0.8 = 2.
    cv::Mat dot(31, 31, CV_32FC1, cv::Scalar(0));
    dot.at<float>(15, 15) = 1.0f;
    const cv::Mat smooth = GaussianSmooth11(dot);
    const cv::Mat k = cv::getGaussianKernel(11, 2.0, CV_32F);
    // The 2-D kernel is the product of two 1-D kernels: at the centre that is k(5) * k(5), five
    // columns out k(10) * k(5), and six columns out the pixel lies past the radius of 5, so the
    // value is exactly 0.
    EXPECT_NEAR(smooth.at<float>(15, 15), k.at<float>(5) * k.at<float>(5), 1e-6);
    EXPECT_NEAR(smooth.at<float>(15, 20), k.at<float>(10) * k.at<float>(5), 1e-6);
    EXPECT_EQ(smooth.at<float>(15, 21), 0.0f);
    // The border replicates its pixels: a dot on the left edge stands for itself and the five
    // pixels beyond it.
    cv::Mat edge(31, 31, CV_32FC1, cv::Scalar(0));
    edge.at<float>(15, 0) = 1.0f;
    // With replicated borders, the five weights that fall left of column 0 all land on the dot
    // itself.
    const float outside = k.at<float>(0) + k.at<float>(1) + k.at<float>(2) + k.at<float>(3) + k.at<float>(4);
    EXPECT_NEAR(GaussianSmooth11(edge).at<float>(15, 0), k.at<float>(5) * (outside + k.at<float>(5)), 1e-6);
}

} // namespace
