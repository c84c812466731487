#pragma once
// Which track each mole of a comparison being saved joins (history/HistoryTypes.h says what a
// track is). Pure: no database, no files; the store hands in the previous visit's moles and the
// first free track number, the save writes what comes back.
//
// Contract, in this order:
//  1. Baseline moles continue the tracks of the previous visit's follow-up moles (`earlier`,
//     centres in that photograph's own pixels, the same photograph as this baseline) whose
//     centre lies within `earlierLimitPx` of theirs. Closest pairs first, each mole on either
//     side used once; ties keep the order of the moles, then of `earlier`.
//  2. Every other baseline mole starts a new track, numbered from `nextTrack` in the order of
//     the moles.
//  3. A follow-up mole whose partner is a baseline mole of this comparison shares its track (a
//     baseline mole takes the first follow-up mole that names it).
//  4. A follow-up mole still alone shares the track of a baseline mole still alone whose centre
//     in the crops lies within `cropLimitPx` (closest first, each used once): the pairing may
//     take a mole that grew for a new one and the old one for vanished.
//  5. Every remaining follow-up mole starts a new track, continuing the numbering of 2.
// A partner id that names no baseline mole is taken as no partner.
#include "history/HistoryTypes.h"

#include <vector>

namespace varnel {

// A follow-up mole of the region's previous visit, as the history stored it.
struct EarlierMole {
    QPointF photoCentre; // in its photograph's own pixels
    qint64 track = 0;
};

struct TrackLinking {
    std::vector<EarlierMole> earlier; // empty when no previous visit ends with this baseline
    double earlierLimitPx = 0; // SameMoleDistanceMm in that photograph's pixels
    double cropLimitPx = 0; // SameMoleDistanceMm in the crops' pixels
    qint64 nextTrack = 1; // the first track number not yet used
};

// The track of each of `moles`, index for index.
std::vector<qint64> LinkTracks(const std::vector<HistoryMoleInput>& moles, const TrackLinking& linking);

} // namespace varnel
