#include "workflow/RunReplay.h"

#include "analysis/AnalysisRun.h"
#include "analysis/ResultsJson.h"
#include "QLib/QJobPool.h"

#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "workflow/ComparisonSession.h"
#include "workflow/ImageLoading.h"
#include "workflow/MarkerSuggestion.h"
#include "workflow/OutputSet.h"
#include "workflow/RunRecord.h"
#include "platform/core/CoreMessages.h"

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
#include <tuple>

namespace varnel {

namespace {

constexpr const char* BaselineCropName = "baseline_crop.png";
constexpr const char* FollowupCropName = "followup_crop.png";
constexpr const char* CropsJsonName = "crops.json";
constexpr const char* ResultsJsonName = "results.json";
// The displacement field's template matching needs this many pixels a side.
constexpr int MinMatchingSide = 50;

// A lesion point of the record lies where the lesion page lets its marker end go.
bool MarkerEndInside(const PairLayout& layout, int end, QPoint p)
{
    return ClampMarkerEnd(layout, end, QPointF(p)) == QPointF(p);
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

// Both crops at once on the core's job pool: each encoder only reads its own picture, and an
// encoder that throws counts as one that failed.
bool EncodePngPair(const QImage& first, QByteArray& firstBytes, const QImage& second, QByteArray& secondBytes)
{
    bool firstOk = false, secondOk = false;
    auto encode = [](const QImage& image, QByteArray& bytes, bool& ok) {
        try {
            ok = EncodePng(image, bytes);
        } catch (...) {
            ok = false;
        }
    };
    TQJobPool::RunPair([&] { encode(first, firstBytes, firstOk); }, [&] { encode(second, secondBytes, secondOk); });
    return firstOk && secondOk;
}

// Keeps the first error message the image library reports during the analysis (the run returns
// its own faults); other messages go on to the sink that was in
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
    // Both photographs are decoded at once on the job pool. The decoder's
    // process-wide allocation limit is set here, before either thread reads it.
    QImageReader::setAllocationLimit(AllocationLimitMb);
    StepResult loadL, loadR;
    TQJobPool::RunPair([&] { loadL = session.LoadPhotograph(false, rec.baselineName, rec.angleBaseline, recordDir); },
                       [&] { loadR = session.LoadPhotograph(true, rec.followupName, rec.angleFollowup, recordDir); });
    if (!loadL.ok || !loadR.ok) {
        out.error = loadL.ok ? loadR.error : loadL.error;
        return out;
    }
    out.dateBaseline = session.Baseline().date;
    out.dateFollowup = session.Followup().date;

    // The lesion page's two pictures.
    session.CombinePhotographs(false);
    const LesionPictures& pair = session.Pair();
    // The region first: the region page's own words for a width it cannot use, then a region
    // outside the pictures named as such (its resolution is judged once the points are known).
    const QRect region = rec.region;
    // A record whose scale came from the scale card measures the cards, as the region page did;
    // a baseline's card needs the transformation, so the scale is taken again after the fit.
    auto regionScale = [&] {
        return rec.scaleFromCard ? session.EvaluateRegionMeasured(region, session.CardScalesOfRegion().pixelsPerMm)
                                 : session.EvaluateRegion(region, rec.widthText);
    };
    const bool cardInFollowup = session.Card(true).trusted;
    if (rec.scaleFromCard && !cardInFollowup && !session.Card(false).trusted) {
        out.error = _("The run record takes the region's scale from the scale card, but neither photograph shows a "
                      "card that can be measured.");
        return out;
    }
    // Without a width, the scale the history knows of the baseline photograph; it needs the
    // transformation, so its checks come once the points are fitted.
    const bool carry = !rec.scaleFromCard && rec.widthText.trimmed().isEmpty() && options.lastVisit;
    if (carry) {
        const SamplePicture* sample = FindSample(rec.baselineName);
        const QString file = sample ? QString::fromLatin1(sample->resource)
                                    : (QDir::isAbsolutePath(rec.baselineName) ? rec.baselineName
                                                                             : recordDir.filePath(rec.baselineName));
        QString why;
        std::optional<LastVisit> last = options.lastVisit(file, why);
        if (!last) {
            out.error = why;
            return out;
        }
        session.SetLastVisit(std::move(last));
    }
    RegionScale scale = carry ? RegionScale{}
                        : rec.scaleFromCard && !cardInFollowup ? RegionScale{RegionScale::Verdict::Ok}
                                                               : regionScale();
    using Verdict = RegionScale::Verdict;
    if (!carry && !scale.accepted() && scale.verdict != Verdict::TooLowResolution) {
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
    for (const auto& [name, drawn, original] :
         {std::tuple{session.Baseline().sourceName, pair.layout.scaledL, session.Baseline().picture.size()},
          std::tuple{session.Followup().sourceName, pair.layout.scaledR, session.Followup().picture.size()}})
        if (drawn.width() < region.width() || drawn.height() < region.height()) {
            out.error = _("The photograph %1 of %2 x %3 pixels is too small to hold the analysis region of %4 x %5 pixels.")
                            .arg(name, QString::number(original.width()), QString::number(original.height()),
                                 QString::number(region.width()), QString::number(region.height()));
            return out;
        }
    // The displacement field needs crops of at least MinMatchingSide pixels a side; the analysis
    // would say so and go on with a field of nothing.
    if (region.width() < MinMatchingSide || region.height() < MinMatchingSide) {
        out.error = _("Internal error #39: Images too small for template matching.");
        return out;
    }
    // The lesion page's points and their transformation.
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

    // The lesion page asks before it goes on with such a fit; the replay has nobody to ask.
    if (const FitDoubt doubt = CheckMarkerFit(rec.markers, pair.layout);
        doubt != FitDoubt::None && !options.acceptDoubtfulFit) {
        out.error = _("The lesion points of the run record %1 do not seem to sit on matching moles: %2 "
                      "Give --accept-doubtful-fit to replay it all the same.")
                        .arg(recordPath, DoubtReason(doubt, session.Trafo()));
        return out;
    }

    if (rec.scaleFromCard && !cardInFollowup)
        scale = regionScale();
    if (carry) {
        scale = session.EvaluateRegion(region, QString());
        if (!session.ScaleCarried()) {
            out.error = _("The scale of the last visit cannot be used with the lesion points of the run record %1.")
                            .arg(recordPath);
            return out;
        }
    }
    // The region page's judgement of the resolution.
    if (!scale.accepted()) {
        out.error = MessageFor(scale.verdict).text;
        return out;
    }
    if (scale.verdict == Verdict::LowResolution)
        out.warnings << MessageFor(scale.verdict).text;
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
    // The wizard goes on with uncorrected crops; a replay that did not do what the record asks
    // reports no results.
    if (!tone.success) {
        out.error = _("Internal error #191: Skin tone correction (AdaptRGB).");
        return out;
    }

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
        {"skin_tone", SkinToneJson(tone, session.SkinToneShift())},
        {"baseline_crop", BaselineCropName},
        {"followup_crop", FollowupCropName},
    };
    out.ok = true;
    out.cropMs = double(clock.nsecsElapsed()) / 1e6;
    return out;
}

void AnalyseCrops(ReplayOutcome& out, TSearchMode fieldSearch)
{
    if (!out.ok || !out.session)
        return;
    // An error the analysis reports means it could not be done as asked: the run fails with
    // that message instead of writing results that look complete.
    auto errors = std::make_unique<AnalysisErrors>();
    AnalysisErrors* seen = errors.get();
    seen->next = SetCoreMessageSink(std::move(errors));
    try {
        out.run = &out.session->Analyse(fieldSearch);
    } catch (...) {
        SetCoreMessageSink(std::move(seen->next));
        throw;
    }
    // The run's own result first; the sink still catches what the image library reports on
    // its own (a filter's time limit).
    const QString error = out.run->Result.ok ? seen->first() : out.run->Result.error;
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
    AnalyseCrops(out, options.fieldSearch);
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
