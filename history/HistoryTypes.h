#pragma once
// What the mole history keeps and what it answers.
//
// A region ("Back, upper left") has visits; a visit is one saved comparison of two photographs
// of that region. A mole keeps one identity (a track) across visits: when a comparison's
// baseline photograph is, by content, the follow-up photograph of the region's previous
// comparison, a baseline mole of the new comparison continues the track of the follow-up mole
// of the previous one whose centre lies within SameMoleDistanceMm of it. Both centres are taken
// in that photograph's own pixels (as decoded, before any turn, resampling or crop), so this
// holds whatever the two comparisons' crops, turns and scales were. Within one comparison a
// baseline mole and its pair partner share their track; so do a follow-up mole and a baseline
// mole that the analysis left without partner when their centres in the (registered) crops lie
// within SameMoleDistanceMm: the pairing may take a mole that grew for a new one.
//
// Coordinates are pixels with x to the right and y downwards, pixel centres on integers.
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

namespace varnel {

inline constexpr double SameMoleDistanceMm = 1.0;

// A mole's state in its comparison, as the analysis left it. The numbers are those of
// results.json ("state"), the manifests and the database's moles.state: fixed once written.
// A number from a file that names no state here is kept as it is (read and written back
// unchanged), never taken for another state.
enum class MoleState : int {
    None = 0,         // not judged (a mole the pairing did not reach)
    Paired = 1,       // has a partner in the other photograph
    Conspicuous = 2,  // paired, and the pair changed conspicuously ("Check")
    Unpaired = 3,     // no partner: new in the follow-up, or vanished from the baseline
};
inline MoleState MoleStateFromNumber(int stored) { return static_cast<MoleState>(stored); }
inline int MoleStateNumber(MoleState state) { return static_cast<int>(state); }

// One photograph of a comparison as the person loaded it.
struct HistoryPhotograph {
    QString file;         // the photograph's file; copied into the library when saved
    QDateTime captured;   // its capture date as the first page found it
    int angle = 0;        // the accumulated turn of the first page (multiples of 90 degrees)
    double scaleFactor = 1;  // picture pixels per turned-photograph pixel (lesion page)
};

// One mole of one side of a comparison, as the analysis measured it.
struct HistoryMoleInput {
    bool followup = false;      // false: the baseline crop, true: the follow-up crop
    int id = 0;                 // the naevus id within the comparison's results.json
    std::optional<int> partner; // the id of its pair partner
    QPointF cropCentre;         // centre of mass in crop pixels
    QPointF photoCentre;        // the same centre in the photograph's own pixels
    double areaMm2 = 0;
    double diameterMm = 0;      // diameter of the circle with that area
    double contrast = 0;        // skin grey around minus the mole's mean grey (0..255)
    MoleState state = MoleState::None;
    std::optional<double> scoreSuspicious;
    QImage thumbnail;           // a small picture of the mole cut from its crop
};

// Everything of one comparison the history keeps. A session or a replay fills it.
struct HistoryComparisonInput {
    QString region;                     // the body region's name, as the person typed or picked it
    HistoryPhotograph baseline, followup;
    double pixelsPerMm = 0;             // of the analysis crops
    QJsonObject crops;                  // crops.json as a replay writes it
    QJsonObject results;                // results.json as a replay writes it
    QByteArray record;                  // the run record of the comparison (may be empty)
    // The crops: a PNG file to copy, else PNG bytes already encoded from the picture (the
    // results page encodes them while it is shown), else a picture to encode.
    QString cropBaselineFile, cropFollowupFile;
    QByteArray cropBaselinePng, cropFollowupPng;
    QImage cropBaseline, cropFollowup;
    std::vector<HistoryMoleInput> moles;
};

// ---- Answers ----------------------------------------------------------------------------

struct HistoryVisit {
    qint64 comparisonId = 0;
    QDateTime baselineDate, followupDate;
    QDateTime savedAt;
    int moleCount = 0;        // moles of the follow-up photograph
    int conspicuousCount = 0; // pairs flagged "Check"
};

struct HistoryRegion {
    qint64 id = 0;
    QString name;
    std::vector<HistoryVisit> visits;  // oldest first (by follow-up date, then saving order)
};

// One mole in one photograph of a comparison.
struct MoleObservation {
    QPointF photoCentre;
    double diameterMm = 0;
    double areaMm2 = 0;
    double contrast = 0;
    MoleState state = MoleState::None;
    // The mole's thumbnail: a rectangle of its comparison's thumbnail sheet (one picture per
    // comparison, inside the library); MoleHistory::thumbnail() cuts it out.
    QString thumbnailSheet;
    QRect thumbnailRect;
};

// A track's entry for one visit in which the mole was seen in either photograph.
struct MoleTrackVisit {
    enum class Mark { None, New, Vanished };
    qint64 comparisonId = 0;
    int visitIndex = 0;  // index into the region's visits
    QDateTime baselineDate, followupDate;
    std::optional<MoleObservation> baseline, followup;
    Mark mark = Mark::None;  // New: only in the follow-up; Vanished: only in the baseline
};

struct MoleTrack {
    qint64 id = 0;
    std::vector<MoleTrackVisit> visits;  // in the order of the region's visits
};

// A stored comparison, enough to show its results page and its report again.
struct StoredComparison {
    qint64 id = 0;
    QString region;
    QString baselinePhotograph, followupPhotograph;  // files inside the library
    QDateTime baselineDate, followupDate, savedAt;
    int baselineAngle = 0, followupAngle = 0;
    QString cropBaselineFile, cropFollowupFile;       // files inside the library
    double pixelsPerMm = 0;
    QJsonObject crops, results;
    QByteArray record;
};

} // namespace varnel
