// The files of one run placed as a unit: a reader finds one run's complete set or the set from
// before, and what a killed run left is finished or removed by the next one.
#include "workflow/OutputSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include <unistd.h>

namespace {

using varnel::OutputSet;

const QRegularExpression Owned(QStringLiteral("\\A(?:a\\.txt|b\\.txt|c\\.txt|marker\\.json)\\z"));
const QString Marker = QStringLiteral("marker.json");

void Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Every entry of a folder, hidden ones too, with the contents of its files ("<dir>" for folders,
// "-> target" for links).
std::map<QString, QByteArray> Contents(const QString& folder)
{
    std::map<QString, QByteArray> out;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isSymLink())
            out[info.fileName()] = "-> " + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            out[info.fileName()] = "<dir>";
        else {
            QFile f(info.filePath());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            out[info.fileName()] = f.readAll();
        }
    }
    return out;
}

// A process id that no process has any more.
qint64 GonePid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() > 0 ? p.processId() : 999999;
}

class OutputSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The set of an earlier run, and a file of the person's own beside it.
        ASSERT_TRUE(QDir().mkpath(folder()));
        Put(path("a.txt"), "old a");
        Put(path("c.txt"), "old c");
        Put(path(Marker), "old marker");
        Put(path("notes.txt"), "mine");
    }
    QString path(const QString& name) const { return m_dir.filePath(QStringLiteral("out/") + name); }
    QString folder() const { return m_dir.filePath(QStringLiteral("out")); }

    QTemporaryDir m_dir;
};

TEST_F(OutputSetTest, CommitReplacesTheWholeSetAndLeavesOtherFilesAlone)
{
    // A link at an output name is replaced, and what it points to stays untouched.
    Put(m_dir.filePath("elsewhere.txt"), "precious");
    ASSERT_TRUE(QFile::link(m_dir.filePath("elsewhere.txt"), path("b.txt")));
    {
        OutputSet set(folder(), Owned, Marker);
        ASSERT_TRUE(set.begin());
        ASSERT_TRUE(set.write("a.txt", "new a"));
        ASSERT_TRUE(set.write("b.txt", "new b"));
        ASSERT_TRUE(set.write(Marker, "new marker"));
        ASSERT_TRUE(set.commit());
    }
    const std::map<QString, QByteArray> expected{
        {"a.txt", "new a"}, {"b.txt", "new b"}, {Marker, "new marker"}, {"notes.txt", "mine"}};
    EXPECT_EQ(Contents(folder()), expected);  // c.txt of the earlier set is gone, nothing hidden stays
    QFile f(m_dir.filePath("elsewhere.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "precious");
}

TEST_F(OutputSetTest, AnAbandonedOrRefusedSetLeavesTheFolderAsItWas)
{
    const auto before = Contents(folder());
    {
        OutputSet set(folder(), Owned, Marker);
        ASSERT_TRUE(set.begin());
        ASSERT_TRUE(set.write("a.txt", "new a"));
        // Never committed: a write failed, or the report could not be made.
    }
    EXPECT_EQ(Contents(folder()), before);

    // A folder where a file of the new set would go stops the commit before anything moves.
    ASSERT_TRUE(QDir().mkdir(path("b.txt")));
    const auto withFolder = Contents(folder());
    {
        OutputSet set(folder(), Owned, Marker);
        ASSERT_TRUE(set.begin());
        ASSERT_TRUE(set.write("a.txt", "new a"));
        ASSERT_TRUE(set.write("b.txt", "new b"));
        EXPECT_FALSE(set.commit());
    }
    EXPECT_EQ(Contents(folder()), withFolder);

    // Nothing is written twice under one name.
    OutputSet set(folder(), Owned, Marker);
    ASSERT_TRUE(set.begin());
    ASSERT_TRUE(set.write("a.txt", "1"));
    EXPECT_FALSE(set.write("a.txt", "2"));
}

TEST_F(OutputSetTest, LeftoversOfAKilledRunAreFinishedOrRemoved)
{
    // Killed while placing: the ready set had placed a.txt and removed the marker; killed while
    // writing: a private folder of a process that is gone, and a file half replaced in place.
    const QString ready = path(".varnel-replay-ready");
    ASSERT_TRUE(QDir().mkpath(ready));
    Put(path("a.txt"), "new a");
    QFile::remove(path(Marker));
    Put(ready + "/b.txt", "new b");
    Put(ready + "/" + Marker, "new marker");
    Put(ready + "/.names", "a.txt\nb.txt\nmarker.json");
    const QString gone = path(QStringLiteral(".varnel-replay-%1-Ab12Cd").arg(GonePid()));
    ASSERT_TRUE(QDir().mkpath(gone));
    Put(gone + "/a.txt", "half");
    Put(path(".c.txt.Xy34Zw"), "half");
    // A private folder of a process that still runs is its own.
    const QString running = path(QStringLiteral(".varnel-replay-%1-Ef56Gh").arg(getppid()));
    ASSERT_TRUE(QDir().mkpath(running));
    Put(path(".notes.txt.Xy34Zw"), "not ours");

    ASSERT_TRUE(OutputSet::Recover(folder(), Owned, Marker));
    std::map<QString, QByteArray> expected{{"a.txt", "new a"},          {"b.txt", "new b"},
                                           {Marker, "new marker"},       {"notes.txt", "mine"},
                                           {QFileInfo(running).fileName(), "<dir>"}, {".notes.txt.Xy34Zw", "not ours"}};
    EXPECT_EQ(Contents(folder()), expected);

    // The next set begins the same way.
    QDir(running).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(gone));
    OutputSet set(folder(), Owned, Marker);
    ASSERT_TRUE(set.begin());
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(OutputSet::Recover(m_dir.filePath("missing"), Owned, Marker));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("missing")));
}

} // namespace
