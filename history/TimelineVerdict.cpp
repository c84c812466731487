/*
 * Turns a mole's dated measurements into a verdict by reusing the pair change score. Each time
 * line point becomes a stand-alone TNaevus whose area is taken as pixels at one pixel per
 * millimetre and whose brightness lies its contrast below a fixed skin level. Compare scores now
 * against an earlier point. JudgeTimeline runs Compare for the first point and, when the line
 * spans at least a year, for the latest point that old. TrackPoints builds the points from a
 * stored track, and TimelineWords renders the verdict for a locale.
 */
#include "history/TimelineVerdict.h"

#include "analysis/Naevus.h"
#include "analysis/NaevusPair.h"
#include "platform/core/Translate.h"

#include <cmath>

namespace varnel {

namespace {

// A mole of the pair's score made of a time line point: area at one pixel per millimetre, the
// contrast against a common skin level.
std::unique_ptr<TNaevus> AsNaevus(const TimelinePoint& p)
{
    // Both moles get this same skin level, so only the stored contrasts differ between them.
    constexpr double Skin = 200.0;
    auto n = std::make_unique<TNaevus>(nullptr, 1.0);
    // A negative stored area is clamped to zero.
    n->AreaInPixel = std::max(0.0, p.areaMm2);
    n->BrightnessSkin = Skin;
    n->Brightness = Skin - p.contrast;
    return n;
}

TimelineComparison Compare(const TimelinePoint& from, int visits, const TimelinePoint& now, double limit)
{
    const std::unique_ptr<TNaevus> earlier = AsNaevus(from), later = AsNaevus(now);
    TimelineComparison c;
    c.from = from;
    c.visits = visits;
    // The order matters: now goes in as the follow-up mole and the earlier point as its partner.
    c.score = ConspicuityScore(later.get(), earlier.get());
    // A score equal to the limit counts as Check.
    c.check = c.score >= limit;
    return c;
}

TimelinePoint Point(const QDateTime& date, const MoleObservation& o)
{
    return {date, o.areaMm2, o.contrast};
}

} // namespace

double TimelinePoint::diameterMm() const
{
    // The diameter of a circle with this area: 7.07 mm² gives sqrt(4 × 7.07 / π) ≈ 3.0 mm, and a
    // negative area gives 0.
    return std::sqrt(4.0 * std::max(0.0, areaMm2) / M_PI);
}

TimelineVerdict JudgeTimeline(const std::vector<TimelinePoint>& points, double limit)
{
    TimelineVerdict v;
    // With fewer than two points the verdict stays unassessed, and check stays false.
    if (points.size() < 2)
        return v;
    v.assessed = true;
    v.first = points.front();
    v.now = points.back();
    // This counts points, so a baseline plus three follow-ups gives 4.
    v.visits = int(points.size());
    v.sinceFirst = Compare(v.first, v.visits, v.now, limit);
    v.check = v.sinceFirst.check;
    const QDateTime yearBefore = v.now.date.addYears(-1);
    if (v.first.date.isValid() && yearBefore.isValid() && v.first.date <= yearBefore) {
        // The walk goes backward from the point before now and stops at the first one dated on or
        // before yearBefore, which is the latest such point. Points with invalid dates are passed
        // over.
        for (auto p = points.rbegin() + 1; p != points.rend(); ++p)
            if (p->date.isValid() && p->date <= yearBefore) {
                // p at rbegin()+k has k points after it, so the count runs from p to now
                // inclusive. With four points and p the second, k is 2 and visits is 3.
                v.sinceYearAgo = Compare(*p, int(p - points.rbegin()) + 1, v.now, limit);
                v.check = v.check || v.sinceYearAgo->check;
                break;
            }
    }
    return v;
}

// The track's visits are expected in visitIndex order, since the loop stops at the first visit
// past the one asked about.
std::vector<TimelinePoint> TrackPoints(const MoleTrack& track, int lastVisitIndex)
{
    std::vector<TimelinePoint> points;
    const MoleTrackVisit* last = nullptr;
    for (const MoleTrackVisit& v : track.visits) {
        if (lastVisitIndex >= 0 && v.visitIndex > lastVisitIndex)
            break;
        // Only the first visit with any point contributes a baseline measurement, so later
        // baselines are skipped.
        if (points.empty() && v.baseline)
            points.push_back(Point(v.baselineDate, *v.baseline));
        if (v.followup)
            points.push_back(Point(v.followupDate, *v.followup));
        last = &v;
    }
    // Now is a follow-up photograph of the visit asked about.
    if (!last || !last->followup || (lastVisitIndex >= 0 && last->visitIndex != lastVisitIndex))
        return {};
    return points;
}

QString TimelineWords(const TimelineVerdict& v, const QLocale& locale)
{
    if (!v.assessed)
        return QString();
    // The comparison that made it "Check", the one since the first measurement when both did.
    const TimelineComparison& basis =
        v.sinceFirst.check || !v.sinceYearAgo || !v.sinceYearAgo->check ? v.sinceFirst : *v.sinceYearAgo;
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // One decimal, with no group separator. The rounded strings are also compared below.
    const QString from = l.toString(basis.from.diameterMm(), 'f', 1), to = l.toString(v.now.diameterMm(), 'f', 1);
    const QString since = l.toString(basis.from.date.date(), QStringLiteral("d MMMM yyyy"));
    const QString visits = QString::number(basis.visits);
    // Growth is judged on the rounded texts, so 3.02 against 3.04 mm (both "3.0") is not larger,
    // and a Check then reads as "darker".
    const bool larger = v.now.diameterMm() > basis.from.diameterMm() && from != to;
    if (v.check && larger)
        return _("grew from %1 to %2 mm since %3, over %4 visits").arg(from, to, since, visits);
    if (v.check)
        return _("darker since %1, now %2 mm, over %3 visits").arg(since, to, visits);
    // An unchanged rounded diameter reads as "unchanged", whatever the contrast did.
    if (from == to)
        return _("unchanged at %1 mm since %2, over %3 visits").arg(to, since, visits);
    // If neither case matched, the diameter changed but no Check was reached, and it may also have
    // shrunk.
    return _("from %1 to %2 mm since %3, over %4 visits").arg(from, to, since, visits);
}

} // namespace varnel
