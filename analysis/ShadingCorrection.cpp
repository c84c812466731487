#include "analysis/ShadingCorrection.h"

#include "QLib/QFilters.h"
#include "QLib/QJobPool.h"
#include "QLib/QLibResample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

int ShadingMedianRadius(double pixelsPerMm)
{
    const int n = static_cast<int>(std::trunc(20.0 * pixelsPerMm));
    return n / 2;
}

void CorrectShading(TQROIRGB& roi, int radius)
{
    TQROIRGB background(roi);
    background.ResizeFactor(0.5, QInterpolationBilinear);
    background.FilterMedian(static_cast<int>(std::trunc(0.5 * radius)), false);
    background.Resize(roi.maxX, roi.maxY, QInterpolationNearest);
    roi.SubtractWithOffset(&background, 128, 128, 128, false);
}

namespace {

// Rows [0, n) in blocks of `rows`, one job per block, on the library's workers.
template <class F>
void ForRowBlocks(int n, int rows, F&& f)
{
    TQJobPool pool;
    pool.Run((n + rows - 1) / rows, [&](int k, int) { f(k * rows, std::min(n, (k + 1) * rows)); });
}

} // namespace

cv::Mat CorrectShading(const QImage& picture, int radius)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    // The analysis holds its pictures as 24-bit RGB; anything else is read from a converted copy.
    const QImage rgb = picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    const int W = rgb.width(), H = rgb.height();
    // ResizeFactor(0.5) of a colour ROI: trunc(n * 0.5 + 0.5), at least 1.
    const int w = std::max(1, static_cast<int>(W * 0.5 + 0.5)), h = std::max(1, static_cast<int>(H * 0.5 + 0.5));

    // The half-size picture, the bilinear rule of the library's resampling in its exact order.
    TQPercentileSource half;
    half.maxX = w;
    half.maxY = h;
    half.Words.resize(static_cast<std::size_t>(w) * h);
    {
        const TQResampleAxis ax(W, w, QInterpolationBilinear), ay(H, h, QInterpolationBilinear);
        ForRowBlocks(h, 64, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                const auto kj = static_cast<std::size_t>(j);
                const unsigned char* r0 = rgb.constScanLine(ay.i0[kj]);
                const unsigned char* r1 = rgb.constScanLine(ay.i1[kj]);
                const double va = ay.a[kj], vb = ay.b[kj];
                std::uint32_t* out = half.Words.data() + kj * static_cast<std::size_t>(w);
                for (int i = 0; i < w; ++i) {
                    const auto ki = static_cast<std::size_t>(i);
                    const int x0 = 3 * ax.i0[ki], x1 = 3 * ax.i1[ki];
                    const double wa = ax.a[ki], wb = ax.b[ki];
                    int v[3];
                    for (int c = 0; c < 3; ++c)
                        v[c] = static_cast<int>(QBilinear(r0[x0 + c], r0[x1 + c], r1[x0 + c], r1[x1 + c], wa, wb, va, vb));
                    out[i] = TQROIRGB::Pack(v[0], v[1], v[2]) | QPercentileCounts;
                }
            }
        });
    }

    // Its median; with no radius the background is the half-size picture itself.
    std::vector<std::uint32_t> background(half.Words.size());
    const int r = static_cast<int>(std::trunc(0.5 * radius));
    if (r > 0)
        QLibFilterPercentileRows(half, background.data(), r, 0.5, QLibGetThreadCount());
    else
        std::transform(half.Words.begin(), half.Words.end(), background.begin(),
                       [](std::uint32_t c) { return c & 0xFFFFFFu; });
    half.Words = {};

    // Back to full size (nearest) and taken off the picture, written as blue, green, red.
    cv::Mat corrected(H, W, CV_8UC3);
    const TQResampleAxis bx(w, W, QInterpolationNearest), by(h, H, QInterpolationNearest);
    ForRowBlocks(H, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const unsigned char* in = rgb.constScanLine(y);
            const std::uint32_t* b = background.data() + static_cast<std::size_t>(by.i0[static_cast<std::size_t>(y)]) * w;
            unsigned char* out = corrected.ptr<unsigned char>(y);
            for (int x = 0; x < W; ++x, in += 3, out += 3) {
                const std::uint32_t c = b[bx.i0[static_cast<std::size_t>(x)]];
                out[0] = static_cast<unsigned char>(std::clamp(128 + in[2] - TQROIRGB::Blue(c), 0, 255));
                out[1] = static_cast<unsigned char>(std::clamp(128 + in[1] - TQROIRGB::Green(c), 0, 255));
                out[2] = static_cast<unsigned char>(std::clamp(128 + in[0] - TQROIRGB::Red(c), 0, 255));
            }
        }
    });
    return corrected;
}
