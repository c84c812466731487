// The wizard's steps with a full-size pair (6016 x 4000 by default, offscreen), each "Next" timed
// on its own and undone by "Back" outside the timing:
//   BM_NextFromFirstPage     both photographs into the lesion page
//   BM_NextFromLesionPage    the transformation fitted, the baseline warped onto the region page
//   BM_NextFromRegionPage    the width dialog answered (20 cm), the crops for the skin-tone page
//   BM_NextFromSkinTonePage  the skin tone correction of both crops, up to the analysis' start
// Wall-clock time of each step and the peak memory before the analysis. Beside them, OpenCV's
// colour conversion of the same two pictures into fresh buffers.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_wizard [--size 6016x4000]
#include "PeakMemory.h"
#include "app/TFormMain.h"
#include "app/TFrameShowSkinTone.h"
#include "app/TPanelLoadImages.h"
#include "workflow/ComparisonSession.h"
#include "platform/DialogService.h"
#include "tests/support/RegionWidthAnswer.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using varnel::TFormMain;
using varnel::TPanelLoadImages;

int g_w = 6016, g_h = 4000;

// Smooth shading with noise, 24 bits per pixel as the first page keeps its photographs.
QImage Photo(unsigned seed)
{
    QImage img(g_w, g_h, QImage::Format_RGB888);
    std::mt19937 rng(seed);
    for (int y = 0; y < g_h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < g_w; ++x) {
            const int base = 120 + (x + y) % 90 + int(rng() % 16);
            row[3 * x] = uchar(std::min(255, base + 40));
            row[3 * x + 1] = uchar(base);
            row[3 * x + 2] = uchar(std::max(0, base - 30));
        }
    }
    return img;
}

struct Wizard {
    QTemporaryDir dir;
    std::unique_ptr<varnel::ComparisonSession> session;
    std::unique_ptr<TFormMain> form;
    QImage a = Photo(1), b = Photo(2);
    Wizard()
    {
        qputenv("TEMP", dir.filePath("temp").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
        session = std::make_unique<varnel::ComparisonSession>(varnel::RunRecord::StartNew(dir.filePath("VarnelSettings.ini")));
        TFormMain::StartOptions options;
        options.session = session.get();
        options.arguments = {"varnel-home"};
        options.langIni = dir.filePath("no-Lang.ini");
        form = TFormMain::Create(options);
        form->PanelLoadImages()->SetPicture(false, {a, "baseline.jpg", QDateTime(QDate(2026, 3, 1), QTime(10, 0)), 0});
        form->PanelLoadImages()->SetPicture(true, {b, "followup.jpg", QDateTime(QDate(2026, 5, 1), QTime(10, 0)), 0});
    }
};

// Made on first use and closed before the application object goes.
std::unique_ptr<Wizard> g_wizard;

Wizard& TheWizard()
{
    if (!g_wizard)
        g_wizard = std::make_unique<Wizard>();
    return *g_wizard;
}

void BM_NextFromFirstPage(benchmark::State& state)
{
    Wizard& w = TheWizard();
    for (auto _ : state) {
        if (!w.form->RunStep(TFormMain::PageLoadImages, TFormMain::Action::Next))
            state.SkipWithError("the step was refused");
        state.PauseTiming();
        w.form->RunStep(TFormMain::PageMoleMapping, TFormMain::Action::Back);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// Brings the wizard to `page` by "Next" from wherever it stands (the steps before are not timed).
bool ReachPage(Wizard& w, int page)
{
    varnel::test::RegionWidthAnswer answer(QStringLiteral("20"));
    for (int p = w.form->CurrentPage(); p < page; ++p)
        if (!w.form->RunStep(p, TFormMain::Action::Next))
            return false;
    QApplication::processEvents();
    return w.form->CurrentPage() == page;
}

void BM_NextFromLesionPage(benchmark::State& state)
{
    Wizard& w = TheWizard();
    if (!ReachPage(w, TFormMain::PageMoleMapping))
        state.SkipWithError("the lesion page was not reached");
    for (auto _ : state) {
        if (!w.form->RunStep(TFormMain::PageMoleMapping, TFormMain::Action::Next))
            state.SkipWithError("the step was refused");
        state.PauseTiming();
        w.form->RunStep(TFormMain::PageShowTrafo, TFormMain::Action::Back);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_NextFromRegionPage(benchmark::State& state)
{
    Wizard& w = TheWizard();
    if (!ReachPage(w, TFormMain::PageShowTrafo))
        state.SkipWithError("the region page was not reached");
    varnel::test::RegionWidthAnswer answer(QStringLiteral("20"));
    for (auto _ : state) {
        if (!w.form->RunStep(TFormMain::PageShowTrafo, TFormMain::Action::Next))
            state.SkipWithError("the step was refused");
        state.PauseTiming();
        w.form->RunStep(TFormMain::PageShowSkinTone, TFormMain::Action::Back);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// "Next" on the skin-tone page corrects both crops and then starts the analysis; the correction
// is timed, the analysis is not part of the step.
void BM_NextFromSkinTonePage(benchmark::State& state)
{
    Wizard& w = TheWizard();
    if (!ReachPage(w, TFormMain::PageShowSkinTone))
        state.SkipWithError("the skin-tone page was not reached");
    for (auto _ : state)
        if (!w.form->FrameShowSkinTone()->CorrectSkinTone())
            state.SkipWithError("the correction was refused");
    std::printf("peak memory before the analysis: %ld MB\n", PeakKb() / 1024);
}

void BM_OpenCvConvertPair(benchmark::State& state)
{
    Wizard& w = TheWizard();
    for (auto _ : state)
        for (const QImage* p : {&w.a, &w.b}) {
            const cv::Mat src(p->height(), p->width(), CV_8UC3, const_cast<uchar*>(p->constBits()), std::size_t(p->bytesPerLine()));
            cv::Mat dst;  // fresh every time
            cv::cvtColor(src, dst, cv::COLOR_RGB2BGRA);
            benchmark::DoNotOptimize(dst.data);
        }
}

} // namespace

BENCHMARK(BM_NextFromFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_NextFromLesionPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NextFromRegionPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NextFromSkinTonePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenCvConvertPair)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &g_w, &g_h) == 2)
            ++i;
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    QApplication app(n, rest.data());
    benchmark::Initialize(&n, rest.data());
    // Questions (the lesion page doubts its untouched markers) get their default answer, as a
    // person pressing Enter would give it; a real message box would wait forever here.
    auto previous = varnel::DialogService::setInstance(std::make_unique<varnel::ScriptedDialogService>());
    TheWizard();  // the pictures and the window are made once, outside every timing
    std::printf("pair %d x %d; memory before the first step: %ld MB\n", g_w, g_h, PeakKb() / 1024);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("peak memory: %ld MB\n", PeakKb() / 1024);
    std::fflush(stdout);
    g_wizard.reset();
    varnel::DialogService::setInstance(std::move(previous));
    benchmark::Shutdown();
    return 0;
}
