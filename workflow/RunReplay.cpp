#include "workflow/RunReplay.h"

#include "analysis/AnalysisRun.h"
#include "analysis/ResultsJson.h"

#include "workflow/ImageLoading.h"
#include "workflow/MarkerSuggestion.h"
#include "workflow/OutputSet.h"
#include "registration/LesionPairing.h"
#include "workflow/RegionScale.h"
#include "workflow/SkinToneCorrection.h"
#include "platform/core/CoreMessages.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "registration/Trafo.h"
#include "registration/TrafoWarp.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <mutex>
#include <thread>
#include <tuple>

namespace varnel {

namespace {

constexpr const char* BaselineCropName = "baseline_crop.png";
constexpr const char* FollowupCropName = "followup_crop.png";
constexpr const char* CropsJsonName = "crops.json";
constexpr const char* ResultsJsonName = "results.json";

// The ranges a record's numbers are read in. A photograph has at most MaximumImageSide pixels a
// side, so the combined picture of the lesion page is at most 2 * MaximumImageSide + 8 wide.
constexpr int MaxSide = MaximumImageSide;
constexpr int MaxCombinedX = 2 * MaximumImageSide + 8;
// An angle accumulates 90 degrees per turn to the left and is not wrapped; a thousand turns.
constexpr int MaxAngle = 360 * 1000;
// A skin spot of radius 0 would leave the whole crop in the measurement.
constexpr int MinSpotDiameter = 2;
// The displacement field's template matching needs this many pixels a side.
constexpr int MinMatchingSide = 50;

// A lesion point of the record lies where the lesion page lets its marker end go.
bool MarkerEndInside(const PairLayout& layout, int end, QPoint p)
{
    return ClampMarkerEnd(layout, end, QPointF(p)) == QPointF(p);
}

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
    // A whole number within lo..hi. Every number of a record passes here before any
    // arithmetic, so no later step meets a value that could overflow.
    int integer(const char* section, const char* key, int lo, int hi)
    {
        const QString t = text(section, key);
        if (!m_error.isEmpty())
            return 0;
        // Digits with an optional sign and nothing else: the number reader would stop at a NUL
        // inside the text ("18<NUL>2" read as 18).
        static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        bool ok = false;
        const qlonglong v = wholeNumber.match(t.trimmed()).hasMatch() ? t.trimmed().toLongLong(&ok) : 0;
        if (!ok) {
            fail(_("The run record %1 has no whole number for %2 in section [%3]: \"%4\".")
                     .arg(m_path, QString::fromLatin1(key), QString::fromLatin1(section), t));
            return 0;
        }
        if (v < lo || v > hi) {
            fail(_("The run record %1 has %2 = %3 in section [%4], outside the range %5 to %6.")
                     .arg(m_path, QString::fromLatin1(key), t.trimmed(), QString::fromLatin1(section),
                          QString::number(lo), QString::number(hi)));
            return 0;
        }
        return int(v);
    }
    const QString& error() const { return m_error; }
    void fail(const QString& e)
    {
        if (m_error.isEmpty())
            m_error = e;
    }

private:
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
        // The decoder's real limit is the longer side, not a 6016 x 4000 frame: a 6040 x 100
        // picture loads, a 6041 x 100 one does not.
        error = _("The photograph %1 is %2 x %3 pixels; a photograph may be at most %4 pixels on its longer side.")
                    .arg(source)
                    .arg(d.claimedSize.width())
                    .arg(d.claimedSize.height())
                    .arg(MaximumImageSide);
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

// Why the lesion page would question a fit, in words, ending with a full stop.
QString DoubtReason(FitDoubt doubt, const TTrafo& t)
{
    switch (doubt) {
    case FitDoubt::DefaultPlace:
        return _("a pair of points still lies where the lesion page first places it.");
    case FitDoubt::Scale:
        return _("the transformation scales the baseline by %1, not by 0.5 to 2.")
            .arg(std::sqrt(std::abs(t.a11 * t.a22 - t.a12 * t.a21)), 0, 'g', 3);
    case FitDoubt::Mirror:
        return _("the transformation mirrors the baseline.");
    case FitDoubt::Shear:
        return _("the transformation shears the baseline.");
    case FitDoubt::NotSimilar:
    case FitDoubt::None:
        break;
    }
    return _("the transformation distorts the triangle of the points.");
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

// Keeps the first error message of the analysis; other messages go on to the sink that was in
// force before.
class AnalysisErrors final : public CoreMessageSink {
public:
    void show(const QString& text, Kind kind) override
    {
        if (kind != Kind::Error) {
            next->show(text, kind);
            return;
        }
        const std::lock_guard lock(m_mutex);
        if (m_first.isEmpty())
            m_first = text;
    }
    QString first()
    {
        const std::lock_guard lock(m_mutex);
        return m_first;
    }
    std::unique_ptr<CoreMessageSink> next;

private:
    std::mutex m_mutex;
    QString m_first;
};

} // namespace

ReplayOutcome::ReplayOutcome() = default;
ReplayOutcome::~ReplayOutcome() = default;
ReplayOutcome::ReplayOutcome(ReplayOutcome&&) noexcept = default;
ReplayOutcome& ReplayOutcome::operator=(ReplayOutcome&&) noexcept = default;

ReplayOutcome ReplayRecord(const QString& recordPath, const ReplayOptions& options)
{
    ReplayOutcome out;
    QElapsedTimer clock;
    clock.start();
    const QFileInfo recordInfo(recordPath);
    IniFile ini;
    FileReadStatus status = FileReadStatus::Unreadable;
    if (!recordInfo.isFile() || !ini.load(recordPath, &status) || ini.sections().isEmpty()) {
        out.error = status == FileReadStatus::TooLarge
                        ? _("The run record %1 is larger than 1 MB; a run record holds a few dozen keys.").arg(recordPath)
                        : _("The run record %1 cannot be read.").arg(recordPath);
        return out;
    }
    RecordReader rec(ini, recordPath);
    const QString nameL = rec.text("FormMain", "EditImageL");
    const QString nameR = rec.text("FormMain", "EditImageR");
    const int angleL = rec.integer("FormMain", "AngleL", -MaxAngle, MaxAngle);
    const int angleR = rec.integer("FormMain", "AngleR", -MaxAngle, MaxAngle);
    LesionMarkers markers;
    const char* pointKeys[3][4] = {{"A0x", "A0y", "A1x", "A1y"}, {"B0x", "B0y", "B1x", "B1y"}, {"C0x", "C0y", "C1x", "C1y"}};
    for (int m = 0; m < 3; ++m) {
        markers[m].caption = QString(QLatin1Char(char('A' + m)));
        // One key after the other, so the first bad key in the file's order is the one named.
        const int x0 = rec.integer("FrameMoleMapping", pointKeys[m][0], 0, MaxCombinedX);
        const int y0 = rec.integer("FrameMoleMapping", pointKeys[m][1], 0, MaxSide);
        const int x1 = rec.integer("FrameMoleMapping", pointKeys[m][2], 0, MaxCombinedX);
        const int y1 = rec.integer("FrameMoleMapping", pointKeys[m][3], 0, MaxSide);
        markers[m].p0 = QPoint(x0, y0);
        markers[m].p1 = QPoint(x1, y1);
    }
    const QString widthText = rec.text("FormEnterRegionSize", "EditEstRegionWidthText");
    const int regionLeft = rec.integer("FrameShowTrafo", "gnLLeft", 0, MaxSide);
    const int regionTop = rec.integer("FrameShowTrafo", "gnLTop", 0, MaxSide);
    const int regionWidth = rec.integer("FrameShowTrafo", "gnLWidth", 0, MaxSide);
    const int regionHeight = rec.integer("FrameShowTrafo", "gnLHeight", 0, MaxSide);
    const QRect region(regionLeft, regionTop, regionWidth, regionHeight);
    const int spotX = rec.integer("FrameShowSkinTone", "gnLCenterX", 0, MaxSide);
    const int spotY = rec.integer("FrameShowSkinTone", "gnLCenterY", 0, MaxSide);
    const int spotWidth = rec.integer("FrameShowSkinTone", "gnLWidth", MinSpotDiameter, MaxSide);
    if (!rec.error().isEmpty()) {
        out.error = rec.error();
        return out;
    }

    // The first page: decode and turn. A record reached through a link finds its photographs
    // where the record itself lies.
    const QDir recordDir = recordInfo.isSymLink() ? QFileInfo(recordInfo.canonicalFilePath()).absoluteDir()
                                                  : recordInfo.absoluteDir();
    // Both photographs are decoded at once, the follow-up on a second thread. The decoder's
    // process-wide allocation limit is set here, before either thread reads it.
    QImageReader::setAllocationLimit(AllocationLimitMb);
    QImage photoL, photoR;
    QString errorL, errorR;
    bool okL = false, okR = false;
    {
        std::jthread followup([&] { okR = LoadPhotograph(nameR, angleR, recordDir, photoR, errorR); });
        okL = LoadPhotograph(nameL, angleL, recordDir, photoL, errorL);
    }
    if (!okL || !okR) {
        out.error = okL ? errorR : errorL;
        return out;
    }
    out.dateBaseline = PhotographDate(ResolvePhotograph(nameL, recordDir));
    out.dateFollowup = PhotographDate(ResolvePhotograph(nameR, recordDir));

    // The lesion page's two pictures.
    LesionPictures pair;
    CombinePictures(photoL, photoR, pair, false);
    const int offset = pair.layout.offset;
    // The region first: the region page's own words for a width it cannot use, then a region
    // outside the pictures named as such (its resolution is judged once the points are known).
    const RegionScale scale = EvaluateRegion(region.width(), widthText, pair.layout.scaleL, pair.layout.scaleR);
    using Verdict = RegionScale::Verdict;
    if (!scale.accepted() && scale.verdict != Verdict::TooLowResolution) {
        out.error = MessageFor(scale.verdict).text;
        return out;
    }
    const QRect pictureRect(QPoint(0, 0), pair.pictureR.size());
    if (region.width() <= 0 || region.height() <= 0 || !pictureRect.contains(region)) {
        out.error = _("The analysis region of the run record does not lie inside the pictures.");
        return out;
    }
    // A photograph resampled to less than the region would leave black in its crop, and every
    // mole of the other crop would look new.
    for (const auto& [name, drawn, original] : {std::tuple{nameL, pair.layout.scaledL, photoL.size()},
                                                std::tuple{nameR, pair.layout.scaledR, photoR.size()}})
        if (drawn.width() < region.width() || drawn.height() < region.height()) {
            out.error = _("The photograph %1 of %2 x %3 pixels is too small to hold the analysis region of %4 x %5 pixels.")
                            .arg(ResolvePhotograph(name, recordDir), QString::number(original.width()),
                                 QString::number(original.height()), QString::number(region.width()),
                                 QString::number(region.height()));
            return out;
        }
    // The displacement field needs crops of at least MinMatchingSide pixels a side; the analysis
    // would say so and go on with a field of nothing.
    if (region.width() < MinMatchingSide || region.height() < MinMatchingSide) {
        out.error = _("Internal error #39: Images too small for template matching.");
        return out;
    }
    // The lesion page's points and their transformation.
    for (int m = 0; m < 3; ++m)
        for (int end = 0; end < 2; ++end) {
            const QPoint p = end == 0 ? markers[m].p0 : markers[m].p1;
            if (!MarkerEndInside(pair.layout, end, p)) {
                out.error = _("The run record %1 places the lesion point %2, %3 in section [FrameMoleMapping] "
                              "outside its picture: (%4, %5).")
                                .arg(recordPath, QString::fromLatin1(pointKeys[m][2 * end]),
                                     QString::fromLatin1(pointKeys[m][2 * end + 1]), QString::number(p.x()),
                                     QString::number(p.y()));
                return out;
            }
        }
    TTrafo trafo;
    if (!FitMarkers(trafo, markers, offset)) {
        out.error = _("The lesion points A, B and C of the run record lie on a line in one of the photographs; "
                      "no transformation can be fitted.");
        return out;
    }
    // The lesion page asks before it goes on with such a fit; the replay has nobody to ask.
    if (const FitDoubt doubt = CheckMarkerFit(markers, pair.layout); doubt != FitDoubt::None && !options.acceptDoubtfulFit) {
        out.error = _("The lesion points of the run record %1 do not seem to sit on matching moles: %2 "
                      "Give --accept-doubtful-fit to replay it all the same.")
                        .arg(recordPath, DoubtReason(doubt, trafo));
        return out;
    }

    // The region page's judgement of the resolution.
    if (!scale.accepted()) {
        out.error = MessageFor(scale.verdict).text;
        return out;
    }
    if (scale.verdict == Verdict::LowResolution)
        out.warnings << MessageFor(scale.verdict).text;
    // The skin spot lies wholly in the crop, as the skin-tone page keeps its circle.
    const int radius = spotWidth / 2;
    if (spotX - radius < 0 || spotY - radius < 0 || spotX + radius > region.width() || spotY + radius > region.height()) {
        out.error = _("The skin spot of the run record %1 (gnLCenterX %2, gnLCenterY %3, gnLWidth %4 in section "
                      "[FrameShowSkinTone]) does not lie inside the crop of %5 x %6 pixels.")
                        .arg(recordPath, QString::number(spotX), QString::number(spotY), QString::number(spotWidth),
                             QString::number(region.width()), QString::number(region.height()));
        return out;
    }
    // The follow-up crop is cut while the baseline is warped.
    QImage cropL, cropR;
    {
        std::jthread followup([&] { cropR = CropPicture(pair.pictureR, region); });
        cropL = CropPicture(WarpBaseline(pair.pictureL, trafo, pair.pictureL.size()), region);
    }
    // The full-size pictures are no longer needed; the crops own their pixels.
    photoL = photoR = pair.pictureL = pair.pictureR = QImage();

    // The skin-tone page: one retry, then go on with the crops as they are.
    SkinToneResult tone = CorrectSkinTone(cropL, cropR, spotX, spotY, radius);
    if (!tone.success)
        tone = CorrectSkinTone(cropL, cropR, spotX, spotY, radius);
    // The wizard goes on with uncorrected crops; a replay that did not do what the record asks
    // reports no results.
    if (!tone.success) {
        out.error = _("Internal error #191: Skin tone correction (AdaptRGB).");
        return out;
    }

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
    // An error the analysis reports means it could not be done as asked: the run fails with
    // that message instead of writing results that look complete.
    auto errors = std::make_unique<AnalysisErrors>();
    AnalysisErrors* seen = errors.get();
    seen->next = SetCoreMessageSink(std::move(errors));
    try {
        out.run->Run();
    } catch (...) {
        SetCoreMessageSink(std::move(seen->next));
        throw;
    }
    const QString error = seen->first();
    SetCoreMessageSink(std::move(seen->next));
    if (!error.isEmpty()) {
        out.ok = false;
        out.error = error;
        return;
    }
    QJsonObject results = AnalysisResultsJson(*out.run);
    for (const char* key : {"record", "pixels_per_mm", "region", "trafo", "scale_factor_baseline", "scale_factor_followup"})
        results.insert(QLatin1String(key), out.crops.value(QLatin1String(key)));
    QJsonObject timings = results.value("timings_ms").toObject();
    timings.insert("crops", qint64(out.cropMs + 0.5));
    results.insert("timings_ms", timings);
    out.results = results;
}

const QRegularExpression& ReplayOutputNames()
{
    static const QRegularExpression names(QStringLiteral(
        "\\A(?:baseline_crop\\.png|followup_crop\\.png|crops\\.json|results\\.json|report\\.html|report\\.pdf"
        "|Img[12]\\.jpg|ImgN[LR][0-9]+\\.jpg)\\z"));
    return names;
}

ReplayOutcome ReplayToFolder(const QString& recordPath, const QString& outDir, const ReplayOptions& options)
{
    // What a killed run left is finished or removed first, also when this run fails.
    OutputSet::Recover(outDir, ReplayOutputNames(), QLatin1String(ResultsJsonName));
    ReplayOutcome out = ReplayRecord(recordPath, options);
    AnalyseCrops(out);
    if (!out.ok)
        return out;
    QByteArray pngL, pngR;
    const QByteArray json = QJsonDocument(out.crops).toJson(QJsonDocument::Indented);
    const QByteArray results = QJsonDocument(out.results).toJson(QJsonDocument::Indented);
    auto failWrite = [&](const QString& error) -> ReplayOutcome {
        out.ok = false;
        out.error = error.isEmpty() ? _("The results cannot be written into %1.").arg(outDir) : error;
        return std::move(out);
    };
    if (!EncodePngPair(out.cropBaseline, pngL, out.cropFollowup, pngR))
        return failWrite(QString());
    // Every file goes into a private folder first and the set is moved into place whole, so
    // the folder holds either this run's outputs or the previous ones, never a mix.
    OutputSet set(outDir, ReplayOutputNames(), QLatin1String(ResultsJsonName));
    if (!set.begin() || !set.write(QLatin1String(BaselineCropName), pngL) || !set.write(QLatin1String(FollowupCropName), pngR)
        || !set.write(QLatin1String(CropsJsonName), json) || !set.write(QLatin1String(ResultsJsonName), results))
        return failWrite(QString());
    if (options.extra) {
        QString error;
        if (!options.extra(out, set.stagingPath(), error))
            return failWrite(error.replace(set.stagingPath(), QDir::cleanPath(outDir)));
    }
    if (!set.commit())
        return failWrite(QString());
    return out;
}

} // namespace varnel
