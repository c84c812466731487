/*
 * Tests the crontab-backed scheduler, which stores a reminder as a marker comment line followed by
 * one job line. The tests cover creating, reading back and replacing that pair, and deleting
 * exactly those lines. They also check the return codes and messages when the crontab cannot be
 * read, cannot be written or is missing, and that unwritable values are refused. DueDayGuard runs
 * a generated job line through /bin/sh the way cron would: cronCommand strips the five time fields
 * and applies cron's '%' handling. It checks that the program starts only on due days and that
 * hostile paths and environment values reach it unchanged.
 */
#include "support/FakeCrontab.h"

#include "app/TTaskScheduler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every scheduler call in the fixtures uses this name; a job is found only under the exact name it
// was created with.
const QString kName = QStringLiteral("Varnel reminder");

// A directory name that breaks every careless quoting: quotes, '%' (cron's line break), a
// backslash before '%', '$' and command substitutions, separators.
const QString kHostileDir = QStringLiteral("it's a \"dir\" 50% \\%d $(touch pwned) `touch pwned`; touch pwned #");

// What Debian's cron does to the command field before /bin/sh -c sees it: "\%" becomes '%',
// the first other '%' ends the command.
QByteArray cronCommand(const QByteArray& line)
{
    // Skips the five time fields by finding five spaces. For "15 4 * * 1 /usr/local/bin/weekly",
    // `at` ends on the '/'. Fewer than five spaces gives an empty command, and a double space
    // would end the skip one field early.
    qsizetype at = 0;
    for (int field = 0; field < 5; ++field) {
        at = line.indexOf(' ', at);
        if (at < 0)
            return {};
        ++at;
    }
    QByteArray out;
    // Set by a backslash, so the next character is handled as escaped; a backslash right after a
    // backslash does not set it again.
    bool escaped = false;
    for (char ch : line.mid(at)) {
        out += ch;
        if (escaped) {
            if (ch == '%') {
                // An escaped '%' replaces the backslash and '%' just appended with a single '%'.
                // For example, "50\%" becomes "50%"; a backslash before any other character stays.
                out.chop(2);
                out += '%';
            }
            escaped = false;
            continue;
        }
        if (ch == '\\')
            escaped = true;
        if (ch == '%') {
            // An unescaped '%' is dropped and ends the command, so "a%b" yields "a".
            out.chop(1);
            break;
        }
    }
    return out;
}

void makeExecutable(const QString& path, const QByteArray& text)
{
    FakeCrontab::write(path, text);
    // Owner-only read, write and execute; /bin/sh and the job's command can run the file directly.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class TaskScheduler : public ::testing::Test {
protected:
    FakeCrontab cron;
    TTaskScheduler scheduler;

    // Fills a Job through ReadTask's out parameters and expects the given return code. It expects
    // `found` to be true even when a nonzero code is expected.
    TTaskScheduler::Job read(int expectedResult = 0)
    {
        bool found = false;
        TTaskScheduler::Job job;
        EXPECT_EQ(scheduler.ReadTask(kName, found, job.application, job.start, job.daysInterval),
                  expectedResult)
            << scheduler.LastMessage.toStdString();
        EXPECT_TRUE(found);
        return job;
    }
};

TEST_F(TaskScheduler, NoTableMeansNoJob)
{
    // Preset to true, so the check proves FindTask cleared it.
    bool found = true;
    EXPECT_EQ(scheduler.FindTask(kName, found), 0);
    EXPECT_FALSE(found);
    QString app;
    QDateTime start;
    int days = 0;
    found = true;
    EXPECT_EQ(scheduler.ReadTask(kName, found, app, start, days), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(scheduler.DeleteTask(kName), 0);
    // Deleting from a missing table succeeds without creating one.
    EXPECT_FALSE(cron.exists()) << "nothing to delete writes nothing";
}

TEST_F(TaskScheduler, CreateWritesOneJobAndReadsItBack)
{
    const QByteArray before = "MAILTO=me\n# my backup\n0 3 * * * /usr/bin/backup --all\n";
    cron.setTable(before);
    // A space in the path checks that it is quoted in the job line and read back intact.
    scheduler.ApplicationFile = QStringLiteral("/opt/varnel home/bin/varnel-home");
    for (int days : {28, 56, 91, 182}) {
        SCOPED_TRACE(days);
        // Taken before the create, so a start within 120 s of it with zero seconds matches a job
        // starting at the current minute.
        const QDateTime now = QDateTime::currentDateTime();
        ASSERT_EQ(scheduler.CreateTask(kName, days), 0) << scheduler.LastMessage.toStdString();
        const TTaskScheduler::Job job = read();
        EXPECT_EQ(job.daysInterval, days);
        EXPECT_EQ(job.application, scheduler.ApplicationFile);
        EXPECT_EQ(job.start.time().second(), 0);
        EXPECT_LE(std::abs(job.start.secsTo(now)), 120);

        // Creating again replaces the job: the table is the old one plus marker and one line.
        const QByteArray table = cron.table();
        ASSERT_TRUE(table.startsWith(before));
        const QList<QByteArray> added = table.mid(before.size()).split('\n');
        ASSERT_EQ(added.size(), 3);
        EXPECT_EQ(added[0], TTaskScheduler::MarkerLine(kName));
        // The job line runs daily at the start's minute and hour. The interval is enforced inside
        // the command, as DueDayGuard shows.
        EXPECT_TRUE(added[1].startsWith(QByteArray::number(job.start.time().minute()) + ' '
                                        + QByteArray::number(job.start.time().hour()) + " * * * "));
        EXPECT_TRUE(added[2].isEmpty());
    }
    // A job is found only under the name it was created with (another language's name differs).
    bool found = true;
    EXPECT_EQ(scheduler.FindTask(QStringLiteral("Varnel-Erinnerung"), found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(scheduler.FindTask(kName, found), 0);
    EXPECT_TRUE(found);
}

TEST_F(TaskScheduler, DeleteRemovesOnlyItsOwnLines)
{
    TTaskScheduler::Job other;
    // A line identical to one of ours, but under another name's marker or with no marker at all,
    // must survive deletion.
    other.start = QDateTime(QDate(2026, 1, 5), QTime(9, 30));
    other.daysInterval = 28;
    other.application = QStringLiteral("/usr/bin/varnel-home");
    const QByteArray ourLookalike = TTaskScheduler::JobLine(other);
    // Comments, variables, blank lines, odd bytes, a job of another name and a copy of our
    // own line without its marker: none of them may change.
    const QByteArray before =
        "# m h dom mon dow command\n"
        "SHELL=/bin/sh\n"
        "\n"
        "*/5 * * * * echo 50\\% done > /tmp/x 2>&1\n"
        "\t# indented comment \xff\xfe not UTF-8   \n"
        + TTaskScheduler::MarkerLine(QStringLiteral("Varnel-Erinnerung")) + "\n" + ourLookalike + "\n"
        + ourLookalike + "\n"
        "# Varnel Home reminder: Varnel reminder (old)\n"
        "@reboot /usr/bin/true\n";
    cron.setTable(before);

    ASSERT_EQ(scheduler.CreateTask(kName, 56), 0) << scheduler.LastMessage.toStdString();
    EXPECT_EQ(read().daysInterval, 56);
    ASSERT_EQ(scheduler.DeleteTask(kName), 0) << scheduler.LastMessage.toStdString();
    // Delete restores the exact bytes of `before`, including the non-UTF-8 bytes, the tab and the
    // old-style comment.
    EXPECT_EQ(scheduler.LastMessage, "Task deleted");
    EXPECT_EQ(cron.table(), before);

    bool found = true;
    EXPECT_EQ(scheduler.FindTask(kName, found), 0);
    EXPECT_FALSE(found);
}

TEST_F(TaskScheduler, DamagedJobGivesMessage448)
{
    TTaskScheduler::Job job;
    job.start = QDateTime(QDate(2026, 1, 5), QTime(9, 30));
    job.daysInterval = 56;
    job.application = QStringLiteral("/usr/bin/varnel-home");
    const QByteArray line = TTaskScheduler::JobLine(job);
    ASSERT_FALSE(line.isEmpty());
    const QByteArray marker = TTaskScheduler::MarkerLine(kName);
    QByteArray withoutInterval = line;
    // Dropping the quoted interval token leaves the line's shape intact except for the interval;
    // the assertion after it confirms the token was really present.
    withoutInterval.replace(" '56' ", " ");
    ASSERT_NE(withoutInterval, line);

    struct Case {
        const char* what;
        QByteArray table;
        // When true, the table holds only the marker and that line, so after deletion the expected
        // table is empty.
        bool deleteRemovesLine; // the line after the marker is a job line of ours
    };
    const Case cases[] = {
        {"marker at the end", "0 1 * * * true\n" + marker + "\n", false},
        {"without its interval", marker + "\n" + withoutInterval + "\n", true},
        {"interval edited", marker + "\n" + QByteArray(line).replace("'56'", "'5 6'") + "\n", true},
        {"extra space", marker + "\n" + QByteArray(line).replace("* * *", "*  * *") + "\n", true},
        {"unescaped %", marker + "\n" + QByteArray(line).replace("\\%", "%") + "\n", false},
        {"foreign line", marker + "\n0 1 * * * /usr/bin/varnel-home -reminder\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cron.setTable(c.table);
        bool found = false;
        // The marker alone makes the job found, even though its line cannot be parsed, which
        // ReadTask reports as #448.
        EXPECT_EQ(scheduler.FindTask(kName, found), 0);
        EXPECT_TRUE(found);
        read(448);
        EXPECT_EQ(scheduler.LastMessage, "Internal error #448: Invalid trigger count.");

        ASSERT_EQ(scheduler.DeleteTask(kName), 0);
        QByteArray expected = c.table;
        // Deletion always removes the marker; the line below it goes only when it still counts as
        // one of ours.
        expected.replace(marker + "\n", "");
        if (c.deleteRemovesLine)
            expected = "";
        EXPECT_EQ(cron.table(), expected);
    }
}

TEST_F(TaskScheduler, FailuresChangeNothing)
{
    const QByteArray before = "0 3 * * * /usr/bin/backup\n";
    cron.setTable(before);
    ASSERT_EQ(scheduler.CreateTask(kName, 28), 0);
    const QByteArray withJob = cron.table();
    QString app;
    QDateTime start;
    int days = 0;
    bool found = false;

    cron.failRead(true);
    // FindTask and ReadTask return the error number itself, while DeleteTask and CreateTask return
    // 1 and put the number in LastMessage.
    EXPECT_EQ(scheduler.FindTask(kName, found), 236);
    EXPECT_EQ(scheduler.ReadTask(kName, found, app, start, days), 236);
    EXPECT_EQ(scheduler.LastMessage, "Internal error #236: Reading the crontab failed.\n"
                                     "crontab: cannot read the table");
    EXPECT_EQ(scheduler.DeleteTask(kName), 1);
    EXPECT_TRUE(scheduler.LastMessage.startsWith("Internal error #302: "));
    EXPECT_EQ(scheduler.CreateTask(kName, 56), 1);
    EXPECT_TRUE(scheduler.LastMessage.startsWith("Internal error #462: "));
    // After each kind of failure the table still holds the job written before.
    EXPECT_EQ(cron.table(), withJob);
    cron.failRead(false);

    cron.failWrite(true);
    EXPECT_EQ(scheduler.DeleteTask(kName), 1);
    EXPECT_EQ(scheduler.LastMessage, "Internal error #317: Failed calling Delete, error = 0x2\n"
                                     "crontab: not allowed");
    EXPECT_EQ(scheduler.CreateTask(kName, 56), 1);
    EXPECT_TRUE(scheduler.LastMessage.startsWith("Error #463: "));
    EXPECT_EQ(cron.table(), withJob);
    cron.failWrite(false);

    // With the crontab command hidden, Find gives 217, Delete #297 and Create #461.
    cron.hide();
    EXPECT_EQ(scheduler.FindTask(kName, found), 217);
    EXPECT_EQ(scheduler.DeleteTask(kName), 1);
    EXPECT_TRUE(scheduler.LastMessage.startsWith("Internal error #297: "));
    EXPECT_EQ(scheduler.CreateTask(kName, 56), 1);
    EXPECT_TRUE(scheduler.LastMessage.startsWith("Internal error #461: "));
    EXPECT_EQ(cron.table(), withJob);
}

TEST_F(TaskScheduler, RefusesValuesThatCannotBeWrittenSafely)
{
    // A newline or carriage return in the path would split the crontab line, so CreateTask refuses
    // it with #464.
    for (const char* path : {"/opt/a\nb/varnel-home", "/opt/a\rb/varnel-home"}) {
        scheduler.ApplicationFile = QString::fromUtf8(path);
        EXPECT_EQ(scheduler.CreateTask(kName, 28), 1);
        EXPECT_TRUE(scheduler.LastMessage.startsWith("Error #464: "));
    }
    scheduler.ApplicationFile = "/opt/" + QString(1000, 'x');
    EXPECT_EQ(scheduler.CreateTask(kName, 28), 1);
    scheduler.ApplicationFile = "/usr/bin/varnel-home";
    // A zero-day interval is refused too. The table was never created, so no refused call wrote
    // anything.
    EXPECT_EQ(scheduler.CreateTask(kName, 0), 1);
    EXPECT_FALSE(cron.exists());
}

// The job line run the way cron runs it, with a stand-in `date` saying which day it is and a
// stand-in program (in a hostile folder) recording how it was started.
class DueDayGuard : public ::testing::Test {
protected:
    // Holds fakebin/date, the hostile folder with the program in it, and the record file.
    QTemporaryDir dir;
    QString program;
    QString record;

    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath("fakebin"));
        ASSERT_TRUE(QDir(dir.path()).mkpath(kHostileDir));
        makeExecutable(dir.filePath("fakebin/date"),
                       "#!/bin/sh\n[ \"$1\" = '+%Y%m%d' ] || exit 9\necho \"$FAKE_TODAY\"\n");
        record = dir.filePath("record");
        program = dir.filePath(kHostileDir + "/run me 100%");
        // The program writes each argument and then DISPLAY, each followed by '|', into the
        // record. Its name adds a space and a '%' to the hostile folder.
        makeExecutable(program, "#!/bin/sh\nprintf '%s|' \"$@\" \"$DISPLAY\" >" + FakeCrontab::quoted(record) + "\n");
    }

    // Runs the line's command on `today` (YYYYMMDD); returns what the program recorded, or
    // "not started".
    std::string runOn(const QByteArray& line, const QByteArray& today)
    {
        // Removes the last run's record, so a run that starts nothing reports "not started".
        QFile::remove(record);
        QProcess sh;
        QProcessEnvironment env; // cron's bare environment
        // fakebin comes first, so the job's `date` is the fake one.
        env.insert("PATH", dir.filePath("fakebin") + ":/usr/bin:/bin");
        env.insert("FAKE_TODAY", QString::fromLatin1(today));
        sh.setProcessEnvironment(env);
        // Any unquoted `touch pwned` would create "pwned" in this folder, which the check after
        // the run looks for.
        sh.setWorkingDirectory(dir.path());
        sh.start("/bin/sh", {"-c", QString::fromUtf8(cronCommand(line))});
        EXPECT_TRUE(sh.waitForFinished(20000));
        EXPECT_FALSE(QFile::exists(dir.filePath("pwned"))) << "a value ran as a command";
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("not started");
    }
};

TEST_F(DueDayGuard, StartsTheProgramOnlyOnDueDays)
{
    struct Case {
        const char* start;
        int days;
        const char* today;
        bool due;
    };
    // Due when the days since the start are a whole multiple of the interval. 2027-12-15 plus 91
    // days is 2028-03-15 because February 2028 has 29 days; 2026-12-31 plus 182 days is
    // 2027-07-01.
    const Case cases[] = {
        {"20260105", 28, "20260105", true},  // day 0
        {"20260105", 28, "20260201", false}, // day 27
        {"20260105", 28, "20260202", true},  // day 28
        {"20260105", 28, "20260302", true},  // day 56
        {"20260105", 28, "20260104", false}, // before the start
        {"20271215", 91, "20280315", true},  // 91 days across a leap day
        {"20271215", 91, "20280314", false},
        {"20261231", 182, "20270701", true},
        {"20260309", 56, "20260504", true},  // across a clock change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " +" + std::to_string(c.days) + " on " + c.today);
        TTaskScheduler::Job job;
        job.start = QDateTime(QDate::fromString(c.start, "yyyyMMdd"), QTime(7, 5));
        job.daysInterval = c.days;
        job.application = program;
        // Quotes, a semicolon, a bare '%' and "\%" must all reach the program unchanged.
        job.environment = {{"DISPLAY", ":0'; touch pwned; '%\\%"}};
        const QByteArray line = TTaskScheduler::JobLine(job);
        ASSERT_FALSE(line.isEmpty());
        // On a due day, the program gets exactly one argument, "-reminder", and the DISPLAY value
        // as set.
        EXPECT_EQ(runOn(line, c.today), c.due ? std::string("-reminder|:0'; touch pwned; '%\\%|")
                                               : std::string("not started"));
    }
}

TEST_F(DueDayGuard, HostileValuesSurviveTheRoundTrip)
{
    FakeCrontab cron;
    TTaskScheduler scheduler;
    scheduler.ApplicationFile = program;
    // Creates from the program path in the hostile folder, so ReadTask must unquote that path
    // exactly.
    ASSERT_EQ(scheduler.CreateTask(kName, 56), 0) << scheduler.LastMessage.toStdString();
    bool found = false;
    QString app;
    QDateTime start;
    int days = 0;
    ASSERT_EQ(scheduler.ReadTask(kName, found, app, start, days), 0) << scheduler.LastMessage.toStdString();
    EXPECT_EQ(app, program);
    EXPECT_EQ(days, 56);

    TTaskScheduler::Job job;
    job.start = QDateTime(QDate(2026, 2, 28), QTime(23, 59));
    job.daysInterval = 182;
    job.application = program;
    // Values with single quotes, "$HOME", trailing backslashes and '%' must come back from
    // ParseJobLine equal to what JobLine was given.
    job.environment = {{"DISPLAY", ":1"},
                       {"XDG_RUNTIME_DIR", "/run/user/1000 '$HOME' \\"},
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus%\\"}};
    TTaskScheduler::Job back;
    ASSERT_TRUE(TTaskScheduler::ParseJobLine(TTaskScheduler::JobLine(job), back));
    EXPECT_EQ(back.start, job.start);
    EXPECT_EQ(back.daysInterval, job.daysInterval);
    EXPECT_EQ(back.application, job.application);
    EXPECT_EQ(back.environment, job.environment);
}

} // namespace
