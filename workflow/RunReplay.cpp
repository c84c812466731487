#include "workflow/RunReplay.h"

#include "analysis/AnalysisRun.h"
#include "analysis/ResultsJson.h"

#include "workflow/ImageLoading.h"
#include "registration/LesionPairing.h"
#include "workflow/RegionScale.h"
#include "workflow/SkinToneCorrection.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "registration/Trafo.h"
#include "registration/TrafoWarp.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace varnel {

namespace {

constexpr const char* BaselineCropName = "baseline_crop.png";
constexpr const char* FollowupCropName = "followup_crop.png";
constexpr const char* CropsJsonName = "crops.json";
constexpr const char* ResultsJsonName = "results.json";

// Reads the keys of a record and remembers the first problem.
class RecordReader {
public:
    RecordReader(const IniFile& ini, const QString& path) : m_ini(ini), m_path(path) {}

    QString text(const char* section, const char* key)
    {
        const QString s = QString::fromLatin1(section), k = QString::fromLatin1(key);
        if (!m_ini.contains(s, k)) {
            fail(_("The run record %1 lacks the key %2 in section [%3].").arg(m_path, k, s));
            return QString();
        }
        return m_ini.value(s, k);
    }
    int integer(const char* section, const char* key)
    {
        const QString t = text(section, key);
        if (!m_error.isEmpty())
            return 0;
        bool ok = false;
        const int v = t.trimmed().toInt(&ok);
        if (!ok)
            fail(_("The run record %1 has no whole number for %2 in section [%3]: \"%4\".")
                     .arg(m_path, QString::fromLatin1(key), QString::fromLatin1(section), t));
        return v;
    }
    const QString& error() const { return m_error; }

private:
    void fail(const QString& e)
    {
        if (m_error.isEmpty())
            m_error = e;
    }
    const IniFile& m_ini;
    QString m_path;
    QString m_error;
};

QString ResolvePhotograph(const QString& name, const QDir& recordDir)
{
    if (FindSample(name) || name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return recordDir.filePath(name);
}

// Decodes and turns one photograph as the first page did.
bool LoadPhotograph(const QString& name, int angle, const QDir& recordDir, QImage& picture, QString& error)
{
    const QString source = ResolvePhotograph(name, recordDir);
    const DecodedPhotograph d = DecodePhotograph(source);
    switch (d.status) {
    case DecodeStatus::Ok:
        break;
    case DecodeStatus::Unreadable:
        error = _("The photograph %1 cannot be read.").arg(source);
        return false;
    case DecodeStatus::Undecodable:
        error = _("The photograph %1 is no picture that can be decoded.").arg(source);
        return false;
    case DecodeStatus::TooLarge:
        error = _("The photograph %1 is larger than 6016 x 4000 pixels.").arg(source);
        return false;
    }
    if (angle % 90 != 0) {
        error = _("The rotation %1 of the photograph %2 is no multiple of 90 degrees.").arg(angle).arg(source);
        return false;
    }
    picture = d.picture;
    for (int turns = NormalisedAngle(angle) / 90; turns > 0; --turns)
        picture = RotatePicture(picture, 90);
    return true;
}

QJsonObject TrafoJson(const TTrafo& t)
{
    return {{"a11", t.a11}, {"a12", t.a12}, {"a21", t.a21}, {"a22", t.a22}, {"tx", t.tx}, {"ty", t.ty}};
}

bool EncodePng(const QImage& image, QByteArray& bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG");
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
    const QFileInfo recordInfo(recordPath);
    IniFile ini;
    if (!recordInfo.isFile() || !ini.load(recordPath) || ini.sections().isEmpty()) {
        out.error = _("The run record %1 cannot be read.").arg(recordPath);
        return out;
    }
    RecordReader rec(ini, recordPath);
    const QString nameL = rec.text("FormMain", "EditImageL");
    const QString nameR = rec.text("FormMain", "EditImageR");
    const int angleL = rec.integer("FormMain", "AngleL");
    const int angleR = rec.integer("FormMain", "AngleR");
    LesionMarkers markers;
    const char* pointKeys[3][4] = {{"A0x", "A0y", "A1x", "A1y"}, {"B0x", "B0y", "B1x", "B1y"}, {"C0x", "C0y", "C1x", "C1y"}};
    for (int m = 0; m < 3; ++m) {
        markers[m].caption = QString(QLatin1Char(char('A' + m)));
        markers[m].p0 = QPoint(rec.integer("FrameMoleMapping", pointKeys[m][0]), rec.integer("FrameMoleMapping", pointKeys[m][1]));
        markers[m].p1 = QPoint(rec.integer("FrameMoleMapping", pointKeys[m][2]), rec.integer("FrameMoleMapping", pointKeys[m][3]));
    }
    const QString widthText = rec.text("FormEnterRegionSize", "EditEstRegionWidthText");
    const QRect region(rec.integer("FrameShowTrafo", "gnLLeft"), rec.integer("FrameShowTrafo", "gnLTop"),
                       rec.integer("FrameShowTrafo", "gnLWidth"), rec.integer("FrameShowTrafo", "gnLHeight"));
    const int spotX = rec.integer("FrameShowSkinTone", "gnLCenterX");
    const int spotY = rec.integer("FrameShowSkinTone", "gnLCenterY");
    const int spotWidth = rec.integer("FrameShowSkinTone", "gnLWidth");
    if (!rec.error().isEmpty()) {
        out.error = rec.error();
        return out;
    }

    // The first page: decode and turn.
    const QDir recordDir = recordInfo.absoluteDir();
    QImage photoL, photoR;
    if (!LoadPhotograph(nameL, angleL, recordDir, photoL, out.error)
        || !LoadPhotograph(nameR, angleR, recordDir, photoR, out.error))
        return out;
    out.dateBaseline = PhotographDate(ResolvePhotograph(nameL, recordDir));
    out.dateFollowup = PhotographDate(ResolvePhotograph(nameR, recordDir));

    // The lesion page: the two pictures and the transformation.
    LesionPictures pair;
    CombinePictures(photoL, photoR, pair);
    const int offset = pair.layout.offset;
    TTrafo trafo;
    if (!FitMarkers(trafo, markers, offset)) {
        out.error = _("The lesion points A, B and C of the run record lie on a line in one of the photographs; "
                      "no transformation can be fitted.");
        return out;
    }

    // The region page.
    const RegionScale scale = EvaluateRegion(region.width(), widthText, pair.layout.scaleL, pair.layout.scaleR);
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
    const QImage warped = WarpBaseline(pair.pictureL, trafo, pair.pictureL.size());
    QImage cropL = CropPicture(warped, region);
    QImage cropR = CropPicture(pair.pictureR, region);

    // The skin-tone page: one retry, then go on with the crops as they are.
    const int radius = spotWidth / 2;
    SkinToneResult tone = CorrectSkinTone(cropL, cropR, spotX, spotY, radius);
    if (!tone.success)
        tone = CorrectSkinTone(cropL, cropR, spotX, spotY, radius);
    if (!tone.success)
        out.warnings << _("Internal error #191: Skin tone correction (AdaptRGB).");

    out.cropBaseline = cropL;
    out.cropFollowup = cropR;
    out.crops = QJsonObject{
        {"record", recordInfo.fileName()},
        {"pixels_per_mm", scale.pixelsPerMm},
        {"native_resolution", scale.nativeResolution},
        {"scale_factor_baseline", pair.layout.scaleL},
        {"scale_factor_followup", pair.layout.scaleR},
        {"reference", pair.layout.baselineIsReference ? "baseline" : "followup"},
        {"combined_offset", offset},
        {"trafo", TrafoJson(trafo)},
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
    if (!out.ok)
        return;
    out.run = std::make_unique<TAnalysisRun>(out.cropBaseline, out.cropFollowup, out.crops.value("pixels_per_mm").toDouble());
    out.run->Run();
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
    if (!EncodePng(out.cropBaseline, pngL) || !EncodePng(out.cropFollowup, pngR))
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
