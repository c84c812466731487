/*
 * Wraps OpenCV template matching so that a larger score means a better match, and converts images
 * between cv::Mat, the image library's TQROIRGB and QImage. A THalvorOpenCVMatch holds its search
 * and template images. ComputeScores checks them, fills ResultImage and turns squared-difference
 * maps round. FindBest runs ComputeScores and then the static BestOfMap scan over the result. The
 * conversion functions share no state with the match objects or with each other.
 */
#include "registration/VisionBridge.h"

#include "QLib/QROIRGB.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

THalvorOpenCVMatch::THalvorOpenCVMatch(const cv::Mat& search, const cv::Mat& templ)
    : SearchImage(search), TemplateImage(templ)
{
}

bool THalvorOpenCVMatch::ComputeScores(int method)
{
    // With a 64 x 64 search image and a 16 x 16 template the map is 49 x 49; a larger template
    // gives a size of zero or less, which is refused below.
    const int w = SearchImage.cols - TemplateImage.cols + 1;
    const int h = SearchImage.rows - TemplateImage.rows + 1;
    // OpenCV throws on the last four; a refusal keeps the caller's thread alive.
    if (w <= 0 || h <= 0 || SearchImage.empty() || TemplateImage.empty() ||
        SearchImage.type() != TemplateImage.type() || method < 0 || method > 5) {
        // Released so that no map from an earlier call can be read as this call's result.
        ResultImage.release();
        return false;
    }
    // A map of the previous size is overwritten in place rather than allocated again.
    cv::matchTemplate(SearchImage, TemplateImage, ResultImage, method);
    if (method == cv::TM_SQDIFF || method == cv::TM_SQDIFF_NORMED) {
        // Normalised squared differences lie between 0 and 1, so 1 - v puts a perfect match at 1.
        float ref = 1.0f;
        if (method == cv::TM_SQDIFF) {
            // For raw squared differences the map's largest value is the reference: values 10 and
            // 40 become 30 and 0, so the smallest difference ends highest.
            ref = -1.0f;
            for (int y = 0; y < ResultImage.rows; ++y) {
                const float* row = ResultImage.ptr<float>(y);
                for (int x = 0; x < ResultImage.cols; ++x)
                    if (row[x] > ref)
                        ref = row[x];
            }
        }
        for (int y = 0; y < ResultImage.rows; ++y) {
            float* row = ResultImage.ptr<float>(y);
            for (int x = 0; x < ResultImage.cols; ++x)
                row[x] = ref - row[x];
        }
    }
    return true;
}

std::unique_ptr<TPointTM> THalvorOpenCVMatch::FindBest(double threshold, int method, bool rejectTies)
{
    if (!ComputeScores(method))
        return nullptr;
    return BestOfMap(ResultImage, TemplateImage.cols, TemplateImage.rows, threshold, rejectTies);
}

std::unique_ptr<TPointTM> THalvorOpenCVMatch::BestOfMap(const cv::Mat& map, int templWidth, int templHeight,
                                                        double threshold, bool rejectTies)
{
    std::unique_ptr<TPointTM> result;
    if (map.type() != CV_32FC1)
        return result;
    // Starting one below the threshold lets the first qualifying value become the result.
    double best = threshold - 1;
    for (int y = 0; y < map.rows; ++y) {
        const float* row = map.ptr<float>(y);
        for (int x = 0; x < map.cols; ++x) {
            const double v = row[x];
            // Written as a negated comparison so that NaN, which compares false with everything,
            // is skipped as well.
            if (!(v >= threshold))
                continue;
            if (v > best) {
                best = v;
                // Integer halves: a 15-pixel-wide template at x = 3 gives X = 3 + 7 = 10.
                result = std::make_unique<TPointTM>(TPointTM{x + templWidth / 2, y + templHeight / 2, v});
            } else if (v == best && rejectTies) {
                // The tied value stays best, so values 5, 5 give no result, while 5, 5, 7 end with
                // 7.
                result.reset();
            }
        }
    }
    return result;
}

void IplToGrey(const cv::Mat& image, TQROIRGB& target, int channel)
{
    // Other depths leave the target untouched.
    if (image.depth() != CV_8U)
        return;
    const int n = image.channels();
    // Clipped to both sizes, so a target smaller than the image receives only its own pixels and a
    // larger one keeps its other values.
    const int w = std::min(image.cols, target.maxX);
    const int h = std::min(image.rows, target.maxY);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = image.ptr<unsigned char>(y);
        for (int x = 0; x < w; ++x) {
            // Each pixel is n consecutive bytes, in B, G, R order for colour images.
            const unsigned char* p = row + static_cast<std::size_t>(x) * n;
            unsigned char v = p[0];
            if (n == 3) {
                switch (channel) {
                // An integer mean, rounded down: (10 + 11 + 13) / 3 = 11.
                case 0: v = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3); break;
                case 1: v = p[2]; break;
                case 2: v = p[1]; break;
                default: v = p[0]; break;
                }
            }
            target.g[x][y] = v;
        }
    }
}

std::unique_ptr<TQROIRGB> IplToQLib(const cv::Mat& image, int channel)
{
    if (image.empty())
        return nullptr;
    auto roi = std::make_unique<TQROIRGB>(image.cols, image.rows);
    roi->FillL(1);
    // Images IplToGrey or the colour copy do not cover keep defined pixels.
    roi->g.Fill(0);
    roi->RGB32.Fill(0);
    IplToGrey(image, *roi, channel);
    if (image.type() == CV_8UC3)
        for (int y = 0; y < image.rows; ++y) {
            const unsigned char* p = image.ptr<unsigned char>(y);
            for (int x = 0; x < image.cols; ++x, p += 3)
                roi->RGB32[x][y] = TQROIRGB::Pack(p[2], p[1], p[0]);
        }
    return roi;
}

cv::Mat QLibToIpl(const TQROIRGB& roi)
{
    cv::Mat image(roi.maxY, roi.maxX, CV_8UC3);
    for (int y = 0; y < roi.maxY; ++y) {
        unsigned char* p = image.ptr<unsigned char>(y);
        for (int x = 0; x < roi.maxX; ++x, p += 3) {
            const std::uint32_t w = roi.RGB32[x][y];
            // The low byte goes to the pixel's first byte, matching RGB32 = B | G << 8 | R << 16,
            // so a round trip through IplToQLib keeps each colour in place.
            p[0] = static_cast<unsigned char>(w & 0xFF);
            p[1] = static_cast<unsigned char>((w >> 8) & 0xFF);
            p[2] = static_cast<unsigned char>((w >> 16) & 0xFF);
        }
    }
    return image;
}

cv::Mat BitmapToIpl(const QImage& bitmap)
{
    if (bitmap.isNull())
        return {};
    // A converted copy instead of switching the caller's bitmap: any thread may convert.
    const QImage bgr = bitmap.convertToFormat(QImage::Format_BGR888);
    cv::Mat image(bgr.height(), bgr.width(), CV_8UC3);
    // QImage lines are padded to whole 32-bit words, so rows are copied one at a time with their
    // unpadded length: a width of 5 gives 15 bytes of a 16-byte line.
    const std::size_t line = static_cast<std::size_t>(bgr.width()) * 3;
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(image.ptr<unsigned char>(y), bgr.constScanLine(y), line);
    return image;
}

QImage IplToBitmap(const cv::Mat& image)
{
    if (image.empty() || image.depth() != CV_8U)
        return {};
    QImage bitmap(image.cols, image.rows, QImage::Format_RGB888);
    // A null bitmap here means its pixels could not be allocated.
    if (bitmap.isNull())
        return {};
    // The bitmap's own rows as the conversion target: one pass, no intermediate image.
    cv::Mat target(image.rows, image.cols, CV_8UC3, bitmap.bits(), static_cast<std::size_t>(bitmap.bytesPerLine()));
    switch (image.channels()) {
    case 1: cv::cvtColor(image, target, cv::COLOR_GRAY2RGB); break;
    case 3: cv::cvtColor(image, target, cv::COLOR_BGR2RGB); break;
    case 4: cv::cvtColor(image, target, cv::COLOR_BGRA2RGB); break;
    default: return {};
    }
    return bitmap;
}

cv::Mat CropIpl(const cv::Mat& image, int x, int y, int width, int height)
{
    // Written as x > cols - width rather than x + width > cols, so the test cannot overflow for
    // large widths.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x > image.cols - width || y > image.rows - height)
        return {};
    // clone gives the crop its own pixels, independent of the source image.
    return image(cv::Rect(x, y, width, height)).clone();
}

float PixelF32(const cv::Mat& image, int x, int y, int channel)
{
    if (image.depth() != CV_32F || x < 0 || y < 0 || x >= image.cols || y >= image.rows || channel < 0 ||
        channel >= image.channels())
        return std::numeric_limits<float>::quiet_NaN();
    // Pixels interleave their channels, so channel c of column x sits at x * channels + c in the
    // row.
    return image.ptr<float>(y)[static_cast<std::size_t>(x) * image.channels() + channel];
}

cv::Mat GaussianSmooth11(const cv::Mat& image)
{
    cv::Mat smooth;
    // An empty image yields an empty result without calling OpenCV.
    if (!image.empty())
        cv::GaussianBlur(image, smooth, cv::Size(11, 11), 0, 0, cv::BORDER_REPLICATE);
    return smooth;
}
