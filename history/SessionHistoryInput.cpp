/*
 * Builds a HistoryComparisonInput from a ComparisonSession that finished its analysis, in the same
 * form for the windows' session and for a replay's session. FromSession fills both photographs,
 * builds a crops.json object with the keys a replay writes, and takes results from the run with
 * some crops keys copied in. It adds the record bytes, or a marker record in their place, and the
 * two crops. It then builds a CropFrame so that AddMolesFromResults can place each mole in its
 * photograph. The two public calls differ in the record path, the folder for relative photograph
 * names, and the replay's timings.
 */
#include "history/SessionHistoryInput.h"

#include "analysis/ResultsJson.h"
#include "history/HistoryMoles.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "workflow/ComparisonSession.h"
#include "workflow/ImageLoading.h"
#include "workflow/RunRecord.h"
#include "workflow/RunReplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace varnel {

namespace {

// The file the history copies: a sample's compiled-in resource or the photograph's path, a
// relative one taken in `folder` when one is given.
QString PhotographFile(const QString& sourceName, const QString& folder)
{
    // A sample is always its resource, whatever folder is given.
    const SamplePicture* sample = FindSample(sourceName);
    if (sample)
        return QString::fromLatin1(sample->resource);
    // Empty folders, empty names and absolute paths pass unchanged. Only a relative name with a
    // folder is joined.
    return folder.isEmpty() || sourceName.isEmpty() || QDir::isAbsolutePath(sourceName)
        ? sourceName
        : QDir(folder).filePath(sourceName);
}

// Both feeds: the session, the run record it keeps or was replayed from, and the folder its
// photographs' relative names are taken in.
bool FromSession(const ComparisonSession& session, const QString& recordPath, const QString& photographFolder,
    const QString& region, HistoryComparisonInput& out, QString& error)
{
    out = HistoryComparisonInput();
    out.region = region;
    const TAnalysisRun* run = session.Run();
    // Both a run and a finished analysis step are required; otherwise nothing is filled but the
    // region.
    if (!run || !session.Done(ComparisonSession::Step::Analysis)) {
        error = _("There are no results of an analysis to save.");
        return false;
    }
    const PairLayout& layout = session.Pair().layout;
    // Index 0 is the baseline (left), and index 1 the follow-up (right), in both arrays.
    const double scales[2] = {layout.scaleL, layout.scaleR};
    HistoryPhotograph* sides[2] = {&out.baseline, &out.followup};
    for (int s = 0; s < 2; ++s) {
        const SessionPhotograph& p = s == 0 ? session.Baseline() : session.Followup();
        sides[s]->file = PhotographFile(p.sourceName, photographFolder);
        sides[s]->captured = p.date;
        sides[s]->angle = p.angle;
        sides[s]->scaleFactor = scales[s];
    }
    out.pixelsPerMm = session.PixelsPerMm();

    const QRect r = session.Region();
    const TTrafo& t = session.Trafo();
    const RegionScale& scale = session.Scale();
    const SkinToneResult& tone = session.Tone();
    // Key names are the ones HistoryInputFromReplay reads back from crops.json.
    const QJsonObject trafo{{"a11", t.a11}, {"a12", t.a12}, {"a21", t.a21}, {"a22", t.a22}, {"tx", t.tx}, {"ty", t.ty}};
    // Only the record's file name is kept, not its folder.
    out.crops = QJsonObject{
        {"record", recordPath.isEmpty() ? QString() : QFileInfo(recordPath).fileName()},
        {"pixels_per_mm", out.pixelsPerMm},
        {"native_resolution", scale.nativeResolution},
        {"scale_factor_baseline", layout.scaleL},
        {"scale_factor_followup", layout.scaleR},
        {"reference", layout.baselineIsReference ? "baseline" : "followup"},
        {"combined_offset", layout.offset},
        {"trafo", trafo},
        {"region", QJsonObject{{"left", r.left()}, {"top", r.top()}, {"width", r.width()}, {"height", r.height()},
                               {"width_mm", double(scale.widthMm)}}},
        {"skin_spot", QJsonObject{{"x", session.SpotCentre().x()}, {"y", session.SpotCentre().y()},
                                  {"radius", session.SpotRadius()}}},
        {"skin_tone", SkinToneJson(tone, session.SkinToneShift())},
        {"baseline_crop", "baseline_crop.png"},
        {"followup_crop", "followup_crop.png"},
    };
    out.results = AnalysisResultsJson(*run);
    // These crops keys are copied into the results too, so each results.json carries the frame its
    // coordinates refer to.
    for (const char* key : {"record", "pixels_per_mm", "region", "trafo", "scale_factor_baseline", "scale_factor_followup"})
        out.results.insert(QLatin1String(key), out.crops.value(QLatin1String(key)));
    if (!recordPath.isEmpty())
        out.record = ReadRegularFile(recordPath, 1 << 20);
    // Only when no record bytes were read and the transformation step is done. Otherwise an empty
    // record stays empty.
    if (out.record.isEmpty() && session.Done(ComparisonSession::Step::Transformation)) {
        // Without a record file the markers are still kept, as the record would hold them: the
        // next comparison of the region starts from them.
        out.record = "[FrameMoleMapping]\n";
        // Each marker becomes one key=value line under the FrameMoleMapping section.
        for (const auto& [key, value] : MarkerRecord(session.Markers()))
            out.record += key.toUtf8() + '=' + QByteArray::number(value) + '\n';
    }

    out.cropBaseline = session.CropBaseline();
    out.cropFollowup = session.CropFollowup();
    // A null crop means there is nothing to cut thumbnails from, so the session counts as unsaved.
    if (out.cropBaseline.isNull() || out.cropFollowup.isNull()) {
        error = _("There are no results of an analysis to save.");
        return false;
    }

    // The same fields HistoryInputFromReplay fills from crops.json, here taken straight from the
    // session.
    CropFrame frame;
    frame.regionTopLeft = r.topLeft();
    frame.a11 = t.a11;
    frame.a12 = t.a12;
    frame.a21 = t.a21;
    frame.a22 = t.a22;
    frame.tx = t.tx;
    frame.ty = t.ty;
    frame.scaleBaseline = layout.scaleL;
    frame.scaleFollowup = layout.scaleR;
    frame.angleBaseline = out.baseline.angle;
    frame.angleFollowup = out.followup.angle;
    // Sizes are decoded from the files the history copies, so a moved or deleted photograph fails
    // here.
    frame.photoBaseline = DecodedPhotographSize(out.baseline.file);
    frame.photoFollowup = DecodedPhotographSize(out.followup.file);
    if (frame.photoBaseline.isEmpty() || frame.photoFollowup.isEmpty()) {
        error = _("The photographs of this comparison cannot be read any more; it was not saved.");
        return false;
    }
    const QImage crops[2] = {out.cropBaseline, out.cropFollowup};
    if (!AddMolesFromResults(out, frame, crops)) {
        error = _("The transformation of this comparison cannot be inverted; it was not saved.");
        return false;
    }
    return true;
}

} // namespace

bool HistoryInputFromSession(
    const ComparisonSession& session, const QString& region, HistoryComparisonInput& out, QString& error)
{
    // With no photograph folder, relative names are kept as the session holds them.
    return FromSession(session, session.Record().Path(), QString(), region, out, error);
}

bool HistoryInputFromReplay(const ReplayOutcome& replay, const QString& recordPath, const QString& region,
    HistoryComparisonInput& out, QString& error)
{
    // A replay that failed, or has no session or run, is refused before FromSession, with `out`
    // reset.
    if (!replay.ok || !replay.session || !replay.run) {
        out = HistoryComparisonInput();
        error = _("There are no results of an analysis to save.");
        return false;
    }
    // As the replay read it: a record reached through a link has its photographs where the
    // record itself lies.
    const QFileInfo record(recordPath);
    // Mirrors ReplayHistoryInput: a linked record's photographs lie in the folder of the link's
    // target.
    const QString folder =
        record.isSymLink() ? QFileInfo(record.canonicalFilePath()).absolutePath() : record.absolutePath();
    if (!FromSession(*replay.session, recordPath, folder, region, out, error))
        return false;
    // The replay's timings also count the steps up to the crops, which the session does not time.
    out.results.insert(QStringLiteral("timings_ms"), replay.results.value(QStringLiteral("timings_ms")));
    return true;
}

} // namespace varnel
