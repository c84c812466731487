// The whole analysis of a large generated pair, stage by stage, next to the OpenCV floor of its
// heaviest kernels on the same pixels in the same run:
//   shading correction  vs the same steps in OpenCV (cv::resize halving, cv::medianBlur with the same radius,
//                       cv::resize back, the offset difference, cv::GaussianBlur 11 x 11; both pictures), and
//                       its median alone (QLibFilterPercentileRows) vs cv::medianBlur of the same half-size pictures
//   displacement field  vs the grid's cv::matchTemplate calls of the coarse-to-fine search (both pictures
//                       reduced by cv::resize INTER_AREA, every window searched there, one float search of
//                       (2f + 3)^2 positions per cell at full size; same threads), and of the exhaustive search
//   smoothing           vs cv::GaussianBlur 11 x 11 (both pictures)
// Prints each stage, the floor, the bar "run <= 2 x floor + detection" and the peak memory.
//
//   build/bin/bench_analysis [--size 6016x4000] [--pixels-per-mm 20]
// The pair is drawn by varnel-photogen (beside this program) into a temporary folder and cut into
// analysis crops by the replay's own steps.
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "analysis/AnalysisRun.h"
#include "analysis/ShadingCorrection.h"
#include "QLib/QFilters.h"
#include "registration/Displacement.h"
#include "registration/VisionBridge.h"
#include "workflow/RunReplay.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

QString g_size = QStringLiteral("6016x4000");
QString g_ppmm = QStringLiteral("20");

struct Pair {
    QImage baseline, followup;
    double ppmm = 0;
};

const Pair& Crops()
{
    static const Pair pair = [] {
        Pair p;
        static QTemporaryDir dir;
        DrawPair("bench_analysis", dir.path(), {"--seed", "3", "--size", g_size, "--pixels-per-mm", g_ppmm});
        const varnel::ReplayOutcome r = varnel::ReplayRecord(dir.filePath("record.ini"));
        if (!r.ok) {
            std::fprintf(stderr, "bench_analysis: %s\n", qPrintable(r.error));
            std::exit(1);
        }
        p.baseline = r.cropBaseline;
        p.followup = r.cropFollowup;
        p.ppmm = r.crops.value("pixels_per_mm").toDouble();
        std::printf("pair: crops %d x %d at %.2f px/mm\n", p.baseline.width(), p.baseline.height(), p.ppmm);
        return p;
    }();
    return pair;
}

// Processor time of the whole process so far, in ms (all threads): on a shared machine the
// wall clock swings with the other work, the processor time much less.
double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Figures {
    double registration = 0, detection = 0, matching = 0, assessment = 0, total = 0;
    double shading = 0, ourMedian = 0, floorShading = 0;
    double floorMedian = 0, floorMatch = 0, floorGauss = 0, floorCoarse = 0;
    double cpuRun = 0, cpuMedian = 0, cpuCoarse = 0, cpuGauss = 0;
    long peakKb = 0;
} g;

void BM_AnalysisRun(benchmark::State& state)
{
    const Pair& p = Crops();
    for (auto _ : state) {
        TAnalysisRun run(p.baseline, p.followup, p.ppmm);
        const double cpu0 = CpuMs();
        run.Run();
        g.cpuRun = CpuMs() - cpu0;
        g.registration = run.Timings.RegistrationMs;
        g.shading = run.Timings.ShadingMs;
        g.detection = run.Timings.DetectionMs;
        g.matching = run.Timings.MatchingMs;
        g.assessment = run.Timings.AssessmentMs;
        g.total = run.Timings.TotalMs;
        std::printf("registration: shading %.0f ms, field %.0f ms (matching %.0f, folds %.0f, fill %.0f, smoothing %.0f)\n",
                    run.Timings.ShadingMs, run.Timings.FieldMs, run.Displacement->Timings.MatchMs,
                    run.Displacement->Timings.CorrectMs, run.Displacement->Timings.DensifyMs,
                    run.Displacement->Timings.SmoothMs);
        state.SetIterationTime(run.Timings.TotalMs / 1000.0);
        state.counters["moles_baseline"] = run.ImageL->Count();
        state.counters["moles_followup"] = run.ImageR->Count();
    }
    g.peakKb = PeakKb();
}

// The shading correction's median: both pictures halved, median of radius trunc(0.5 r); ours
// (the kernel the correction runs, on the same words) and cv::medianBlur.
struct Halves {
    std::vector<cv::Mat> bgr;
    std::vector<TQPercentileSource> words;
};

const Halves& HalfPictures()
{
    static const Halves halves = [] {
        Halves h;
        const Pair& p = Crops();
        for (const QImage* img : {&p.baseline, &p.followup}) {
            cv::Mat half;
            cv::resize(BitmapToIpl(*img), half, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
            TQPercentileSource s;
            s.maxX = half.cols;
            s.maxY = half.rows;
            s.Words.resize(half.total());
            for (int y = 0; y < half.rows; ++y)
                for (int x = 0; x < half.cols; ++x) {
                    const cv::Vec3b c = half.at<cv::Vec3b>(y, x);
                    s.Words[std::size_t(y) * half.cols + x] = TQROIRGB::Pack(c[2], c[1], c[0]) | QPercentileCounts;
                }
            h.bgr.push_back(half);
            h.words.push_back(std::move(s));
        }
        return h;
    }();
    return halves;
}

int HalfRadius() { return static_cast<int>(0.5 * ShadingMedianRadius(Crops().ppmm)); }

void BM_FloorMedian(benchmark::State& state)
{
    const Halves& halves = HalfPictures();
    const int radius = HalfRadius();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuMs();
        for (const cv::Mat& h : halves.bgr) {
            cv::Mat out;
            cv::medianBlur(h, out, 2 * radius + 1);
            benchmark::DoNotOptimize(out.data);
        }
        g.floorMedian = double(t.nsecsElapsed()) / 1e6;
        g.cpuMedian = CpuMs() - cpu0;
        state.SetIterationTime(g.floorMedian / 1000.0);
    }
}

void BM_ShadingMedian(benchmark::State& state)
{
    const Halves& halves = HalfPictures();
    const int radius = HalfRadius();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const TQPercentileSource& h : halves.words) {
            std::vector<std::uint32_t> out(h.Words.size());
            QLibFilterPercentileRows(h, out.data(), radius, 0.5, QLibGetThreadCount());
            benchmark::DoNotOptimize(out.data());
        }
        g.ourMedian = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(g.ourMedian / 1000.0);
    }
}

// The whole shading stage the OpenCV way on the same pictures (BGR already in memory): halved,
// median, back to full size, 128 + picture - background, smoothed.
void BM_FloorShading(benchmark::State& state)
{
    const Pair& p = Crops();
    const int radius = HalfRadius();
    const cv::Mat a = BitmapToIpl(p.baseline), b = BitmapToIpl(p.followup);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const cv::Mat* full : {&a, &b}) {
            cv::Mat half, median, background, diff, corrected, smooth;
            cv::resize(*full, half, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
            cv::medianBlur(half, median, 2 * radius + 1);
            cv::resize(median, background, full->size(), 0, 0, cv::INTER_NEAREST);
            cv::subtract(*full, background, diff, cv::noArray(), CV_16S);
            diff.convertTo(corrected, CV_8U, 1.0, 128.0);
            cv::GaussianBlur(corrected, smooth, cv::Size(11, 11), 0, 0, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(smooth.data);
        }
        g.floorShading = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(g.floorShading / 1000.0);
    }
}

void BM_FloorGauss(benchmark::State& state)
{
    const Pair& p = Crops();
    const cv::Mat a = BitmapToIpl(p.baseline), b = BitmapToIpl(p.followup);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuMs();
        cv::Mat sa, sb;
        cv::GaussianBlur(a, sa, cv::Size(11, 11), 0, 0);
        cv::GaussianBlur(b, sb, cv::Size(11, 11), 0, 0);
        benchmark::DoNotOptimize(sa.data);
        benchmark::DoNotOptimize(sb.data);
        g.floorGauss = double(t.nsecsElapsed()) / 1e6;
        g.cpuGauss = CpuMs() - cpu0;
        state.SetIterationTime(g.floorGauss / 1000.0);
    }
}

// Every cell's template searched in its window, split over as many threads as the field uses.
void BM_FloorMatch(benchmark::State& state)
{
    const Pair& p = Crops();
    const cv::Mat base = GaussianSmooth11(BitmapToIpl(p.baseline));
    const cv::Mat follow = GaussianSmooth11(BitmapToIpl(p.followup));
    const int W = follow.cols, H = follow.rows;
    const int T = TDisplacement::CellSize(W, H, p.ppmm);
    const int nx = W / T, ny = H / T, ox = (W % T) / 2, oy = (H % T) / 2;
    const int threads = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::vector<std::thread> pool;
        for (int w = 0; w < threads; ++w)
            pool.emplace_back([&, w] {
                cv::Mat score;
                for (int n = w; n < nx * ny; n += threads) {
                    const int x0 = (n / ny) * T + ox, y0 = (n % ny) * T + oy;
                    const int sx = std::min(std::max(0, x0 - T), W - 1 - 3 * T);
                    const int sy = std::min(std::max(0, y0 - T), H - 1 - 3 * T);
                    cv::matchTemplate(base(cv::Rect(sx, sy, 3 * T, 3 * T)), follow(cv::Rect(x0, y0, T, T)), score,
                                      cv::TM_CCOEFF_NORMED);
                }
            });
        for (std::thread& th : pool)
            th.join();
        g.floorMatch = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(g.floorMatch / 1000.0);
    }
    state.counters["cells"] = nx * ny;
}

// The coarse-to-fine search's OpenCV calls: both pictures reduced by the field's factor, every
// cell's window searched there, and per cell one float search of the positions within f + 1
// pixels of one coarse peak at full size.
void BM_FloorCoarseToFine(benchmark::State& state)
{
    const Pair& p = Crops();
    const cv::Mat base = GaussianSmooth11(BitmapToIpl(p.baseline));
    const cv::Mat follow = GaussianSmooth11(BitmapToIpl(p.followup));
    const int W = follow.cols, H = follow.rows;
    const int T = TDisplacement::CellSize(W, H, p.ppmm);
    const int f = TDisplacement::CoarseFactor(p.ppmm);
    const int nx = W / T, ny = H / T, ox = (W % T) / 2, oy = (H % T) / 2;
    const int threads = std::max(1u, std::thread::hardware_concurrency());
    const int reach = 2 * (f + 1) + 1;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuMs();
        const cv::Size small(W / f, H / f);
        cv::Mat cb, cf;
        cv::resize(base(cv::Rect(0, 0, small.width * f, small.height * f)), cb, small, 0, 0, cv::INTER_AREA);
        cv::resize(follow(cv::Rect(0, 0, small.width * f, small.height * f)), cf, small, 0, 0, cv::INTER_AREA);
        std::vector<std::thread> pool;
        for (int w = 0; w < threads; ++w)
            pool.emplace_back([&, w] {
                cv::Mat score, fine, tf, sf;
                for (int n = w; n < nx * ny; n += threads) {
                    const int x0 = (n / ny) * T + ox, y0 = (n % ny) * T + oy;
                    const int sx = std::min(std::max(0, x0 - T), W - 1 - 3 * T);
                    const int sy = std::min(std::max(0, y0 - T), H - 1 - 3 * T);
                    cv::matchTemplate(cb(cv::Rect(sx / f, sy / f, 3 * T / f, 3 * T / f)), cf(cv::Rect(x0 / f, y0 / f, T / f, T / f)),
                                      score, cv::TM_CCOEFF_NORMED);
                    follow(cv::Rect(x0, y0, T, T)).convertTo(tf, CV_32F);
                    const int rx = std::min(x0, W - (T + reach - 1)), ry = std::min(y0, H - (T + reach - 1));
                    base(cv::Rect(rx, ry, T + reach - 1, T + reach - 1)).convertTo(sf, CV_32F);
                    cv::matchTemplate(sf, tf, fine, cv::TM_CCOEFF_NORMED);
                }
            });
        for (std::thread& th : pool)
            th.join();
        g.floorCoarse = double(t.nsecsElapsed()) / 1e6;
        g.cpuCoarse = CpuMs() - cpu0;
        state.SetIterationTime(g.floorCoarse / 1000.0);
    }
}

} // namespace

BENCHMARK(BM_AnalysisRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorShading)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadingMedian)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorMedian)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCoarseToFine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorMatch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorGauss)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<char*> rest = TakeOptions(argc, argv, {{"--size", &g_size}, {"--pixels-per-mm", &g_ppmm}});
    int n = int(rest.size());
    QCoreApplication app(n, rest.data());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double floor = g.floorMedian + g.floorCoarse + g.floorGauss;
    const double bar = 2 * floor + g.detection;
    std::printf("\nstage                 ours (ms)   OpenCV floor (ms)\n");
    std::printf("registration          %9.0f   %9.0f  (median %.0f, coarse-to-fine matching %.0f, Gaussian %.0f; "
                "exhaustive matching alone %.0f)\n",
                g.registration, floor, g.floorMedian, g.floorCoarse, g.floorGauss, g.floorMatch);
    if (g.floorShading > 0)
        std::printf("  shading correction  %9.0f   %9.0f  (the same steps in OpenCV, smoothing included; ratio %.2f)\n",
                    g.shading, g.floorShading, g.shading / g.floorShading);
    if (g.floorMedian > 0 && g.ourMedian > 0)
        std::printf("  its median alone    %9.0f   %9.0f  (cv::medianBlur of the same half-size pictures; ratio %.2f)\n",
                    g.ourMedian, g.floorMedian, g.ourMedian / g.floorMedian);
    std::printf("detection             %9.0f\n", g.detection);
    std::printf("matching              %9.0f\n", g.matching);
    std::printf("assessment            %9.0f\n", g.assessment);
    std::printf("total                 %9.0f   bar 2 x floor + detection = %.0f: %s (ratio %.2f)\n", g.total, bar,
                g.total <= bar ? "met" : "NOT met", g.total / bar);
    std::printf("peak memory           %9.0f MB\n", g.peakKb / 1024.0);
    const double cpuFloor = g.cpuMedian + g.cpuCoarse + g.cpuGauss;
    std::printf("processor time: whole run %.0f ms; OpenCV floor of the registration %.0f ms (median %.0f, "
                "coarse-to-fine matching %.0f, Gaussian %.0f)\n",
                g.cpuRun, cpuFloor, g.cpuMedian, g.cpuCoarse, g.cpuGauss);
    return 0;
}
