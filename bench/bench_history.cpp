// The mole history: opening a history of 100 comparisons with 60 moles each (aim: under
// 0.5 s), and saving one comparison of two 6016 x 4000 photographs (aim: under 1 s).
//
// The reference in the same run is a plain copy of the same files (QFile::copy: no hashing,
// no flushing to the disk, no rows): the floor a save cannot go below on this disk.
#include "history/MoleHistory.h"
#include "QLib/QJobPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

using namespace varnel;

namespace {

constexpr int Comparisons = 100;
constexpr int MolesPerSide = 30;  // 60 moles per comparison

QTemporaryDir& Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A comparison with 30 baseline and 30 follow-up moles in pairs, on a grid that keeps each
// mole where it was in the previous comparison's follow-up.
HistoryComparisonInput MakeInput(const QString& baseline, const QString& followup, int visit, QSize crop,
                                 const QString& cropBaselineFile = {}, const QString& cropFollowupFile = {})
{
    HistoryComparisonInput in;
    in.region = QStringLiteral("Back, upper left");
    in.baseline.file = baseline;
    in.followup.file = followup;
    in.baseline.captured = QDateTime(QDate(2020, 1, 1).addDays(30 * visit), QTime(9, 0), Qt::UTC);
    in.followup.captured = in.baseline.captured.addDays(30);
    in.pixelsPerMm = 10;
    in.crops = QJsonObject{{"pixels_per_mm", 10.0}};
    QJsonArray naevi;
    for (int m = 0; m < 2 * MolesPerSide; ++m) {
        HistoryMoleInput mole;
        mole.followup = m >= MolesPerSide;
        const int k = m % MolesPerSide;
        mole.id = m;
        mole.partner = mole.followup ? k : k + MolesPerSide;
        mole.cropCentre = mole.photoCentre = QPointF(100 + 150 * (k % 6), 100 + 150 * (k / 6));
        mole.diameterMm = 3 + 0.01 * visit;
        mole.areaMm2 = M_PI * mole.diameterMm * mole.diameterMm / 4;
        mole.contrast = 40;
        mole.state = MoleState::Paired;
        mole.thumbnail = QImage(96, 96, QImage::Format_RGB888);
        mole.thumbnail.fill(QColor(120 + k, 90, 80));
        in.moles.push_back(mole);
        naevi.append(QJsonObject{{"image", mole.followup ? "followup" : "baseline"}, {"id", m}, {"x", mole.cropCentre.x()},
                                 {"y", mole.cropCentre.y()}, {"area_mm2", mole.areaMm2}});
    }
    in.results = QJsonObject{{"naevi", naevi}};
    in.cropBaselineFile = cropBaselineFile;
    in.cropFollowupFile = cropFollowupFile;
    if (cropBaselineFile.isEmpty()) {
        in.cropBaseline = QImage(crop, QImage::Format_RGB888);
        in.cropBaseline.fill(QColor(200, 160, 140));
        in.cropFollowup = in.cropBaseline;
    }
    return in;
}

QString FilledHistory()
{
    static const QString library = [] {
        const QString lib = Scratch().filePath("library100");
        MoleHistory h(lib);
        if (!h.open())
            std::abort();
        QString previous = Scratch().filePath("small0.jpg");
        QFile f(previous);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(200000, 'a'));
        f.close();
        for (int c = 0; c < Comparisons; ++c) {
            const QString next = Scratch().filePath(QString("small%1.jpg").arg(c + 1));
            QFile g(next);
            g.open(QIODevice::WriteOnly);
            g.write(QByteArray(200000, char('a' + c % 20)) + QByteArray::number(c));
            g.close();
            if (!h.save(MakeInput(previous, next, c, QSize(1200, 900))))
                std::abort();
            previous = next;
        }
        return lib;
    }();
    return library;
}

void BM_OpenHistory(benchmark::State& state)
{
    const QString lib = FilledHistory();
    for (auto _ : state) {
        MoleHistory h(lib);
        if (!h.open())
            state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(h.regions());
    }
}

// Opening and everything the history window shows first: the regions and one region's tracks.
void BM_OpenHistoryWithTracks(benchmark::State& state)
{
    const QString lib = FilledHistory();
    for (auto _ : state) {
        MoleHistory h(lib);
        if (!h.open())
            state.SkipWithError("cannot open");
        const auto regions = h.regions();
        const auto tracks = h.tracks(regions.at(0).name);
        if (tracks.size() != MolesPerSide)
            state.SkipWithError("tracks lost");
        benchmark::DoNotOptimize(tracks);
    }
}

// Two 6016 x 4000 JPEG photographs (noise over a gradient, about as large as a camera's) and
// the two crops of the replay as PNG files.
struct LargeFiles {
    QString photo[2], crop[2];
};

const LargeFiles& Large()
{
    static const LargeFiles files = [] {
        LargeFiles f;
        QRandomGenerator random(7);
        for (int i = 0; i < 2; ++i) {
            QImage img(6016, 4000, QImage::Format_RGB888);
            for (int y = 0; y < img.height(); ++y) {
                uchar* line = img.scanLine(y);
                for (int x = 0; x < img.width() * 3; ++x)
                    line[x] = uchar(120 + (x / 3 + y) / 80 + int(random.bounded(24)));
            }
            f.photo[i] = Scratch().filePath(QString("large%1.jpg").arg(i));
            img.save(f.photo[i], "JPG", 90);
            f.crop[i] = Scratch().filePath(QString("crop%1.png").arg(i));
            img.copy(400, 300, 5275 - 400, 3640 - 300).save(f.crop[i], "PNG", 80);
        }
        return f;
    }();
    return files;
}

// A new photograph of the same size each time, so every save stores both photographs anew.
void FreshPhotographs(const LargeFiles& f, QString out[2], int n)
{
    for (int i = 0; i < 2; ++i) {
        out[i] = Scratch().filePath(QString("fresh%1-%2.jpg").arg(n).arg(i));
        QFile::remove(out[i]);
        QFile::copy(f.photo[i], out[i]);
        QFile a(out[i]);
        a.open(QIODevice::Append);
        a.write(QByteArray::number(n));  // after the end of the JPEG: another content, the same picture
    }
}

void BM_Save6016x4000(benchmark::State& state)
{
    const LargeFiles& f = Large();
    MoleHistory h(Scratch().filePath("library-save"));
    if (!h.open())
        state.SkipWithError("cannot open");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString photo[2];
        FreshPhotographs(f, photo, n);
        const HistoryComparisonInput in = MakeInput(photo[0], photo[1], n, QSize(), f.crop[0], f.crop[1]);
        ++n;
        state.ResumeTiming();
        if (!h.save(in))
            state.SkipWithError("save failed");
    }
    state.counters["photo_MB"] = double(QFile(f.photo[0]).size() + QFile(f.photo[1]).size()) / 1e6;
    state.counters["crop_MB"] = double(QFile(f.crop[0]).size() + QFile(f.crop[1]).size()) / 1e6;
}

// The results page's save: the crops are pictures in memory and the save encodes them (both at
// once on the core's job pool), as against the replay's save above, which copies PNG files.
const QImage* CropPictures()
{
    static const QImage crops[2] = {QImage(Large().crop[0]), QImage(Large().crop[1])};
    return crops;
}

// One results-page save per iteration into `library`; with `encodedAhead` the crops come as the
// PNG bytes the page encoded before the click.
void SaveFromWindow(benchmark::State& state, const QString& library, int firstPhotograph, bool encodedAhead)
{
    const LargeFiles& f = Large();
    const QImage* crops = CropPictures();
    QByteArray encoded[2];
    if (encodedAhead)
        for (int s = 0; s < 2; ++s)
            encoded[s] = MoleHistory::encodeCrop(crops[s]);
    MoleHistory h(Scratch().filePath(library));
    if (!h.open())
        state.SkipWithError("cannot open");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString photo[2];
        FreshPhotographs(f, photo, firstPhotograph + n);
        HistoryComparisonInput in = MakeInput(photo[0], photo[1], n, QSize());
        in.cropBaseline = crops[0];
        in.cropFollowup = crops[1];
        in.cropBaselinePng = encoded[0];
        in.cropFollowupPng = encoded[1];
        ++n;
        state.ResumeTiming();
        if (!h.save(in))
            state.SkipWithError("save failed");
    }
}

void BM_SaveFromWindow6016x4000(benchmark::State& state)
{
    SaveFromWindow(state, QStringLiteral("library-window"), 2000, false);
}

// The same save as the person's click meets it: the results page encoded the crops once the
// analysis had finished (a person looks at the results for longer than that takes), so the save
// copies, hashes and writes rows only.
void BM_SaveFromWindowCropsEncodedAhead6016x4000(benchmark::State& state)
{
    SaveFromWindow(state, QStringLiteral("library-window-ahead"), 3000, true);
}

// The step of that save that costs most: encoding the two crops (PNG quality 80 = zlib level 1),
// one after the other and both at once.
QByteArray EncodeFastPng(const QImage& image, int quality = 80)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Argument: the PNG writer's quality (80 = zlib level 1, 100 = level 0, stored without deflate).
void BM_EncodeCropsOneAfterOther(benchmark::State& state)
{
    const QImage* crops = CropPictures();
    const int quality = int(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = EncodeFastPng(crops[0], quality).size() + EncodeFastPng(crops[1], quality).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["crop_Mpx"] = 2.0 * crops[0].width() * crops[0].height() / 1e6;
    state.counters["png_MB"] = double(bytes) / 1e6;
}

void BM_EncodeCropsOnJobPool(benchmark::State& state)
{
    const QImage* crops = CropPictures();
    for (auto _ : state) {
        QByteArray a, b;
        TQJobPool::RunPair([&] { a = EncodeFastPng(crops[0]); }, [&] { b = EncodeFastPng(crops[1]); });
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}

// Reference: copying the same four files with QFile::copy.
void BM_PlainCopyReference(benchmark::State& state)
{
    const LargeFiles& f = Large();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString photo[2];
        FreshPhotographs(f, photo, 1000 + n);
        const QString dir = Scratch().filePath(QString("plain%1").arg(n++));
        QDir().mkpath(dir);
        state.ResumeTiming();
        for (int i = 0; i < 2; ++i) {
            QFile::copy(photo[i], dir + QString("/p%1.jpg").arg(i));
            QFile::copy(f.crop[i], dir + QString("/c%1.png").arg(i));
        }
    }
}

} // namespace

BENCHMARK(BM_OpenHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenHistoryWithTracks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save6016x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveFromWindow6016x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveFromWindowCropsEncodedAhead6016x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_EncodeCropsOneAfterOther)->Arg(80)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EncodeCropsOnJobPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainCopyReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
