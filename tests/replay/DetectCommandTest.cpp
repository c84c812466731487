// varnel-detect takes its picture as the replay takes a photograph, and refuses what is no
// scale, before anything is written.
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Directory of the built tools, set at compile time by VARNEL_BINARY_DIR.
const QString Bin = QStringLiteral(VARNEL_BINARY_DIR);

struct DetectRun {
    int exitCode = -1;
    bool finished = false;
    QString err;
};

// Runs varnel-detect and waits up to 30 s. A run that does not finish is killed and reaped. A kill
// or crash reports exit code -1, so it can never pass as the expected exit code 1.
DetectRun Detect(const QStringList& args)
{
    QProcess p;
    p.start(Bin + "/varnel-detect", args);
    DetectRun r;
    r.finished = p.waitForFinished(30000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class DetectCommandTest : public ::testing::Test {
protected:
    // Generates one picture pair for the whole suite, with a fixed seed, 400x300 and 8 moles. The
    // directory lives on the heap until TearDownTestSuite.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QProcess gen;
        gen.start(Bin + "/varnel-photogen", {"--seed", "3", "--size", "400x300", "--moles", "8", "--quiet", "--out-dir", s_dir->filePath("pair")});
        ASSERT_TRUE(gen.waitForFinished(60000));
        ASSERT_EQ(gen.exitCode(), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString File(const QString& name) { return s_dir->filePath(name); }
    static QTemporaryDir* s_dir;
};
QTemporaryDir* DetectCommandTest::s_dir = nullptr;

TEST_F(DetectCommandTest, AWholePictureIsDetected)
{
    const QString out = File("whole.json");
    // The scale given on the command line must appear as pixels_per_mm in the written JSON.
    const DetectRun r = Detect({File("pair/followup.jpg"), "--pixels-per-mm", "4", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object()["pixels_per_mm"].toDouble(), 4.0);
}

TEST_F(DetectCommandTest, WhatTheReplayRefusesIsRefusedWithoutOutput)
{
    // A JPEG cut in half, as a broken copy leaves it.
    QFile whole(File("pair/followup.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(File("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Keeps only the first half of the JPEG's bytes.
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    // A FIFO nobody writes to: opening it for reading would wait forever.
    ASSERT_EQ(mkfifo(QFile::encodeName(File("fifo.jpg")).constData(), 0600), 0);

    // Each case gives a picture, a scale and a text its error output must contain. "1e999"
    // overflows a double, and the picture folder "pair" counts as not a regular file.
    const struct {
        QString picture;
        const char* scale;
        const char* inError;
    } cases[] = {
        {File("cut.jpg"), "4", "cut.jpg"},
        {File("fifo.jpg"), "4", "not a regular file"},
        {File("pair"), "4", "not a regular file"},
        {File("pair/followup.jpg"), "inf", "--pixels-per-mm"},
        {File("pair/followup.jpg"), "-inf", "--pixels-per-mm"},
        {File("pair/followup.jpg"), "nan", "--pixels-per-mm"},
        {File("pair/followup.jpg"), "0", "--pixels-per-mm"},
        {File("pair/followup.jpg"), "-2", "--pixels-per-mm"},
        {File("pair/followup.jpg"), "1e999", "--pixels-per-mm"},
    };
    for (const auto& c : cases) {
        // Every case uses the same output path, so a file left by any refused run also fails each
        // later case.
        const QString out = File("refused.json");
        const DetectRun r = Detect({c.picture, "--pixels-per-mm", c.scale, "--out", out});
        // A finished run shows the FIFO was refused without being opened for reading.
        EXPECT_TRUE(r.finished) << c.picture.toStdString();
        EXPECT_EQ(r.exitCode, 1) << c.picture.toStdString() << " " << c.scale << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.inError))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << c.picture.toStdString() << " " << c.scale;
    }
}

} // namespace
