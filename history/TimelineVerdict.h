#pragma once
// A verdict for a mole's time line: the change score of a pair (analysis/NaevusPair.h,
// ChangeMeasures) applied to the mole as first seen against the mole now, and, when the time
// line spans more than a year, to the mole a year ago against now. A mole that grows 0.5 mm a
// visit stays below the pair's 1 mm allowance at every visit; against its first measurement it
// does not.
//
// The points of a time line are the mole's measurements in date order: the baseline photograph
// of the first visit it was seen in (when it was seen there), then its follow-up photograph of
// every visit. "First" is the earliest point, "now" the latest, which must be a follow-up
// measurement (a mole no longer found has no verdict). "A year ago" is the latest point dated at
// least a year before now. The score is the pair's, now as the follow-up mole and the earlier
// point as its partner, both at the same skin level (the history keeps contrasts). The verdict
// is "Check" when either score reaches the limit (a score equal to it counts).
#include "history/HistoryTypes.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

namespace varnel {

struct TimelinePoint {
    QDateTime date;
    double areaMm2 = 0;
    double contrast = 0;  // skin grey around minus the mole's mean grey
    double diameterMm() const;
};

struct TimelineComparison {
    TimelinePoint from;
    int visits = 0;  // the points from `from` to now
    double score = 0;
    bool check = false;
};

struct TimelineVerdict {
    bool assessed = false;  // at least two points, the last a follow-up measurement
    TimelinePoint first, now;
    int visits = 0;         // the points of the time line ("over 4 visits")
    TimelineComparison sinceFirst;
    std::optional<TimelineComparison> sinceYearAgo;
    bool check = false;     // either comparison reaches the limit
    double growthSinceFirstMm() const { return now.diameterMm() - first.diameterMm(); }
};

// `points` in date order; the last one is "now".
TimelineVerdict JudgeTimeline(const std::vector<TimelinePoint>& points, double limit = 0.0);

// The points of a track as far as the region's visit `lastVisitIndex` (all when negative); empty
// when the mole was not seen in that visit's follow-up photograph.
std::vector<TimelinePoint> TrackPoints(const MoleTrack& track, int lastVisitIndex = -1);

// The verdict in words, translated now: "grew from 2.9 to 4.6 mm since 12 March 2026, over 4
// visits", "darker since ...", "4.0 mm since ..., unchanged over ..."; empty when not assessed.
QString TimelineWords(const TimelineVerdict& verdict, const QLocale& locale = QLocale());

} // namespace varnel
