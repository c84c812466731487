// Region labelling against OpenCV's connected components with statistics on the same masks,
// in one run (wall-clock time; OpenCV may use both cores).
// Prints, per mask and connectivity, the time ratio ours / OpenCV.
#include "QLib/QListTemplate.h"
#include "QLib/QROIL.h"
#include "QLib/QRegions.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

// The same mask twice: roi indexed l[x][y], mat row-major, both 1 inside a blob and 0 outside.
struct Mask {
    TQROIL roi;
    cv::Mat mat;
};

// Blobs of various sizes (thresholded, smoothed noise), like a thresholded skin picture.
const Mask& MaskOfSize(int side)
{
    // Built once per side, before any timed loop; the fixed seed gives the same mask every run.
    static std::map<int, Mask> cache;
    auto it = cache.find(side);
    if (it != cache.end())
        return it->second;
    cv::Mat noise(side, side, CV_32F);
    cv::RNG rng(1234);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    // Sigma 3 smooths the noise so thresholding at 0.5 gives connected blobs rather than scattered
    // pixels; the division below turns the comparison's 255 into 1.
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 3.0);
    cv::Mat mat = noise > 0.5;
    mat /= 255;
    Mask m{TQROIL(side, side), mat};
    // Transposed copy: mat is read at (y, x), roi written at [x][y].
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            m.roi.l[x][y] = mat.at<unsigned char>(y, x);
    // std::map nodes stay put on later insertions, so the returned reference stays valid.
    return cache.emplace(side, std::move(m)).first->second;
}

void BM_LabelRegions(benchmark::State& state)
{
    const Mask& m = MaskOfSize(int(state.range(0)));
    // 1 selects 8-connectivity and 0 selects 4; OpenCV below takes 4 or 8 directly.
    const int conn = state.range(1) == 8 ? 1 : 0;
    TQRegionLabels labels;
    for (auto _ : state) {
        LabelRegions(m.roi, conn, labels);
        benchmark::DoNotOptimize(labels.Count);
    }
    // Minus one, as the OpenCV count below, which includes background label 0.
    state.counters["regions"] = labels.Count - 1;
}

// Labelling plus one mask per region, as the detection splits its candidates.
void BM_SplitRegions(benchmark::State& state)
{
    const Mask& m = MaskOfSize(int(state.range(0)));
    const int conn = state.range(1) == 8 ? 1 : 0;
    int n = 0;
    for (auto _ : state) {
        // A new list each iteration, so allocating and freeing the per-region masks is timed.
        std::unique_ptr<TQListROIL> list = SplitRegions(m.roi, conn);
        n = list->Count();
        benchmark::DoNotOptimize(n);
    }
    state.counters["regions"] = n;
}

void BM_OpenCVConnectedComponents(benchmark::State& state)
{
    const Mask& m = MaskOfSize(int(state.range(0)));
    cv::Mat labels, stats, centroids;
    int n = 0;
    for (auto _ : state) {
        // With stats: LabelRegions also gives every region's bounding box.
        n = cv::connectedComponentsWithStats(m.mat, labels, stats, centroids, int(state.range(1)), CV_32S);
        benchmark::DoNotOptimize(n);
    }
    state.counters["regions"] = n - 1;
}

// Four runs per benchmark: side 512 or 2048 times connectivity 4 or 8.
const std::vector<std::vector<int64_t>> Args = {{512, 2048}, {4, 8}};
BENCHMARK(BM_LabelRegions)->ArgsProduct(Args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplitRegions)->ArgsProduct(Args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVConnectedComponents)->ArgsProduct(Args)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the console output and remembers each run's time per iteration by its arguments.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates over repetitions and failed runs are skipped, leaving one plain time per
            // argument set.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            // The key runs from the first slash on, e.g. "/2048/8" plus any suffix the library
            // adds; identical registration options make the keys of the three benchmarks match.
            const std::string args = slash == std::string::npos ? "" : name.substr(slash);
            // A prefix test; every other name counts as OpenCV.
            if (name.rfind("BM_LabelRegions", 0) == 0)
                ours[args] = run.GetAdjustedRealTime();
            else if (name.rfind("BM_SplitRegions", 0) == 0)
                split[args] = run.GetAdjustedRealTime();
            else
                opencv[args] = run.GetAdjustedRealTime();
        }
    }
    void PrintRatios() const
    {
        std::printf("\nLabelRegions / cv::connectedComponentsWithStats (side/connectivity: ratio)\n");
        for (const auto& [args, t] : ours) {
            auto it = opencv.find(args);
            // Only where OpenCV has a positive time under the same key; e.g. 12 ms against 8 ms
            // prints 1.50.
            if (it != opencv.end() && it->second > 0)
                std::printf("  %-12s %.2f\n", args.c_str(), t / it->second);
        }
        std::printf("SplitRegions / cv::connectedComponentsWithStats\n");
        for (const auto& [args, t] : split) {
            auto it = opencv.find(args);
            if (it != opencv.end() && it->second > 0)
                std::printf("  %-12s %.2f\n", args.c_str(), t / it->second);
        }
    }

private:
    // Sorted as strings, so "/2048" lines print before "/512".
    std::map<std::string, double> ours, split, opencv;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The maps fill during this call, so the ratios can only follow it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
