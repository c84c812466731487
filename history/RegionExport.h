#pragma once
// Writing one region of the history into a folder of its own (MoleHistory::exportRegion reads
// the rows, this writes the files):
//   moles.csv             one row per mole and visit, in the order of the visits, then of the
//                         tracks, with the mole's time line up to that visit
//   visit-<nn>/           results.json and crops.json of each comparison
//   photographs/          each photograph of the region once, named by the date it first
//                         appears with and the start of its hash
//   export.json           {"format": "varnel-home export", region, visits, exported_at}
// Everything is written into a private folder inside the target first and then moved in
// place; an earlier export of the same region is replaced whole, and nothing else the person
// put into the folder is touched. A target that is missing is made (0700); an existing one
// keeps its mode and must be empty or hold an earlier export of the same region.
#include "history/HistoryTypes.h"

#include <map>
#include <vector>

namespace varnel {

// The rows of one region, read in one snapshot.
struct RegionSnapshot {
    HistoryRegion region;
    std::map<qint64, StoredComparison> comparisons; // every visit's comparison, by id
    std::vector<MoleTrack> tracks;
};

// Whether an export of `region` may be written into `folder`: it is missing, empty, or holds an
// earlier export of that region.
bool IsRegionExportTarget(const QString& folder, const QString& region);

// Writes `snapshot` into `target`. False with a translated `error`; the target is then as it was.
bool WriteRegionExport(const RegionSnapshot& snapshot, const QString& target, QString& error);

} // namespace varnel
