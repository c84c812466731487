#pragma once
// Where the report meets the rest of the program: the Print button of the results page and
// the report of a replay.
//
// The Print button (PrintResults): a new unique "Print_P<pid>_<n>.html" in the temporary
// folder, the report of the page's rows (pictures and numbers as the lists show them, the
// dates of the two photographs of the first page), the preview shown modally unless its
// layout was cancelled, and then the pictures and the report deleted again, also when the
// report could not be written completely.
//
// The replay (WriteReplayReport): report.html with its pictures (report/TFormPrintHtmlGen.h)
// and report.pdf, the same pages printed through a PDF printer of the default printer's paper
// (A4 when there is none), in one folder. Needs an application object that allows widgets.
#include "report/TFormPrintHtmlGen.h"

#include <QDateTime>
#include <QString>

class TAnalysisRun;

namespace varnel {

class TFrameShowAnalysis;

// The rows as the page's two lists show them, with their pictures.
TReportInput ReportInputFromPage(const TFrameShowAnalysis& page, const QDateTime& dateA, const QDateTime& dateB);
// The rows of a finished run in list order, with the pictures the lists would show.
TReportInput ReportInputFromRun(TAnalysisRun& run, const QDateTime& dateA, const QDateTime& dateB);

void PrintResults(TFrameShowAnalysis& page);

// Prints an HTML report into a PDF file on the default printer's paper; the number of pages,
// 0 when nothing could be printed.
int PrintHtmlToPdf(const QString& htmlPath, const QString& pdfPath);

bool WriteReplayReport(TAnalysisRun& run, const QDateTime& dateA, const QDateTime& dateB, const QString& dir,
                       QString& error);

} // namespace varnel
