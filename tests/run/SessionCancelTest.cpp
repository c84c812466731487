// A cancelled analysis leaves the comparison as it was before the skin-tone step started it.
#include "support/SyntheticSkin.h"

#include "analysis/AnalysisRun.h"
#include "workflow/ComparisonSession.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(SessionCancel, AbandonedRunRestoresTheCropsAndTheSkinTone)
{
    const QImage l = test::SkinWithDiscs({300, 200}, {{{150, 100}, 8, 60}}, 3);
    QImage r = test::SkinWithDiscs({300, 200}, {{{152, 101}, 9, 70}}, 4);
    // The follow-up photographed redder: the correction changes both crops.
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const QRgb p = r.pixel(x, y);
            r.setPixel(x, y, qRgb(std::min(255, qRed(p) + 20), qGreen(p), qBlue(p)));
        }

    ComparisonSession session;
    session.SetCrops(l, r);
    session.SetPixelsPerMm(8.0);
    ASSERT_FALSE(session.Done(ComparisonSession::Step::SkinTone));
    const SkinToneResult first = session.CorrectSkinTone(60, 60, 40);
    ASSERT_TRUE(first.success);
    ASSERT_GT(first.dR, 5);
    ASSERT_NE(session.CropBaseline(), l);

    TAnalysisRun& run = session.StartAnalysis(session.CropBaseline(), session.CropFollowup(), 8.0);
    TAnalysisSinks sinks;
    sinks.StageBegins = [&run](TAnalysisStage s) {
        if (s == TAnalysisStage::Moles)
            run.Cancel();
    };
    EXPECT_EQ(run.Run(sinks), TRunOutcome::Cancelled);
    session.AbandonAnalysis();

    EXPECT_EQ(session.Run(), nullptr);
    EXPECT_FALSE(session.Done(ComparisonSession::Step::Analysis));
    EXPECT_FALSE(session.Done(ComparisonSession::Step::SkinTone));
    EXPECT_EQ(session.CropBaseline(), l);
    EXPECT_EQ(session.CropFollowup(), r);
    EXPECT_EQ(session.SkinToneShift(), 0.0);
    EXPECT_EQ(session.PixelsPerMm(), 8.0);

    // Started again, the same correction and a whole run.
    const SkinToneResult again = session.CorrectSkinTone(60, 60, 40);
    EXPECT_TRUE(again.success);
    EXPECT_EQ(again.dR, first.dR);
    TAnalysisRun& second = session.StartAnalysis(session.CropBaseline(), session.CropFollowup(), 8.0);
    EXPECT_EQ(second.Run(), TRunOutcome::Finished);
    session.FinishAnalysis();
    EXPECT_TRUE(session.Done(ComparisonSession::Step::Analysis));
    // A finished run is nothing to abandon back to: the crops stay corrected.
    const QImage corrected = session.CropBaseline();
    session.AbandonAnalysis();
    EXPECT_EQ(session.CropBaseline(), corrected);
}
