// Finding the scale card in a 24-megapixel photograph (6000 x 4000), against the bar of 0.3 s,
// next to the OpenCV floor of its first step in the same run:
//   FindScaleCard                  the whole finder (reduced copy, marker search, refinement)
//   floor: cv::resize INTER_AREA   the reduced copy alone (a quarter of each side)
// The card is drawn as the photograph generator draws it, at 4 and at 20 pixels per millimetre,
// on a textured skin-coloured background (noise of a few grey levels, so the marker search meets
// the kind of clutter a photograph has).
//
//   build/bin/bench_scalecard
#include "workflow/ScaleCard.h"
#include "tools/photogen/Random.h"
#include "tools/photogen/ScaleCardDrawing.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace {

QImage Photograph(double pixelsPerMm)
{
    QImage photo(6000, 4000, QImage::Format_RGB888);
    photogen::Rng rng(7);
    for (int y = 0; y < photo.height(); ++y) {
        uchar* line = photo.scanLine(y);
        for (int x = 0; x < photo.width(); ++x) {
            const int n = int(rng.normal() * 4.0);
            line[3 * x] = uchar(200 + n);
            line[3 * x + 1] = uchar(150 + n);
            line[3 * x + 2] = uchar(130 + n);
        }
    }
    photogen::CardPlacement p;
    p.pixelsPerMm = pixelsPerMm;
    p.turnDeg = 25;
    p.tiltDeg = 15;
    p.markerCentre = QPointF(1200, 2600);
    if (!photogen::DrawScaleCard(photo, p, 1).drawn) {
        std::fprintf(stderr, "bench_scalecard: the card does not fit\n");
        std::exit(1);
    }
    return photo;
}

void BM_FindScaleCard(benchmark::State& state)
{
    const double ppm = double(state.range(0));
    const QImage photo = Photograph(ppm);
    for (auto _ : state) {
        const varnel::ScaleCardFind f = varnel::FindScaleCard(photo);
        if (!f.found)
            state.SkipWithError("no card found");
        benchmark::DoNotOptimize(f.pixelsPerMm);
    }
}
BENCHMARK(BM_FindScaleCard)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorResizeArea(benchmark::State& state)
{
    const QImage photo = Photograph(4);
    const cv::Mat full(photo.height(), photo.width(), CV_8UC3, const_cast<uchar*>(photo.constBits()), size_t(photo.bytesPerLine()));
    for (auto _ : state) {
        cv::Mat reduced;
        cv::resize(full, reduced, cv::Size(full.cols / 4, full.rows / 4), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(reduced.data);
    }
}
BENCHMARK(BM_FloorResizeArea)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
