// Fuzz target: the reminder page's reading of a crontab table and its job line format.
#include "FuzzTargets.h"

#include "app/TTaskScheduler.h"

#include <QDate>

namespace varnel::fuzz {

namespace {

// True when `part` is `whole` with some lines taken out, the rest in order.
bool IsSubsequence(const QList<QByteArray>& part, const QList<QByteArray>& whole)
{
    // Walks `whole` once and advances j each time the next line of `part` matches, so it holds
    // when j reaches the end of `part`; for part {a, c} and whole {a, b, c}, j goes 0, 1, 1, 2 and
    // the result is true, and an empty `part` is always true.
    qsizetype j = 0;
    for (const QByteArray& line : whole)
        if (j < part.size() && part[j] == line)
            ++j;
    return j == part.size();
}

} // namespace

int CrontabTable(const std::uint8_t* data, std::size_t size)
{
    Setup();
    // The bytes are copied with any zero bytes kept, and splitting on '\n' turns a trailing
    // newline into a last empty line.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = QStringLiteral("Varnel reminder");
    const QByteArray marker = TTaskScheduler::MarkerLine(name);

    // The table as `crontab -l` would list it.
    const QList<QByteArray> lines = bytes.split('\n');
    bool found = false;
    TTaskScheduler::Job job;
    // A job counts as read only when the result is 0 and `found` is set; only then is it compared
    // with its line.
    const int result = TTaskScheduler::JobInTable(lines, name, found, job);
    Check(found == lines.contains(marker), "a job is found exactly when its marker is there");
    if (result == 0 && found)
        Check(TTaskScheduler::JobLine(job) == lines[lines.indexOf(marker) + 1], "a job read is the line it came from");
    for (const QByteArray& line : lines) {
        TTaskScheduler::Job j;
        // Any line that parses, marker or not, must write back as the same bytes, so no other
        // spelling of a job is taken for one.
        if (TTaskScheduler::ParseJobLine(line, j))
            Check(TTaskScheduler::JobLine(j) == line, "only lines in the exact form are jobs");
    }
    // The search works on `lines` and the removal on a copy, so the two can be compared
    // afterwards.
    QList<QByteArray> cleaned = lines;
    const bool removed = TTaskScheduler::RemoveJobsFromTable(cleaned, name);
    Check(removed == lines.contains(marker), "removing reports whether there was a job");
    Check(!cleaned.contains(marker), "no marker is left");
    Check(IsSubsequence(cleaned, lines), "every other line stays, in order");
    // Each marker may take at most itself and one following line with it.
    Check(cleaned.size() >= lines.size() - 2 * lines.count(marker), "at most a marker and its line go per job");

    // A job made of the input (program path and session variables) reads back unchanged.
    if (size >= 4) {
        TTaskScheduler::Job made;
        // The first four bytes give the start: year 1990 to 2049, month 1 to 12 and day 1 to 28,
        // so every date is valid; with data[3] = 75 the time is 03:15.
        made.start = QDateTime(QDate(1990 + data[0] % 60, 1 + data[1] % 12, 1 + data[2] % 28),
                               QTime(data[3] % 24, data[3] % 60));
        // The remaining bytes split at zero bytes: the first part is the program path, and each
        // later part is the value of one session variable, in order.
        const QList<QByteArray> parts = bytes.mid(4).split('\0');
        // The interval follows from the hash of the path, so it ranges over 1 to 100000 as inputs
        // vary.
        made.daysInterval = 1 + int(qHash(parts.value(0)) % 100000);
        made.application = QString::fromUtf8(parts.value(0));
        const QStringList variables = TTaskScheduler::SessionVariables();
        // Parts beyond the number of session variables are ignored.
        for (qsizetype i = 1; i < parts.size() && i <= variables.size(); ++i)
            made.environment.append({variables[i - 1], QString::fromUtf8(parts[i])});
        const QByteArray line = TTaskScheduler::JobLine(made);
        // An empty line is taken as no job written and skips the read-back.
        if (!line.isEmpty()) {
            TTaskScheduler::Job back;
            Check(TTaskScheduler::ParseJobLine(line, back), "a written job line reads back");
            Check(back.start == made.start && back.daysInterval == made.daysInterval
                      && back.application == made.application && back.environment == made.environment,
                  "a written job reads back unchanged");
            // A job must stay on one line, because the table is read line by line.
            Check(!line.contains('\n') && !line.contains('\r'), "a job is one line");
        }
    }
    return 0;
}

} // namespace varnel::fuzz
