/*
 * Checks the run record, an ini file kept in the temporary folder. It is deleted when a run starts
 * and stays unwritten until the main window is shown, and its sections keep the order of their
 * first write. A symbolic link at its path is never followed, and writes do nothing when there is
 * no record at all. The file helpers work on raw bytes so the tests can compare exact file
 * contents.
 */
#include "AppTestSupport.h"

#include "app/TFormMain.h"
#include "platform/core/AppPaths.h"
#include "platform/core/IniFile.h"
#include "workflow/ComparisonSession.h"
#include "workflow/RunRecord.h"

#include <QFile>
#include <QFileInfo>

using namespace varnel;
using varnel::test::AppTest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A failed open yields a marker text rather than empty bytes, so it cannot pass for an empty
    // file and shows plainly in a failed comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // In a void helper, ASSERT_TRUE only leaves the helper, so the calling test goes on even when
    // the file could not be created.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

using RunRecordFile = AppTest;

} // namespace

TEST_F(RunRecordFile, LivesInTheTemporaryFolder)
{
    EXPECT_EQ(RunRecord::DefaultPath(), AppPaths::tempDir() + "/VarnelSettings.ini");
    // The second check ties the fixture's tempPath to the same file, so later tests can reach the
    // record through it.
    EXPECT_EQ(RunRecord::DefaultPath(), tempPath("VarnelSettings.ini"));
}

TEST_F(RunRecordFile, StartDeletesThePreviousRecordAndNothingIsWrittenBeforeTheWindowShows)
{
    const QString path = tempPath("VarnelSettings.ini");
    // Content left by an earlier run, so that deleting it at start can be seen.
    writeFile(path, "[General]\nName=previous run\n");
    ComparisonSession session(RunRecord::StartNew());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(session.Record().Path(), path);

    TFormMain::StartOptions options;
    options.session = &session;
    options.arguments = {"varnel-home"};
    options.langIni = dir.filePath("none.ini");
    auto form = TFormMain::Create(options);
    EXPECT_FALSE(QFileInfo::exists(path)) << "created but not shown";

    form->show();
    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.sections(), QStringList{"General"});
    // Keys come in the order they are written, and the test fixes that order.
    EXPECT_EQ(ini.keys("General"), QStringList({"Name", "Started", "Application", "Version", "Size"}));
    EXPECT_EQ(ini.value("General", "Name"), "Varnel V1");
    EXPECT_EQ(ini.value("General", "Application"), AppPaths::programFile());
    EXPECT_EQ(ini.value("General", "Version"), "1.0.0");
    EXPECT_EQ(ini.value("General", "Size").toLongLong(), QFileInfo(AppPaths::programFile()).size());
    // Only its presence is checked, because the start time differs from run to run.
    EXPECT_FALSE(ini.value("General", "Started").isEmpty());
    form->close();
}

TEST_F(RunRecordFile, SectionsKeepFirstWriteOrderAndLaterWritesReplaceValues)
{
    // Write is callable on a const record.
    const RunRecord settings(tempPath("record.ini"));
    settings.Write("General", "Name", "Varnel V1");
    settings.Write("FormMain", "Swap", "0");
    settings.Write("FrameShowTrafo", "EstPpMM", "10.25");
    settings.Write("FormMain", "Swap", "1");
    // Expected: Swap keeps its place with the value 1, Size joins General after Name, and General
    // stays first; every section ends with an empty line.
    settings.Write("General", "Size", "42");
    EXPECT_EQ(readAll(settings.Path()),
              "[General]\nName=Varnel V1\nSize=42\n\n[FormMain]\nSwap=1\n\n[FrameShowTrafo]\nEstPpMM=10.25\n\n");
}

TEST_F(RunRecordFile, LinksPlantedAtTheRecordAreNeverFollowed)
{
    const QString victim = dir.filePath("victim.txt");
    writeFile(victim, "precious");
    const QString path = tempPath("VarnelSettings.ini");

    // A link present when the program starts is removed, its target left alone.
    ASSERT_TRUE(QFile::link(victim, path));
    // StartNew removes the link itself rather than deleting or truncating its target.
    const RunRecord settings = RunRecord::StartNew();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(victim), "precious");

    // A link planted between two writes is replaced by the record.
    settings.Write("General", "Name", "Varnel V1");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(victim, path));
    // The written file holds only FormMain, so the earlier General section does not come back once
    // the link is replaced.
    settings.Write("FormMain", "Swap", "0");
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(path), "[FormMain]\nSwap=0\n\n");
}

TEST_F(RunRecordFile, WithoutARecordWritesAreSkipped)
{
    // A default-built record has no file, so every write is skipped.
    const RunRecord none;
    ASSERT_FALSE(none.IsWritten());
    none.WriteSwap(false);
    EXPECT_FALSE(QFileInfo::exists(tempPath("VarnelSettings.ini")));
}
