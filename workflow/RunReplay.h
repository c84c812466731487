#pragma once
// Replaying a run record without a window: varnel-home --replay RECORD.ini --out-dir DIR.
//
// The record (the run record the wizard writes, or one the photograph generator writes; read by
// workflow/RunRecord.h) is read into a comparison session (workflow/ComparisonSession.h), whose
// steps then run as the pages run them. The record names
// the photographs, their rotations, the lesion points, the analysis rectangle, the width text
// and the skin-tone circle. The replay runs the same headless steps as the pages: decode and
// rotate both photographs, join them as the lesion page does, fit the transformation, warp the
// baseline, check the width (or carry the scale of the last visit, see ReplayOptions::lastVisit),
// crop both pictures and correct the skin tone; then it analyses the
// two crops (analysis/AnalysisRun.h). It writes
//   DIR/baseline_crop.png, DIR/followup_crop.png, DIR/crops.json and DIR/results.json
//   (docs/FORMATS.md names the keys).
// Photograph names are sample names or paths; a relative path is taken relative to the
// record's folder. Nothing is written unless every step before the writing succeeded, and the
// files of one run are placed as a unit (workflow/OutputSet.h): results.json is removed first and
// placed last, so whenever it is there, every output beside it comes from the same run; a run
// that fails leaves the folder as it was, and what a killed run left is finished or removed by
// the next one.
// The run record of this program run is neither read nor deleted.
//
// Reading and checking the record: a link to the record is followed (its photographs are then
// looked for beside the file the link leads to); a record above 1 MB is refused. Every number
// is range-checked before it is used (angles within 1000 turns, coordinates within the largest
// pictures); once the photographs are known, the lesion points must lie where the lesion page
// lets its markers go, their transformation must be one the lesion page would not question
// (ReplayOptions), the analysis region inside the pictures and inside what each photograph
// covers once resampled, at least 50 pixels a side (the template matching's least), and the skin
// spot (a diameter of at least 2 pixels) wholly inside the crop, where the skin-tone correction
// must succeed. A refusal names the key or the reason and writes nothing.
#include "registration/SearchMode.h"
#include "workflow/CarriedScale.h"

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QRegularExpression;

class TAnalysisRun;

namespace varnel {

class ComparisonSession;

struct ReplayOutcome {
    ReplayOutcome();
    ~ReplayOutcome();
    ReplayOutcome(ReplayOutcome&&) noexcept;
    ReplayOutcome& operator=(ReplayOutcome&&) noexcept;

    bool ok = false;
    QString error;          // why it stopped, translated, when !ok
    QStringList warnings;   // messages that did not stop it (low resolution, #191)
    QImage cropBaseline, cropFollowup;  // the corrected crops
    QJsonObject crops;      // the contents of crops.json
    QJsonObject results;    // the contents of results.json, once analysed
    double cropMs = 0;      // time from the record to the corrected crops
    QDateTime dateBaseline, dateFollowup;  // the photographs' dates, as the first page finds them
    std::unique_ptr<ComparisonSession> session;  // the comparison the record describes
    TAnalysisRun* run = nullptr;           // the session's analysis of the crops, once analysed
};

// Writes further files of the run (the report) into `folder`; false with `error` set when it
// could not.
using ExtraOutputs = std::function<bool(const ReplayOutcome& outcome, const QString& folder, QString& error)>;

struct ReplayOptions {
    // Lesion points whose transformation the lesion page would question (CheckMarkerFit: the
    // default places, a scale outside 0.5 to 2, a mirror, a shear, a distorted triangle) are
    // refused with the reason unless this is set.
    bool acceptDoubtfulFit = false;
    // How the displacement field searches its cells (ReplayToFolder only).
    TSearchMode fieldSearch = TSearchMode::CoarseToFine;
    ExtraOutputs extra;  // ReplayToFolder only
    // A record that gives no width for the region (an empty or missing EditEstRegionWidthText)
    // takes the scale the history knows of its baseline photograph (workflow/CarriedScale.h):
    // this is asked with the photograph's file and answers what it knows, or none with a
    // translated reason, which the replay then reports. Unset: such a record is refused as the
    // region page refuses an empty width.
    std::function<std::optional<LastVisit>(const QString& baselineFile, QString& why)> lastVisit;
};

// Reads the record into a session and runs every step up to the corrected crops in memory;
// writes nothing.
ReplayOutcome ReplayRecord(const QString& recordPath, const ReplayOptions& options = {});

// Analyses the crops of a successful ReplayRecord and fills `results` and `run`; the field's
// cells are searched as `fieldSearch` says. An error message of the analysis (the core's message
// sink) makes the outcome fail with that message instead.
void AnalyseCrops(ReplayOutcome& outcome, TSearchMode fieldSearch = TSearchMode::CoarseToFine);

// ReplayRecord, AnalyseCrops and then the files in outDir (created when missing), with those of
// `options.extra`, as one set (workflow/OutputSet.h). False with `error` set when a step or the
// writing failed; the folder then holds what it held before.
ReplayOutcome ReplayToFolder(const QString& recordPath, const QString& outDir, const ReplayOptions& options = {});

// The names a replay may write into its folder: the crops, crops.json, results.json and the
// report's files.
const QRegularExpression& ReplayOutputNames();

} // namespace varnel
