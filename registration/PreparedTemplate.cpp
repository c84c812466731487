/*
 * Computes the normalised correlation coefficient map of one float template over windows, keeping
 * the template's per-channel spectrum between calls. Prepare stores the template with its
 * per-channel mean and standard deviation and invalidates the spectrum. Match cuts the score map
 * into tiles and correlates each tile's window pixels channel by channel: a forward transform, a
 * conjugate product with the stored spectrum and an inverse transform, with the channels then
 * summed. Normalise turns those raw sums into coefficients in place. MakeSpectrum rebuilds the
 * spectrum only when the transform size differs from the last one, so Prepare must come before any
 * Match.
 */
#include "registration/PreparedTemplate.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace {

// OpenCV's choice of blocks for a correlation by transforms: blocks of about 4.5 template sizes
// (at least 256 pixels of transform), cut to the map, then widened to what the transform size
// holds. Returns the block; transform receives the transform size.
cv::Size Blocks(cv::Size templ, cv::Size map, cv::Size& transform)
{
    // Each side is round(4.5 t) but at least 257 - t, and then no more than the map side; for a
    // template side of 20 and a map side of 100 that is min(max(90, 237), 100) = 100.
    auto side = [](int t, int m) { return std::min(std::max(cvRound(t * 4.5), 256 - t + 1), m); };
    cv::Size block(side(templ.width, map.width), side(templ.height, map.height));
    // The transform must hold the block plus the template less one pixel: 100 + 20 - 1 = 119
    // becomes the optimal size 120.
    transform.width = std::max(cv::getOptimalDFTSize(block.width + templ.width - 1), 2);
    transform.height = cv::getOptimalDFTSize(block.height + templ.height - 1);
    // The block then grows to fill the transform, 120 - 20 + 1 = 101, but stays within the map, so
    // it remains 100.
    block.width = std::min(transform.width - templ.width + 1, map.width);
    block.height = std::min(transform.height - templ.height + 1, map.height);
    return block;
}

// Channel k of a float image into the top-left corner of a double plane (exact).
void CopyChannel(const cv::Mat& image, int k, cv::Mat& plane)
{
    // The plane must be double and at least as large as the image; stepping by the channel count
    // picks channel k out of the interleaved pixels.
    const int cn = image.channels();
    for (int y = 0; y < image.rows; ++y) {
        const float* in = image.ptr<float>(y) + k;
        double* out = plane.ptr<double>(y);
        for (int x = 0; x < image.cols; ++x)
            out[x] = in[x * cn];
    }
}

} // namespace

// Keeps a header to the caller's pixels, not a copy, along with the per-channel mean and standard
// deviation that Normalise needs. Setting the cached transform size to zero makes the next Match
// rebuild the spectrum even when its size matches the previous template's.
void TPreparedTemplate::Prepare(const cv::Mat& templ)
{
    if (templ.depth() != CV_32F || templ.empty())
        throw std::invalid_argument("TPreparedTemplate: the template must be a float image");
    fTemplate = templ;
    cv::meanStdDev(fTemplate, fMean, fDeviation);
    fTransform = cv::Size(0, 0);
    fSpectraMade = 0;
}

void TPreparedTemplate::MakeSpectrum(cv::Size transform)
{
    // The stored spectrum is still right for this size, so both the work and the counter are
    // skipped.
    if (transform == fTransform)
        return;
    const int cn = fTemplate.channels();
    fSpectrum.create(transform.height * cn, transform.width, CV_64F);
    for (int k = 0; k < cn; ++k) {
        // Each channel's spectrum is a transform-sized band of the stacked buffer, with band k
        // starting at row k times the transform height.
        cv::Mat plane = fSpectrum(cv::Rect(0, k * transform.height, transform.width, transform.height));
        CopyChannel(fTemplate, k, plane);
        // Columns right of the template, within its rows, may still hold an earlier spectrum and
        // must be zeroed before the transform.
        if (transform.width > fTemplate.cols)
            plane(cv::Rect(fTemplate.cols, 0, transform.width - fTemplate.cols, fTemplate.rows)) = cv::Scalar::all(0);
        // Rows below the template count as zero (nonzeroRows).
        cv::dft(plane, plane, 0, fTemplate.rows);
    }
    fTransform = transform;
    // Counted only on a rebuild, so tests can see how often the size changed.
    ++fSpectraMade;
}

void TPreparedTemplate::Match(const cv::Mat& window, cv::Mat& scores)
{
    if (window.type() != fTemplate.type() || window.cols < fTemplate.cols || window.rows < fTemplate.rows)
        throw std::invalid_argument("TPreparedTemplate: the window must be of the template's type and size");
    const cv::Size templ = fTemplate.size();
    // The map has one score per template position: a 100 x 80 window and a 20 x 20 template give
    // 81 x 61.
    const cv::Size map(window.cols - templ.width + 1, window.rows - templ.height + 1);
    scores.create(map, CV_32F);
    cv::Size transform;
    const cv::Size block = Blocks(templ, map, transform);
    MakeSpectrum(transform);
    // One transform-sized double buffer is reused for every tile and channel.
    fWork.create(transform, CV_64F);
    const int cn = fTemplate.channels();
    // Tiles cover the map in whole blocks, rounding up; an 81-wide map in blocks 40 wide needs 3
    // across, the last one 1 wide.
    const int tilesX = (map.width + block.width - 1) / block.width;
    const int tilesY = (map.height + block.height - 1) / block.height;
    for (int tile = 0; tile < tilesX * tilesY; ++tile) {
        const int x = (tile % tilesX) * block.width, y = (tile / tilesX) * block.height;
        const cv::Size part(std::min(block.width, map.width - x), std::min(block.height, map.height - y));
        // A tile of scores needs the window pixels under every template position it holds, so its
        // source is the tile widened by the template less one pixel.
        const cv::Size pixels(part.width + templ.width - 1, part.height + templ.height - 1);
        const cv::Mat source = window(cv::Rect(x, y, pixels.width, pixels.height));
        cv::Mat target = scores(cv::Rect(x, y, part.width, part.height));
        for (int k = 0; k < cn; ++k) {
            // Cleared for every channel because the previous inverse transform filled the whole
            // buffer, while only the corner is copied over.
            fWork = cv::Scalar::all(0);
            cv::Mat corner = fWork(cv::Rect(0, 0, pixels.width, pixels.height));
            CopyChannel(source, k, corner);
            // Only the first pixels.height rows are nonzero, which lets the forward transform skip
            // the rest.
            cv::dft(fWork, fWork, 0, pixels.height);
            // The conjugate flag makes the product a correlation with the template rather than a
            // convolution.
            cv::mulSpectrums(fWork, fSpectrum(cv::Rect(0, k * transform.height, transform.width, transform.height)), fWork,
                             0, true);
            // A scaled inverse transform; only the first part.height rows are requested, and their
            // first part.width columns hold this tile's scores.
            cv::dft(fWork, fWork, cv::DFT_INVERSE + cv::DFT_SCALE, part.height);
            // The channels are added in float, each rounded from double first.
            for (int r = 0; r < part.height; ++r) {
                const double* in = fWork.ptr<double>(r);
                float* out = target.ptr<float>(r);
                // The first channel overwrites the tile, so stale scores from an earlier call
                // never enter the sum.
                if (k == 0)
                    for (int c = 0; c < part.width; ++c)
                        out[c] = static_cast<float>(in[c]);
                else
                    for (int c = 0; c < part.width; ++c)
                        out[c] = static_cast<float>(in[c]) + out[c];
            }
        }
    }
    Normalise(window, scores);
}

void TPreparedTemplate::Normalise(const cv::Mat& window, cv::Mat& scores)
{
    const int cn = fTemplate.channels();
    const double invArea = 1.0 / (static_cast<double>(fTemplate.rows) * fTemplate.cols);
    // templNorm ends as the square root of the area times the summed variances, the length of the
    // template with its means taken off; for a 10 x 10 one-channel template of deviation 2 it is
    // sqrt(100 * 4) = 20.
    double templNorm = fDeviation[0] * fDeviation[0] + fDeviation[1] * fDeviation[1] + fDeviation[2] * fDeviation[2] +
                       fDeviation[3] * fDeviation[3];
    // A flat template correlates equally with everything.
    if (templNorm < DBL_EPSILON) {
        // Every position gets 1, and the integral images are not built.
        scores = cv::Scalar::all(1);
        return;
    }
    templNorm = std::sqrt(templNorm);
    templNorm /= std::sqrt(invArea);
    // The integral sums and sums of squares have one extra row and column and interleave the
    // channels, so a box sum needs four corner values per channel.
    cv::integral(window, fSum, fSquares, CV_64F);
    const int across = fTemplate.cols * cn;
    for (int y = 0; y < scores.rows; ++y) {
        const double* s0 = fSum.ptr<double>(y);
        const double* s1 = fSum.ptr<double>(y + fTemplate.rows);
        const double* q0 = fSquares.ptr<double>(y);
        const double* q1 = fSquares.ptr<double>(y + fTemplate.rows);
        float* row = scores.ptr<float>(y);
        for (int x = 0; x < scores.cols; ++x) {
            const int i = x * cn;
            // num starts as the raw correlation; subtracting each channel's window sum times the
            // template mean leaves the sum of products of window and template, both with their
            // means taken off.
            double num = row[x], windowMean2 = 0, windowSum2 = 0;
            for (int k = 0; k < cn; ++k) {
                const double t = s0[i + k] - s0[i + across + k] - s1[i + k] + s1[i + across + k];
                windowMean2 += t * t;
                num -= t * fMean[k];
            }
            // windowMean2 becomes the squared window sums divided by the area, so windowSum2 minus
            // it is the window's spread about its own means.
            windowMean2 *= invArea;
            for (int k = 0; k < cn; ++k)
                windowSum2 += q0[i + k] - q0[i + across + k] - q1[i + k] + q1[i + across + k];
            // Rounding can push the difference slightly below zero, so it is clamped.
            const double spread = std::max(windowSum2 - windowMean2, 0.0);
            // A window as flat as rounding can make it scores 0, not noise.
            const double t = spread <= std::min(0.5, 10 * FLT_EPSILON * windowSum2) ? 0.0 : std::sqrt(spread) * templNorm;
            // A value at or beyond the denominator becomes plus or minus 1 when within 12.5
            // percent of it, and 0 otherwise; with a zero denominator every value ends at 0.
            if (std::fabs(num) < t)
                num /= t;
            else if (std::fabs(num) < t * 1.125)
                num = num > 0 ? 1 : -1;
            else
                num = 0;
            row[x] = static_cast<float>(num);
        }
    }
}
