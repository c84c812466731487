#pragma once
// The time lines of a comparison's follow-up moles before it is saved: when its baseline
// photograph is a follow-up photograph the history measured (ComparisonSession::Previous), a
// baseline mole continues the track of that visit's follow-up mole whose centre lies within
// SameMoleDistanceMm of it in the photograph's own pixels, as a save would link it
// (history/MoleHistory.h), and its pair partner, the follow-up mole, extends that time line by
// this comparison's measurement. A follow-up mole the analysis left without partner continues the
// track of a baseline mole left without one within the same distance in the crops, as a save
// would link it too. Each such follow-up mole gets the time line's verdict at limit 0
// (history/TimelineVerdict.h) as a note for the results page and the report.
#include "workflow/ComparisonSession.h"

#include <map>

namespace varnel {

class MoleHistory;

// By follow-up naevus ID; empty without a last visit or when nothing links.
std::map<int, TimelineNote> TimelineNotes(const MoleHistory& history, const ComparisonSession& session);

// The same from the program's history, read only when it exists; never throws.
std::map<int, TimelineNote> TimelineNotesFromDefaultHistory(const ComparisonSession& session);

} // namespace varnel
