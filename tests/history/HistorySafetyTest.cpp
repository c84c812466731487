// The history never loses a record: a history of several regions and visits on a real SQLite
// file in a temporary folder is damaged in every way a machine damages it (table of cases), held
// busy by another connection, exported while saves commit, exported into folders of every kind,
// and checked and rebuilt through the program's command line.
#include "history/MoleHistory.h"
#include "support/HistoryInputs.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace varnel;
using historytest::MakeInput;
using historytest::MoleSpec;

namespace {

const QDateTime Day(int d)
{
    return QDateTime(QDate(2026, 1, 1).addDays(d), QTime(10, 0), Qt::UTC);
}

struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

ProgramRun Program(const QStringList& args, const QString& library, const QStringList& wrapper = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_HISTORY_DIR", library);
    env.insert("LANGUAGE", "en");
    p.setProcessEnvironment(env);
    const QString program = QStringLiteral(VARNEL_BINARY_DIR) + "/varnel-home";
    if (wrapper.isEmpty())
        p.start(program, args);
    else
        p.start(wrapper.first(), wrapper.mid(1) + QStringList{program} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Every file under `root` (relative path -> SHA-256), links not followed.
std::map<QString, QByteArray> FilesUnder(const QString& root)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QCryptographicHash h(QCryptographicHash::Sha256);
        if (f.open(QIODevice::ReadOnly) && h.addData(&f))
            out[QDir(root).relativeFilePath(path)] = h.result();
    }
    return out;
}

// The saved record: photographs and comparison folders (the database and its backups aside).
std::map<QString, QByteArray> Record(const QString& library)
{
    std::map<QString, QByteArray> out = FilesUnder(library + "/photographs");
    for (const auto& [name, hash] : FilesUnder(library + "/comparisons"))
        out["comparisons/" + name] = hash;
    return out;
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies a folder tree (files and folders only).
void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(path);
        if (QFileInfo(path).isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

class HistorySafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_library = m_dir.filePath("library");
        for (int i = 0; i < 8; ++i)
            m_photo[i] = historytest::WritePhotograph(m_dir.filePath(QString("photo%1.jpg").arg(i)), 'a' + i, 3000 + i);
    }
    // Three regions, five visits; the arm's visits are chained so its moles have tracks over
    // three visits.
    void SaveSeveral(const QString& library)
    {
        MoleHistory h(library);
        ASSERT_TRUE(h.open()) << h.error().toStdString();
        const std::vector<MoleSpec> moles = {{false, 1, 50, 40, 2.0, 11}, {false, 2, 120, 90, 3.0}, {true, 11, 51, 40, 2.2, 1},
                                             {true, 12, 160, 30, 1.5}};
        ASSERT_TRUE(h.save(MakeInput("Arm, left", m_photo[0], m_photo[1], Day(0), Day(30), moles)));
        ASSERT_TRUE(h.save(MakeInput("Arm, left", m_photo[1], m_photo[2], Day(30), Day(60), moles)));
        ASSERT_TRUE(h.save(MakeInput("Arm, left", m_photo[2], m_photo[3], Day(60), Day(90), moles)));
        ASSERT_TRUE(h.save(MakeInput("Back", m_photo[4], m_photo[5], Day(5), Day(40), moles)));
        ASSERT_TRUE(h.save(MakeInput("--history", m_photo[6], m_photo[7], Day(7), Day(50), moles)));
    }
    QTemporaryDir m_dir;
    QString m_library;
    QString m_photo[8];
};

// Every damage a history file meets: the regions, visits and tracks come back as they were,
// every stored file stays, and a save and an export work afterwards.
TEST_F(HistorySafetyTest, DamagedMissingOrForeignDatabaseIsRebuiltAndNothingIsLost)
{
    const QString pristine = m_dir.filePath("pristine");
    SaveSeveral(pristine);
    const ProgramRun listed = Program({"--history", "list"}, pristine);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    ASSERT_TRUE(listed.out.contains("comparison 5")) << listed.out.toStdString();
    std::vector<std::size_t> trackLengths;
    {
        MoleHistory h(pristine);
        ASSERT_TRUE(h.open());
        for (const MoleTrack& t : h.tracks("Arm, left"))
            trackLengths.push_back(t.visits.size());
    }
    const QByteArray good = ReadFile(pristine + "/history.db");
    ASSERT_GT(good.size(), 8192);
    QByteArray page = good;  // one page in the middle overwritten
    for (int i = 4096; i < 8192; ++i)
        page[i] = char(i * 7);
    QByteArray foreign;
    {
        const QString path = m_dir.filePath("other.sqlite");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("CREATE TABLE bookmarks (url TEXT, title TEXT)"));
            ASSERT_TRUE(q.exec("INSERT INTO bookmarks VALUES ('https://example.org', 'x')"));
            db.close();
        }
        QSqlDatabase::removeDatabase("other");
        foreign = ReadFile(path);
    }
    auto replaceDatabase = [](const QByteArray& content) {
        return [content](const QString& library) { WriteFile(library + "/history.db", content); };
    };
    auto removeManifests = [](const QString& library) {
        for (const QString& f : QDir(library + "/comparisons").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QFile::remove(library + "/comparisons/" + f + "/manifest.json");
    };
    struct Case {
        const char* what;
        std::function<void(const QString&)> damage;
        const char* message;  // a word of the message the person gets ("" none)
        bool canSave = true;
    };
    const Case cases[] = {
        {"one page overwritten", replaceDatabase(page), "damaged"},
        {"cut off at half", replaceDatabase(good.left(good.size() / 2)), "damaged"},
        {"one byte short", replaceDatabase(good.left(good.size() - 1)), "damaged"},
        {"zero bytes", replaceDatabase(QByteArray()), "missing or empty"},
        {"a text file", replaceDatabase("Shopping list\nmilk\n"), "damaged"},
        {"another program's database", replaceDatabase(foreign), "not a history"},
        {"deleted", [](const QString& library) { QFile::remove(library + "/history.db"); }, "missing or empty"},
        {"folders of an older version without manifest, file damaged (rows from the backups)",
         [&](const QString& library) {
             removeManifests(library);
             WriteFile(library + "/history.db", page);
         },
         "damaged"},
        {"folders without manifest and no backups, file one byte short (rows from the file moved aside)",
         [&](const QString& library) {
             removeManifests(library);
             QDir(library + "/backups").removeRecursively();
             WriteFile(library + "/history.db", good.left(good.size() - 1));
         },
         "damaged"},
        {"empty lock file (power cut while it was made)",
         [](const QString& library) { WriteFile(library + "/history.lock", QByteArray()); }, ""},
        {"stale lock of a program that is gone",
         [](const QString& library) { WriteFile(library + "/history.lock", "4194303\nvarnel-home\nhost\n"); }, ""},
        {"lock that is a folder",
         [](const QString& library) {
             QFile::remove(library + "/history.lock");
             QDir().mkpath(library + "/history.lock");
         },
         "history.lock", false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString library = m_dir.filePath(QString("case%1").arg(round++));
        CopyTree(pristine, library);
        c.damage(library);
        const std::map<QString, QByteArray> before = Record(library);
        ASSERT_FALSE(before.empty());

        const ProgramRun after = Program({"--history", "list"}, library);
        EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
        EXPECT_EQ(after.out, listed.out);
        if (*c.message)
            EXPECT_TRUE(after.err.contains(c.message)) << after.err.toStdString();
        else
            EXPECT_TRUE(after.err.isEmpty()) << after.err.toStdString();
        EXPECT_FALSE(after.err.contains("QSql")) << after.err.toStdString();
        // Every stored file is still there, unchanged.
        const std::map<QString, QByteArray> now = Record(library);
        for (const auto& [name, hash] : before)
            if (!name.endsWith("manifest.json")) {
                ASSERT_TRUE(now.count(name)) << name.toStdString();
                EXPECT_EQ(now.at(name), hash) << name.toStdString();
            }
        // The bad file is kept aside, never deleted.
        if (QString(c.message) == "damaged" || QString(c.message) == "not a history") {
            EXPECT_EQ(QDir(library).entryList({"history.db.damaged-*", "history.db.foreign-*"}, QDir::Files).size(), 1);
        }

        MoleHistory h(library);
        ASSERT_TRUE(h.open()) << h.error().toStdString();
        EXPECT_TRUE(h.verify().isEmpty()) << h.verify().join("\n").toStdString();
        std::vector<std::size_t> lengths;
        for (const MoleTrack& t : h.tracks("Arm, left"))
            lengths.push_back(t.visits.size());
        EXPECT_EQ(lengths, trackLengths);
        EXPECT_EQ(h.save(MakeInput("Arm, left", m_photo[3], m_photo[0], Day(90), Day(120), {{false, 1, 50, 40, 2.0}}))
                      .has_value(),
                  c.canSave)
            << h.error().toStdString();
        EXPECT_TRUE(h.exportRegion("Back", m_dir.filePath(QString("export%1").arg(round)))) << h.error().toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QString("export%1/moles.csv").arg(round))));
        if (c.canSave) {
            const ProgramRun check = Program({"--history", "check"}, library);
            EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
        }
    }
}

// A database another program holds in an exclusive transaction longer than the busy timeout is
// busy, not damaged: it is reported so, and nothing is moved or deleted.
TEST_F(HistorySafetyTest, BusyDatabaseIsReportedBusyAndLeftAlone)
{
    SaveSeveral(m_library);
    const std::map<QString, QByteArray> before = FilesUnder(m_library);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "holder");
        other.setDatabaseName(m_library + "/history.db");
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE")) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec("UPDATE regions SET created = created"));
        {
            MoleHistory h(m_library);
            h.setBusyTimeout(400);
            QElapsedTimer waited;
            waited.start();
            EXPECT_FALSE(h.open());
            EXPECT_GE(waited.elapsed(), 350);  // it waited before giving up
            EXPECT_TRUE(h.isBusy());
            EXPECT_TRUE(h.error().contains("busy")) << h.error().toStdString();
            EXPECT_TRUE(h.error().contains(m_library + "/history.db"));
            EXPECT_TRUE(h.error().contains("try again"));
            const HistoryInspection seen = h.inspect();
            EXPECT_EQ(seen.state, HistoryInspection::State::Busy) << seen.lines.join("\n").toStdString();
        }
        ASSERT_TRUE(q.exec("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase("holder");
    EXPECT_EQ(FilesUnder(m_library), before);
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open()) << h.error().toStdString();
    EXPECT_TRUE(h.messages().isEmpty()) << h.messages().join("\n").toStdString();
    EXPECT_EQ(h.regions().size(), 3u);
}

// An index whose entries disagree with its table (what the quick check cannot see) is found by
// the full check of a session's first opening and repaired in place; nothing is moved aside.
TEST_F(HistorySafetyTest, IndexErrorIsRepairedNotWrittenInto)
{
    SaveSeveral(m_library);
    const ProgramRun listed = Program({"--history", "list"}, m_library);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "breaker");
        db.setDatabaseName(m_library + "/history.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The index keeps its entries (keyed by track) while its definition now names another column.
        ASSERT_TRUE(q.exec("PRAGMA writable_schema = ON"));
        ASSERT_TRUE(q.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX moles_track ON moles(comparison_id)' "
                           "WHERE name = 'moles_track'"))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec("PRAGMA writable_schema = OFF"));
        db.close();
    }
    QSqlDatabase::removeDatabase("breaker");
    const ProgramRun after = Program({"--history", "list"}, m_library);
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_TRUE(after.err.contains("repaired")) << after.err.toStdString();
    EXPECT_EQ(after.out, listed.out);
    EXPECT_TRUE(QDir(m_library).entryList({"history.db.*"}, QDir::Files).isEmpty());
    EXPECT_EQ(Program({"--history", "check"}, m_library).exitCode, 0);
}

// A file the person may not read is reported with its name; nothing is moved.
TEST_F(HistorySafetyTest, UnreadableDatabaseIsReportedAndLeftAlone)
{
    SaveSeveral(m_library);
    const QString db = m_library + "/history.db";
    QStringList wrapper;
    if (::geteuid() == 0) {
        // As root every file is readable: the program runs as another user for whom it is not.
        if (!QFileInfo::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv";
        for (const QString& p : {m_dir.path(), m_library})
            ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0755), 0);
        QDirIterator it(m_library, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::chown(QFile::encodeName(it.next()).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(m_library).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(db).constData(), 0, 0), 0);
        wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    ASSERT_EQ(::chmod(QFile::encodeName(db).constData(), 0), 0);
    const std::map<QString, QByteArray> before = Record(m_library);
    const ProgramRun run = Program({"--history", "list"}, m_library, wrapper);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(db)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("cannot be read")) << run.err.toStdString();
    EXPECT_EQ(Program({"--history", "check"}, m_library, wrapper).exitCode, 1);
    EXPECT_TRUE(QFileInfo::exists(db));
    EXPECT_TRUE(QDir(m_library).entryList({"history.db.*"}, QDir::Files).isEmpty());
    EXPECT_EQ(Record(m_library), before);
}

// Clean-up removes only this program's own temporary names: a folder or photograph the index
// does not name stays (it is indexed when it has a manifest, kept as it is when not).
TEST_F(HistorySafetyTest, CleanUpRemovesOnlyOwnTemporaries)
{
    SaveSeveral(m_library);
    const QString stranger = m_library + "/comparisons/not-in-the-index";
    ASSERT_TRUE(QDir().mkpath(stranger));
    WriteFile(stranger + "/notes.txt", "mine");
    WriteFile(m_library + "/photographs/unnamed.jpg", "photo");
    ASSERT_TRUE(QDir().mkpath(m_library + "/comparisons/.tmp-1234"));
    WriteFile(m_library + "/comparisons/.tmp-1234/baseline_crop.png", "half");
    WriteFile(m_library + "/photographs/.abc.jpg.Xy12Zq", "half");
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open()) << h.error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(stranger + "/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(m_library + "/photographs/unnamed.jpg"));
    EXPECT_FALSE(QFileInfo::exists(m_library + "/comparisons/.tmp-1234"));
    EXPECT_FALSE(QFileInfo::exists(m_library + "/photographs/.abc.jpg.Xy12Zq"));
    ASSERT_EQ(h.messages().size(), 1);  // the folder that could not be indexed is named by check
    EXPECT_TRUE(h.messages()[0].contains("--history check"));
    const HistoryInspection seen = h.inspect();
    EXPECT_EQ(seen.state, HistoryInspection::State::Problems);
    EXPECT_TRUE(seen.lines.join("\n").contains(stranger)) << seen.lines.join("\n").toStdString();
}

// A history folder that is a link (moved to another disk) works as any other.
TEST_F(HistorySafetyTest, HistoryFolderMayBeALink)
{
    const QString real = m_dir.filePath("other-disk/history");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, m_library));
    SaveSeveral(m_library);
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open()) << h.error().toStdString();
    EXPECT_EQ(h.regions().size(), 3u);
    EXPECT_TRUE(QFileInfo(m_library).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(real + "/history.db"));
}

// Each save leaves a backup; the newest few are kept, and a rebuild from one brings back
// comparisons whose folders carry no manifest.
TEST_F(HistorySafetyTest, CheckAndRebuildFromTheCommandLine)
{
    SaveSeveral(m_library);
    const ProgramRun listed = Program({"--history", "list"}, m_library);
    const QStringList backups = QDir(m_library + "/backups").entryList({"history-*.db"}, QDir::Files, QDir::Name);
    ASSERT_EQ(backups.size(), 5);
    ProgramRun check = Program({"--history", "check"}, m_library);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("5 comparisons of 3 regions")) << check.out.toStdString();

    // The index lost and the manifests of the folders too (as folders of an older version):
    // check says so, a plain rebuild cannot index them, a rebuild from a backup can.
    ASSERT_TRUE(QFile::remove(m_library + "/history.db"));
    for (const QString& f : QDir(m_library + "/comparisons").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QFile::remove(m_library + "/comparisons/" + f + "/manifest.json");
    const QString kept = m_dir.filePath("kept-backup.db");
    ASSERT_TRUE(QFile::rename(m_library + "/backups/" + backups.last(), kept));
    ASSERT_TRUE(QDir(m_library + "/backups").removeRecursively());
    check = Program({"--history", "check"}, m_library);
    EXPECT_EQ(check.exitCode, 5) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("missing")) << check.out.toStdString();
    ProgramRun rebuilt = Program({"--history", "rebuild"}, m_library);
    EXPECT_EQ(rebuilt.exitCode, 5) << rebuilt.err.toStdString();
    EXPECT_EQ(QDir(m_library + "/comparisons").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 5);
    rebuilt = Program({"--history", "rebuild", "--from", kept}, m_library);
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err.toStdString();
    EXPECT_EQ(Program({"--history", "list"}, m_library).out, listed.out);
    check = Program({"--history", "check"}, m_library);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    // The replaced files stay beside the new one.
    EXPECT_FALSE(QDir(m_library).entryList({"history.db.replaced-*"}, QDir::Files).isEmpty());

    EXPECT_EQ(Program({"--history", "rebuild", "--from", m_dir.filePath("nothing.db")}, m_library).exitCode, 1);
    EXPECT_EQ(Program({"--history", "rebuild", "now"}, m_library).exitCode, 2);

    // A folder's damaged index entry and a folder not indexed are both "problems" for check.
    ASSERT_TRUE(QDir().mkpath(m_library + "/comparisons/stray"));
    EXPECT_EQ(Program({"--history", "check"}, m_library).exitCode, 5);
}

// Export: a missing folder is made private; an existing one keeps its mode; a folder holding
// something else is refused; an earlier export of the same region is replaced whole (what the
// person put beside it stays); any region name can be exported after "--".
TEST_F(HistorySafetyTest, ExportFoldersOfEveryKind)
{
    SaveSeveral(m_library);
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open());
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    struct Case {
        const char* what;
        mode_t mode;
    };
    for (const Case& c : {Case{"shared like /tmp", 01777}, Case{"the person's own", 0755}, Case{"write-protected", 0555}}) {
        SCOPED_TRACE(c.what);
        const QString target = m_dir.filePath(QString("mode%1").arg(c.mode, 0, 8));
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
        const bool written = h.exportRegion("Back", target);
        EXPECT_EQ(mode(target), unsigned(c.mode));
        if (c.mode != 0555 || ::geteuid() == 0)
            EXPECT_TRUE(written) << h.error().toStdString();
        else
            EXPECT_TRUE(h.error().contains(target));
        ::chmod(QFile::encodeName(target).constData(), 0700);
    }
    const QString fresh = m_dir.filePath("new/export");
    ASSERT_TRUE(h.exportRegion("Arm, left", fresh)) << h.error().toStdString();
    EXPECT_EQ(mode(fresh), 0700u);

    // Mixed exports: another region's export is not mixed in; the same region's is replaced.
    WriteFile(fresh + "/my notes.txt", "keep me");
    ASSERT_TRUE(QDir().mkpath(fresh + "/visit-09"));
    EXPECT_FALSE(h.exportRegion("Back", fresh));
    EXPECT_TRUE(h.error().contains(fresh)) << h.error().toStdString();
    EXPECT_TRUE(ReadFile(fresh + "/moles.csv").contains("Arm, left"));
    ASSERT_TRUE(h.exportRegion("Arm, left", fresh)) << h.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh + "/visit-09"));
    EXPECT_TRUE(QFileInfo::exists(fresh + "/visit-03/results.json"));
    EXPECT_EQ(ReadFile(fresh + "/my notes.txt"), "keep me");
    EXPECT_TRUE(QDir(fresh).entryList({".varnel-export-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    const QString other = m_dir.filePath("somebody-elses");
    ASSERT_TRUE(QDir().mkpath(other));
    WriteFile(other + "/moles.csv", "not ours");
    EXPECT_FALSE(h.exportRegion("Arm, left", other));
    EXPECT_EQ(ReadFile(other + "/moles.csv"), "not ours");
    EXPECT_FALSE(MoleHistory::IsExportTarget(other, "Arm, left"));
    EXPECT_TRUE(MoleHistory::IsExportTarget(fresh, "Arm, left"));
    EXPECT_FALSE(MoleHistory::IsExportTarget(fresh, "Back"));
    EXPECT_TRUE(MoleHistory::IsExportTarget(m_dir.filePath("not-yet"), "Back"));

    // No Qt-internal words reach the person.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
    EXPECT_FALSE(h.exportRegion("Back", ""));
    EXPECT_FALSE(h.error().isEmpty());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();

    const ProgramRun dashed = Program({"--history", "export", "--", "--history", m_dir.filePath("dashed")}, m_library);
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err.toStdString();
    EXPECT_TRUE(ReadFile(m_dir.filePath("dashed/moles.csv")).contains("--history"));
    const ProgramRun empty = Program({"--history", "export", "Back", ""}, m_library);
    EXPECT_EQ(empty.exitCode, 3);
    EXPECT_FALSE(empty.err.contains("QDir")) << empty.err.toStdString();
    EXPECT_FALSE(empty.err.contains("QSql")) << empty.err.toStdString();
}

// Exports run while saves commit, and saves while exports read: none fails, and each export is
// one whole snapshot (every visit of moles.csv has its folder and the other way round).
TEST_F(HistorySafetyTest, ExportsWhileSavesCommitAreWholeSnapshots)
{
    constexpr int Saves = 14;
    std::vector<QString> photos;
    for (int i = 0; i <= Saves; ++i)
        photos.push_back(historytest::WritePhotograph(m_dir.filePath(QString("chain%1.jpg").arg(i)), 100 + i, 200000));
    {
        MoleHistory first(m_library);
        ASSERT_TRUE(first.open());
        ASSERT_TRUE(first.save(MakeInput("Arm", photos[0], photos[1], Day(0), Day(1), {{false, 1, 50, 40, 2.0, 2}, {true, 2, 50, 40, 2.0, 1}})));
    }
    std::atomic<bool> done{false}, writing{false};
    std::atomic<int> saved{1};
    QString saveError;
    std::thread writer([&] {
        MoleHistory h(m_library);
        if (!h.open()) {
            saveError = h.error();
            done = true;
            return;
        }
        writing = true;
        std::vector<MoleSpec> moles;
        for (int m = 0; m < 40; ++m) {
            moles.push_back({false, m, 20.0 + 11 * (m % 10), 20.0 + 30 * (m / 10), 2.0, 100 + m});
            moles.push_back({true, 100 + m, 20.0 + 11 * (m % 10), 20.0 + 30 * (m / 10), 2.1, m});
        }
        for (int i = 1; i < Saves && saveError.isEmpty(); ++i) {
            if (h.save(MakeInput("Arm", photos[i], photos[i + 1], Day(i), Day(i + 1), moles)))
                ++saved;
            else
                saveError = h.error();
        }
        done = true;
    });
    int exports = 0;
    QStringList failures;
    {
        MoleHistory reader(m_library);
        while (!writing && !done)
            std::this_thread::yield();
        while (!done || exports < 3) {
            if (!reader.isOpen() && !reader.open()) {
                failures << reader.error();
                break;
            }
            const QString target = m_dir.filePath("snapshot");
            if (!reader.exportRegion("Arm", target)) {
                failures << reader.error();
                break;
            }
            ++exports;
            const QStringList rows = QString::fromUtf8(ReadFile(target + "/moles.csv")).split('\n', Qt::SkipEmptyParts).mid(1);
            QSet<QString> visits;
            for (const QString& row : rows)
                visits.insert(row.section(',', 1, 1));
            const int folders = QDir(target).entryList({"visit-*"}, QDir::Dirs).size();
            const QJsonObject marker = QJsonDocument::fromJson(ReadFile(target + "/export.json")).object();
            if (visits.size() != folders || marker.value("visits").toInt() != folders || folders < 1)
                failures << QString("export %1: %2 visits in moles.csv, %3 folders").arg(exports).arg(visits.size()).arg(folders);
        }
    }
    writer.join();
    EXPECT_TRUE(saveError.isEmpty()) << saveError.toStdString();
    EXPECT_EQ(saved.load(), Saves);
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    EXPECT_GE(exports, 3);
}

} // namespace
