// The width the person states for the analysis rectangle, the pixel scale and the resolution
// checks.
#include "workflow/RegionScale.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace {

using varnel::EvaluateRegion;
using V = varnel::RegionScale::Verdict;

// One row of the parameter table: the region's width in pixels, the width text the person typed in
// cm, the two factors handed to EvaluateRegion, and the expected verdict; scale and native are
// compared only when positive, so 0 in those columns means "not checked".
struct Case {
    const char* name;
    int widthPx;
    const char* text;
    double factorL, factorR;
    V verdict;
    double scale;   // checked when > 0
    double native;  // checked when > 0
};

class RegionScaleCases : public ::testing::TestWithParam<Case> {};

// Each row goes through EvaluateRegion once, and the verdict is checked first; the optional
// columns then pin pixelsPerMm and nativeResolution exactly, because EXPECT_DOUBLE_EQ allows only
// a few units of rounding.
TEST_P(RegionScaleCases, VerdictScaleAndNativeResolution)
{
    const Case& c = GetParam();
    const auto r = EvaluateRegion(c.widthPx, QString::fromUtf8(c.text), c.factorL, c.factorR);
    EXPECT_EQ(r.verdict, c.verdict);
    if (c.scale > 0) {
        EXPECT_DOUBLE_EQ(r.pixelsPerMm, c.scale);
    }
    if (c.native > 0) {
        EXPECT_DOUBLE_EQ(r.nativeResolution, c.native);
    }
    // accepted() must hold exactly for Ok and LowResolution, so a warning still lets the analysis
    // go on, while TooLowResolution is refused like the input errors.
    EXPECT_EQ(r.accepted(), c.verdict == V::Ok || c.verdict == V::LowResolution);
}

// Worked numbers from the rows: 1000 px over 50 cm (500 mm) gives 2.0 px/mm; a factor of 2.5 on
// either side gives a native 2.0 / 2.5 = 0.8, which warns; 3000 px over 500 mm gives 6.0, and
// factors 0.5 and 2.0 give 12 and 3, so the coarser 3.0 is the native value; 250 px is 0.5 and
// refused, 500 px is 1.0 and warns, 501 px is 1.002 and passes. A zero width wins over empty text.
INSTANTIATE_TEST_SUITE_P(
    Widths, RegionScaleCases,
    ::testing::Values(
        Case{"ThreeCmIsTheSmallest", 1000, "3", 1, 1, V::Ok, 1000.0 / 30, 0},
        Case{"TwoHundredFiftyCmIsTheLargest", 5000, "250", 1, 1, V::Ok, 2.0, 2.0},
        Case{"TwoCmRefused", 1000, "2", 1, 1, V::OutOfRange, 0, 0},
        Case{"TwoHundredFiftyOneCmRefused", 1000, "251", 1, 1, V::OutOfRange, 0, 0},
        Case{"NegativeIsOutOfRange", 1000, "-5", 1, 1, V::OutOfRange, 0, 0},
        Case{"HugeIsOutOfRangeNotWrapped", 1000, "922337203685477580", 1, 1, V::OutOfRange, 0, 0},
        Case{"EmptyText", 1000, "", 1, 1, V::InvalidSize, 0, 0},
        Case{"Letters", 1000, "5O", 1, 1, V::InvalidSize, 0, 0},
        Case{"Decimal", 1000, "12.5", 1, 1, V::InvalidSize, 0, 0},
        Case{"BeyondSixtyFourBits", 1000, "99999999999999999999", 1, 1, V::InvalidSize, 0, 0},
        Case{"BlanksAroundDigits", 1000, " 50 ", 1, 1, V::Ok, 2.0, 2.0},
        Case{"ZeroWidthBeforeTheText", 0, "", 1, 1, V::ZeroWidth, 0, 0},
        Case{"ThousandPixelsFiftyCm", 1000, "50", 1, 1, V::Ok, 2.0, 2.0},
        Case{"ResampledBaselineWarns", 1000, "50", 2.5, 1, V::LowResolution, 2.0, 0.8},
        Case{"ResampledFollowupWarns", 1000, "50", 1, 2.5, V::LowResolution, 2.0, 0.8},
        Case{"CoarserPhotographDecides", 3000, "50", 0.5, 2.0, V::Ok, 6.0, 3.0},
        Case{"ExactlyHalfRefused", 250, "50", 1, 1, V::TooLowResolution, 0.5, 0.5},
        Case{"ExactlyOneWarns", 500, "50", 1, 1, V::LowResolution, 1.0, 1.0},
        Case{"JustAboveOneIsFine", 501, "50", 1, 1, V::Ok, 1.002, 1.002}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The strings are compared word for word, so any change to the wording in MessageFor must be made
// here as well; Ok has empty text because there is nothing to show.
TEST(RegionScale, MessagesNameTheProblem)
{
    using varnel::MessageFor;
    EXPECT_TRUE(MessageFor(V::Ok).text.isEmpty());
    EXPECT_EQ(MessageFor(V::ZeroWidth).text, "Internal error #279 - region width is 0.");
    EXPECT_EQ(MessageFor(V::InvalidSize).text, "Invalid size specifcation.");
    const auto range = MessageFor(V::OutOfRange);
    EXPECT_EQ(range.caption, "Error - check size specification");
    EXPECT_EQ(range.text, "The size specification can not be used for a meaningful analysis. "
                          "The required value must be between 3 cm and 250 cm.");
    EXPECT_TRUE(range.warningIcon);
    const auto low = MessageFor(V::TooLowResolution);
    EXPECT_EQ(low.caption, "Error: Low image resolution");
    EXPECT_EQ(low.text, "The image resolution is too low for analysis.");
    const auto warn = MessageFor(V::LowResolution);
    EXPECT_EQ(warn.caption, "Low image resolution");
    EXPECT_EQ(warn.text, "You are using a low image resolution. The results may be inaccurate.");
    EXPECT_TRUE(warn.warningIcon);
}

} // namespace

// With a 1000-pixel region, px/mm is 1000 / (cm × 10), so the trailing comments follow from the
// typed widths; the plausible band is 3 to 40 px/mm with both ends included, which puts 33 cm
// inside it and 34 cm outside.
TEST(RegionScale, PlausibleScalesOfSkinPhotographs)
{
    using varnel::ImplausibleScaleQuestion;
    using varnel::JudgeSkinScale;
    using P = varnel::ScalePlausibility;
    // A 1000-pixel-wide region at the widths a person might type.
    const struct {
        const char* cm;
        P expected;
    } cases[] = {
        {"3", P::Plausible},    // 33.3 px/mm
        {"19", P::Plausible},   // 5.26
        {"33", P::Plausible},   // 3.03
        {"34", P::TooCoarse},   // 2.94
        {"50", P::TooCoarse},   // 2.0: the width once suggested in the field
        {"250", P::TooCoarse},  // 0.4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cm);
        const varnel::RegionScale s = EvaluateRegion(1000, QString::fromLatin1(c.cm), 1.0, 1.0);
        EXPECT_EQ(JudgeSkinScale(s.pixelsPerMm), c.expected);
        // ImplausibleScaleQuestion takes the width in mm and yields empty text exactly when
        // JudgeSkinScale finds the scale plausible, so both must agree on the same band.
        EXPECT_EQ(ImplausibleScaleQuestion(s.widthMm, s.pixelsPerMm).text.isEmpty(), c.expected == P::Plausible);
    }
    // The limits themselves are plausible; beyond them, and what is no number, is not.
    const struct {
        double ppmm;
        P expected;
    } limits[] = {
        {3.0, P::Plausible}, {40.0, P::Plausible}, {2.999, P::TooCoarse}, {40.001, P::TooFine},
        {0.0, P::TooCoarse}, {-5.0, P::TooCoarse}, {std::nan(""), P::TooCoarse},
        {std::numeric_limits<double>::infinity(), P::TooFine},
    };
    // Zero, negative and NaN scales all count as too coarse and infinity as too fine, so no input
    // falls outside the three verdicts.
    for (const auto& c : limits)
        EXPECT_EQ(JudgeSkinScale(c.ppmm), c.expected) << c.ppmm;

    // The question says what the width means and which way it is doubtful.
    const varnel::RegionMessage coarse = ImplausibleScaleQuestion(500, 2.0);
    EXPECT_EQ(coarse.caption, "Check the width");
    EXPECT_EQ(coarse.text, "At 50 cm, one millimetre of skin is only 2.0 pixels wide in the photograph; photographs of "
                           "skin usually have 3 to 40 pixels per millimetre. Is the region really 50 cm wide?");
    EXPECT_TRUE(ImplausibleScaleQuestion(30, 95.0).text.contains("really only 3 cm wide"));
}
