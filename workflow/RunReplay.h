#pragma once
// Replaying a run record without a window: varnel-home --replay RECORD.ini --out-dir DIR.
//
// The record (the run record the wizard writes, or one the photograph generator writes; read by
// workflow/RunRecord.h) is read into a comparison session (workflow/ComparisonSession.h), whose
// steps then run as the pages run them. The record names
// the photographs, their rotations, the lesion points, the analysis rectangle, the width text
// and the skin-tone circle. The replay runs the same headless steps as the pages: decode and
// rotate both photographs, join them as the lesion page does, fit the transformation, warp the
// baseline, check the width, crop both pictures and correct the skin tone; then it analyses the
// two crops (analysis/AnalysisRun.h). It writes
//   DIR/baseline_crop.png, DIR/followup_crop.png, DIR/crops.json and DIR/results.json
//   (shared/FORMATS.md names the keys).
// Photograph names are sample names or paths; a relative path is taken relative to the
// record's folder. Nothing is written unless every step before the writing succeeded; each
// file is replaced whole (temporary file, then rename), an old crops.json and results.json are
// removed first and the new ones are written last, so they always describe the crops beside
// them.
// The run record of this program run is neither read nor deleted.
//
// Reading and checking the record: a link to the record is followed (its photographs are then
// looked for beside the file the link leads to); a record above 1 MB is refused. Every number
// is range-checked before it is used (angles within 1000 turns, coordinates within the largest
// pictures); once the photographs are known, the lesion points must lie where the lesion page
// lets its markers go, the analysis region inside the pictures, and the skin spot (a diameter
// of at least 2 pixels) wholly inside the crop. A refusal names the key and writes nothing.
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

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

// Reads the record into a session and runs every step up to the corrected crops in memory;
// writes nothing.
ReplayOutcome ReplayRecord(const QString& recordPath);

// Analyses the crops of a successful ReplayRecord and fills `results` and `run`.
void AnalyseCrops(ReplayOutcome& outcome);

// ReplayRecord, AnalyseCrops and then the files in outDir (created when missing). False with `error` set
// when a step or the writing failed.
ReplayOutcome ReplayToFolder(const QString& recordPath, const QString& outDir);

} // namespace varnel
