// Image-library kernels next to their OpenCV counterparts on a full-size photograph
// (6016 x 4000 colour): loading a bitmap into a colour ROI against cv::cvtColor of the same
// pixels into a freshly allocated buffer, and shrinking/enlarging against cv::resize. Ratios are
// read from one run; wall-clock time, since the loading uses both cores on large pictures
// (OpenCV's own threads are left at their default).
#include "QLib/QROIRGB.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {
constexpr int W = 6016, H = 4000;

const QImage& Photo()
{
    static const QImage img = [] {
        QImage i(W, H, QImage::Format_RGB32);
        std::mt19937 rng(5);
        for (int y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(i.scanLine(y));
            for (int x = 0; x < W; ++x)
                row[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
        }
        return i;
    }();
    return img;
}

// A fresh ROI every time, as the wizard loads a new photograph: its fresh blocks are part of
// the cost, as they are for the OpenCV buffer below.
void BM_LoadFromBitmap(benchmark::State& state)
{
    const QImage& img = Photo();
    for (auto _ : state) {
        TQROIRGB roi;
        roi.LoadFromBitmap(&img, 0);
        benchmark::DoNotOptimize(roi.RGB32.Data());
    }
}

// The same ROI loaded again: only the copy itself.
void BM_LoadFromBitmapReused(benchmark::State& state)
{
    const QImage& img = Photo();
    TQROIRGB roi;
    for (auto _ : state) {
        roi.LoadFromBitmap(&img, 0);
        benchmark::DoNotOptimize(roi.RGB32.Data());
    }
}

void BM_OpenCvBgraToBgr(benchmark::State& state)
{
    const QImage& img = Photo();
    const cv::Mat src(H, W, CV_8UC4, const_cast<uchar*>(img.constBits()), static_cast<std::size_t>(img.bytesPerLine()));
    for (auto _ : state) {
        cv::Mat dst;  // freshly allocated every time
        cv::cvtColor(src, dst, cv::COLOR_BGRA2BGR);
        benchmark::DoNotOptimize(dst.data);
    }
}

void BM_ResizeHalfBilinear(benchmark::State& state)
{
    TQROIRGB full;
    full.LoadFromBitmap(&Photo(), 0);
    for (auto _ : state) {
        TQROIRGB roi(full);
        roi.ResizeFactor(0.5, 0);
        benchmark::DoNotOptimize(roi.RGB32.Data());
    }
}

void BM_OpenCvResizeHalfBilinear(benchmark::State& state)
{
    const QImage& img = Photo();
    const cv::Mat src(H, W, CV_8UC4, const_cast<uchar*>(img.constBits()), static_cast<std::size_t>(img.bytesPerLine()));
    for (auto _ : state) {
        cv::Mat copy = src.clone();
        cv::Mat dst;
        cv::resize(copy, dst, cv::Size(W / 2, H / 2), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(dst.data);
    }
}
} // namespace

BENCHMARK(BM_LoadFromBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFromBitmapReused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvBgraToBgr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeHalfBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvResizeHalfBilinear)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    Photo();  // the test picture is made once, outside every timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
