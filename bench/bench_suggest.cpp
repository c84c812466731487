// "Suggest markers" on a generated pair of the size of sample pair 2 (2652 x 1780, or --size),
// stage by stage, next to the OpenCV floor of its reduction in the same run:
//   reduction + detection of both pictures   vs cv::resize INTER_AREA of both pictures to the same size
//   matching and choice of A, B, C
// Prints the whole suggestion against the bar of 2 s.
//
//   build/bin/bench_suggest [--size 2652x1780]
#include "BenchSupport.h"
#include "workflow/LesionPairing.h"
#include "workflow/MarkerSuggestion.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Replaced by --size in main before Pictures first runs, which reads it when drawing.
QString g_size = QStringLiteral("2652x1780");

const varnel::LesionPictures& Pictures()
{
    // Drawn and combined on first call, inside the first benchmark but before its timed loop;
    // later calls return the same pair.
    static const varnel::LesionPictures pictures = [] {
        // Static so the drawn files outlive the lambda; they are removed at program exit.
        static QTemporaryDir dir;
        DrawPair("bench_suggest", dir.path(),
                 {"--seed", "21", "--size", g_size, "--scale", "0.97", "--rotation", "3", "--skin-type", "0.45"});
        varnel::LesionPictures p;
        // Without a readable pair no stage can run, so the program stops.
        if (!varnel::CombinePictures(QImage(dir.filePath("baseline.jpg")), QImage(dir.filePath("followup.jpg")), p)) {
            std::fprintf(stderr, "bench_suggest: cannot read the pair\n");
            std::exit(1);
        }
        std::printf("pair: %d x %d\n", p.pictureL.width(), p.pictureL.height());
        return p;
    }();
    return pictures;
}

// Each benchmark's last iteration overwrites its fields; main prints them after all runs, and a
// filtered-out benchmark leaves its fields at 0.
struct Figures {
    double whole = 0, detection = 0, matching = 0, floor = 0;
    int matched = 0;
} g;

// Nanoseconds to milliseconds, e.g. 1 530 000 000 ns gives 1530 ms.
double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void BM_Suggest(benchmark::State& state)
{
    const varnel::LesionPictures& p = Pictures();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const varnel::MarkerSuggestion s = varnel::SuggestMarkers(p);
        g.whole = Ms(t);
        g.matched = s.matched;
        // Manual time takes seconds, hence the division of the milliseconds by 1000.
        state.SetIterationTime(g.whole / 1000.0);
    }
}

void BM_Stages(benchmark::State& state)
{
    const varnel::LesionPictures& p = Pictures();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Each picture gets the pixels-per-millimetre estimate from its own size.
        const auto a = varnel::DetectSuggestionMoles(p.pictureL, varnel::EstimatedPixelsPerMM(p.pictureL.size()));
        const auto b = varnel::DetectSuggestionMoles(p.pictureR, varnel::EstimatedPixelsPerMM(p.pictureR.size()));
        g.detection = Ms(t);
        t.restart();
        benchmark::DoNotOptimize(varnel::SuggestMarkersFromMoles(a, b, p.layout));
        g.matching = Ms(t);
        // The iteration counts only the two measured stages.
        state.SetIterationTime((g.detection + g.matching) / 1000.0);
    }
}

// The reduction the detection starts from, in OpenCV alone: the least any suggestion costs.
void BM_FloorReduce(benchmark::State& state)
{
    const varnel::LesionPictures& p = Pictures();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QImage* picture : {&p.pictureL, &p.pictureR}) {
            // The Mat wraps three bytes per pixel with Qt's line stride, so the conversion and
            // wrapping are inside the measured time.
            const QImage rgb = picture->convertToFormat(QImage::Format_RGB888);
            const cv::Mat src(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), std::size_t(rgb.bytesPerLine()));
            // The smaller of the two ratios wins: with, say, 0.3 and 0.5, r is 0.3 and a 2652 x
            // 1780 picture becomes 795 x 534.
            const double r = std::min(varnel::WorkingPixelsPerMM / varnel::EstimatedPixelsPerMM(rgb.size()),
                                      double(varnel::MaxWorkingSide) / std::max(rgb.width(), rgb.height()));
            cv::Mat dst;
            cv::resize(src, dst, cv::Size(int(rgb.width() * r), int(rgb.height() * r)), 0, 0, cv::INTER_AREA);
            benchmark::DoNotOptimize(dst.data);
        }
        g.floor = Ms(t);
        state.SetIterationTime(g.floor / 1000.0);
    }
}

} // namespace

// Manual time: the reported time is the one each iteration passes to SetIterationTime.
BENCHMARK(BM_Suggest)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stages)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorReduce)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<char*> rest = TakeOptions(argc, argv, {{"--size", &g_size}});
    int n = int(rest.size());
    QCoreApplication app(n, rest.data());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // g.whole is the last BM_Suggest iteration, checked against the bar of 2000 ms.
    std::printf("\nsuggestion            %7.0f ms  (bar 2000 ms: %s; %d moles matched)\n", g.whole,
                g.whole <= 2000 ? "met" : "NOT met", g.matched);
    // The ratio shows 0.0 when the floor benchmark did not run.
    std::printf("  detection (both)    %7.0f ms  (OpenCV reduction floor %.0f ms, ratio %.1f)\n", g.detection, g.floor,
                g.floor > 0 ? g.detection / g.floor : 0.0);
    std::printf("  matching and choice %7.0f ms\n", g.matching);
    return 0;
}
