// One comparison without any window: a session filled from a generated pair's run record runs its
// steps to the analysis results, writes its own run record on the way, and that record replays to
// the same crops and results.
#include "analysis/AnalysisRun.h"
#include "analysis/ResultsJson.h"
#include "platform/core/IniFile.h"
#include "workflow/ComparisonSession.h"
#include "workflow/RunRecord.h"
#include "workflow/RunReplay.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varnel;
using Step = ComparisonSession::Step;

namespace {

class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QProcess p;
        p.start(QStringLiteral(VARNEL_BINARY_DIR) + "/varnel-photogen",
                {"--seed", "11", "--size", "480x360", "--followup-size", "520x380", "--moles", "12", "--quiet",
                 "--out-dir", s_dir->filePath("pair")});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString PairFile(const QString& name) { return s_dir->filePath("pair/" + name); }

    static QTemporaryDir* s_dir;
};

QTemporaryDir* SessionTest::s_dir = nullptr;

TEST_F(SessionTest, RunsFromARecordToResultsAndSaysWhichStepsAreDone)
{
    const RunRecordRead read = ReadRunRecordChoices(PairFile("record.ini"));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    const RunRecordChoices& c = read.choices;

    QTemporaryDir out;
    const QString written = out.filePath("VarnelSettings.ini");
    ComparisonSession session(RunRecord::StartNew(written));
    const auto done = [&] {
        std::vector<bool> d;
        for (Step s : {Step::Photographs, Step::Pairing, Step::Transformation, Step::Region, Step::Crops,
                       Step::SkinTone, Step::Analysis})
            d.push_back(session.Done(s));
        return d;
    };
    EXPECT_EQ(done(), std::vector<bool>(7, false));

    const QDir pairDir(s_dir->filePath("pair"));
    ASSERT_TRUE(session.LoadPhotograph(false, c.baselineName, c.angleBaseline, pairDir).ok);
    EXPECT_FALSE(session.Done(Step::Photographs)) << "one photograph only";
    ASSERT_TRUE(session.LoadPhotograph(true, c.followupName, c.angleFollowup, pairDir).ok);
    const QString dataTexts[2] = {"baseline info", "follow-up info"};
    session.RecordSwap(false);
    session.RecordPhotographs(dataTexts);
    ASSERT_TRUE(session.CombinePhotographs());
    session.RecordMarkers(c.markers);
    ASSERT_TRUE(session.FitTransformation(c.markers));
    EXPECT_EQ(done(), std::vector<bool>({true, true, true, false, false, false, false}));

    ASSERT_TRUE(session.EvaluateRegion(c.region, c.widthText).accepted());
    session.CutCrops(session.WarpedBaseline(), session.Pair().pictureR);
    EXPECT_EQ(session.CropBaseline().size(), c.region.size());
    ASSERT_TRUE(session.CorrectSkinTone(c.spotX, c.spotY, c.spotWidth).success);
    EXPECT_EQ(done(), std::vector<bool>({true, true, true, true, true, true, false}));

    TAnalysisRun& run = session.Analyse();
    EXPECT_EQ(done(), std::vector<bool>(7, true));
    EXPECT_GT(run.ImageL->Count(), 0);
    EXPECT_FALSE(run.Assessment.Pairs.empty());

    // The replay of the generated record computes the same.
    ReplayOutcome replay = ReplayRecord(PairFile("record.ini"));
    ASSERT_TRUE(replay.ok) << replay.error.toStdString();
    EXPECT_EQ(replay.cropBaseline, session.CropBaseline());
    EXPECT_EQ(replay.cropFollowup, session.CropFollowup());
    AnalyseCrops(replay);
    ASSERT_NE(replay.run, nullptr);
    const QJsonObject a = AnalysisResultsJson(run), b = AnalysisResultsJson(*replay.run);
    EXPECT_EQ(a["counts"], b["counts"]);
    EXPECT_EQ(a["slider_range"], b["slider_range"]);
    ASSERT_EQ(a["pairs"].toArray().size(), b["pairs"].toArray().size());
    for (qsizetype i = 0; i < a["pairs"].toArray().size(); ++i)
        EXPECT_EQ(a["pairs"].toArray()[i].toObject()["score_suspicious"], b["pairs"].toArray()[i].toObject()["score_suspicious"]);

    // The session wrote the keys a replay reads, in the order of the pages.
    IniFile ini;
    ASSERT_TRUE(ini.load(written));
    EXPECT_EQ(ini.sections(), QStringList({"FormMain", "FrameMoleMapping", "FormEnterRegionSize", "FrameShowTrafo",
                                            "FrameShowSkinTone", "FrameShowAnalysis"}));
    EXPECT_EQ(ini.keys("FormMain"), QStringList({"Swap", "EditImageL", "EditImageDataL", "AngleL", "EditImageR",
                                                 "EditImageDataR", "AngleR"}));
    EXPECT_EQ(ini.value("FormMain", "EditImageDataR"), "follow-up info");
    EXPECT_EQ(ini.keys("FrameShowSkinTone"), QStringList({"gnLCenterX", "gnLCenterY", "gnLWidth", "NAdaptRGB", "l"}));
    EXPECT_EQ(ini.value("FrameShowAnalysis", "NaevusImageL"), QString::number(run.ImageL->Count()));
    QFile::copy(written, pairDir.filePath("session.ini"));
    const ReplayOutcome again = ReplayRecord(pairDir.filePath("session.ini"));
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.cropBaseline, session.CropBaseline());
    EXPECT_EQ(again.crops["trafo"], replay.crops["trafo"]);
}

TEST_F(SessionTest, StepsRefuseWhatTheyCannotUse)
{
    ComparisonSession session;
    const QDir pairDir(s_dir->filePath("pair"));
    // Nothing to join before both photographs are there; a record-less session writes nothing.
    EXPECT_FALSE(session.CombinePhotographs());
    const StepResult missing = session.LoadPhotograph(false, "no-such.jpg", 0, pairDir);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("no-such.jpg"));
    const StepResult turned = session.LoadPhotograph(false, "baseline.jpg", 45, pairDir);
    EXPECT_FALSE(turned.ok);
    EXPECT_TRUE(turned.error.contains("no multiple of 90 degrees"));
    ASSERT_TRUE(session.LoadPhotograph(false, "baseline.jpg", 0, pairDir).ok);
    ASSERT_TRUE(session.LoadPhotograph(true, "followup.jpg", 0, pairDir).ok);
    ASSERT_TRUE(session.CombinePhotographs());
    // Three points on a line fit no transformation; the previous one stays.
    LesionMarkers line;
    for (int i = 0; i < 3; ++i)
        line[std::size_t(i)] = {QString(QChar('A' + i)), QPoint(10 + 10 * i, 10),
                                QPoint(session.Pair().layout.offset + 10 + 10 * i, 10)};
    session.Trafo().tx = 7.5;
    EXPECT_FALSE(session.FitTransformation(line));
    EXPECT_EQ(session.Trafo().tx, 7.5);
    EXPECT_FALSE(session.Done(ComparisonSession::Step::Transformation));
    EXPECT_FALSE(session.Record().IsWritten());
}

} // namespace
