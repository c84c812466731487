#pragma once
// The reminder job in the user's crontab.
//
// A job is two lines of the table, written and recognised only in exactly this form:
//
//   # Varnel Home reminder: <task name, percent-encoded except letters, digits, "-._~" and space>
//   <M> <H> * * * [DISPLAY='..'] [WAYLAND_DISPLAY='..'] [XDG_RUNTIME_DIR='..'] [XAUTHORITY='..']
//       [DBUS_SESSION_BUS_ADDRESS='..'] /bin/sh -c '<due-day guard>' varnel-reminder
//       '<YYYYMMDD>' '<days>' '<program>'
//
// (the second line is one line). Cron starts it every day at H:M local time; the guard counts
// the local calendar days from YYYYMMDD to today and starts "<program> -reminder" when that
// distance is zero or a positive multiple of <days>. A comment line is ours only when it equals
// the marker of the asked name byte for byte, and the line after it is read only when it is
// exactly the line this class would write for the values it holds (regenerated and compared),
// so no hand-written or foreign line is ever taken for a reminder job.
//
// Quoting: every value stands in single quotes, a quote inside as '\''; a '%' (which cron turns
// into a line break) is written as ''\% so that cron's "\%" rule never meets a backslash of the
// value. Values with a line break, and lines longer than cron accepts, are refused.
//
// Every other line of the table, comments and blank lines included, is written back byte for
// byte; a table that cannot be read is never written. The `crontab` command is looked up on
// PATH at every call (`crontab -l` to read, `crontab -` to replace the table).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

class TTaskScheduler {
public:
    // Translated, formatted text of the last failure (and "Task deleted" after a deletion).
    QString LastMessage;

    // The program the job starts; this program's absolute path unless set otherwise.
    QString ApplicationFile;
    // How long one run of `crontab` may take.
    int TimeoutMs = 10000;

    TTaskScheduler();

    // 0 on success (found tells whether a job of that name exists), else the number of the
    // message in LastMessage.
    int FindTask(const QString& name, bool& found);
    // As FindTask; for a found job also its program, start date-time (seconds 0) and interval.
    // A found job whose line is missing or not in the exact form gives message #448.
    int ReadTask(const QString& name, bool& found, QString& applicationName, QDateTime& start,
                 int& daysInterval);
    // Removes every job of that name. 0 on success (LastMessage "Task deleted"), 1 on failure.
    int DeleteTask(const QString& name);
    // Replaces every job of that name by one that starts now (to the minute) and repeats every
    // daysInterval days. 0 on success, 1 on failure (message in LastMessage).
    int CreateTask(const QString& name, int daysInterval);

    // ---- The line format, public for tests and for showing what would be written.
    struct Job {
        QDateTime start;
        int daysInterval = 0;
        QString application;
        QList<QPair<QString, QString>> environment; // in the fixed order of SessionVariables()
    };
    static QByteArray MarkerLine(const QString& name);
    // Empty when a value holds a line break or the line would be too long for cron.
    static QByteArray JobLine(const Job& job);
    // True when `line` is exactly JobLine() of some job; fills `job`.
    static bool ParseJobLine(const QByteArray& line, Job& job);
    // The job of `name` among a table's lines: 0 with found false when the table has no marker
    // of that name, 0 with the job when the line after the first marker is a job line in the
    // exact form, 448 (found true) when it is not.
    static int JobInTable(const QList<QByteArray>& lines, const QString& name, bool& found, Job& job);
    // Removes every marker of `name` and, after each, a line that carries this class's guard
    // (even a damaged one); other lines stay byte for byte. True when a marker was removed.
    static bool RemoveJobsFromTable(QList<QByteArray>& lines, const QString& name);
    // The variables a window needs to reach the user's desktop session, taken from this
    // process's environment (only those set and not empty).
    static QList<QPair<QString, QString>> SessionEnvironment();
    static QStringList SessionVariables();

private:
    enum class Read { Ok, NotStarted, Failed };
    Read readTable(QList<QByteArray>& lines, QString& detail) const;
    // readTable, putting `notStarted` or `failed` (crontab's own words as %1) into LastMessage.
    Read readTableReporting(QList<QByteArray>& lines, const QString& notStarted, const QString& failed);
    bool writeTable(const QList<QByteArray>& lines, int& exitCode, QString& detail) const;
};
