/*
 * Reads and rewrites the user's crontab through the crontab command, keeping one two-line reminder
 * job per task name. JobLine builds the job line from a Job with shQuote for sh, then cronEscape
 * for cron. ParseJobLine undoes this with cronUnescape and shSplit, and accepts the result only if
 * JobLine reproduces the line exactly. Each task call reads the whole table through
 * readTableReporting and edits the list of lines with JobInTable or RemoveJobsFromTable. Only
 * CreateTask and DeleteTask hand the list to writeTable, and every failure leaves its text in
 * LastMessage.
 */
#include "app/TTaskScheduler.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Translate.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The marker line is this prefix plus the encoded name; JobInTable and RemoveJobsFromTable compare
// it with whole lines, byte for byte.
const char kMarkerPrefix[] = "# Varnel Home reminder: ";
const char kShell[] = "/bin/sh";
// Becomes $0 of the guard script, so the three quoted values after it are $1, $2 and $3; it also
// helps ParseJobLine and RemoveJobsFromTable recognise a job line.
const char kZeroArgument[] = "varnel-reminder";

// Runs with $1 = start date YYYYMMDD, $2 = interval in days, $3 = program. f turns a date into a
// day number (proleptic Gregorian, March-based year) with shell arithmetic only, so it works in
// cron's bare environment and counts local calendar days whatever the time zone or daylight
// saving does. Digits are read as "1MM"-100 so that "08" is never taken for an octal number.
const char kGuard[] =
    "f(){ y=${1%????} x=${1#????};m=$((1${x%??}-100)) d=$((1${x#??}-100));y=$((y-(m<3)));"
    "echo $((365*y+y/4-y/100+y/400+(153*(m+9-12*(m>2))+2)/5+d));};"
    "n=$(($(f $(date +%Y%m%d))-$(f $1)));"
    "[ $n -ge 0 ]&&[ $((n%$2)) -eq 0 ]&&exec \"$3\" -reminder >/dev/null 2>&1";

// Debian's cron reads at most 1000 characters of a command; stay below it.
constexpr int kMaxLine = 990;
// Upper bound for daysInterval, checked by JobLine and CreateTask; it has six digits, the most
// ParseJobLine accepts for the day count.
constexpr int kMaxInterval = 100000;

// Single-quotes a value for sh. A '%' right after a backslash of the value gets an empty ''
// in between, because cron would otherwise read "\%" differently from what we mean.
QByteArray shQuote(const QByteArray& value)
{
    QByteArray out = "'";
    char previous = 0;
    // Example: a'b becomes 'a'\''b'. A backslash followed by % becomes '\''%', which cronEscape
    // turns into '\''\%', so cron's rule only meets the backslash that cronEscape added.
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '%' && previous == '\\')
            out += "''%";
        else
            out += c;
        // previous follows the value's own characters, not the output, so only a backslash of the
        // value triggers the split.
        previous = c;
    }
    out += '\'';
    return out;
}

// cron ends the command at an unescaped '%' and turns "\%" into '%'.
QByteArray cronEscape(const QByteArray& command)
{
    QByteArray out;
    for (char c : command) {
        // Every % gets a backslash, including the ones in the guard script, so JobLine's length
        // limit counts these added bytes.
        if (c == '%')
            out += '\\';
        out += c;
    }
    return out;
}

// Inverse of cronEscape: any bare % fails, since cron would have ended the command there; other
// backslashes are left for shSplit.
bool cronUnescape(const QByteArray& command, QByteArray& out)
{
    out.clear();
    for (qsizetype i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '%')
            return false;
        if (c == '\\' && i + 1 < command.size() && command[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        out += c;
    }
    return true;
}

// Splits the sh words of a line that uses only single quotes and backslash escapes.
bool shSplit(const QByteArray& text, QList<QByteArray>& words)
{
    words.clear();
    QByteArray word;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A quoted run adds its bytes verbatim up to the next quote. '\'' therefore reads as
        // closing quote, escaped quote, new quote, all in one word. A quote that is never closed
        // fails.
        if (c == '\'') {
            const qsizetype end = text.indexOf('\'', i + 1);
            if (end < 0)
                return false;
            word += text.mid(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == '\\') {
            // A backslash at the very end has nothing to escape and fails the split.
            if (i + 1 >= text.size())
                return false;
            word += text[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words += word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words += word;
    return true;
}

bool isDigits(const QByteArray& s)
{
    // An empty field is not a number, so a missing minute, hour, date or interval never reads as
    // 0.
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

QString crontabProgram()
{
    // Empty when crontab is not on PATH; readTable then reports NotStarted and writeTable "not
    // found".
    return QStandardPaths::findExecutable(QStringLiteral("crontab"));
}

void startCrontab(QProcess& process, const QString& program, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // its messages are matched below
    process.setProcessEnvironment(env);
    process.start(program, arguments);
}

QString firstLines(const QByteArray& text)
{
    // Caps the trimmed, locale-decoded text at 400 characters, not at a count of lines.
    return QString::fromLocal8Bit(text).trimmed().left(400);
}

} // namespace

// CreateTask puts ApplicationFile into the job, so by default the reminder starts this very
// program.
TTaskScheduler::TTaskScheduler()
    : ApplicationFile(varnel::AppPaths::programFile())
{
}

QStringList TTaskScheduler::SessionVariables()
{
    return {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
            QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("XAUTHORITY"),
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS")};
}

QList<QPair<QString, QString>> TTaskScheduler::SessionEnvironment()
{
    QList<QPair<QString, QString>> vars;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Follows the order of SessionVariables, the only order JobLine accepts; empty values are
    // dropped, so no NAME='' is ever written.
    for (const QString& name : SessionVariables()) {
        const QString value = env.value(name);
        if (!value.isEmpty())
            vars.append({name, value});
    }
    return vars;
}

QByteArray TTaskScheduler::MarkerLine(const QString& name)
{
    // Space is excluded from encoding, so "My task" keeps its space, while a % in a name becomes
    // %25.
    return QByteArray(kMarkerPrefix) + QUrl::toPercentEncoding(name, " ");
}

QByteArray TTaskScheduler::JobLine(const Job& job)
{
    // Refused: an invalid start, an interval outside 1..kMaxInterval, or no program.
    if (!job.start.isValid() || job.daysInterval < 1 || job.daysInterval > kMaxInterval
        || job.application.isEmpty())
        return {};
    const QDate date = job.start.date();
    if (date.year() < 1000 || date.year() > 9999)
        return {};

    QList<QByteArray> values;
    QByteArray command;
    const QStringList known = SessionVariables();
    qsizetype lastKnown = -1;
    // Each name must stand later in SessionVariables than the one before. indexOf gives -1 for an
    // unknown name, and -1 or a repeated index is never above lastKnown, so the whole line is
    // refused.
    for (const auto& [name, value] : job.environment) {
        const qsizetype at = known.indexOf(name);
        if (at <= lastKnown) // unknown, repeated or out of order
            return {};
        lastKnown = at;
        const QByteArray v = value.toUtf8();
        values += v;
        // Names come only from the fixed list, so Latin-1 is exact for them; values go in as
        // quoted UTF-8.
        command += name.toLatin1() + '=' + shQuote(v) + ' ';
    }
    const QByteArray start = date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray app = job.application.toUtf8();
    values += app;
    command += QByteArray(kShell) + " -c " + shQuote(kGuard) + ' ' + kZeroArgument + ' '
               + shQuote(start) + ' ' + shQuote(QByteArray::number(job.daysInterval)) + ' '
               + shQuote(app);
    // The raw values are checked because quoting keeps line breaks: one inside a value would split
    // the cron entry.
    for (const QByteArray& v : values)
        if (v.contains('\n') || v.contains('\r') || v.contains('\0'))
            return {};

    const QTime time = job.start.time();
    // Cron's first field is the minute and the second the hour, and the three stars make the job
    // daily; a 14:05 start gives "5 14 * * * " followed by the command.
    const QByteArray line = QByteArray::number(time.minute()) + ' ' + QByteArray::number(time.hour())
                            + " * * * " + cronEscape(command);
    // Measured after cron escaping, so the added backslashes count against the limit.
    if (line.size() > kMaxLine)
        return {};
    return line;
}

bool TTaskScheduler::ParseJobLine(const QByteArray& line, Job& job)
{
    // Splits on single spaces only; since JobLine separates fields with exactly one space, other
    // spacing fails the final comparison anyway.
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 6 || !isDigits(fields[0]) || !isDigits(fields[1]))
        return false;
    qsizetype commandStart = 0;
    // The command starts after five fields and their spaces; "5 14 * * * ..." gives 2+3+2+2+2 =
    // 11.
    for (int i = 0; i < 5; ++i)
        commandStart += fields[i].size() + 1;
    QByteArray command;
    QList<QByteArray> words;
    if (!cronUnescape(line.mid(commandStart), command) || !shSplit(command, words))
        return false;

    Job parsed;
    const QStringList known = SessionVariables();
    qsizetype w = 0;
    for (; w < words.size(); ++w) {
        const qsizetype eq = words[w].indexOf('=');
        // Environment words end at the first word that is not NAME=value with a known NAME;
        // shSplit has already removed the quotes.
        if (eq <= 0 || !known.contains(QString::fromLatin1(words[w].left(eq))))
            break;
        parsed.environment.append({QString::fromLatin1(words[w].left(eq)),
                                   QString::fromUtf8(words[w].mid(eq + 1))});
    }
    // Exactly seven words must follow: shell, -c, guard, zero argument, date, interval and
    // program, with the guard equal byte for byte.
    if (words.size() - w != 7 || words[w] != kShell || words[w + 1] != "-c"
        || words[w + 2] != kGuard || words[w + 3] != kZeroArgument)
        return false;
    const QByteArray& start = words[w + 4];
    const QByteArray& days = words[w + 5];
    // Eight digits for the date and at most six for the interval, so the toInt calls below cannot
    // overflow.
    if (start.size() != 8 || !isDigits(start) || !isDigits(days) || days.size() > 6)
        return false;
    const QDate date(start.left(4).toInt(), start.mid(4, 2).toInt(), start.mid(6, 2).toInt());
    // fields[1] is the hour and fields[0] the minute; QTime rejects values such as 24 or 60.
    const QTime time(fields[1].toInt(), fields[0].toInt());
    if (!date.isValid() || !time.isValid() || fields[0].size() > 2 || fields[1].size() > 2)
        return false;
    parsed.start = QDateTime(date, time);
    parsed.daysInterval = days.toInt();
    parsed.application = QString::fromUtf8(words[w + 6]);
    // Only the exact line this class writes is a job: anything edited or merely similar is not.
    if (JobLine(parsed) != line)
        return false;
    // job is changed only on full success; on any failure the caller's Job stays as it was.
    job = parsed;
    return true;
}

TTaskScheduler::Read TTaskScheduler::readTable(QList<QByteArray>& lines, QString& detail) const
{
    const QString program = crontabProgram();
    if (program.isEmpty())
        return Read::NotStarted;
    QProcess process;
    startCrontab(process, program, {QStringLiteral("-l")});
    if (!process.waitForStarted(TimeoutMs))
        return Read::NotStarted;
    // Closing stdin keeps crontab -l from waiting for input.
    process.closeWriteChannel();
    if (!process.waitForFinished(TimeoutMs)) {
        // The killed process is waited for once more so that it is reaped before QProcess is
        // destroyed.
        process.kill();
        process.waitForFinished(TimeoutMs);
        detail = _("The crontab command did not answer in time.");
        return Read::Failed;
    }
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    // A table ending in a line break yields a trailing empty element; CreateTask drops it before
    // appending, and writeTable's join puts the final break back.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        lines = out.split('\n');
        return Read::Ok;
    }
    // A user without a table is a user without jobs, not a failure.
    if (process.exitStatus() == QProcess::NormalExit && err.contains("no crontab for")) {
        // One empty element is what splitting empty output gives, so callers see the same shape as
        // for an empty table.
        lines = {QByteArray()};
        return Read::Ok;
    }
    detail = firstLines(err);
    return Read::Failed;
}

TTaskScheduler::Read TTaskScheduler::readTableReporting(QList<QByteArray>& lines, const QString& notStarted,
                                                       const QString& failed)
{
    QString detail;
    const Read result = readTable(lines, detail);
    // Ok leaves LastMessage as it was.
    if (result == Read::NotStarted)
        LastMessage = notStarted;
    else if (result == Read::Failed)
        LastMessage = QString(failed).arg(detail);
    return result;
}

bool TTaskScheduler::writeTable(const QList<QByteArray>& lines, int& exitCode, QString& detail) const
{
    // Stays -1 when crontab is missing, does not start, times out or crashes.
    exitCode = -1;
    const QString program = crontabProgram();
    if (program.isEmpty()) {
        detail = _("The crontab command was not found.");
        return false;
    }
    QByteArray text = lines.join('\n');
    // Lines from readTable normally end in an empty element, so the joined text already ends in a
    // line break; an empty list writes an empty table.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n'; // cron refuses a table whose last line has no line break
    QProcess process;
    startCrontab(process, program, {QStringLiteral("-")});
    if (!process.waitForStarted(TimeoutMs)) {
        detail = _("The crontab command was not found.");
        return false;
    }
    process.write(text);
    process.closeWriteChannel();
    if (!process.waitForFinished(TimeoutMs)) {
        process.kill();
        process.waitForFinished(TimeoutMs);
        detail = _("The crontab command did not answer in time.");
        return false;
    }
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (exitCode == 0)
        return true;
    detail = firstLines(process.readAllStandardError());
    return false;
}

int TTaskScheduler::FindTask(const QString& name, bool& found)
{
    found = false;
    QList<QByteArray> lines;
    // Returns the number that appears in the message. found only tests for the marker line; unlike
    // ReadTask, it does not check the job line after it.
    switch (readTableReporting(lines, _("Internal error #217: The crontab command could not be started."), _("Internal error #236: Reading the crontab failed.\n%1"))) {
    case Read::NotStarted:
        return 217;
    case Read::Failed:
        return 236;
    case Read::Ok:
        break;
    }
    found = lines.contains(MarkerLine(name));
    return 0;
}

int TTaskScheduler::ReadTask(const QString& name, bool& found, QString& applicationName,
                             QDateTime& start, int& daysInterval)
{
    found = false;
    QList<QByteArray> lines;
    switch (readTableReporting(lines, _("Internal error #217: The crontab command could not be started."), _("Internal error #236: Reading the crontab failed.\n%1"))) {
    case Read::NotStarted:
        return 217;
    case Read::Failed:
        return 236;
    case Read::Ok:
        break;
    }
    Job job;
    // A marker without a valid job line after it gives 448, with found already true.
    if (JobInTable(lines, name, found, job) != 0) {
        LastMessage = _("Internal error #448: Invalid trigger count.");
        return 448;
    }
    if (!found)
        return 0;
    applicationName = job.application;
    start = job.start;
    daysInterval = job.daysInterval;
    return 0;
}

int TTaskScheduler::JobInTable(const QList<QByteArray>& lines, const QString& name, bool& found, Job& job)
{
    found = false;
    // Only the first marker of the name counts; any later duplicates are ignored here.
    const qsizetype at = lines.indexOf(MarkerLine(name));
    if (at < 0)
        return 0;
    found = true;
    // The job line must come directly after the marker, and it must be the last line of nothing
    // else.
    if (at + 1 >= lines.size() || !ParseJobLine(lines[at + 1], job))
        return 448;
    return 0;
}

bool TTaskScheduler::RemoveJobsFromTable(QList<QByteArray>& lines, const QString& name)
{
    const QByteArray marker = MarkerLine(name);
    // The guard as it appears in a written line, quoted and then with its % signs escaped, so a
    // job line still matches when its dates or variables were changed.
    const QByteArray guardWord = cronEscape(shQuote(kGuard));
    bool removed = false;
    for (qsizetype i = 0; i < lines.size();) {
        if (lines[i] != marker) {
            ++i;
            continue;
        }
        // i is not advanced after a removal, so the line that followed the marker is now checked
        // at the same index, and a second marker right after it is also caught.
        lines.removeAt(i);
        removed = true;
        // The next line is removed only if it carries both the guard and the zero argument; an
        // unrelated line after a stray marker stays.
        if (i < lines.size() && lines[i].contains(guardWord) && lines[i].contains(kZeroArgument))
            lines.removeAt(i);
    }
    return removed;
}

int TTaskScheduler::DeleteTask(const QString& name)
{
    QList<QByteArray> lines;
    QString detail;
    // The message has already been set by readTableReporting; the result is just 1.
    if (readTableReporting(lines, _("Internal error #297: The crontab command could not be started."), _("Internal error #302: Reading the crontab failed.\n%1")) != Read::Ok)
        return 1;
    // With nothing removed the table is not written at all, and the call still succeeds with "Task
    // deleted".
    if (RemoveJobsFromTable(lines, name)) {
        int code = 0;
        if (!writeTable(lines, code, detail)) {
            // The code is shown in hex, so -1 (crontab missing, timed out or crashed) appears as
            // 0xffffffff.
            LastMessage = QString::asprintf(_("Internal error #317: Failed calling Delete, error = 0x%x\n")
                                                .toUtf8()
                                                .constData(),
                                            unsigned(code))
                          + detail;
            return 1;
        }
    }
    LastMessage = _("Task deleted");
    return 0;
}

int TTaskScheduler::CreateTask(const QString& name, int daysInterval)
{
    // Checked here first, so a bad interval gets its own message rather than #464.
    if (daysInterval < 1 || daysInterval > kMaxInterval) {
        LastMessage = _("Internal error #465: Invalid reminder interval.");
        return 1;
    }
    Job job;
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds are dropped so that the start equals what ParseJobLine reads back.
    job.start = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
    job.daysInterval = daysInterval;
    job.application = ApplicationFile;
    job.environment = SessionEnvironment();
    const QByteArray line = JobLine(job);
    // With the interval already checked, an empty line comes from the program path or a session
    // value holding a line break, or from a line that is too long.
    if (line.isEmpty()) {
        LastMessage = _("Error #464: The program cannot be started by a reminder from this "
                        "folder (its path holds a line break or is too long). Move the program "
                        "to another folder.");
        return 1;
    }

    QList<QByteArray> lines;
    QString detail;
    if (readTableReporting(lines, _("Internal error #461: The crontab command could not be started."), _("Internal error #462: Reading the crontab failed.\n%1")) != Read::Ok)
        return 1;
    // Earlier jobs of this name are removed first, so the table ends up with a single job for it.
    RemoveJobsFromTable(lines, name);
    // An empty table reads as one empty line; it is cleared so the job is not preceded by a blank
    // line. Otherwise, only the trailing empty element left by the final line break is dropped.
    if (lines.size() == 1 && lines[0].isEmpty())
        lines.clear();
    else if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The closing empty element makes the joined table end in a line break.
    lines << MarkerLine(name) << line << QByteArray();
    int code = 0;
    if (!writeTable(lines, code, detail)) {
        LastMessage = _("Error #463: Saving the reminder in the crontab failed, error = %1\n%2")
                          .arg(code)
                          .arg(detail);
        return 1;
    }
    // A successful creation leaves no message.
    LastMessage.clear();
    return 0;
}
