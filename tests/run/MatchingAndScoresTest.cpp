// Pairing follow-up with baseline moles, change scores, states and result rows, on moles made
// by hand (position, odds, size and contrast are all the matching and scoring read).
#include "analysis/GrowthPairing.h"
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
    EXPECT_EQ(matcher.Outcome.error, "Internal error #29: No corresponding Image");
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

// The same moles photographed k times brighter (or darker) weeks later: every grey level of the
// follow-up times k; the skin-tone step then moves both pictures' grey levels halfway towards
// each other on the skin (shift = (skin k - skin) / 2). An unchanged mole must score as in an
// equal pair, a mole that really darkened must still count; the plain difference of contrasts
// flagged the unchanged mole of a 10 % brighter follow-up.
TEST(ConspicuityScore, ExposureOfTheFollowUpDoesNotCount)
{
    Pair p;
    constexpr double Skin = 180.0;
    struct Row {
        const char* what;
        double gain, cp, cn;  // contrasts as an equally exposed follow-up would show them
        double shiftShare;    // share of the brightness difference the skin-tone step took away
        double expected;
    } rows[] = {
        {"unchanged, 10 % brighter", 1.1, 120, 120, 1.0, -1.0},
        {"unchanged, 10 % darker", 0.9, 120, 120, 1.0, -1.0},
        {"unchanged, 7 % brighter, light left as it was", 1.07, 90, 90, 0.0, -1.0},
        {"darkened 40 to 60, 10 % brighter", 1.1, 40, 60, 1.0, 2.0 - 1.0},
        {"darkened 40 to 60, 10 % darker", 0.9, 40, 60, 1.0, 2.0 - 1.0},
    };
    for (const Row& r : rows) {
        const double shift = (Skin * r.gain - Skin) / 2 * r.shiftShare;
        TNaevus* n = AddMole(p.follow, 10, 10, 5.0, 4.0);
        TNaevus* partner = AddMole(p.base, 10, 10, 5.0, 4.0);
        partner->BrightnessSkin = Skin + shift;
        partner->Brightness = Skin - r.cp + shift;
        n->BrightnessSkin = Skin * r.gain - shift;
        n->Brightness = (Skin - r.cn) * r.gain - shift;
        EXPECT_NEAR(ConspicuityScore(n, partner, shift), r.expected, 1e-9) << r.what;
    }
    // What the plain difference of contrasts made of the first row: "Check" at limit 0.
    TNaevus* n = AddMole(p.follow, 10, 10, 5.0, 4.0);
    TNaevus* partner = AddMole(p.base, 10, 10, 5.0, 4.0);
    partner->BrightnessSkin = 189.0;
    partner->Brightness = 69.0;
    n->BrightnessSkin = 189.0;
    n->Brightness = 57.0;
    EXPECT_GT(ConspicuityScore(n, partner), 0.0);
    EXPECT_NEAR(ConspicuityScore(n, partner, 9.0), -1.0, 1e-9);
}

// A mole that the picture's edge cuts shows only its part inside, so the part's size in the two
// photographs says nothing about growth: such a pair counts its darkening only.
TEST(ConspicuityScore, AMoleCutByTheEdgeCountsNoGrowth)
{
    Pair p;
    struct Row {
        const char* what;
        bool cutBaseline, cutFollowup;
        double dn, cn, expected;
    } rows[] = {
        {"whole in both, grown 4 to 5.5 mm", false, false, 5.5, 40, 0.5},
        {"cut in the baseline, 4 to 5.5 mm", true, false, 5.5, 40, -1.0},
        {"cut in the follow-up, 4 to 5.5 mm", false, true, 5.5, 40, -1.0},
        {"cut in the follow-up, darkened 40 to 60", false, true, 4.0, 60, 2.0 - 1.0},
    };
    for (const Row& r : rows) {
        TNaevus* n = AddMole(p.follow, 10, 10, 5.0, r.dn, r.cn);
        TNaevus* partner = AddMole(p.base, 10, 10, 5.0, 4.0, 40);
        partner->CutByEdge = r.cutBaseline;
        n->CutByEdge = r.cutFollowup;
        EXPECT_NEAR(ConspicuityScore(n, partner), r.expected, 1e-9) << r.what;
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

// ---- pairing after growth -----------------------------------------------------------------------

// Four unchanged moles paired around a mole that grew where the field is 6 mm off: the skin
// moved by (+1, -0.5) mm everywhere, the field says (-6, 0) at the grown mole. Its follow-up and
// baseline ends are each other's only candidate near where the neighbouring pairs put it.
struct GrowthCase {
    const char* what;
    std::vector<std::pair<double, double>> extraBaseline;  // unpaired baseline moles, mm
    std::vector<std::pair<double, double>> extraFollowup;  // unpaired follow-up moles, mm
    double grownBaselineX;                                 // the grown mole's old place
    bool paired;
};

class PairAfterGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(PairAfterGrowthTest, OnlyCandidatesOfEachOtherBecomeOneMole)
{
    const GrowthCase& c = GetParam();
    Pair p;
    std::vector<TNaevus*> follow;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{10, 10}, {50, 10}, {10, 50}, {50, 50}}) {
        TNaevus* f = AddMole(p.follow, x, y);
        f->Translation->x = 1.0;
        f->Translation->y = -0.5;
        AddMole(p.base, x + 1.0, y - 0.5);
        follow.push_back(f);
    }
    TNaevus* grown = AddMole(p.follow, 30, 30, 5.0, 5.5);
    grown->Translation->x = -6.0;
    grown->Translation->y = 0.0;
    TNaevus* old = AddMole(p.base, c.grownBaselineX, 29.5, 5.0, 4.0);
    for (const auto& [x, y] : c.extraBaseline)
        AddMole(p.base, x, y);
    for (const auto& [x, y] : c.extraFollowup) {
        TNaevus* f = AddMole(p.follow, x, y);
        f->Translation->x = -6.0;
        f->Translation->y = 0.0;
    }
    Match(p);
    ASSERT_EQ(grown->Partner, nullptr) << "the field alone must miss it for this case";
    ASSERT_EQ(old->Partner, nullptr);
    std::vector<TNaevus*> before;
    for (TNaevus* f : follow)
        before.push_back(f->Partner);

    EXPECT_EQ(PairAfterGrowth(p.base, p.follow, 5.0), c.paired ? 1 : 0) << c.what;
    EXPECT_EQ(grown->Partner, c.paired ? old : nullptr) << c.what;
    EXPECT_EQ(old->Partner, c.paired ? grown : nullptr) << c.what;
    for (std::size_t k = 0; k < follow.size(); ++k)
        EXPECT_EQ(follow[k]->Partner, before[k]) << c.what;
    // After it, the grown mole is scored as one mole that grew.
    if (c.paired)
        EXPECT_GT(ConspicuityScore(grown, grown->Partner), 0.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairAfterGrowthTest,
    ::testing::Values(GrowthCase{"grown mole under a wrong field", {}, {}, 31.0, true},
                      GrowthCase{"a second baseline candidate", {{33.5, 31.5}}, {}, 31.0, false},
                      GrowthCase{"a second follow-up mole wants it", {}, {{32.0, 31.0}}, 31.0, false},
                      GrowthCase{"old place too far: new plus vanished", {}, {}, 37.5, false}));

} // namespace
