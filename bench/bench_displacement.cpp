// The displacement field against the bare template matching it is built on, in one run; prints
// both wall times and the ratio ours / OpenCV.
//   TDisplacement::Compute on a smoothed 3000 x 2000 pair at 5 pixels per mm (29 x 19 cells of 101)
//   vs the same 551 cv::matchTemplate calls (same templates, same windows, method 5) on a pool of
//   the same number of threads, straight on views of the two images;
//   and the coarse-to-fine matching of the same pair at 20 pixels per mm against its OpenCV floor
//   (CoarseToFine_Ours, CoarseToFine_Floor; single runs, for instruction counts under callgrind).
#include "QLib/QFilters.h"
#include "registration/Displacement.h"
#include "registration/VisionBridge.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Width = 3000;
constexpr int Height = 2000;
constexpr double PixelsPerMM = 5.0;

struct Pair {
    cv::Mat Baseline, FollowUp;
};

// Skin-like texture under a lighting gradient with a few dark moles; the follow-up is the same
// skin moved by a smooth displacement of a few pixels. Both smoothed as the analysis does.
const Pair& Photographs()
{
    static const Pair pair = [] {
        cv::Mat noise(Height, Width, CV_8UC3);
        cv::RNG rng(1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        cv::Mat skin;
        cv::GaussianBlur(noise, skin, cv::Size(0, 0), 2.5);
        cv::Mat b(Height, Width, CV_8UC3);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const double shade = 150 + 30 * std::sin(x / 700.0) * std::cos(y / 500.0);
                const cv::Vec3b t = skin.at<cv::Vec3b>(y, x);
                b.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(shade - 40 + 2 * (t[0] - 128)),
                                                  cv::saturate_cast<uchar>(shade - 20 + 2 * (t[1] - 128)),
                                                  cv::saturate_cast<uchar>(shade + 30 + 2 * (t[2] - 128)));
            }
        for (int k = 0; k < 60; ++k)
            cv::circle(b, cv::Point(rng.uniform(0, Width), rng.uniform(0, Height)), rng.uniform(8, 40),
                       cv::Scalar(60, 70, 100), cv::FILLED, cv::LINE_AA);
        cv::Mat mapX(Height, Width, CV_32F), mapY(Height, Width, CV_32F);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                mapX.at<float>(y, x) = static_cast<float>(x - (4.0 * std::sin(x / 400.0) + 2.0));
                mapY.at<float>(y, x) = static_cast<float>(y - 3.0 * std::cos(y / 300.0 + x / 900.0));
            }
        cv::Mat f;
        cv::remap(b, f, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
        return Pair{GaussianSmooth11(b), GaussianSmooth11(f)};
    }();
    return pair;
}

void BM_Displacement_Ours(benchmark::State& state)
{
    const Pair& p = Photographs();
    for (auto _ : state) {
        TDisplacement field(p.Baseline, p.FollowUp, PixelsPerMM);
        field.Compute();
        benchmark::DoNotOptimize(field.DX->g.Data());
        state.counters["cells"] = field.JobsDone;
    }
}

void BM_Displacement_OpenCV(benchmark::State& state)
{
    const Pair& p = Photographs();
    TDisplacement grid(p.Baseline, p.FollowUp, PixelsPerMM);
    grid.CreateGrid();
    std::vector<TCellGeometry> cells;
    for (int i = 0; i < grid.Grid->CountX(); ++i)
        for (int j = 0; j < grid.Grid->CountY(); ++j)
            cells.push_back(grid.CellAt(i, j));
    const int threads = std::min(QLibGetThreadCount(), static_cast<int>(cells.size()));
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                cv::Mat scores;
                for (int n = next.fetch_add(1); n < static_cast<int>(cells.size()); n = next.fetch_add(1)) {
                    const TCellGeometry& c = cells[static_cast<std::size_t>(n)];
                    cv::matchTemplate(p.Baseline(c.Search), p.FollowUp(c.Template), scores, cv::TM_CCOEFF_NORMED);
                    benchmark::DoNotOptimize(scores.data);
                }
            });
        for (std::thread& t : pool)
            t.join();
        state.counters["cells"] = static_cast<double>(cells.size());
    }
}

// The coarse-to-fine search of the analysis (the cells of the same pair at CoarsePixelsPerMM: 7 x 4
// cells of 401 pixels, coarse pixels of 8) against its OpenCV floor: both pictures reduced with
// cv::resize INTER_AREA, every window searched there, and one float search of (2f + 3)^2
// positions per cell at full size. Only the matching (MatchGrid), not the fill and smoothing.
constexpr double CoarsePixelsPerMM = 20.0;

void BM_CoarseToFine_Ours(benchmark::State& state)
{
    const Pair& p = Photographs();
    for (auto _ : state) {
        TDisplacement field(p.Baseline, p.FollowUp, CoarsePixelsPerMM);
        field.Search = TSearchMode::CoarseToFine;
        field.MatchGrid();
        state.counters["cells"] = field.JobsDone;
    }
}

void BM_CoarseToFine_Floor(benchmark::State& state)
{
    const Pair& p = Photographs();
    TDisplacement grid(p.Baseline, p.FollowUp, CoarsePixelsPerMM);
    grid.CreateGrid();
    std::vector<TCellGeometry> cells;
    for (int i = 0; i < grid.Grid->CountX(); ++i)
        for (int j = 0; j < grid.Grid->CountY(); ++j)
            cells.push_back(grid.CellAt(i, j));
    const int f = TDisplacement::CoarseFactor(CoarsePixelsPerMM);
    const int reach = 2 * (f + 1) + 1;
    const int threads = std::min(QLibGetThreadCount(), static_cast<int>(cells.size()));
    for (auto _ : state) {
        const cv::Size small(Width / f, Height / f);
        cv::Mat cb, cf;
        cv::resize(p.Baseline(cv::Rect(0, 0, small.width * f, small.height * f)), cb, small, 0, 0, cv::INTER_AREA);
        cv::resize(p.FollowUp(cv::Rect(0, 0, small.width * f, small.height * f)), cf, small, 0, 0, cv::INTER_AREA);
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                cv::Mat coarse, fine, tf, sf;
                for (int n = next.fetch_add(1); n < static_cast<int>(cells.size()); n = next.fetch_add(1)) {
                    const TCellGeometry& c = cells[static_cast<std::size_t>(n)];
                    const cv::Rect& t = c.Template;
                    const cv::Rect& s = c.Search;
                    cv::matchTemplate(cb(cv::Rect(s.x / f, s.y / f, s.width / f, s.height / f)),
                                      cf(cv::Rect(t.x / f, t.y / f, t.width / f, t.height / f)), coarse,
                                      cv::TM_CCOEFF_NORMED);
                    p.FollowUp(t).convertTo(tf, CV_32F);
                    const int rx = std::min(t.x, Width - (t.width + reach - 1));
                    const int ry = std::min(t.y, Height - (t.height + reach - 1));
                    p.Baseline(cv::Rect(rx, ry, t.width + reach - 1, t.height + reach - 1)).convertTo(sf, CV_32F);
                    cv::matchTemplate(sf, tf, fine, cv::TM_CCOEFF_NORMED);
                    benchmark::DoNotOptimize(fine.data);
                }
            });
        for (std::thread& t : pool)
            t.join();
        state.counters["cells"] = static_cast<double>(cells.size());
    }
}

// Prints the usual table and adds up each side's wall time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                if (r.benchmark_name().rfind("CoarseToFine", 0) == 0)
                    continue;
                const bool ours = r.benchmark_name().rfind("Ours", 0) == 0;
                (ours ? Ours : OpenCV) += r.GetAdjustedRealTime();
                (ours ? OursRounds : OpenCVRounds) += 1;
            }
    }
    double Ours = 0, OpenCV = 0;
    int OursRounds = 0, OpenCVRounds = 0;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Photographs();  // drawn once, outside every measurement
    // The two sides take turns, one computation each, so that a change in the machine's load
    // falls on both alike.
    constexpr int rounds = 4;
    for (int k = 0; k < rounds; ++k) {
        benchmark::RegisterBenchmark(("Ours/round:" + std::to_string(k)).c_str(), BM_Displacement_Ours)
            ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
        benchmark::RegisterBenchmark(("OpenCV/round:" + std::to_string(k)).c_str(), BM_Displacement_OpenCV)
            ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
    }
    benchmark::RegisterBenchmark("CoarseToFine_Ours", BM_CoarseToFine_Ours)
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("CoarseToFine_Floor", BM_CoarseToFine_Floor)
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("worker threads: %d\n", QLibGetThreadCount());
    if (reporter.OursRounds > 0 && reporter.OpenCVRounds > 0 && reporter.OpenCV > 0) {
        const double ours = reporter.Ours / reporter.OursRounds, cv = reporter.OpenCV / reporter.OpenCVRounds;
        std::printf("TDisplacement::Compute %.1f ms, bare cv::matchTemplate %.1f ms (mean of %d rounds), "
                    "ratio ours/OpenCV: %.2f\n", ours, cv, reporter.OursRounds, ours / cv);
    }
    benchmark::Shutdown();
    return 0;
}
