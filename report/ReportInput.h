#pragma once
// The report's input taken from a comparison: the two analysis pictures, the rows of the
// finished run in list order (by change score, as the results page lists them) with the pictures
// the lists show, and the dates of the two photographs. Without widgets: the Print button of the
// results page and the replay's report both take it from the session.
#include "report/TFormPrintHtmlGen.h"

class TAnalysisRun;

namespace varnel {

class ComparisonSession;

// The rows of a finished run in list order, with the pictures the lists show.
TReportInput ReportInputFromRun(TAnalysisRun& run, const QDateTime& dateA, const QDateTime& dateB);
// The same for the session's run and the dates of its photographs; no rows before a run.
TReportInput ReportInputFromSession(const ComparisonSession& session);

} // namespace varnel
