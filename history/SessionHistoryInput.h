#pragma once
// The one feed of the history: a comparison session after its analysis finished, turned into
// one comparison to save (history/HistoryTypes.h). The windows' session and a replay's session
// (workflow/RunReplay.h) go the same way, so the same choices save the same rows: crops.json
// and results.json with the keys a replay writes, the corrected crops as pictures (the save
// encodes them), the run record's bytes (else the markers in the record's words) and every
// accepted mole with its centre in its photograph's own pixels and its thumbnail
// (history/HistoryMoles.h).
#include "history/HistoryTypes.h"

namespace varnel {

class ComparisonSession;
struct ReplayOutcome;

// Fills `out` for `region` from the session the windows hold; its run record is the session's
// own (ComparisonSession::Record()). False with a translated `error` when the session has no
// finished analysis or its photographs cannot be read any more.
bool HistoryInputFromSession(const ComparisonSession& session, const QString& region, HistoryComparisonInput& out,
                             QString& error);

// The same from a finished replay of the run record `recordPath`: its session, with that record
// as the comparison's record; photographs the record names by a relative path lie beside the
// record (beside the file a link to it leads to), as the replay found them.
bool HistoryInputFromReplay(const ReplayOutcome& replay, const QString& recordPath, const QString& region,
    HistoryComparisonInput& out, QString& error);

} // namespace varnel
