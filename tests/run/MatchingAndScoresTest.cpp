// Pairing follow-up with baseline moles, change scores, states and result rows, on moles made
// by hand (position, odds, size and contrast are all the matching and scoring read).
#include "analysis/NaevusImage.h"
#include "analysis/NaevusPair.h"
#include "analysis/NaevMatch.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

constexpr double Ppmm = 10.0;

// Two empty images linked as partners.
struct Pair {
    TNaevusImage base{QStringLiteral("NIL")};
    TNaevusImage follow{QStringLiteral("NIR")};
    Pair()
    {
        base.Reset();
        follow.Reset();
        base.Partner = &follow;
        follow.Partner = &base;
        base.SetPixelsPerMM(Ppmm);
        follow.SetPixelsPerMM(Ppmm);
    }
};

// A mole at (xMm, yMm) with the given odds, equivalent diameter and contrast (skin 180).
TNaevus* AddMole(TNaevusImage& image, double xMm, double yMm, double odds = 5.0, double diameterMm = 3.0,
                 double contrast = 40.0, bool accepted = true)
{
    auto n = std::make_unique<TNaevus>(&image, Ppmm);
    n->CMInPixel->x = xMm * Ppmm;
    n->CMInPixel->y = yMm * Ppmm;
    n->ScoreNaevusFind = odds;
    n->AreaInPixel = M_PI * diameterMm * diameterMm / 4.0 * Ppmm * Ppmm;
    n->BrightnessSkin = 180.0;
    n->Brightness = 180.0 - contrast;
    n->Accepted = accepted;
    TNaevus* raw = n.get();
    (accepted ? image.Naevi : image.NaeviDeselected)->Add(std::move(n));
    return raw;
}

void Match(Pair& p, double radius = 5.0)
{
    TNMLocal matcher(&p.follow);
    matcher.PairNaevi(radius);
}

TEST(NaevusMatching, NearestFirstEachMoleOnce)
{
    // F1 at (10, 10), F2 at (13, 10); B1 at (11, 10) is 1 mm from F1 and 2 mm from F2, B2 at
    // (16, 10) 3 mm from F2: F1-B1 forms first, F2-B1 is skipped, F2-B2 forms. Without B2, F2
    // stays alone.
    for (bool withB2 : {true, false}) {
        Pair p;
        TNaevus* f1 = AddMole(p.follow, 10, 10);
        TNaevus* f2 = AddMole(p.follow, 13, 10);
        TNaevus* b1 = AddMole(p.base, 11, 10);
        TNaevus* b2 = withB2 ? AddMole(p.base, 16, 10) : nullptr;
        Match(p);
        EXPECT_EQ(f1->Partner, b1);
        EXPECT_EQ(b1->Partner, f1);
        EXPECT_EQ(f2->Partner, b2) << "with B2: " << withB2;
        EXPECT_EQ(f1->tempint, 1);
        EXPECT_EQ(f2->tempint, withB2 ? 1 : 0);
    }
}

TEST(NaevusMatching, PredictionUsesTranslationAndRadiusIsInclusive)
{
    struct Row {
        double baseX;
        bool paired;
    } rows[] = {{25.0, true}, {25.0001, false}, {16.0, true}};
    for (const Row& r : rows) {
        Pair p;
        TNaevus* f = AddMole(p.follow, 10, 10);
        f->Translation->x = 10.0;  // predicts (20, 10) in the baseline
        TNaevus* b = AddMole(p.base, r.baseX, 10);
        Match(p);
        EXPECT_EQ(f->Partner == b, r.paired) << "baseline at x = " << r.baseX;
    }
}

TEST(NaevusMatching, WidenedAcceptanceKeepsOnlyPairedWeakMoles)
{
    Pair p;
    AddMole(p.follow, 10, 10);
    TNaevus* weakNear = AddMole(p.base, 10.5, 10, 1.3, 3.0, 40.0, false);
    TNaevus* weakFar = AddMole(p.base, 40, 40, 1.3, 3.0, 40.0, false);
    TNaevus* tooWeak = AddMole(p.base, 30, 30, 1.1, 3.0, 40.0, false);
    Match(p);
    EXPECT_TRUE(weakNear->Accepted);
    EXPECT_NE(weakNear->Partner, nullptr);
    EXPECT_FALSE(weakFar->Accepted);
    EXPECT_FALSE(tooWeak->Accepted);
    EXPECT_EQ(p.base.Count(), 1);
    EXPECT_EQ(p.base.NaeviDeselected->Count(), 2);
}

TEST(NaevusMatching, PairedBeforeTheRunIsNeverPairedAgain)
{
    Pair p;
    TNaevus* f = AddMole(p.follow, 10, 10);
    TNaevus* b = AddMole(p.base, 10, 10);
    TNaevus* other = AddMole(p.follow, 10.2, 10);
    TNaevus* earlier = AddMole(p.base, 50, 50);
    f->Partner = earlier;
    earlier->Partner = f;
    Match(p);
    EXPECT_EQ(f->Partner, earlier);
    EXPECT_EQ(b->Partner, other);
}

TEST(NaevusMatching, EqualCostsFollowTheQuicksortOrder)
{
    // Two follow-up moles at the same distance from one baseline mole: costs (k = 0, 1) are equal;
    // the quicksort over [c, c] swaps entries 0 and 1 (pivot at index 0, i and j meet), so k = 1
    // comes first and the second follow-up mole gets the partner.
    Pair p;
    TNaevus* f1 = AddMole(p.follow, 9, 10);
    TNaevus* f2 = AddMole(p.follow, 11, 10);
    TNaevus* b = AddMole(p.base, 10, 10);
    Match(p);
    EXPECT_EQ(b->Partner, f2);
    EXPECT_EQ(f1->Partner, nullptr);
}

TEST(NaevusMatching, WithoutPartnerImageReportsAndDoesNothing)
{
    TNaevusImage lonely(QStringLiteral("NIR"));
    lonely.Reset();
    TNMLocal matcher(&lonely);
    EXPECT_EQ(matcher.PartnerImage, nullptr);
    matcher.PairNaevi(5.0);
}

TEST(ConspicuityScore, WorkedCases)
{
    Pair p;
    struct Row {
        const char* what;
        double dn, cn, dp, cp;  // dp < 0: no partner
        double expected, tolerance;
    } rows[] = {
        {"new 3 mm at contrast 60", 3.0, 60, -1, 0, 3.0 - 2 * std::exp(-5.0) + 6.0 - 2.5, 1e-9},
        {"new 1 mm at contrast 12", 1.0, 12, -1, 0, -1.3, 1e-9},
        {"unchanged 4 mm at contrast 40", 4.0, 40, 4.0, 40, -1.0, 1e-9},
        {"grown 4 to 5.5 mm at contrast 40", 5.5, 40, 4.0, 40, 0.5, 1e-9},
        {"lightened 4 mm, 40 to 20", 4.0, 20, 4.0, 40, -1.0, 1e-9},
        {"darkened 4 mm, 40 to 60", 4.0, 60, 4.0, 40, 2.0 - 1.0, 1e-9},
    };
    for (const Row& r : rows) {
        TNaevus* n = AddMole(p.follow, 10, 10, 5.0, r.dn, r.cn);
        TNaevus* partner = r.dp > 0 ? AddMole(p.base, 10, 10, 5.0, r.dp, r.cp) : nullptr;
        EXPECT_NEAR(ConspicuityScore(n, partner), r.expected, r.tolerance) << r.what;
    }
}

TEST(Assessment, StatesScoresRangeAndRows)
{
    Pair p;
    TNaevus* grown = AddMole(p.follow, 10, 10, 5.0, 5.5);
    TNaevus* grownBefore = AddMole(p.base, 10, 10, 5.0, 4.0);
    TNaevus* same = AddMole(p.follow, 30, 10, 5.0, 4.0);
    TNaevus* sameBefore = AddMole(p.base, 30, 10, 5.0, 4.0);
    TNaevus* fresh = AddMole(p.follow, 50, 10, 5.0, 3.0, 60);
    TNaevus* gone = AddMole(p.base, 70, 10);
    Match(p);
    ASSERT_EQ(grown->Partner, grownBefore);
    ASSERT_EQ(same->Partner, sameBefore);

    p.base.ConspicuityLimit = p.follow.ConspicuityLimit = 0.0;
    TAssessment a = AssessAll(p.base, p.follow);
    EXPECT_EQ(gone->ScoreSuspicious, -1e100);
    EXPECT_EQ(grownBefore->ScoreSuspicious, grown->ScoreSuspicious);
    const double top = fresh->ScoreSuspicious;
    EXPECT_EQ(a.SliderRange, int(std::ceil(top * 100)) + 1);
    EXPECT_EQ(fresh->NaevusState, 3);
    EXPECT_EQ(gone->NaevusState, 3);
    EXPECT_EQ(StateColour(fresh), 0x0000FFu);  // a new mole is red
    EXPECT_EQ(StateColour(gone), 0xFF0000u);   // a vanished one blue
    ASSERT_EQ(a.Pairs.size(), 4u);
    EXPECT_EQ(a.Pairs[3]->NaevusL, gone);
    EXPECT_EQ(a.Pairs[3]->NaevusR, nullptr);

    UpdateStates(p.base, p.follow, true);
    EXPECT_EQ(grown->NaevusState, 2);
    EXPECT_EQ(grownBefore->NaevusState, 2);
    EXPECT_EQ(same->NaevusState, 1);
    EXPECT_FALSE(same->Visible);
    EXPECT_FALSE(sameBefore->Visible);
    EXPECT_EQ(StateColour(same), 0x00FF00u);

    const std::vector<TNaevusPair*> rows = ResultOrder(a.Pairs);
    EXPECT_EQ(rows[0]->NaevusR, fresh);
    EXPECT_EQ(rows[1]->NaevusR, grown);
    EXPECT_EQ(rows[2]->NaevusR, same);
    EXPECT_EQ(rows[3]->NaevusL, gone);

    // A score equal to the limit is conspicuous.
    p.follow.ConspicuityLimit = same->ScoreSuspicious;
    EXPECT_TRUE(same->IsConspicuous());
}

TEST(Assessment, SmallScoresGiveTheSmallestSlider)
{
    Pair p;
    AddMole(p.follow, 10, 10, 5.0, 4.0);
    AddMole(p.base, 10, 10, 5.0, 4.0);
    Match(p);
    EXPECT_EQ(AssessAll(p.base, p.follow).SliderRange, 101);
    Pair empty;
    const TAssessment none = AssessAll(empty.base, empty.follow);
    EXPECT_EQ(none.SliderRange, 101);
    EXPECT_TRUE(none.Pairs.empty());
}

} // namespace
