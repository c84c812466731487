#pragma once
// The command-line mode of the program: varnel-home --replay RECORD.ini --out-dir DIR runs the
// wizard's steps from a run record without any window (workflow/RunReplay.h) and writes the
// results into DIR. With --report it also writes the printed report there: report.html with
// its pictures and report.pdf (report/PrintReport.h); the program then runs on Qt's offscreen
// platform unless QT_QPA_PLATFORM names another. With --save-to-history REGION the finished
// comparison is then saved to the mole history under REGION (app/HistoryCommand.h); a record
// that gives no width then takes the scale the history knows of its baseline photograph, which
// must be a follow-up photograph of REGION (workflow/CarriedScale.h).

namespace varnel {

// True when the command line asks for a replay (it has "--replay").
bool IsReplayCommand(int argc, char** argv);
// The whole command-line mode: its own application object (no windows), the translation,
// the replay, messages on standard error. Returns the exit status: 0 done, 1 the record
// could not be replayed, 2 wrong arguments, 3 the output could not be written, 4 the
// comparison could not be saved to the history.
int ReplayMain(int argc, char** argv);

} // namespace varnel
