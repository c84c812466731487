// The replay of a large generated pair (6016 x 4000 by default), in one run:
//   BM_ReplayCrops            loading, pairing and cutting the crops (ReplayRecord)
//   BM_ReplayToFolder         the whole replay into a folder: crops, analysis, PNG crops, JSON
//   BM_PngDefaultOneByOne     both crops as PNG at the writer's default level, one after the other
//   BM_PngFastBothAtOnce      both crops as PNG at the replay's level, on two threads (as written)
//   BM_OpenCvPngFastBothAtOnce the same two crops by cv::imencode at zlib level 1 on two threads
// Wall-clock time; prints the peak memory.
//
//   build/bin/bench_replay [--size 6016x4000]
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "workflow/RunReplay.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

QString g_size = QStringLiteral("6016x4000");

const QString& RecordPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        DrawPair("bench_replay", dir.path(), {"--seed", "3", "--size", g_size});
        return dir.filePath("record.ini");
    }();
    return path;
}

const varnel::ReplayOutcome& Crops()
{
    static const varnel::ReplayOutcome r = varnel::ReplayRecord(RecordPath());
    if (!r.ok) {
        std::fprintf(stderr, "bench_replay: %s\n", qPrintable(r.error));
        std::exit(1);
    }
    return r;
}

QByteArray Png(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

void BM_ReplayCrops(benchmark::State& state)
{
    RecordPath();
    for (auto _ : state) {
        const varnel::ReplayOutcome r = varnel::ReplayRecord(RecordPath());
        benchmark::DoNotOptimize(r.ok);
    }
}

void BM_ReplayToFolder(benchmark::State& state)
{
    QTemporaryDir out;
    for (auto _ : state) {
        const varnel::ReplayOutcome r = varnel::ReplayToFolder(RecordPath(), out.path());
        if (!r.ok)
            state.SkipWithError("replay failed");
    }
}

void BM_PngDefaultOneByOne(benchmark::State& state)
{
    const auto& c = Crops();
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = Png(c.cropBaseline, -1).size() + Png(c.cropFollowup, -1).size();
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_PngFastBothAtOnce(benchmark::State& state)
{
    const auto& c = Crops();
    std::size_t bytes = 0;
    for (auto _ : state) {
        QByteArray second;
        std::thread worker([&] { second = Png(c.cropFollowup, 80); });
        const QByteArray first = Png(c.cropBaseline, 80);
        worker.join();
        bytes = std::size_t(first.size() + second.size());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_OpenCvPngFastBothAtOnce(benchmark::State& state)
{
    const auto& c = Crops();
    auto mat = [](const QImage& i) {
        const QImage rgb = i.convertToFormat(QImage::Format_RGB888);
        cv::Mat m(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), std::size_t(rgb.bytesPerLine()));
        cv::Mat bgr;
        cv::cvtColor(m, bgr, cv::COLOR_RGB2BGR);
        return bgr;
    };
    const cv::Mat a = mat(c.cropBaseline), b = mat(c.cropFollowup);
    const std::vector<int> level{cv::IMWRITE_PNG_COMPRESSION, 1};
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uchar> ea, eb;
        std::thread worker([&] { cv::imencode(".png", b, eb, level); });
        cv::imencode(".png", a, ea, level);
        worker.join();
        bytes = ea.size() + eb.size();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

} // namespace

BENCHMARK(BM_ReplayCrops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplayToFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngDefaultOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngFastBothAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenCvPngFastBothAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    std::vector<char*> rest = TakeOptions(argc, argv, {{"--size", &g_size}});
    int n = int(rest.size());
    QCoreApplication app(n, rest.data());
    benchmark::Initialize(&n, rest.data());
    const auto& c = Crops();  // drawn and cut once, outside every timing
    std::printf("pair %s: crops %d x %d\n", qPrintable(g_size), c.cropBaseline.width(), c.cropBaseline.height());
    benchmark::RunSpecifiedBenchmarks();
    std::printf("peak memory: %ld MB\n", PeakKb() / 1024);
    benchmark::Shutdown();
    return 0;
}
