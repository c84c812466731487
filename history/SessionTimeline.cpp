/*
 * Computes timeline notes for the current session's follow-up moles from the history of the
 * session's previous visit. Baseline moles are matched to that visit's follow-up moles by distance
 * in photograph pixels. Follow-up moles are linked to baseline moles first by partner id, then by
 * crop distance; each matching takes the closest pairs, each side used once. A follow-up mole
 * whose baseline continues an earlier track gets that track's points plus its own, and a note when
 * the verdict is assessed.
 */
#include "history/SessionTimeline.h"

#include "history/MoleHistory.h"
#include "history/SessionHistoryInput.h"
#include "history/TimelineVerdict.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// A possible pairing: a and b index the two sides being matched, and distance is in pixels.
struct Candidate {
    double distance;
    std::size_t a, b;
};

// Closest pairs first, each side used once (the save links tracks the same way).
std::vector<std::pair<std::size_t, std::size_t>> ClosestPairs(std::vector<Candidate> candidates)
{
    // stable_sort keeps equal distances in insertion order, so ties go to the lower indices.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return x.distance < y.distance;
    });
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::vector<std::size_t> usedA, usedB;
    // Greedy: a pair is taken only if neither side is used yet, so a closer pair always wins over
    // a farther one.
    for (const Candidate& c : candidates)
        if (std::find(usedA.begin(), usedA.end(), c.a) == usedA.end() && std::find(usedB.begin(), usedB.end(), c.b) == usedB.end()) {
            usedA.push_back(c.a);
            usedB.push_back(c.b);
            out.emplace_back(c.a, c.b);
        }
    return out;
}

} // namespace

std::map<int, TimelineNote> TimelineNotes(const MoleHistory& history, const ComparisonSession& session)
{
    std::map<int, TimelineNote> notes;
    const std::optional<LastVisit>& last = session.Previous();
    // No previous visit or no run means no notes.
    if (!last || !session.Run())
        return notes;
    HistoryComparisonInput input;
    QString error;
    if (!HistoryInputFromSession(session, last->region, input, error))
        return notes;
    const std::vector<MoleTrack> tracks = history.tracks(last->region);
    // The moles of the last visit's follow-up photograph, with their tracks.
    struct Earlier {
        QPointF at;
        const MoleTrack* track;
        int visitIndex;
    };
    std::vector<Earlier> earlier;
    // Only track visits of the previous comparison that have a follow-up observation are
    // collected.
    for (const MoleTrack& t : tracks)
        for (const MoleTrackVisit& v : t.visits)
            if (v.comparisonId == last->comparisonId && v.followup)
                earlier.push_back({v.followup->photoCentre, &t, v.visitIndex});
    // The limit uses the previous visit's photograph pixels per mm, since both sides' centres are
    // in photograph pixels.
    const double limitPx = SameMoleDistanceMm * last->photoPixelsPerMm;
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < input.moles.size(); ++i)
        for (std::size_t j = 0; !input.moles[i].followup && j < earlier.size(); ++j) {
            const QPointF d = input.moles[i].photoCentre - earlier[j].at;
            if (std::hypot(d.x(), d.y()) <= limitPx)
                candidates.push_back({std::hypot(d.x(), d.y()), i, j});
        }
    // Baseline mole (index into input.moles) -> the earlier mole it continues.
    std::map<std::size_t, std::size_t> continues;
    for (const auto& [mole, before] : ClosestPairs(std::move(candidates)))
        continues[mole] = before;

    // If two baseline moles share an id, the later index is kept.
    std::map<int, std::size_t> baselineById;
    for (std::size_t i = 0; i < input.moles.size(); ++i)
        if (!input.moles[i].followup)
            baselineById[input.moles[i].id] = i;
    // A follow-up mole and the baseline mole whose track it extends.
    std::vector<std::pair<std::size_t, std::size_t>> links;
    std::vector<bool> partnered(input.moles.size(), false);
    // The first follow-up mole naming a baseline takes it. Later claims on the same baseline are
    // left to the distance pass.
    for (std::size_t i = 0; i < input.moles.size(); ++i)
        if (input.moles[i].followup && input.moles[i].partner) {
            const auto b = baselineById.find(*input.moles[i].partner);
            if (b != baselineById.end() && !partnered[b->second]) {
                links.emplace_back(i, b->second);
                partnered[i] = partnered[b->second] = true;
            }
        }
    candidates.clear();
    // The second pass measures in crop pixels, with the session's scale, and only between moles
    // not linked by partner.
    const double cropLimitPx = SameMoleDistanceMm * input.pixelsPerMm;
    for (std::size_t f = 0; f < input.moles.size(); ++f)
        for (std::size_t b = 0; input.moles[f].followup && !partnered[f] && b < input.moles.size(); ++b)
            if (!input.moles[b].followup && !partnered[b]) {
                const QPointF d = input.moles[f].cropCentre - input.moles[b].cropCentre;
                if (std::hypot(d.x(), d.y()) <= cropLimitPx)
                    candidates.push_back({std::hypot(d.x(), d.y()), f, b});
            }
    for (const auto& link : ClosestPairs(std::move(candidates)))
        links.push_back(link);

    // Links whose baseline mole continues no earlier track produce no note.
    for (const auto& [f, b] : links) {
        const auto before = continues.find(b);
        if (before == continues.end())
            continue;
        const Earlier& e = earlier[before->second];
        std::vector<TimelinePoint> points = TrackPoints(*e.track, e.visitIndex);
        if (points.empty())
            continue;
        // The new point uses the session's follow-up date and the follow-up mole's area and
        // contrast.
        points.push_back({session.Followup().date, input.moles[f].areaMm2, input.moles[f].contrast});
        const TimelineVerdict verdict = JudgeTimeline(points);
        if (verdict.assessed)
            notes[input.moles[f].id] = {verdict.check, TimelineWords(verdict)};
    }
    return notes;
}

std::map<int, TimelineNote> TimelineNotesFromDefaultHistory(const ComparisonSession& session)
{
    // Cheap checks come first, so no database is opened without a previous visit or an existing
    // history file.
    if (!session.Previous()
        || !QFileInfo::exists(QDir(MoleHistory::DefaultFolder()).filePath(QStringLiteral("history.db"))))
        return {};
    // Any exception while opening or reading the history gives no notes rather than escaping.
    try {
        MoleHistory history;
        if (!history.open())
            return {};
        return TimelineNotes(history, session);
    } catch (...) {
        return {};
    }
}

} // namespace varnel
