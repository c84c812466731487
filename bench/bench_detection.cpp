// Mole detection on photographs: the candidate search against a plain OpenCV equivalent in one
// run (printed as the ratio ours / OpenCV), the whole detection on the 2652 x 1780 sample at
// about 10 pixels per mm with its time split by stage, and one 6016 x 4000 picture at 20 pixels
// per mm.
//
// The pictures come from the photograph generator beside this program (bin/varnel-photogen):
// the second sample pair's baseline (seed 21, skin type 0.45) and a large picture of the same
// kind, drawn once into bench-data/ next to bin/ and reused afterwards.
#include "analysis/NaevusImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

QString ProgramDir;

struct Picture {
    QImage bitmap;
    double ppmm = 0.0;
};

// Draws the picture with the generator unless it is there already.
const Picture& LoadPicture(const QString& name, const QStringList& options, double ppmm)
{
    static std::map<QString, Picture> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    const QString dir = QDir(ProgramDir).absoluteFilePath("../bench-data/" + name);
    const QString file = dir + "/baseline.jpg";
    if (!QFileInfo::exists(file)) {
        QProcess p;
        p.start(ProgramDir + "/varnel-photogen", QStringList{"--out-dir", dir, "--quiet"} + options);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "varnel-photogen failed: %s\n", p.readAllStandardError().constData());
            std::exit(1);
        }
    }
    Picture pic{QImage(file).convertToFormat(QImage::Format_RGB32), ppmm};
    if (pic.bitmap.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
        std::exit(1);
    }
    return cache.emplace(name, std::move(pic)).first->second;
}

const Picture& Sample()
{
    return LoadPicture("sample2", {"--seed", "21", "--size", "2652x1780", "--skin-type", "0.45"}, 2652 / 250.0);
}

const Picture& Large()
{
    return LoadPicture("large", {"--seed", "21", "--size", "6016x4000", "--skin-type", "0.45", "--pixels-per-mm", "20",
                                 "--moles", "40"},
                       20.0);
}

std::unique_ptr<TNaevusImage> Loaded(const Picture& pic)
{
    auto image = std::make_unique<TNaevusImage>("NIR");
    image->LoadImage(&pic.bitmap, nullptr, nullptr, nullptr, nullptr);
    image->Reset();
    image->SetPixelsPerMM(pic.ppmm);
    return image;
}

void BM_FindCandidates(benchmark::State& state)
{
    auto image = Loaded(Sample());
    int count = 0;
    for (auto _ : state) {
        double k = 0.0;
        count = image->FindCandidates(k)->Count();
        benchmark::DoNotOptimize(k);
    }
    state.counters["candidates"] = count;
}

// The same search done the plain OpenCV way: resize to 4 pixels per mm, integral image, the
// ring-minus-centre response at every pixel of every scale, and the blobs of each thresholded
// response with their statistics.
void BM_OpenCVCandidates(benchmark::State& state)
{
    const Picture& pic = Sample();
    cv::Mat bgr(pic.bitmap.height(), pic.bitmap.width(), CV_8UC4, const_cast<uchar*>(pic.bitmap.constBits()),
                static_cast<std::size_t>(pic.bitmap.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGRA2GRAY);
    const double f = std::min(1.0, 4.0 / pic.ppmm);
    const cv::Size size(static_cast<int>(grey.cols * f + 0.5), static_cast<int>(grey.rows * f + 0.5));
    int blobs = 0;
    for (auto _ : state) {
        cv::Mat work, sum, labels, stats, centroids;
        cv::resize(grey, work, size, 0, 0, cv::INTER_LINEAR);
        cv::integral(work, sum, CV_64F);
        const int W = work.cols, H = work.rows;
        cv::Mat mask(H, W, CV_8U);
        blobs = 0;
        for (int c : {2, 4, 8, 16, 32, 64}) {
            const int a = c / 2;
            const double Ai = double(2 * a + 1) * (2 * a + 1), Ar = double(2 * c + 1) * (2 * c + 1) - Ai;
            mask.setTo(0);
            // sum has one extra leading row and column: box [x0, x1] x [y0, y1] is
            // S(y1+1, x1+1) - S(y0, x1+1) - S(y1+1, x0) + S(y0, x0).
            for (int y = c; y < H - c; ++y) {
                const double* so0 = sum.ptr<double>(y - c);
                const double* so1 = sum.ptr<double>(y + c + 1);
                const double* si0 = sum.ptr<double>(y - a);
                const double* si1 = sum.ptr<double>(y + a + 1);
                uchar* m = mask.ptr<uchar>(y);
                for (int x = c; x < W - c; ++x) {
                    const double So = so1[x + c + 1] - so0[x + c + 1] - so1[x - c] + so0[x - c];
                    const double Si = si1[x + a + 1] - si0[x + a + 1] - si1[x - a] + si0[x - a];
                    m[x] = (So - Si) / Ar - Si / Ai > 6.0 ? 255 : 0;
                }
            }
            blobs += cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S) - 1;
        }
        benchmark::DoNotOptimize(blobs);
    }
    state.counters["blobs"] = blobs;
}

void Detect(benchmark::State& state, const Picture& pic)
{
    auto image = Loaded(pic);
    TDetectionTimings sum;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image->Reset();
        image->SetPixelsPerMM(pic.ppmm);
        state.ResumeTiming();
        image->DetectNaevi();
        const TDetectionTimings& t = image->LastTimings;
        sum.CandidatesMs += t.CandidatesMs;
        sum.SegmentationMs += t.SegmentationMs;
        sum.MeasurementMs += t.MeasurementMs;
        ++runs;
    }
    state.counters["candidates_ms"] = sum.CandidatesMs / runs;
    state.counters["segmentation_ms"] = sum.SegmentationMs / runs;
    state.counters["measurement_ms"] = sum.MeasurementMs / runs;
    state.counters["candidates"] = image->LastTimings.Candidates;
    state.counters["accepted"] = image->Count();
    state.counters["deselected"] = image->NaeviDeselected->Count();
}

void BM_DetectNaevi_Sample(benchmark::State& state) { Detect(state, Sample()); }
void BM_DetectNaevi_6016x4000(benchmark::State& state) { Detect(state, Large()); }

// Loading the large analysis bitmap, which the detection of a run is preceded by.
void BM_LoadImage_6016x4000(benchmark::State& state)
{
    const Picture& pic = Large();
    for (auto _ : state) {
        TNaevusImage image("NIR");
        image.LoadImage(&pic.bitmap, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(image.Image.get());
    }
}

BENCHMARK(BM_FindCandidates)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenCVCandidates)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DetectNaevi_Sample)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DetectNaevi_6016x4000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadImage_6016x4000)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void PrintRatios() const
    {
        auto ours = times.find("BM_FindCandidates/min_time:1.000");
        auto cv = times.find("BM_OpenCVCandidates/min_time:1.000");
        if (ours != times.end() && cv != times.end() && cv->second > 0)
            std::printf("\nFindCandidates / OpenCV equivalent: %.2f (bar: at most 3)\n", ours->second / cv->second);
        auto large = times.find("BM_DetectNaevi_6016x4000/iterations:3");
        if (large != times.end())
            std::printf("DetectNaevi, 6016 x 4000 at 20 px/mm: %.0f ms (aim: at most 2000 ms)\n", large->second);
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ProgramDir = QCoreApplication::applicationDirPath();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
