#pragma once
// Pictures and recorders shared by the displacement and vision-bridge tests.
#include "support/RecordedMessages.h"
#include "platform/core/CoreMessages.h"

#include <QString>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <vector>

namespace fieldtest {

// Skin-like texture: uniform noise blurred to blobs of a few pixels and stretched back to a
// useful contrast, 8-bit B, G, R.
inline cv::Mat Texture(int width, int height, std::uint64_t seed, double blur = 2.0)
{
    cv::Mat m(height, width, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(0, 0), blur);
    m.convertTo(m, CV_8UC3, 4.0, -3.0 * 128);
    return m;
}

// The follow-up of `base` under a displacement d(c): follow-up pixel c shows base pixel c - d(c).
template <class F>
cv::Mat Warp(const cv::Mat& base, F&& d)
{
    cv::Mat mapX(base.rows, base.cols, CV_32F), mapY(base.rows, base.cols, CV_32F);
    for (int y = 0; y < base.rows; ++y)
        for (int x = 0; x < base.cols; ++x) {
            const cv::Point2d v = d(x, y);
            mapX.at<float>(y, x) = static_cast<float>(x - v.x);
            mapY.at<float>(y, x) = static_cast<float>(y - v.y);
        }
    cv::Mat out;
    cv::remap(base, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
    return out;
}

using varnel::test::RecordedMessages;

} // namespace fieldtest
