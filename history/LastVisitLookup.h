#pragma once
// What the history knows of a photograph it measured as a visit's follow-up: its pixels per
// millimetre and that visit's analysis region in its own pixels (workflow/CarriedScale.h), so
// the next visit, whose baseline it is, carries both over.
//
// A photograph is known by its content (the history names its copies by their SHA-256), so a
// copy elsewhere, renamed, is still recognised. Of several visits whose follow-up it was, the
// latest counts.
#include "workflow/CarriedScale.h"

#include <optional>

namespace varnel {

class MoleHistory;
struct StoredComparison;

// The last visit of `region` (of any region when empty) whose follow-up photograph has the
// content of `photographFile`; none when there is no such visit or the file cannot be read.
std::optional<LastVisit> FindLastVisit(const MoleHistory& history, const QString& photographFile,
                                       const QString& region = QString());

// The same of one stored comparison's follow-up photograph; none without a usable scale.
std::optional<LastVisit> LastVisitOf(const StoredComparison& stored);

// The history of the program (MoleHistory::DefaultFolder), read only when it exists: the last
// visit whose follow-up is `photographFile`, of `preferredRegion` when it has one, else of any.
std::optional<LastVisit> FindLastVisitInDefaultHistory(const QString& photographFile,
                                                       const QString& preferredRegion = QString());

} // namespace varnel
