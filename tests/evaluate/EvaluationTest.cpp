// Scoring an analysis against the generator's truth: true positions carried into crop pixels,
// hits within 1 mm, and each figure's numerator and denominator on a hand-made case.
#include "Evaluation.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

QJsonValue End(double x, double y, double d, double contrast = 40)
{
    return QJsonObject{{"x", x}, {"y", y}, {"diameter_mm", d}, {"contrast", contrast}};
}

QJsonObject Mole(int id, const char* change, QJsonValue base, QJsonValue follow)
{
    return QJsonObject{{"id", id}, {"change", change}, {"baseline", base}, {"followup", follow}};
}

QJsonObject Naevus(const char* image, int id, double x, double y, double area, QJsonValue partner,
                   QJsonArray translationMm = {0.0, 0.0})
{
    return QJsonObject{{"image", image}, {"id", id}, {"x", x}, {"y", y}, {"area_mm2", area}, {"accepted", true},
                       {"partner", partner}, {"translation_mm", translationMm}};
}

// Baseline pictures are the photographs doubled and shifted by (+30, 0) into the follow-up's
// picture; the crop starts at (100, 50) of the follow-up picture; 10 px per mm in the crop.
// Baseline photo (x, y) -> crop (2x + 30 - 100, 2y - 50); follow-up photo (x, y) -> (x - 100, y - 50).
struct Case {
    QJsonObject truth, crops, results;
};

Case MakeCase()
{
    Case c;
    c.crops = QJsonObject{{"scale_factor_baseline", 2.0}, {"scale_factor_followup", 1.0},
                          {"trafo", QJsonObject{{"a11", 1.0}, {"a12", 0.0}, {"a21", 0.0}, {"a22", 1.0}, {"tx", 30.0}, {"ty", 0.0}}},
                          {"region", QJsonObject{{"left", 100}, {"top", 50}, {"width", 500}, {"height", 400}}}};
    c.truth = QJsonObject{{"moles", QJsonArray{
        Mole(1, "unchanged", End(60, 60, 3.0), End(150, 120, 3.0)),   // crop (50, 70) both
        Mole(2, "grown", End(110, 100, 3.0), End(300, 200, 4.5)),     // crop (150, 150) / (200, 150)
        Mole(3, "new", QJsonValue(), End(400, 300, 2.5)),             // crop (300, 250)
        Mole(4, "vanished", End(160, 160, 2.2), QJsonValue()),        // crop (250, 270)
        Mole(5, "unchanged", End(85, 85, 1.5), End(250, 160, 1.5)),   // small: counted for precision only
        Mole(6, "unchanged", End(300, 40, 3.0), End(700, 90, 3.0)),   // outside the crop
    }}};
    c.results = QJsonObject{
        {"pixels_per_mm", 10.0},
        {"naevi", QJsonArray{
            Naevus("baseline", 11, 52, 71, 7.07, 21),    // mole 1, area exact
            Naevus("followup", 21, 49, 69, 7.78, 11, {0.1, 0.0}),    // mole 1, area +10 %, field 0.1 mm off
            Naevus("baseline", 12, 151, 150, 7.07, QJsonValue()),
            Naevus("followup", 22, 208, 150, 15.9, 13, {-5.0, 0.3}), // mole 2 (8 px away), paired wrongly; field 0.3 mm off
            Naevus("followup", 23, 300, 251, 4.9, QJsonValue()),  // mole 3
            Naevus("baseline", 13, 400, 20, 3.0, 22),    // nothing there: false detection
            Naevus("followup", 25, 150, 110, 1.8, QJsonValue()),  // mole 5 (small) found
        }},
        {"pairs", QJsonArray{
            QJsonObject{{"row", 1}, {"baseline", 11}, {"followup", 21}, {"conspicuous", true}},
            QJsonObject{{"row", 2}, {"baseline", 13}, {"followup", 22}, {"conspicuous", true}},
            QJsonObject{{"row", 3}, {"baseline", QJsonValue()}, {"followup", 23}, {"conspicuous", false}},
        }}};
    return c;
}

TEST(Evaluation, CountsEachFigureOnAHandMadeCase)
{
    const Case c = MakeCase();
    evaluate::Counts n;
    QString error;
    ASSERT_TRUE(evaluate::Score(c.truth, c.crops, c.results, n, &error)) << error.toStdString();
    // Ends of at least 2 mm inside the crop: mole 1 (2), mole 2 (2), mole 3 (1), mole 4 (1).
    EXPECT_EQ(n.truthEnds, 6);
    EXPECT_EQ(n.foundEnds, 5);  // all but the vanished mole
    EXPECT_EQ(n.accepted, 7);
    EXPECT_EQ(n.acceptedTrue, 6);  // the small mole's detection counts as true
    EXPECT_EQ(n.pairable, 2);
    EXPECT_EQ(n.paired, 1);
    // Follow-up ends found: mole 1 unchanged (Check: wrong), mole 2 grown (Check), mole 3 new (Ok: missed).
    EXPECT_EQ(n.changed, 2);
    EXPECT_EQ(n.changedFlagged, 1);
    EXPECT_EQ(n.flagged, 2);
    EXPECT_EQ(n.flaggedChanged, 1);
    // Areas of found ends of at least 3 mm: mole 1 both (0 %, 10 %), mole 2 both (0 %, 0 %).
    ASSERT_EQ(n.areaErrors.size(), 4u);
    EXPECT_NEAR(n.MedianAreaError(), 0.0005, 0.001);
    // Vanished not found, false detection, grown not paired, unchanged flagged, new not flagged, and
    // mole 1's follow-up end 4.9 % too wide.
    EXPECT_EQ(n.misses.size(), 6);
    // Field at the moles in both crops with a follow-up end found: mole 1 (true shift 0) and mole 2
    // (true shift baseline - follow-up = (-50, 0) px = (-5, 0) mm). Mole 2 is paired wrongly, not split.
    ASSERT_EQ(n.fieldErrors.size(), 2u);
    EXPECT_NEAR(n.MedianFieldErrorMm(), 0.2, 1e-9);
    EXPECT_NEAR(n.WorstFieldErrorMm(), 0.3, 1e-9);
    EXPECT_EQ(n.split, 0);
}

// A mole the scale card hides (truth "under_card") counts nowhere, and a detection on it is no
// false one: the analysis leaves such a mole out of both pictures.
TEST(Evaluation, MolesUnderTheScaleCardCountNowhere)
{
    Case c = MakeCase();
    QJsonArray moles = c.truth["moles"].toArray();
    QJsonObject m1 = moles[0].toObject();
    m1["under_card"] = true;
    moles[0] = m1;
    c.truth["moles"] = moles;
    evaluate::Counts n;
    QString error;
    ASSERT_TRUE(evaluate::Score(c.truth, c.crops, c.results, n, &error)) << error.toStdString();
    EXPECT_EQ(n.truthEnds, 4);
    EXPECT_EQ(n.foundEnds, 3);
    EXPECT_EQ(n.edgeEnds, 0);
    EXPECT_EQ(n.acceptedTrue, 6);
    EXPECT_EQ(n.pairable, 1);
    EXPECT_EQ(n.flagged, 1);
    EXPECT_EQ(n.fieldErrors.size(), 1u);
    EXPECT_EQ(n.areaErrors.size(), 2u);
    EXPECT_TRUE(n.misses.filter("unchanged mole 1").isEmpty()) << n.misses.join('\n').toStdString();
}

// A grown mole paired with itself is no miss (it was listed as "not paired with itself").
TEST(Evaluation, AChangedMolePairedWithItselfIsNoMiss)
{
    Case c = MakeCase();
    QJsonArray naevi = c.results["naevi"].toArray();
    QJsonObject b12 = naevi[2].toObject(), f22 = naevi[3].toObject();
    b12["partner"] = 22;
    f22["partner"] = 12;
    naevi[2] = b12;
    naevi[3] = f22;
    c.results["naevi"] = naevi;
    evaluate::Counts n;
    QString error;
    ASSERT_TRUE(evaluate::Score(c.truth, c.crops, c.results, n, &error)) << error.toStdString();
    EXPECT_EQ(n.paired, 2);
    EXPECT_TRUE(n.misses.filter("not paired with itself").isEmpty()) << n.misses.join('\n').toStdString();
}

TEST(Evaluation, FarFieldAndMolesShownAsNewAndVanished)
{
    Case c = MakeCase();
    QJsonArray naevi = c.results["naevi"].toArray();
    QJsonObject f21 = naevi[1].toObject(), b11 = naevi[0].toObject(), b12 = naevi[2].toObject();
    f21["partner"] = QJsonValue();
    f21["translation_mm"] = QJsonArray{2.0, 0.0};  // 2 mm off: listed
    b11["partner"] = QJsonValue();
    naevi[0] = b11;
    naevi[1] = f21;
    QJsonObject f22 = naevi[3].toObject();
    f22["partner"] = QJsonValue();  // grown mole 2: both ends found, neither paired
    naevi[3] = f22;
    naevi[2] = b12;
    c.results["naevi"] = naevi;
    evaluate::Counts n;
    QString error;
    ASSERT_TRUE(evaluate::Score(c.truth, c.crops, c.results, n, &error)) << error.toStdString();
    EXPECT_EQ(n.split, 2);
    EXPECT_EQ(n.splitChanged, 1);
    EXPECT_NEAR(n.WorstFieldErrorMm(), 2.0, 1e-9);
    EXPECT_TRUE(n.misses.filter("displacement off by 2.00 mm").size() == 1) << n.misses.join('\n').toStdString();
    EXPECT_EQ(n.misses.filter("shown as a new and a vanished mole").size(), 2);
    evaluate::Counts total;
    total.Add(n);
    total.Add(n);
    EXPECT_EQ(total.split, 4);
    EXPECT_EQ(total.fieldErrors.size(), 4u);
}

TEST(Evaluation, DiametersEdgeMolesUnchangedMolesAndTheSamePhotographTwice)
{
    Case c = MakeCase();
    c.truth["baseline"] = QJsonObject{{"pixels_per_mm", 5.0}};
    c.truth["followup"] = QJsonObject{{"pixels_per_mm", 10.0}};
    QJsonArray moles = c.truth["moles"].toArray();
    // Mole 1's follow-up end as the photograph shows it: 3.2 mm across (a local stretch).
    QJsonObject m1 = moles[0].toObject();
    QJsonObject f1 = m1["followup"].toObject();
    f1["area_px"] = M_PI * 16 * 16;
    m1["followup"] = f1;
    moles[0] = m1;
    // Two moles at the crop's left edge (crop x = follow-up x - 100): mole 7 of 4 mm, centre 2.5 mm
    // inside, rim inside; mole 8 of 5 mm, centre 2.0 mm inside, cut by the edge; mole 9 of 4 mm,
    // centre 1 mm inside: not an edge mole of the figure.
    moles.append(Mole(7, "unchanged", QJsonValue(), End(125, 300, 4.0)));
    moles.append(Mole(8, "unchanged", QJsonValue(), End(120, 100, 5.0)));
    moles.append(Mole(9, "unchanged", QJsonValue(), End(110, 200, 4.0)));
    c.truth["moles"] = moles;
    QJsonArray naevi = c.results["naevi"].toArray();
    naevi.append(Naevus("followup", 27, 25, 250, M_PI * 2.04 * 2.04, QJsonValue()));  // 2 % wide
    QJsonObject cut = Naevus("followup", 28, 12, 50, 8.0, QJsonValue());
    cut["cut_by_edge"] = true;
    naevi.append(cut);
    c.results["naevi"] = naevi;
    evaluate::Counts n;
    QString error;
    ASSERT_TRUE(evaluate::Score(c.truth, c.crops, c.results, n, &error)) << error.toStdString();
    EXPECT_EQ(n.edgeEnds, 2);
    EXPECT_EQ(n.edgeFound, 2);
    EXPECT_EQ(n.cutEnds, 1);
    EXPECT_EQ(n.cutMarked, 1);
    ASSERT_EQ(n.edgeDiameterErrors.size(), 1u);
    EXPECT_NEAR(n.edgeDiameterErrors[0], 0.02, 1e-9);
    // Found ends wholly in the crop: mole 1 (baseline exact; follow-up sqrt(7.78 * 4 / pi) against
    // 3.2 mm), mole 2 (both exact), mole 3 (exact).
    ASSERT_EQ(n.diameterErrors.size(), 5u);
    EXPECT_NEAR(n.WorstDiameterError(), std::abs(std::sqrt(7.78 * 4 / M_PI) - 3.2) / 3.2, 1e-9);
    EXPECT_NEAR(n.MedianDiameterError(), 0.0, 1e-3);
    // The same ends named and signed: mole 1's follow-up outline lies inside the true one.
    ASSERT_EQ(n.diameters.size(), 5u);
    const auto worst = std::max_element(n.diameters.begin(), n.diameters.end(), [](const auto& a, const auto& b) {
        return std::abs(a.Signed()) < std::abs(b.Signed());
    });
    EXPECT_EQ(worst->label, "followup mole 1");
    EXPECT_NEAR(worst->Signed(), std::sqrt(7.78 * 4 / M_PI) / 3.2 - 1, 1e-9);
    EXPECT_LT(worst->Signed(), 0);
    // Mole 1 is unchanged, paired with itself and shown "Check".
    EXPECT_EQ(n.unchangedPaired, 1);
    EXPECT_EQ(n.unchangedChecked, 1);
    // The follow-up measured here, then as the baseline of the next comparison 3 % wider.
    evaluate::Counts next;
    next.baselineDiameter[1] = n.followupDiameter.at(1) * 1.03;
    next.baselineDiameter[2] = n.followupDiameter.at(2);
    evaluate::CompareSamePhotograph(n, next);
    ASSERT_EQ(next.samePhotoDiffs.size(), 2u);
    EXPECT_NEAR(next.WorstSamePhotoDiff(), 0.03 / 1.015, 1e-9);
    EXPECT_EQ(next.misses.filter("as baseline of the next").size(), 1);
}

// A mole whose centre lies 1.5 mm below the crop (5 mm across): the part inside has its centre
// about 2.3 mm from the mole's. Marked as cut, a detection there lies on that mole; unmarked, or
// off the mole's disc, it lies on none.
TEST(Evaluation, ACutDetectionHitsTheMoleWhoseDiscItLiesOn)
{
    struct Row {
        double y;
        bool cut;
        int acceptedTrue;
    };
    for (const Row& r : {Row{392, true, 7}, Row{392, false, 6}, Row{370, true, 6}}) {
        Case c = MakeCase();
        QJsonArray moles = c.truth["moles"].toArray();
        moles.append(Mole(10, "unchanged", QJsonValue(), End(500, 465, 5.0)));  // crop (400, 415)
        c.truth["moles"] = moles;
        QJsonArray naevi = c.results["naevi"].toArray();
        QJsonObject n = Naevus("followup", 30, 400, r.y, 9.0, QJsonValue());
        n["cut_by_edge"] = r.cut;
        naevi.append(n);
        c.results["naevi"] = naevi;
        evaluate::Counts counts;
        QString error;
        ASSERT_TRUE(evaluate::Score(c.truth, c.crops, c.results, counts, &error)) << error.toStdString();
        EXPECT_EQ(counts.accepted, 8);
        EXPECT_EQ(counts.acceptedTrue, r.acceptedTrue) << r.y << " " << r.cut;
        EXPECT_EQ(counts.truthEnds, 6);  // the cut mole is no end of the sensitivity
    }
}

TEST(Evaluation, RefusesResultsWithoutNaevi)
{
    Case c = MakeCase();
    c.results.remove("naevi");
    evaluate::Counts n;
    QString error;
    EXPECT_FALSE(evaluate::Score(c.truth, c.crops, c.results, n, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
