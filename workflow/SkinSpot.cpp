/*
 * Scores windows of small grey copies of both crops to pick a default skin-tone spot, and tests a
 * circle for a compact dark blob. GreyOf feeds both functions, and Median sets the dark threshold
 * for the window scores. PlainSkinSpot returns SkinToneSpot's circle whenever it cannot or need
 * not do better, and only ever moves the centre. SpotHoldsMole thresholds each circle against its
 * own median, so the result depends on the crop alone.
 */
#include "workflow/SkinSpot.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace varnel {

namespace {

// A 1024 x 768 crop gives s = 0.25 and a 256 x 192 copy; radius 40 then gives q = 10, a 21 x 21
// window.
constexpr int ShrunkSide = 256;
constexpr double DarkShare = 0.8;
// A window's dark share lies in 0..1, so each crop adds at most 4000, the variance of a spread of
// about 63 grey levels.
constexpr double DarkWeight = 4000.0;

cv::Mat GreyOf(const QImage& image)
{
    // Converting first guarantees 3 bytes per pixel in R, G, B order, which the indexing below
    // relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat grey(rgb.height(), rgb.width(), CV_32F);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        float* out = grey.ptr<float>(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = 0.299f * line[3 * x] + 0.587f * line[3 * x + 1] + 0.114f * line[3 * x + 2];
    }
    return grey;
}

float Median(const cv::Mat& grey)
{
    // The copy is reordered, not grey itself; for an even count the upper middle value is taken
    // (of 4 values, the third smallest).
    std::vector<float> v(grey.begin<float>(), grey.end<float>());
    if (v.empty())
        return 0.0f;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Variance and dark share of every (2q+1)^2 window of a shrunk grey picture, summed into score.
void AddWindowScores(const cv::Mat& grey, int q, cv::Mat& score)
{
    const cv::Size window(2 * q + 1, 2 * q + 1);
    cv::Mat mean, meanSq, dark;
    cv::boxFilter(grey, mean, CV_64F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::boxFilter(grey.mul(grey), meanSq, CV_64F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::Mat darkMask;
    // Each crop is judged against its own median, so a darker follow-up does not count as dark
    // everywhere.
    cv::compare(grey, DarkShare * Median(grey), darkMask, cv::CMP_LT);
    // The mask holds 0 or 255; scaling to 0 or 1 makes the box mean a share.
    darkMask.convertTo(dark, CV_64F, 1.0 / 255.0);
    cv::boxFilter(dark, dark, CV_64F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    // E[x^2] - E[x]^2 can come out slightly below zero from rounding, hence the max with 0 below.
    cv::Mat variance = meanSq - mean.mul(mean);
    // Accumulates over both calls, so score must start at zero.
    score += cv::max(variance, 0.0) + DarkWeight * dark;
}

} // namespace

SkinToneCircle PlainSkinSpot(const QImage& baseline, const QImage& followup, int radius)
{
    const SkinToneCircle middle = SkinToneSpot(baseline.size());
    if (baseline.isNull() || followup.isNull() || baseline.size() != followup.size() || radius <= 0)
        return middle;
    const int W = baseline.width(), H = baseline.height();
    // The circle must stay off the one-pixel frame the correction leaves out.
    const int lowX = radius + 1, highX = W - 2 - radius, lowY = radius + 1, highY = H - 2 - radius;
    // A 50-pixel-wide crop with radius 30 gives lowX 31 > highX 18.
    if (lowX > highX || lowY > highY)
        return middle;

    // Capped at 1 so small crops are never enlarged; the copy then matches and resize is skipped.
    const double s = std::min(1.0, double(ShrunkSide) / std::max(W, H));
    const cv::Size shrunk(std::max(1, int(std::lround(W * s))), std::max(1, int(std::lround(H * s))));
    const int q = std::max(1, int(std::lround(radius * s)));
    cv::Mat score = cv::Mat::zeros(shrunk, CV_64F);
    for (const QImage* crop : {&baseline, &followup}) {
        cv::Mat grey = GreyOf(*crop), small;
        if (shrunk == grey.size())
            small = grey;
        else
            cv::resize(grey, small, shrunk, 0, 0, cv::INTER_AREA);
        AddWindowScores(small, q, score);
    }

    // Ratios of the rounded sizes, which can differ slightly from s.
    const double sx = double(shrunk.width) / W, sy = double(shrunk.height) / H;
    auto toFull = [](int i, double f, int low, int high) {
        // Maps a cell's centre back: i = 10 with f = 0.25 gives trunc(42) = 42.
        return std::clamp(static_cast<int>(std::trunc((i + 0.5) / f)), low, high);
    };
    const double midX = (shrunk.width - 1) / 2.0, midY = (shrunk.height - 1) / 2.0;
    double best = std::numeric_limits<double>::infinity(), bestDistance = 0.0;
    int bi = -1, bj = -1;
    // Windows wholly inside; a picture smaller than one window offers its middle only.
    const int i0 = std::min(q, shrunk.width / 2), i1 = std::max(shrunk.width - 1 - q, i0);
    const int j0 = std::min(q, shrunk.height / 2), j1 = std::max(shrunk.height - 1 - q, j0);
    for (int j = j0; j <= j1; ++j) {
        const double* row = score.ptr<double>(j);
        for (int i = i0; i <= i1; ++i) {
            const double v = row[i];
            const double d = (i - midX) * (i - midX) + (j - midY) * (j - midY);
            // Strict comparison keeps the first cell in scan order among equal score and distance.
            if (v < best || (v == best && d < bestDistance)) {
                best = v;
                bestDistance = d;
                bi = i;
                bj = j;
            }
        }
    }
    if (bi < 0)
        return middle;
    const int mi = std::clamp(int(middle.centre.x() * sx), 0, shrunk.width - 1);
    const int mj = std::clamp(int(middle.centre.y() * sy), 0, shrunk.height - 1);
    // With best 200 the margin is 10, so a middle scoring 210 or less is kept.
    if (score.at<double>(mj, mi) <= best + std::max(1.0, 0.05 * best))
        return middle;
    SkinToneCircle spot;
    // Only the centre moves; the radius stays SkinToneSpot's.
    spot.radius = middle.radius;
    spot.centre = QPoint(toFull(bi, sx, lowX, highX), toFull(bj, sy, lowY, highY));
    return spot;
}

bool SpotHoldsMole(const QImage& crop, QPoint centre, int radius, double pixelsPerMm)
{
    if (crop.isNull() || radius <= 0)
        return false;
    const QRect box = QRect(centre.x() - radius, centre.y() - radius, 2 * radius + 1, 2 * radius + 1)
                          .intersected(crop.rect());
    if (box.isEmpty())
        return false;
    // radius / 3 pixels per millimetre makes the circle 6 mm across: radius 30 gives 10 px/mm.
    const double ppmm = pixelsPerMm > 0.0 && std::isfinite(pixelsPerMm) ? pixelsPerMm : radius / 3.0;
    const cv::Mat grey = GreyOf(crop.copy(box));
    cv::Mat inside = cv::Mat::zeros(grey.size(), CV_8U);
    // The centre is shifted into box coordinates; the circle's parts outside the box are not
    // drawn.
    cv::circle(inside, cv::Point(centre.x() - box.x(), centre.y() - box.y()), radius, cv::Scalar(255), cv::FILLED);
    std::vector<float> levels;
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            if (inside.at<uchar>(y, x))
                levels.push_back(grey.at<float>(y, x));
    if (levels.empty())
        return false;
    auto mid = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
    std::nth_element(levels.begin(), mid, levels.end());
    const float level = *mid;
    // Level 200 gives limit 170; level 60 gives 48, the 12 floor winning.
    const float limit = level - std::max(12.0f, 0.15f * level);
    cv::Mat dark;
    cv::compare(grey, limit, dark, cv::CMP_LT);
    dark &= inside;
    // The OR makes the size odd: 10 px/mm gives round(6) = 6, then 7.
    const int diameter = std::max(3, int(std::lround(0.6 * ppmm)) | 1);
    cv::morphologyEx(dark, dark, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(diameter, diameter)));
    cv::Mat labels, stats, centroids;
    // Label 0 is the background, so moles are looked for from 1.
    const int n = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8, CV_32S);
    // Darkness that reaches the circle's rim goes on outside it: shade, a fold, a stripe of a
    // pattern, not a mole lying in the circle.
    cv::Mat core;
    // The ring between inside and core, about 2 pixels wide, marks every label touching it.
    cv::erode(inside, core, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
    std::vector<bool> atRim(static_cast<std::size_t>(n), false);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x)
            if (inside.at<uchar>(y, x) && !core.at<uchar>(y, x))
                atRim[static_cast<std::size_t>(labels.at<int>(y, x))] = true;
    // At 10 px/mm this is about 78.5 pixels.
    const double minArea = M_PI * (0.5 * ppmm) * (0.5 * ppmm);
    for (int k = 1; k < n; ++k)
        if (!atRim[static_cast<std::size_t>(k)] && stats.at<int>(k, cv::CC_STAT_AREA) >= minArea)
            return true;
    return false;
}

} // namespace varnel
