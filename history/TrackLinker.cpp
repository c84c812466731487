#include "history/TrackLinker.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace varnel {

namespace {

struct Candidate {
    double distance;
    std::size_t first, second;
};

// Closest pairs first, each side's entry used once; stable, so ties keep their listing order.
template <typename Take> void TakeClosest(std::vector<Candidate>& candidates, Take take)
{
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const Candidate& c : candidates)
        take(c);
}

double Distance(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return std::hypot(d.x(), d.y());
}

} // namespace

std::vector<qint64> LinkTracks(const std::vector<HistoryMoleInput>& moles, const TrackLinking& linking)
{
    std::vector<qint64> track(moles.size(), 0);
    qint64 nextTrack = linking.nextTrack;

    // 1. The previous visit's follow-up moles, found again in this baseline photograph.
    if (!linking.earlier.empty()) {
        std::vector<Candidate> candidates;
        for (std::size_t i = 0; i < moles.size(); ++i) {
            if (moles[i].followup)
                continue;
            for (std::size_t j = 0; j < linking.earlier.size(); ++j) {
                const double distance = Distance(moles[i].photoCentre, linking.earlier[j].photoCentre);
                if (distance <= linking.earlierLimitPx)
                    candidates.push_back({distance, i, j});
            }
        }
        std::vector<bool> usedBefore(linking.earlier.size(), false);
        TakeClosest(candidates, [&](const Candidate& c) {
            if (!track[c.first] && !usedBefore[c.second]) {
                track[c.first] = linking.earlier[c.second].track;
                usedBefore[c.second] = true;
            }
        });
    }

    // 2. Baseline moles first, then 3. their partners take the same track.
    std::map<int, std::size_t> baselineById;
    for (std::size_t i = 0; i < moles.size(); ++i)
        if (!moles[i].followup) {
            if (!track[i])
                track[i] = nextTrack++;
            baselineById[moles[i].id] = i;
        }
    std::vector<bool> partnered(moles.size(), false);
    for (std::size_t i = 0; i < moles.size(); ++i)
        if (moles[i].followup && moles[i].partner) {
            const auto partner = baselineById.find(*moles[i].partner);
            if (partner != baselineById.end() && !partnered[partner->second]) {
                track[i] = track[partner->second];
                partnered[i] = partnered[partner->second] = true;
            }
        }

    // 4. The two crops show the same skin pixel for pixel: a follow-up mole the analysis left
    // without partner that lies within the same distance of a baseline mole left without one
    // is that mole, changed (a grown mole the pairing took for a new one and a vanished one).
    {
        std::vector<Candidate> candidates;
        for (std::size_t f = 0; f < moles.size(); ++f) {
            if (!moles[f].followup || partnered[f])
                continue;
            for (std::size_t b = 0; b < moles.size(); ++b) {
                if (moles[b].followup || partnered[b])
                    continue;
                const double distance = Distance(moles[f].cropCentre, moles[b].cropCentre);
                if (distance <= linking.cropLimitPx)
                    candidates.push_back({distance, f, b});
            }
        }
        TakeClosest(candidates, [&](const Candidate& c) {
            if (!partnered[c.first] && !partnered[c.second]) {
                track[c.first] = track[c.second];
                partnered[c.first] = partnered[c.second] = true;
            }
        });
    }

    // 5. New moles.
    for (std::size_t i = 0; i < moles.size(); ++i)
        if (moles[i].followup && !track[i])
            track[i] = nextTrack++;
    return track;
}

} // namespace varnel
