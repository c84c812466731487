// A person's run through the wizard from the photographs to the analysis page, and a replay of
// the run record it left: the replay must cut and correct exactly the same crops.
#include "app/AppTestSupport.h"
#include "support/RegionWidthAnswer.h"

#include "workflow/ImageLoading.h"
#include "workflow/RunReplay.h"
#include "app/TFormMain.h"
#include "app/TFrameShowAnalysis.h"
#include "app/TFrameShowSkinTone.h"
#include "app/TPanelLoadImages.h"
#include "workflow/ComparisonSession.h"

#include <QAbstractButton>
#include <QProcess>

using namespace varnel;

namespace {
class WizardReplay : public test::AppTest {};
} // namespace

TEST_F(WizardReplay, RunAndReplayOfItsRecordGiveIdenticalCrops)
{
    const QString pairDir = dir.filePath("pair");
    QProcess gen;
    gen.start(QStringLiteral(VARNEL_BINARY_DIR) + "/varnel-photogen",
              {"--seed", "5", "--size", "460x340", "--followup-size", "520x400", "--quiet", "--out-dir", pairDir});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0);

    auto session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
    TFormMain::StartOptions options;
    options.arguments = {"varnel-home"};
    options.langIni = dir.filePath("no-Lang.ini");
    options.session = session.get();
    auto form = TFormMain::Create(options);
    const QDateTime older(QDate(2026, 1, 5), QTime(9, 0)), newer(QDate(2026, 4, 5), QTime(9, 0));
    for (bool followup : {false, true}) {
        const QString path = pairDir + (followup ? "/followup.jpg" : "/baseline.jpg");
        form->PanelLoadImages()->SetPicture(followup, {DecodePhotograph(path).picture, path, followup ? newer : older, 0});
    }

    test::RegionWidthAnswer width(QStringLiteral("11"));
    for (int page = TFormMain::PageLoadImages; page <= TFormMain::PageShowSkinTone; ++page) {
        ASSERT_EQ(form->CurrentPage(), page);
        form->NextButton(page)->click();
    }
    ASSERT_EQ(form->CurrentPage(), TFormMain::PageShowAnalysis);
    // The only question: the lesion page doubts its default markers (answered "Yes").
    for (const auto& r : dialogs->asked)
        EXPECT_EQ(r.text, "The markers do not seem to sit on matching moles. Continue anyway?");

    const QImage cropL = form->FrameShowSkinTone()->CropBaseline();
    const QImage cropR = form->FrameShowSkinTone()->CropFollowup();
    EXPECT_EQ(form->FrameShowAnalysis()->Baseline(), cropL);
    EXPECT_EQ(form->FrameShowAnalysis()->Followup(), cropR);
    EXPECT_EQ(form->FrameShowAnalysis()->PixelsPerMM(), form->PixelsPerMM());
    EXPECT_GT(form->PixelsPerMM(), 0.0);

    // The person went on past the doubted default markers; the replay is told the same.
    ReplayOptions goOn;
    goOn.acceptDoubtfulFit = true;
    const ReplayOutcome replay = ReplayRecord(session->Record().Path(), goOn);
    ASSERT_TRUE(replay.ok) << replay.error.toStdString();
    EXPECT_EQ(replay.cropBaseline, cropL);
    EXPECT_EQ(replay.cropFollowup, cropR);
    EXPECT_DOUBLE_EQ(replay.crops["pixels_per_mm"].toDouble(), form->PixelsPerMM());

    form.reset();
    session.reset();
}
