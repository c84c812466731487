// A generated pair replayed through the whole program: results.json has every documented key,
// and against the truth every mole is found and paired, the grown, darkened and new moles are
// flagged and the unchanged ones are not, and the vanished mole is reported.
#include "Evaluation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tools are started from the build folder fixed at compile time, so the test runs the binaries
// just built and never a copy found on the search path.
const QString Bin = QStringLiteral(VARNEL_BINARY_DIR);

QJsonObject ReadJson(const QString& path)
{
    QFile f(path);
    // A missing file or text that is not a JSON object gives an empty object, so a failed step
    // shows up in the checks below instead of stopping here.
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// Standard output and error are merged so that one string carries the whole log into the assertion
// message; a crashed tool gives -1, which can never pass as exit code 0.
int RunTool(const QString& program, const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Bin + "/" + program, args);
    p.waitForFinished(300000);
    *output = QString::fromLocal8Bit(p.readAll());
    // The wait is capped at 300000 ms, five minutes, per tool.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(ReplayAgainstTruth, EveryChangeIsFoundPairedAndFlagged)
{
    QTemporaryDir dir;
    QString output;
    // The generator writes the pair into pair/ with seed 1 and one vanished mole, including the
    // record.ini and truth.json that the next steps read.
    ASSERT_EQ(RunTool("varnel-photogen", {"--seed", "1", "--vanish", "1", "--quiet", "--out-dir", dir.filePath("pair")}, &output), 0)
        << output.toStdString();
    // The replay reads the generated record and writes crops.json and results.json into out/, so
    // it must run after the generator.
    ASSERT_EQ(RunTool("varnel-home", {"--replay", dir.filePath("pair/record.ini"), "--out-dir", dir.filePath("out")}, &output), 0)
        << output.toStdString();

    const QJsonObject truth = ReadJson(dir.filePath("pair/truth.json"));
    const QJsonObject crops = ReadJson(dir.filePath("out/crops.json"));
    const QJsonObject results = ReadJson(dir.filePath("out/results.json"));
    for (const char* key : {"record", "pixels_per_mm", "region", "trafo", "scale_factor_baseline", "scale_factor_followup",
                            "limit", "naevi", "pairs", "counts", "timings_ms"})
        EXPECT_TRUE(results.contains(key)) << key;
    // Only the first naevus is checked for its keys.
    const QJsonObject naevus = results["naevi"].toArray().first().toObject();
    for (const char* key : {"image", "id", "x", "y", "area_px", "area_mm2", "perimeter_px", "form", "brightness",
                            "brightness_p10", "brightness_skin", "score_find", "score", "accepted", "state", "partner",
                            "score_suspicious", "translation_mm"})
        EXPECT_TRUE(naevus.contains(key)) << key;
    for (const char* key : {"registration", "detection", "matching", "total"})
        EXPECT_TRUE(results["timings_ms"].toObject().contains(key)) << key;

    evaluate::Counts c;
    QString error;
    ASSERT_TRUE(evaluate::Score(truth, crops, results, c, &error)) << error.toStdString();
    // On a failure the list of misses is printed, naming each mole that was not found, not paired
    // or wrongly flagged.
    EXPECT_EQ(c.foundEnds, c.truthEnds) << c.misses.join('\n').toStdString();
    EXPECT_EQ(c.paired, c.pairable) << c.misses.join('\n').toStdString();
    // Without this check a case with no changed mole would pass the next equality as 0 == 0.
    EXPECT_GT(c.changed, 0);
    EXPECT_EQ(c.changedFlagged, c.changed) << c.misses.join('\n').toStdString();
    // Every flagged mole must be a changed one, so an unchanged mole shown as suspicious fails
    // here.
    EXPECT_EQ(c.flaggedChanged, c.flagged) << c.misses.join('\n').toStdString();

    // The vanished mole is a baseline row without follow-up partner.
    int baselineOnly = 0;
    // A row whose follow-up is null is a baseline mole left without a partner.
    for (const QJsonValue& p : results["pairs"].toArray())
        if (p.toObject()["followup"].isNull())
            ++baselineOnly;
    EXPECT_GE(baselineOnly, 1);
}

} // namespace
