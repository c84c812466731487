// The prepared template against cv::matchTemplate (method 5) on the same float pictures: every
// score must be the same bit for bit, whatever the sizes, the channels, the blocks OpenCV cuts
// the map into, flat windows and flat templates, and however often the spectrum is reused.
#include "registration/PreparedTemplate.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace {

// Mean-free float copies, as the field's fine search makes them.
cv::Mat MeanFree(const cv::Mat& image)
{
    cv::Mat f;
    image.convertTo(f, CV_32F);
    f -= cv::mean(image);
    return f;
}

bool SameBits(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    for (int y = 0; y < a.rows; ++y)
        if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0)
            return false;
    return true;
}

TEST(PreparedTemplate, ScoresAreOpenCVsBitForBit)
{
    struct Case {
        int tw, th, mapW, mapH, channels;
        bool flatHalf = false, flatTemplate = false;
    };
    const Case cases[] = {
        {453, 453, 19, 19, 3},         // the fine search of a 24-megapixel pair
        {453, 453, 28, 19, 3},         // two peaks' regions joined, same transform size
        {453, 453, 37, 19, 3},         // ... a larger transform
        {101, 101, 7, 7, 3},           // a small cell
        {57, 41, 60, 3, 1},            // one channel, not square
        {9, 9, 300, 5, 3},             // a map wider than one block: several tiles
        {5, 7, 2, 260, 3},             // ... taller than one block
        {31, 31, 11, 11, 3, true},     // half the window flat: scores of a flat part
        {31, 31, 11, 11, 3, false, true},  // a flat template: 1 everywhere
        {3, 3, 1, 1, 4},               // four channels, a single position
    };
    cv::RNG rng(11);
    for (const Case& c : cases) {
        cv::Mat noise(c.th + c.mapH + 8, c.tw + c.mapW + 8, CV_8UC(c.channels));
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        cv::Mat skin;
        cv::GaussianBlur(noise, skin, cv::Size(11, 11), 0);
        if (c.flatHalf)
            skin(cv::Rect(0, 0, skin.cols / 2, skin.rows)).setTo(cv::Scalar::all(90));
        cv::Mat templ8 = skin(cv::Rect(4, 3, c.tw, c.th));
        if (c.flatTemplate)
            templ8 = cv::Mat(c.th, c.tw, skin.type(), cv::Scalar::all(40));
        const cv::Mat templ = MeanFree(templ8);
        const cv::Mat window = MeanFree(skin(cv::Rect(2, 5, c.tw + c.mapW - 1, c.th + c.mapH - 1)));
        cv::Mat expected, scores, again;
        cv::matchTemplate(window, templ, expected, cv::TM_CCOEFF_NORMED);
        TPreparedTemplate prepared;
        prepared.Prepare(templ);
        prepared.Match(window, scores);
        prepared.Match(window, again);
        EXPECT_TRUE(SameBits(expected, scores)) << c.tw << " x " << c.th << ", map " << c.mapW << " x " << c.mapH;
        EXPECT_TRUE(SameBits(expected, again)) << "with the spectrum reused, " << c.tw << " x " << c.th;
        EXPECT_EQ(prepared.SpectraMade(), 1);
    }
}

TEST(PreparedTemplate, OneTemplateInManyWindowsMakesItsSpectrumOncePerTransformSize)
{
    cv::RNG rng(3);
    cv::Mat noise(400, 400, CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat skin;
    cv::GaussianBlur(noise, skin, cv::Size(11, 11), 0);
    const cv::Mat templ = MeanFree(skin(cv::Rect(150, 150, 101, 101)));
    TPreparedTemplate prepared;
    prepared.Prepare(templ);
    // Windows of the four peaks of a cell: three of one map size, one larger, at other places.
    const cv::Rect windows[] = {{120, 130, 119, 119}, {10, 200, 119, 119}, {250, 20, 119, 119}, {60, 60, 200, 119}};
    for (const cv::Rect& r : windows) {
        const cv::Mat window = MeanFree(skin(r));
        cv::Mat expected, scores;
        cv::matchTemplate(window, templ, expected, cv::TM_CCOEFF_NORMED);
        prepared.Match(window, scores);
        EXPECT_TRUE(SameBits(expected, scores)) << r;
    }
    EXPECT_EQ(prepared.SpectraMade(), 2);
    // A new template starts afresh.
    prepared.Prepare(MeanFree(skin(cv::Rect(0, 0, 101, 101))));
    EXPECT_EQ(prepared.SpectraMade(), 0);
}

TEST(PreparedTemplate, RefusesWhatOpenCVWouldRefuse)
{
    TPreparedTemplate prepared;
    EXPECT_THROW(prepared.Prepare(cv::Mat(5, 5, CV_8UC3)), std::invalid_argument);
    prepared.Prepare(cv::Mat(5, 5, CV_32FC3, cv::Scalar::all(1)));
    cv::Mat scores;
    EXPECT_THROW(prepared.Match(cv::Mat(4, 9, CV_32FC3), scores), std::invalid_argument);
    EXPECT_THROW(prepared.Match(cv::Mat(9, 9, CV_32FC1), scores), std::invalid_argument);
}

} // namespace
