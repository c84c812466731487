#pragma once
// Where the report meets the rest of the program: the Print button of the results page and
// the report of a replay.
//
// The Print button (PrintResults): a new unique "Print_P<pid>_<n>.html" in the temporary
// folder, the report of the session's run (report/ReportInput.h: the rows as the results lists
// show them, the dates of the two photographs), the preview shown modally unless its
// layout was cancelled, and then the pictures and the report deleted again, also when the
// report could not be written completely.
//
// The replay (WriteReplayReport): report.html with its pictures (report/TFormPrintHtmlGen.h)
// and report.pdf, the same pages printed through a PDF printer of the default printer's paper
// (A4 when there is none), in one folder. Needs an application object that allows widgets.
#include "report/ReportInput.h"

#include <QString>

class QWidget;

namespace varnel {

class ComparisonSession;

// The preview is owned by `owner` (the main window).
void PrintResults(QWidget* owner, const ComparisonSession& session);

// Prints an HTML report into a PDF file on the default printer's paper; the number of pages,
// 0 when nothing could be printed.
int PrintHtmlToPdf(const QString& htmlPath, const QString& pdfPath);

// A PDF that was written to its end: it ends with "%%EOF" and its cross-reference table lies where
// "startxref" says, so a part lost in the middle is noticed too.
bool CompletePdf(const QString& path);

bool WriteReplayReport(const ComparisonSession& session, const QString& dir, QString& error);

} // namespace varnel
