// The mole's scores and rejection rules, with the worked values of the mole measurements and
// their edge cases.
#include "analysis/Naevus.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

const double t4 = std::log(4.0); // a mole of 4 mm^2

TEST(NaevusFormula, WorkedValues)
{
    // Contrast 40, dV 0, 4 mm^2, 10 px/mm.
    const double A = TNaevus::FindExponent(40, 0, t4, 10);
    EXPECT_NEAR(A, 0.905551, 5e-7);
    EXPECT_NEAR(TNaevus::FindOdds(A), 2.473294, 5e-7);
    // dB 0, Form 1.2: well below the rejection level 3.5.
    EXPECT_NEAR(TNaevus::Implausibility(0, t4, 1.2), -3.711600, 5e-7);
    EXPECT_TRUE(TNaevus::Plausible(0, t4, 1.2, 40, 0));
    // Border gradient 30 grey levels per mm, hull 1.1 times the area.
    EXPECT_NEAR(TNaevus::ScoreFormula(t4, 1.2, 30, 1.1, 40, 0), 3.153873, 5e-7);
}

TEST(NaevusFormula, FloorsOfContrastAreaAndGradient)
{
    EXPECT_EQ(TNaevus::FlooredContrast(1.5), 2.0);
    EXPECT_EQ(TNaevus::FlooredContrast(-30), 2.0);
    EXPECT_EQ(TNaevus::FlooredContrast(2.5), 2.5);
    // A region under 0.01 mm^2 counts as 0.01 mm^2.
    EXPECT_DOUBLE_EQ(TNaevus::LogArea(0.004), std::log(0.01));
    EXPECT_DOUBLE_EQ(TNaevus::LogArea(0.0), std::log(0.01));
    EXPECT_DOUBLE_EQ(TNaevus::LogArea(0.02), std::log(0.02));
    // A gradient below 0.5 scores as 0.5, never as ln(0).
    EXPECT_DOUBLE_EQ(TNaevus::ScoreFormula(t4, 1.2, 0.0, 1.0, 40, 0), TNaevus::ScoreFormula(t4, 1.2, 0.5, 1.0, 40, 0));
    // Hull ratio 1 (g = 0) for at most 2 pixels, whatever the hull counted.
    EXPECT_EQ(TNaevus::HullRatio(7, 2.0), 1.0);
    EXPECT_EQ(TNaevus::HullRatio(3, 2.5), 1.2);
}

struct OddsCase {
    double A, odds;
};
class FindOdds : public ::testing::TestWithParam<OddsCase> {};

TEST_P(FindOdds, CappedAtTenAndCutOffBeyondFifty)
{
    EXPECT_DOUBLE_EQ(TNaevus::FindOdds(GetParam().A), GetParam().odds);
}

INSTANTIATE_TEST_SUITE_P(NaevusFormula, FindOdds,
                         ::testing::Values(OddsCase{60, 10.0}, OddsCase{-60, 0.0}, OddsCase{2.5, 10.0},
                                           OddsCase{50, 10.0}, OddsCase{-50, 0.0}, OddsCase{0, 1.0},
                                           OddsCase{-49.5, std::exp(-49.5)}, OddsCase{2.0, std::exp(2.0)}));

struct RuleCase {
    const char* name;
    double dB, t, form, dP, dGR;
    bool plausible;
};
class PlausibilityRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PlausibilityRules, RejectEachWayANonMoleShows)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(TNaevus::Plausible(c.dB, c.t, c.form, c.dP, c.dGR), c.plausible) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    NaevusFormula, PlausibilityRules,
    ::testing::Values(RuleCase{"a typical mole", 0, t4, 1.2, 40, 0, true},
                      // Form 4.0 passes the shape rule; the textured small-region rule must not
                      // reject it first, hence a large, even region.
                      RuleCase{"form exactly 4", -10, std::log(50.0), 4.0, 40, 0, true},
                      RuleCase{"form just above 4", -10, std::log(50.0), 4.0001, 40, 0, false},
                      RuleCase{"skin greener than red by 11", 0, t4, 1.2, 40, 11, false},
                      RuleCase{"skin greener than red by 10", 0, t4, 1.2, 40, 10, true},
                      RuleCase{"10 % quantile 15 below the skin", 0, t4, 1.2, 15, 0, true},
                      RuleCase{"10 % quantile 14.9 below the skin", 0, t4, 1.2, 14.9, 0, false},
                      // A tiny, ragged, blue-textured speck: value above 3.5.
                      RuleCase{"speck", 10, std::log(0.01), 2.0, 40, 0, false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

} // namespace
