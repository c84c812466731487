// The whole analysis on synthetic pictures whose moles are known: what it pairs and flags, the
// progress it reports, and that a second run keeps nothing of the first.
#include "support/SyntheticSkin.h"

#include "analysis/AnalysisRun.h"
#include "analysis/ResultsJson.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using varnel::test::Disc;
using varnel::test::SkinWithDiscs;

namespace {

constexpr double Ppmm = 10.0;
const QSize Size(600, 400);

const std::vector<Disc>& BaselineDiscs = varnel::test::KnownChangesBaseline();
const std::vector<Disc>& FollowupDiscs = varnel::test::KnownChangesFollowup();

class RecordingBar : public TQProgressBar {
public:
    void SetRange(int, int max) override { maximum = max; }
    void SetPosition(int p) override { positions.push_back(p); }
    int maximum = 0;
    std::vector<int> positions;
};

const TNaevus* Nearest(const TNaevusImage& image, QPointF p)
{
    const TNaevus* best = nullptr;
    double bestDistance = 1e9;
    for (int i = 0; i < image.Count(); ++i) {
        const TNaevus* n = image.Get(i);
        const double d = std::hypot(n->CMInPixel->x - p.x(), n->CMInPixel->y - p.y());
        if (d < bestDistance) {
            bestDistance = d;
            best = n;
        }
    }
    return bestDistance < 5 ? best : nullptr;
}

TEST(AnalysisRun, PairsFlagsAndReportsTheKnownChanges)
{
    TAnalysisRun run(SkinWithDiscs(Size, BaselineDiscs, 1), SkinWithDiscs(Size, FollowupDiscs, 2), Ppmm);
    RecordingBar step, detail;
    TAnalysisSinks sinks;
    sinks.StepBar = &step;
    sinks.DetailBar = &detail;
    run.Run(sinks);

    ASSERT_EQ(run.ImageL->Count(), 4);
    ASSERT_EQ(run.ImageR->Count(), 4);

    const TNaevus* a = Nearest(*run.ImageR, {103, 102});
    const TNaevus* b = Nearest(*run.ImageR, {303, 122});
    const TNaevus* e = Nearest(*run.ImageR, {403, 202});
    const TNaevus* d = Nearest(*run.ImageL, {150, 300});
    ASSERT_TRUE(a && b && e && d);
    EXPECT_EQ(a->Partner, Nearest(*run.ImageL, {100, 100}));
    EXPECT_EQ(b->Partner, Nearest(*run.ImageL, {300, 120}));
    EXPECT_EQ(e->Partner, nullptr);
    EXPECT_EQ(d->Partner, nullptr);
    EXPECT_FALSE(a->IsConspicuous());
    EXPECT_TRUE(b->IsConspicuous());
    EXPECT_TRUE(e->IsConspicuous());
    EXPECT_EQ(d->NaevusState, 3);
    EXPECT_EQ(run.ConspicuityLimit(), 0.0);

    // Rows: new E and grown B first, the vanished D last.
    const std::vector<TNaevusPair*> rows = ResultOrder(run.Assessment.Pairs);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0]->NaevusR, e);
    EXPECT_EQ(rows[1]->NaevusR, b);
    EXPECT_EQ(rows[4]->NaevusL, d);

    // The step bar reaches every milestone in order and never goes back; between them it follows
    // the shading correction, the field's cells and the detections.
    EXPECT_TRUE(std::is_sorted(step.positions.begin(), step.positions.end()))
        << ::testing::PrintToString(step.positions);
    std::vector<int> milestones{0, 20, 40, 50, 60, 70, 80, 90, 100};
    auto next = milestones.begin();
    for (int p : step.positions)
        if (next != milestones.end() && p == *next)
            ++next;
    EXPECT_EQ(next, milestones.end());
    EXPECT_GT(step.positions.size(), milestones.size());
    EXPECT_EQ(step.positions.back(), 100);

    const QJsonObject json = AnalysisResultsJson(run);
    EXPECT_EQ(json["counts"].toObject()["baseline"].toInt(), 4);
    EXPECT_EQ(json["naevi"].toArray().size(), 8);
    ASSERT_EQ(json["pairs"].toArray().size(), 5);
    const QJsonObject first = json["pairs"].toArray()[0].toObject();
    EXPECT_EQ(first["row"].toInt(), 1);
    EXPECT_EQ(first["followup"].toInt(), e->ID);
    EXPECT_TRUE(first["baseline"].isNull());
    EXPECT_TRUE(first["conspicuous"].toBool());
}

// A scale card covers skin in one photograph only: the moles it covers there cannot be compared,
// so they leave both pictures (the pictures are registered), else the grown mole B under the
// follow-up's card would read as vanished and A, whose rim alone the card touches, as shrunk.
TEST(AnalysisRun, MolesUnderAScaleCardInEitherPictureLeaveBoth)
{
    TAnalysisRun run(SkinWithDiscs(Size, BaselineDiscs, 1), SkinWithDiscs(Size, FollowupDiscs, 2), Ppmm);
    // Over B's centre in the follow-up, and over the right edge of A's rim (centre 103, radius 20).
    run.ExcludedAreas[1] = QPolygonF(QRectF(280, 100, 50, 50));
    run.ExcludedAreas[1] = run.ExcludedAreas[1].united(QPolygonF(QRectF(118, 90, 20, 20)));
    run.Run();

    EXPECT_EQ(run.ImageL->Count(), 2);
    EXPECT_EQ(run.ImageR->Count(), 2);
    for (const TNaevusImage* image : {run.ImageL.get(), run.ImageR.get()}) {
        EXPECT_EQ(Nearest(*image, {300, 120}), nullptr);
        EXPECT_EQ(Nearest(*image, {303, 122}), nullptr);
        EXPECT_EQ(Nearest(*image, {100, 100}), nullptr);
    }
    EXPECT_NE(Nearest(*run.ImageR, {483, 302}), nullptr);
}

TEST(AnalysisRun, NoMolesEndsWithZeroCountsAndTheSmallestSlider)
{
    TAnalysisRun run(SkinWithDiscs(Size, {}, 3), SkinWithDiscs(Size, {}, 4), Ppmm);
    run.Run();
    EXPECT_EQ(run.ImageL->Count(), 0);
    EXPECT_EQ(run.ImageR->Count(), 0);
    EXPECT_EQ(run.Assessment.SliderRange, 101);
    EXPECT_TRUE(run.Assessment.Pairs.empty());
}

// Moles are numbered per run: a second run starts from new moles numbered as the first run's
// were (formerly one counter ran through the whole program, so a second run got new numbers).
TEST(AnalysisRun, ASecondRunStartsFromNewMolesNumberedAfresh)
{
    TAnalysisRun run(SkinWithDiscs(Size, BaselineDiscs, 1), SkinWithDiscs(Size, FollowupDiscs, 2), Ppmm);
    run.Run();
    const QJsonObject first = AnalysisResultsJson(run);
    std::set<int> ids;
    for (const TNaevusImage* image : {run.ImageL.get(), run.ImageR.get()})
        for (int i = 0; i < image->Count(); ++i)
            ids.insert(image->Get(i)->ID);
    run.Run();
    ASSERT_EQ(run.ImageR->Count(), 4);
    EXPECT_EQ(run.Assessment.Pairs.size(), 5u);
    const QJsonObject second = AnalysisResultsJson(run);
    EXPECT_EQ(second["naevi"], first["naevi"]);
    EXPECT_EQ(second["pairs"], first["pairs"]);
    EXPECT_EQ(ids.size(), 8u);
}

// Both pictures are detected at once; the numbers do not depend on which finishes first: the
// baseline's moles come first, as with one worker.
TEST(AnalysisRun, MoleNumbersDoNotDependOnTheWorkers)
{
    QJsonObject reference;
    for (int threads : {1, 2, 3}) {
        TAnalysisRun run(SkinWithDiscs(Size, BaselineDiscs, 1), SkinWithDiscs(Size, FollowupDiscs, 2), Ppmm);
        run.ThreadCount = threads;
        run.Run();
        const QJsonObject json = AnalysisResultsJson(run);
        if (threads == 1) {
            reference = json;
            int minBaseline = 1 << 30, minFollowup = 1 << 30;
            for (const QJsonValue& v : json["naevi"].toArray()) {
                const QJsonObject n = v.toObject();
                if (n["image"].toString() == QLatin1String("baseline"))
                    minBaseline = std::min(minBaseline, n["id"].toInt());
                else
                    minFollowup = std::min(minFollowup, n["id"].toInt());
            }
            EXPECT_LT(minBaseline, minFollowup);
            continue;
        }
        EXPECT_EQ(json["naevi"], reference["naevi"]) << threads;
        EXPECT_EQ(json["pairs"], reference["pairs"]) << threads;
    }
}

} // namespace

// ---- Cancelling a run

namespace {

// Cancels its run at the n-th position it is given.
class CancellingBar : public TQProgressBar {
public:
    CancellingBar(TAnalysisRun& run, int at) : fRun(run), fAt(at) {}
    void SetRange(int, int) override {}
    void SetPosition(int) override
    {
        if (++fCount == fAt)
            fRun.Cancel();
    }
    int fCount = 0;

private:
    TAnalysisRun& fRun;
    int fAt;
};

void ExpectNothingHalfMade(const TAnalysisRun& run)
{
    EXPECT_EQ(run.ImageL, nullptr);
    EXPECT_EQ(run.ImageR, nullptr);
    EXPECT_EQ(run.Displacement, nullptr);
    EXPECT_TRUE(run.Assessment.Pairs.empty());
    EXPECT_TRUE(run.SmoothL.empty());
    EXPECT_TRUE(run.SmoothR.empty());
    // No progress bar of the run stays registered with the library.
    for (int i = 0; i < TQStatus::BarCount; ++i)
        EXPECT_EQ(QStatus.ProgressBar(i), nullptr) << i;
}

} // namespace

TEST(AnalysisRun, CancelStopsAtEveryStageAndLeavesNothingHalfMade)
{
    const QImage l = SkinWithDiscs(Size, BaselineDiscs, 1), r = SkinWithDiscs(Size, FollowupDiscs, 2);
    const TAnalysisStage stages[] = {TAnalysisStage::Lighting, TAnalysisStage::Displacement, TAnalysisStage::Moles,
                                     TAnalysisStage::Pairing, TAnalysisStage::Scoring};
    for (TAnalysisStage at : stages) {
        SCOPED_TRACE(int(at));
        TAnalysisRun run(l, r, Ppmm);
        std::vector<TAnalysisStage> begun;
        TAnalysisSinks sinks;
        sinks.StageBegins = [&](TAnalysisStage s) {
            begun.push_back(s);
            if (s == at)
                run.Cancel();
        };
        EXPECT_EQ(run.Run(sinks), TRunOutcome::Cancelled);
        // The stage that saw the flag was the last one begun.
        EXPECT_EQ(begun.back(), at);
        ExpectNothingHalfMade(run);
        EXPECT_EQ(run.BitmapL, l.convertToFormat(QImage::Format_RGB888));
    }

    // Cancelled before it starts: no stage begins.
    TAnalysisRun early(l, r, Ppmm);
    early.Cancel();
    int begun = 0;
    TAnalysisSinks sinks;
    sinks.StageBegins = [&](TAnalysisStage) { ++begun; };
    EXPECT_EQ(early.Run(sinks), TRunOutcome::Cancelled);
    EXPECT_EQ(begun, 0);
    ExpectNothingHalfMade(early);
}

TEST(AnalysisRun, CancelInsideTheFieldAndTheDetectionsStopsTheWorkers)
{
    const QImage l = SkinWithDiscs(Size, BaselineDiscs, 1), r = SkinWithDiscs(Size, FollowupDiscs, 2);
    TAnalysisRun whole(l, r, Ppmm);
    ASSERT_EQ(whole.Run(), TRunOutcome::Finished);
    const int moles = whole.ImageR->Count();

    // The detail bar moves inside the shading correction, the field's cells and the candidates
    // of both detections: a cancel at its first, middle and late positions lands in each.
    RecordingBar counter;
    {
        TAnalysisRun probe(l, r, Ppmm);
        TAnalysisSinks sinks;
        sinks.DetailBar = &counter;
        probe.Run(sinks);
    }
    const int positions = int(counter.positions.size());
    ASSERT_GT(positions, 10);
    for (int at : {1, positions / 3, positions / 2, positions - 3}) {
        SCOPED_TRACE(at);
        TAnalysisRun run(l, r, Ppmm);
        run.ThreadCount = 2;
        CancellingBar bar(run, at);
        TAnalysisSinks sinks;
        sinks.DetailBar = &bar;
        EXPECT_EQ(run.Run(sinks), TRunOutcome::Cancelled);
        ExpectNothingHalfMade(run);
    }

    // Nothing of the cancelled runs reaches a later one.
    TAnalysisRun again(l, r, Ppmm);
    ASSERT_EQ(again.Run(), TRunOutcome::Finished);
    EXPECT_EQ(again.ImageR->Count(), moles);
    EXPECT_EQ(again.Assessment.Pairs.size(), whole.Assessment.Pairs.size());
}
