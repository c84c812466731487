// Filters against OpenCV on the same pixels, in one run; prints each ratio ours / OpenCV
// (wall-clock time, since the percentile filter runs on worker threads).
//   FilterMedian (all = true, colour, 1326 x 890, radius 50)   vs cv::medianBlur, kernel 101
//   FilterMean (TQROID 2652 x 1780, radius 102, full mask)      vs cv::blur on the same doubles, kernel 205
#include "QLib/QFilters.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <map>
#include <random>
#include <string>

namespace {

// A photograph-like colour image: smooth shading, a few dark blobs and sensor noise.
const TQROIRGB& Photo()
{
    static const TQROIRGB roi = [] {
        TQROIRGB r(1326, 890);
        r.FillL(1);
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0.0, 6.0);
        for (int x = 0; x < r.maxX; ++x)
            for (int y = 0; y < r.maxY; ++y) {
                const double shade = 150 + 40 * std::sin(x / 300.0) * std::cos(y / 250.0);
                const double blob = 60 * std::exp(-((x - 400) * (x - 400) + (y - 300) * (y - 300)) / 800.0);
                auto ch = [&](double base) { return std::clamp(static_cast<int>(base - blob + noise(rng)), 0, 255); };
                r.RGB32[x][y] = TQROIRGB::Pack(ch(shade + 30), ch(shade), ch(shade - 20));
                r.g[x][y] = static_cast<unsigned char>(ch(shade));
            }
        return r;
    }();
    return roi;
}

cv::Mat PhotoMat()
{
    const TQROIRGB& r = Photo();
    cv::Mat m(r.maxY, r.maxX, CV_8UC3);
    for (int y = 0; y < r.maxY; ++y)
        for (int x = 0; x < r.maxX; ++x) {
            const std::uint32_t w = r.RGB32[x][y];
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(w & 255, (w >> 8) & 255, (w >> 16) & 255);
        }
    return m;
}

const TQROID& Field()
{
    static const TQROID roi = [] {
        TQROID d(2652, 1780);
        d.FillL(1);
        std::mt19937 rng(2);
        std::uniform_real_distribution<double> v(-3.0, 3.0);
        for (int x = 0; x < d.maxX; ++x)
            for (int y = 0; y < d.maxY; ++y)
                d.g[x][y] = v(rng);
        return d;
    }();
    return roi;
}

void BM_FilterMedian_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TQROIRGB roi(Photo());
        state.ResumeTiming();
        roi.FilterMedian(50, true);
        benchmark::DoNotOptimize(roi.RGB32.Data());
    }
}

void BM_FilterMedian_OpenCV(benchmark::State& state)
{
    const cv::Mat src = PhotoMat();
    cv::Mat dst;
    for (auto _ : state) {
        cv::medianBlur(src, dst, 101);
        benchmark::DoNotOptimize(dst.data);
    }
}

void BM_FilterMean_Ours(benchmark::State& state)
{
    // The work does not depend on the values, so the same ROI is filtered again and again.
    TQROID roi(Field());
    for (auto _ : state) {
        roi.FilterMean(102, false);
        benchmark::DoNotOptimize(roi.g.Data());
    }
}

void BM_FilterMean_OpenCV(benchmark::State& state)
{
    const TQROID& f = Field();
    // The same doubles; the ROI is column-major, so the matrix is its transpose (same work).
    const cv::Mat src(f.maxX, f.maxY, CV_64F, const_cast<double*>(f.g.Data()));
    cv::Mat dst;
    for (auto _ : state) {
        cv::blur(src, dst, cv::Size(205, 205));
        benchmark::DoNotOptimize(dst.data);
    }
}

BENCHMARK(BM_FilterMedian_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FilterMedian_OpenCV)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FilterMean_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FilterMean_OpenCV)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

// Prints the usual table and remembers each benchmark's wall time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                Times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("worker threads: %d\n", TQObject::GetThreadCount());
    for (const char* name : {"FilterMedian", "FilterMean"}) {
        const auto ours = reporter.Times.find(std::string("BM_") + name + "_Ours/min_time:2.000/process_time/real_time");
        const auto cv = reporter.Times.find(std::string("BM_") + name + "_OpenCV/min_time:2.000/process_time/real_time");
        if (ours != reporter.Times.end() && cv != reporter.Times.end() && cv->second > 0)
            std::printf("ratio %s ours/OpenCV: %.2f\n", name, ours->second / cv->second);
    }
    benchmark::Shutdown();
    return 0;
}
