#include "workflow/RunReplay.h"

#include "analysis/AnalysisRun.h"
#include "analysis/ResultsJson.h"

#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "workflow/ComparisonSession.h"
#include "workflow/ImageLoading.h"
#include "workflow/RunRecord.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>

#include <thread>

namespace varnel {

namespace {

constexpr const char* BaselineCropName = "baseline_crop.png";
constexpr const char* FollowupCropName = "followup_crop.png";
constexpr const char* CropsJsonName = "crops.json";
constexpr const char* ResultsJsonName = "results.json";

// A lesion point of the record lies where the lesion page lets its marker end go.
bool MarkerEndInside(const PairLayout& layout, int end, QPoint p)
{
    return ClampMarkerEnd(layout, end, QPointF(p)) == QPointF(p);
}

QJsonObject TrafoJson(const TTrafo& t)
{
    return {{"a11", t.a11}, {"a12", t.a12}, {"a21", t.a21}, {"a22", t.a22}, {"tx", t.tx}, {"ty", t.ty}};
}

// The PNG writer maps quality 80 to zlib level 1, the fastest that still compresses: the crops
// are written about four times faster than at the default level, about a quarter larger, and PNG stays
// lossless at every level.
constexpr int FastPngQuality = 80;

bool EncodePng(const QImage& image, QByteArray& bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(FastPngQuality);
    return writer.write(image);
}

// Both crops at once, the follow-up on a second thread: each encoder only reads its own
// picture, and no exception may leave the worker.
bool EncodePngPair(const QImage& first, QByteArray& firstBytes, const QImage& second, QByteArray& secondBytes)
{
    bool secondOk = false;
    std::thread worker([&] {
        try {
            secondOk = EncodePng(second, secondBytes);
        } catch (...) {
            secondOk = false;
        }
    });
    bool firstOk = false;
    try {
        firstOk = EncodePng(first, firstBytes);
    } catch (...) {
        firstOk = false;
    }
    worker.join();
    return firstOk && secondOk;
}

} // namespace

ReplayOutcome::ReplayOutcome() = default;
ReplayOutcome::~ReplayOutcome() = default;
ReplayOutcome::ReplayOutcome(ReplayOutcome&&) noexcept = default;
ReplayOutcome& ReplayOutcome::operator=(ReplayOutcome&&) noexcept = default;

ReplayOutcome ReplayRecord(const QString& recordPath)
{
    ReplayOutcome out;
    QElapsedTimer clock;
    clock.start();
    const RunRecordRead read = ReadRunRecordChoices(recordPath);
    if (!read.ok) {
        out.error = read.error;
        return out;
    }
    const RunRecordChoices& rec = read.choices;
    out.session = std::make_unique<ComparisonSession>();
    ComparisonSession& session = *out.session;

    // The first page: decode and turn. A record reached through a link finds its photographs
    // where the record itself lies.
    const QFileInfo recordInfo(recordPath);
    const QDir recordDir = recordInfo.isSymLink() ? QFileInfo(recordInfo.canonicalFilePath()).absoluteDir()
                                                  : recordInfo.absoluteDir();
    // Both photographs are decoded at once, the follow-up on a second thread. The decoder's
    // process-wide allocation limit is set here, before either thread reads it.
    QImageReader::setAllocationLimit(AllocationLimitMb);
    StepResult loadL, loadR;
    {
        std::jthread followup([&] { loadR = session.LoadPhotograph(true, rec.followupName, rec.angleFollowup, recordDir); });
        loadL = session.LoadPhotograph(false, rec.baselineName, rec.angleBaseline, recordDir);
    }
    if (!loadL.ok || !loadR.ok) {
        out.error = loadL.ok ? loadR.error : loadL.error;
        return out;
    }
    out.dateBaseline = session.Baseline().date;
    out.dateFollowup = session.Followup().date;

    // The lesion page: the two pictures and the transformation.
    session.CombinePhotographs(false);
    const LesionPictures& pair = session.Pair();
    const char* pointKeys[3][4] = {{"A0x", "A0y", "A1x", "A1y"}, {"B0x", "B0y", "B1x", "B1y"}, {"C0x", "C0y", "C1x", "C1y"}};
    for (int m = 0; m < 3; ++m)
        for (int end = 0; end < 2; ++end) {
            const LesionMarker& marker = rec.markers[std::size_t(m)];
            const QPoint p = end == 0 ? marker.p0 : marker.p1;
            if (!MarkerEndInside(pair.layout, end, p)) {
                out.error = _("The run record %1 places the lesion point %2, %3 in section [FrameMoleMapping] "
                              "outside its picture: (%4, %5).")
                                .arg(recordPath, QString::fromLatin1(pointKeys[m][2 * end]),
                                     QString::fromLatin1(pointKeys[m][2 * end + 1]), QString::number(p.x()),
                                     QString::number(p.y()));
                return out;
            }
        }
    if (!session.FitTransformation(rec.markers)) {
        out.error = _("The lesion points A, B and C of the run record lie on a line in one of the photographs; "
                      "no transformation can be fitted.");
        return out;
    }

    // The region page.
    const QRect region = rec.region;
    const RegionScale scale = session.EvaluateRegion(region, rec.widthText);
    if (!scale.accepted()) {
        const RegionMessage m = MessageFor(scale.verdict);
        out.error = m.caption.isEmpty() ? m.text : m.caption + QStringLiteral(": ") + m.text;
        return out;
    }
    if (scale.verdict == RegionScale::Verdict::LowResolution)
        out.warnings << MessageFor(scale.verdict).text;
    const QRect pictureRect(QPoint(0, 0), pair.pictureR.size());
    if (region.width() <= 0 || region.height() <= 0 || !pictureRect.contains(region)) {
        out.error = _("The analysis region of the run record does not lie inside the pictures.");
        return out;
    }
    // The skin spot lies wholly in the crop, as the skin-tone page keeps its circle.
    const int spotX = rec.spotX, spotY = rec.spotY, spotWidth = rec.spotWidth;
    const int radius = spotWidth / 2;
    if (spotX - radius < 0 || spotY - radius < 0 || spotX + radius > region.width() || spotY + radius > region.height()) {
        out.error = _("The skin spot of the run record %1 (gnLCenterX %2, gnLCenterY %3, gnLWidth %4 in section "
                      "[FrameShowSkinTone]) does not lie inside the crop of %5 x %6 pixels.")
                        .arg(recordPath, QString::number(spotX), QString::number(spotY), QString::number(spotWidth),
                             QString::number(region.width()), QString::number(region.height()));
        return out;
    }
    session.CutCrops(session.WarpedBaseline(), pair.pictureR);
    const PairLayout layout = pair.layout;
    // The full-size pictures are no longer needed; the crops own their pixels.
    session.ReleasePictures();

    // The skin-tone page: one retry, then go on with the crops as they are.
    const SkinToneResult tone = session.CorrectSkinTone(spotX, spotY, spotWidth);
    if (!tone.success)
        out.warnings << _("Internal error #191: Skin tone correction (AdaptRGB).");

    out.cropBaseline = session.CropBaseline();
    out.cropFollowup = session.CropFollowup();
    out.crops = QJsonObject{
        {"record", recordInfo.fileName()},
        {"pixels_per_mm", scale.pixelsPerMm},
        {"native_resolution", scale.nativeResolution},
        {"scale_factor_baseline", layout.scaleL},
        {"scale_factor_followup", layout.scaleR},
        {"reference", layout.baselineIsReference ? "baseline" : "followup"},
        {"combined_offset", layout.offset},
        {"trafo", TrafoJson(session.Trafo())},
        {"region", QJsonObject{{"left", region.left()}, {"top", region.top()}, {"width", region.width()},
                               {"height", region.height()}, {"width_mm", double(scale.widthMm)}}},
        {"skin_spot", QJsonObject{{"x", spotX}, {"y", spotY}, {"radius", radius}}},
        {"skin_tone", QJsonObject{{"success", tone.success}, {"dR", tone.dR}, {"dG", tone.dG}, {"dB", tone.dB}}},
        {"baseline_crop", BaselineCropName},
        {"followup_crop", FollowupCropName},
    };
    out.ok = true;
    out.cropMs = double(clock.nsecsElapsed()) / 1e6;
    return out;
}

void AnalyseCrops(ReplayOutcome& out)
{
    if (!out.ok || !out.session)
        return;
    out.run = &out.session->Analyse();
    QJsonObject results = AnalysisResultsJson(*out.run);
    for (const char* key : {"record", "pixels_per_mm", "region", "trafo", "scale_factor_baseline", "scale_factor_followup"})
        results.insert(QLatin1String(key), out.crops.value(QLatin1String(key)));
    QJsonObject timings = results.value("timings_ms").toObject();
    timings.insert("crops", qint64(out.cropMs + 0.5));
    results.insert("timings_ms", timings);
    out.results = results;
}

ReplayOutcome ReplayToFolder(const QString& recordPath, const QString& outDir)
{
    ReplayOutcome out = ReplayRecord(recordPath);
    AnalyseCrops(out);
    if (!out.ok)
        return out;
    QByteArray pngL, pngR;
    const QByteArray json = QJsonDocument(out.crops).toJson(QJsonDocument::Indented);
    const QByteArray results = QJsonDocument(out.results).toJson(QJsonDocument::Indented);
    const QDir dir(outDir);
    auto failWrite = [&]() -> ReplayOutcome {
        out.ok = false;
        out.error = _("The results cannot be written into %1.").arg(outDir);
        return std::move(out);
    };
    if (!EncodePngPair(out.cropBaseline, pngL, out.cropFollowup, pngR))
        return failWrite();
    if (!QDir().mkpath(outDir) || !QFileInfo(outDir).isDir())
        return failWrite();
    const QString jsonPath = dir.filePath(QLatin1String(CropsJsonName));
    const QString resultsPath = dir.filePath(QLatin1String(ResultsJsonName));
    for (const QString& stale : {resultsPath, jsonPath})
        if (QFileInfo(stale).isSymLink() || QFileInfo::exists(stale))
            if (!QFile::remove(stale))
                return failWrite();
    if (!WriteFileReplacing(dir.filePath(QLatin1String(BaselineCropName)), pngL)
        || !WriteFileReplacing(dir.filePath(QLatin1String(FollowupCropName)), pngR)
        || !WriteFileReplacing(jsonPath, json) || !WriteFileReplacing(resultsPath, results))
        return failWrite();
    return out;
}

} // namespace varnel
