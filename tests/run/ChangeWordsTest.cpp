// What the results page and the report say changed about a row, on moles made by hand (size
// and contrast are all the words read).
#include "analysis/ChangeWords.h"
#include "analysis/Naevus.h"
#include "analysis/NaevusPair.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

constexpr double Ppmm = 10.0;
constexpr double Skin = 180.0;

// A mole of the given equivalent diameter and contrast on skin of grey level 180.
std::unique_ptr<TNaevus> Mole(double diameterMm, double contrast)
{
    auto n = std::make_unique<TNaevus>(nullptr, Ppmm);
    n->AreaInPixel = M_PI * diameterMm * diameterMm / 4.0 * Ppmm * Ppmm;
    n->BrightnessSkin = Skin;
    n->Brightness = Skin - contrast;
    return n;
}

struct WordsCase {
    const char* name;
    double dp, cp;  // baseline diameter and contrast; dp < 0: no baseline mole
    double dn, cn;  // follow-up likewise
    const char* text;
};

class ChangeWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ChangeWordsTest, SaysWhatChanged)
{
    const WordsCase& c = GetParam();
    const auto a = c.dp >= 0 ? Mole(c.dp, c.cp) : nullptr;
    const auto b = c.dn >= 0 ? Mole(c.dn, c.cn) : nullptr;
    EXPECT_EQ(DescribeChange(a.get(), b.get(), 0.0, QLocale::c()).Text, QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Words, ChangeWordsTest,
    ::testing::Values(
        WordsCase{"Unchanged", 4.0, 40, 4.0, 40, "unchanged, 4.0 mm"},
        WordsCase{"Grew", 3.1, 40, 4.4, 40, "grew from 3.1 to 4.4 mm"},
        // 0.9 mm is within the millimetre the score allows: not grown, and the score stays below 0.
        WordsCase{"GrowthWithinTheAllowance", 4.0, 40, 4.9, 40, "unchanged, 4.9 mm"},
        // 10 grey levels of darkening weigh as much as that millimetre; 9 do not.
        WordsCase{"Darker", 4.0, 40, 4.0, 50, "darker, 4.0 mm"},
        WordsCase{"DarkeningWithinTheAllowance", 4.0, 40, 4.0, 49, "unchanged, 4.0 mm"},
        WordsCase{"GrewAndDarker", 3.1, 40, 4.4, 55, "grew from 3.1 to 4.4 mm, darker"},
        // 0.6 mm and 6 grey levels: neither alone, but together the score reaches 0.
        WordsCase{"BothALittle", 4.0, 40, 4.6, 46, "grew a little from 4.0 to 4.6 mm, a little darker"},
        WordsCase{"ShrankAndLighter", 4.4, 55, 3.1, 40, "shrank from 4.4 to 3.1 mm, lighter"},
        // A faint baseline mole (corrected diameter below 1.5 mm) that grew.
        WordsCase{"FormerlyTiny", 1.0, 20, 3.0, 20, "grew from 1.0 to 3.0 mm"},
        WordsCase{"New", -1, 0, 3.3, 50, "new, 3.3 mm"},
        WordsCase{"Vanished", 2.5, 40, -1, 0, "no longer found, was 2.5 mm"},
        WordsCase{"NoMoles", -1, 0, -1, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A mole cut by the edge of the region shows only its part inside: the words say so and compare
// no size, whichever end is cut, while darkening is still named.
struct CutCase {
    const char* name;
    double dp, cp;
    bool cutBaseline;
    double dn, cn;
    bool cutFollowup;
    const char* text;
};

class CutWordsTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutWordsTest, SayTheEdgeCutsTheMole)
{
    const CutCase& c = GetParam();
    const auto a = c.dp >= 0 ? Mole(c.dp, c.cp) : nullptr;
    const auto b = c.dn >= 0 ? Mole(c.dn, c.cn) : nullptr;
    if (a)
        a->CutByEdge = c.cutBaseline;
    if (b)
        b->CutByEdge = c.cutFollowup;
    const TChangeWords w = DescribeChange(a.get(), b.get(), 0.0, QLocale::c());
    EXPECT_EQ(w.Text, QString::fromUtf8(c.text));
    EXPECT_TRUE(w.CutByEdge);
    EXPECT_FALSE(w.Grew || w.Shrank || w.GrewALittle);
}

INSTANTIATE_TEST_SUITE_P(
    Words, CutWordsTest,
    ::testing::Values(
        // The follow-up's crop cuts off more of the mole: it is no smaller.
        CutCase{"FollowupCut", 4.0, 40, false, 2.6, 40, true,
                "colour unchanged, 2.6 mm, cut by the edge of the region: size not compared"},
        // Less of it cut at the follow-up: it did not grow by 2 mm.
        CutCase{"BaselineCutLooksGrown", 2.0, 40, true, 4.0, 40, false,
                "colour unchanged, 4.0 mm, cut by the edge of the region: size not compared"},
        CutCase{"CutAndDarker", 3.0, 30, true, 3.2, 45, true,
                "darker, 3.2 mm, cut by the edge of the region: size not compared"},
        CutCase{"NewCut", -1, 0, false, 2.4, 40, true, "new, 2.4 mm, cut by the edge of the region"},
        CutCase{"VanishedCut", 2.4, 40, true, -1, 0, false, "no longer found, was 2.4 mm, cut by the edge of the region"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeWords, NumbersFollowTheLocale)
{
    const auto a = Mole(3.1, 40), b = Mole(4.4, 40);
    EXPECT_EQ(DescribeChange(a.get(), b.get(), 0.0, QLocale(QLocale::German, QLocale::Germany)).Text,
              "grew from 3,1 to 4,4 mm");
}

// A follow-up photographed 10 % brighter shows every contrast 10 % larger; the skin-tone step
// took 9 grey levels from it. The words compare contrasts as the score does: unchanged.
TEST(ChangeWords, ExposureIsNotDarkening)
{
    const auto a = Mole(4.0, 0), b = Mole(4.0, 0);
    a->BrightnessSkin = 189.0;
    a->Brightness = 69.0;
    b->BrightnessSkin = 189.0;
    b->Brightness = 57.0;
    EXPECT_EQ(DescribeChange(a.get(), b.get(), 0.0, QLocale::c()).Text, "darker, 4.0 mm");
    EXPECT_EQ(DescribeChange(a.get(), b.get(), 9.0, QLocale::c()).Text, "unchanged, 4.0 mm");
}

// Over a grid of sizes and contrasts: every pair whose score reaches 0 (flagged at the usual
// limit) is said to have grown or darkened, and no pair said to have grown has a diameter that
// grew by less than the allowance.
TEST(ChangeWords, AgreeWithTheScore)
{
    int flagged = 0;
    for (double dp = 0.5; dp <= 8.0; dp += 0.35)
        for (double dn = 0.5; dn <= 8.0; dn += 0.35)
            for (double cp = 5; cp <= 80; cp += 7)
                for (double cn = 5; cn <= 80; cn += 7) {
                    const auto a = Mole(dp, cp), b = Mole(dn, cn);
                    const TChangeMeasures m = ChangeMeasures(b.get(), a.get());
                    const TChangeWords w = DescribeChange(a.get(), b.get(), 0.0, QLocale::c());
                    const bool named = w.Grew || w.Darker || w.GrewALittle || w.DarkerALittle;
                    if (m.Score >= 0.0) {
                        ++flagged;
                        ASSERT_TRUE(named) << dp << " " << cp << " -> " << dn << " " << cn << ": " << w.Text.toStdString();
                    }
                    if (w.Grew)
                        ASSERT_GE(m.dnc - m.dpc, 1.0);
                    ASSERT_FALSE(w.Grew && w.Shrank);
                    ASSERT_FALSE(w.Darker && w.Lighter);
                    ASSERT_FALSE(w.Text.isEmpty());
                }
    EXPECT_GT(flagged, 1000);
}

} // namespace
