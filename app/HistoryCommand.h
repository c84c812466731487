#pragma once
// The command-line mode of the mole history (history/MoleHistory.h), for scripts:
//   varnel-home --history list                  regions with their visits, on standard output
//   varnel-home --history export [--] REGION DIR
//                                               moles.csv, each visit's results.json and the
//                                               photographs of REGION into DIR
//   varnel-home --history check                 the state of the history, changing nothing
//   varnel-home --history rebuild [--from FILE] the index made again from the comparison
//                                               folders (rows of FILE, a backup, for folders
//                                               without manifest)
//   varnel-home --history which PHOTO           the region whose last photograph shows the
//                                               same moles as PHOTO (workflow/RegionRecognition.h)
// After "--" every argument is a name, so a region may be called "--history" or "-x".
// The history folder is the program's (VARNEL_HISTORY_DIR names another). Messages go to
// standard error. Exit status: 0 done (check: the history is sound), 1 the history cannot be
// opened or read, the region is unknown or no region matches the photograph, 2 wrong arguments
// or an unreadable photograph, 3 the export could not be written, 4 the history is busy
// (another program holds it; try again), 5 check found problems or rebuild left comparison
// folders it could not index.
#include "workflow/RegionRecognition.h"

#include <QString>
#include <QTextStream>
#include <vector>

namespace varnel {

class MoleHistory;
struct ReplayOutcome;

// True when the command line asks for the history (it has "--history").
bool IsHistoryCommand(int argc, char** argv);
int HistoryMain(int argc, char** argv);

// Every region with a visit, with the follow-up photograph of its last visit.
std::vector<RegionCandidate> HistoryRegionCandidates(const MoleHistory& history);

// Saves the comparison of a finished replay of `recordPath` under `region`, from the replay's
// session as the windows save theirs (history/SessionHistoryInput.h); messages on `err`. False
// when it was not saved.
bool SaveReplayToHistory(const ReplayOutcome& replay, const QString& recordPath, const QString& region, QTextStream& err);

} // namespace varnel
