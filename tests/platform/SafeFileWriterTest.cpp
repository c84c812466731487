// Writing a file whole (platform/core/SafeFileWriter.h): the new content or the old one, never a
// part and never a stray temporary file; the mode asked for; a link at the name replaced, not
// followed.
#include "platform/core/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace varnel;

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int ModeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Everything in the folder: a temporary file left behind shows up here.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(SafeFileWriterTest, ReplacesWholeWithTheModeAskedFor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("record.ini");
    const mode_t mask = ::umask(0022);
    struct Case {
        SafeFileWriter::Mode mode;
        SafeFileWriter::Sync sync;
        int expectedMode;
    } cases[] = {{SafeFileWriter::Mode::Private, SafeFileWriter::Sync::Yes, 0600},
        {SafeFileWriter::Mode::Ordinary, SafeFileWriter::Sync::No, 0644},
        {SafeFileWriter::Mode::Private, SafeFileWriter::Sync::No, 0600}};
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray content = "content " + QByteArray::number(++n) + QByteArray(100000 * n, 'x');
        EXPECT_TRUE(SafeFileWriter::WriteWhole(path, content, c.mode, c.sync));
        EXPECT_EQ(Read(path), content);
        EXPECT_EQ(ModeOf(path), c.expectedMode) << n;
        EXPECT_EQ(Entries(dir.path()), QStringList{"record.ini"});
    }
    ::umask(mask);
}

TEST(SafeFileWriterTest, AnUnfinishedOrFailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("manifest.json");
    ASSERT_TRUE(SafeFileWriter::WriteWhole(path, "old", SafeFileWriter::Mode::Private, SafeFileWriter::Sync::Yes));
    {
        SafeFileWriter writer(path, SafeFileWriter::Mode::Private, SafeFileWriter::Sync::Yes);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("new, but never committed"));
        EXPECT_EQ(Entries(dir.path()).size(), 2); // the temporary file beside it
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{"manifest.json"});

    // A target whose name is taken by a folder: the rename fails, the temporary file goes.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    ASSERT_TRUE(QFile(dir.filePath("taken/inside")).open(QIODevice::WriteOnly));
    EXPECT_FALSE(SafeFileWriter::WriteWhole(
        dir.filePath("taken"), "x", SafeFileWriter::Mode::Ordinary, SafeFileWriter::Sync::No));
    EXPECT_EQ(Entries(dir.path()), (QStringList{"manifest.json", "taken"}));
    // A folder that is not there takes no file.
    EXPECT_FALSE(SafeFileWriter::WriteWhole(
        dir.filePath("missing/file"), "x", SafeFileWriter::Mode::Private, SafeFileWriter::Sync::Yes));
    // Writing before open() or after a failed open() fails, and so does the commit.
    SafeFileWriter unopened(dir.filePath("never"), SafeFileWriter::Mode::Private, SafeFileWriter::Sync::Yes);
    EXPECT_FALSE(unopened.write("x"));
    EXPECT_FALSE(unopened.commit());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("never")));
}

TEST(SafeFileWriterTest, ALinkAtTheNameIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere.txt");
    ASSERT_TRUE(
        SafeFileWriter::WriteWhole(elsewhere, "theirs", SafeFileWriter::Mode::Ordinary, SafeFileWriter::Sync::No));
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath("link.txt")));
    EXPECT_TRUE(SafeFileWriter::WriteWhole(
        dir.filePath("link.txt"), "ours", SafeFileWriter::Mode::Private, SafeFileWriter::Sync::Yes));
    EXPECT_FALSE(QFileInfo(dir.filePath("link.txt")).isSymLink());
    EXPECT_EQ(Read(dir.filePath("link.txt")), "ours");
    EXPECT_EQ(Read(elsewhere), "theirs");
}

} // namespace
