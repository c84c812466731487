#pragma once
// The history's view of a comparison done in the windows: the session after its analysis
// finished, turned into one comparison to save (history/HistoryTypes.h), exactly as a replay of
// the same choices would be (history/ReplayHistoryInput.h): crops.json and results.json with the
// keys a replay writes, the corrected crops as pictures (the save encodes them), the run record's
// bytes when the session writes one (else its markers in the record's words), and every accepted mole with its centre in its photograph's
// own pixels and its thumbnail.
#include "history/HistoryTypes.h"

namespace varnel {

class ComparisonSession;

// Fills `out` for `region`. False with a translated `error` when the session has no finished
// analysis or its photographs cannot be read any more.
bool HistoryInputFromSession(const ComparisonSession& session, const QString& region, HistoryComparisonInput& out,
                             QString& error);

} // namespace varnel
