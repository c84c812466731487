/*
 * Checks TTrafo, an affine map fitted from three baseline points and their follow-up partners,
 * through its public coefficients a11, a12, a21, a22, tx and ty. The fixture installs a recording
 * core message sink in SetUp and puts the previous sink back in TearDown, so messages_ holds
 * anything the core shows during a test. The tests cover the identity after construction and
 * Reset, exact and general fits, a flatness test on both triangles, and a failed fit that keeps
 * the old map and only returns its message. A last test follows that message through
 * ShowCoreErrors to the dialog service.
 */
#include "registration/Trafo.h"

#include "platform/CoreMessageBridge.h"
#include "platform/DialogService.h"
#include "platform/core/CoreMessages.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Point {
    double x, y;
};

struct Coefficients {
    double a11, a12, a21, a22, tx, ty;
};

// Copies the coefficients, so a map can be compared after a later Fit has run.
Coefficients Of(const TTrafo& t)
{
    return {t.a11, t.a12, t.a21, t.a22, t.tx, t.ty};
}

// Exact comparison with no tolerance, used where every coefficient is a small binary fraction that
// the fit reaches without rounding.
void ExpectExactly(const TTrafo& t, const Coefficients& c)
{
    EXPECT_EQ(t.a11, c.a11);
    EXPECT_EQ(t.a12, c.a12);
    EXPECT_EQ(t.a21, c.a21);
    EXPECT_EQ(t.a22, c.a22);
    EXPECT_EQ(t.tx, c.tx);
    EXPECT_EQ(t.ty, c.ty);
}

// Applies the map as x' = a11 x + a12 y + tx and y' = a21 x + a22 y + ty. With the shift case,
// (100, 0) goes to (112, -7).
Point Map(const Coefficients& c, Point p)
{
    return {c.a11 * p.x + c.a12 * p.y + c.tx, c.a21 * p.x + c.a22 * p.y + c.ty};
}

// Fit takes each pair as baseline x, y, then follow-up x, y, so the three pairs are interleaved
// rather than grouped by picture.
varnel::CoreResult FitPairs(TTrafo& t, const std::array<Point, 3>& base, const std::array<Point, 3>& follow)
{
    return t.Fit(base[0].x, base[0].y, follow[0].x, follow[0].y,
                 base[1].x, base[1].y, follow[1].x, follow[1].y,
                 base[2].x, base[2].y, follow[2].x, follow[2].y);
}

// Keeps the text of every shown message and ignores its kind. The vector belongs to the fixture,
// and TearDown replaces this sink while messages_ still exists.
class RecordingSink : public varnel::CoreMessageSink {
public:
    explicit RecordingSink(std::vector<QString>* into) : into_(into) {}
    void show(const QString& text, Kind) override { into_->push_back(text); }

private:
    std::vector<QString>* into_;
};

class TrafoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetCoreMessageSink hands back the sink it replaces, and TearDown puts that sink back.
        previous_ = varnel::SetCoreMessageSink(std::make_unique<RecordingSink>(&messages_));
    }
    void TearDown() override { varnel::SetCoreMessageSink(std::move(previous_)); }

    std::vector<QString> messages_;
    std::unique_ptr<varnel::CoreMessageSink> previous_;
};

// An origin and two points 100 along each axis, so each follow-up point minus the first one,
// divided by 100, is a column of the matrix.
const std::array<Point, 3> kBase = {{{0, 0}, {100, 0}, {0, 100}}};

} // namespace

TEST_F(TrafoTest, NewAndResetAreTheIdentity)
{
    TTrafo t;
    ExpectExactly(t, {1, 0, 0, 1, 0, 0});
    // A fit that is not the identity comes first, so that Reset has something to undo.
    ASSERT_TRUE(FitPairs(t, kBase, {{{5, 3}, {90, 20}, {-10, 95}}}));
    t.Reset();
    ExpectExactly(t, {1, 0, 0, 1, 0, 0});
}

TEST_F(TrafoTest, ExactFitsOfSimpleMaps)
{
    struct Case {
        const char* name;
        std::array<Point, 3> follow;
        Coefficients expected;
    };
    // For the scale case, (201, 2) - (1, 2) = (200, 0) gives a11 = 2, and (1, 52) - (1, 2) = (0,
    // 50) gives a22 = 0.5. For the quarter turn, (100, 0) goes to (0, 100) and (0, 100) goes to
    // (-100, 0), which gives a21 = 1 and a12 = -1.
    const Case cases[] = {
        {"identity", kBase, {1, 0, 0, 1, 0, 0}},
        {"shift", {{{12, -7}, {112, -7}, {12, 93}}}, {1, 0, 0, 1, 12, -7}},
        {"quarter turn", {{{0, 0}, {0, 100}, {-100, 0}}}, {0, -1, 1, 0, 0, 0}},
        {"scale", {{{1, 2}, {201, 2}, {1, 52}}}, {2, 0, 0, 0.5, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTrafo t;
        ASSERT_TRUE(FitPairs(t, kBase, c.follow));
        ExpectExactly(t, c.expected);
    }
    EXPECT_TRUE(messages_.empty());
}

// A general map is recovered whichever lesion serves as the common origin, and carries every
// baseline point onto its follow-up partner.
TEST_F(TrafoTest, GeneralMapIsRecoveredForEveryChoiceOfOrigin)
{
    const Coefficients truth{0.93, -0.21, 0.18, 1.07, 35.5, -12.25};
    const std::array<Point, 3> base = {{{120.5, 80}, {910, 140.25}, {400, 760}}};
    std::array<int, 3> order = {0, 1, 2};
    // Each rotation moves a different baseline point to the front of the argument list, for
    // example the order 1, 2, 0 when rotation is 1.
    for (int rotation = 0; rotation < 3; ++rotation) {
        std::array<Point, 3> b, f;
        for (int k = 0; k < 3; ++k) {
            b[k] = base[order[(k + rotation) % 3]];
            f[k] = Map(truth, b[k]);
        }
        TTrafo t;
        ASSERT_TRUE(FitPairs(t, b, f));
        const Coefficients got = Of(t);
        EXPECT_NEAR(got.a11, truth.a11, 1e-12);
        EXPECT_NEAR(got.a12, truth.a12, 1e-12);
        EXPECT_NEAR(got.a21, truth.a21, 1e-12);
        EXPECT_NEAR(got.a22, truth.a22, 1e-12);
        // The translation gets a looser tolerance than the matrix because the coordinates reach
        // about 900.
        EXPECT_NEAR(got.tx, truth.tx, 1e-9);
        EXPECT_NEAR(got.ty, truth.ty, 1e-9);
        for (int k = 0; k < 3; ++k) {
            const Point p = Map(got, b[k]);
            EXPECT_NEAR(p.x, f[k].x, 1e-9);
            EXPECT_NEAR(p.y, f[k].y, 1e-9);
        }
    }
}

// Difference vectors are taken from C; |det| must exceed 0.05 times the sum of squares.
TEST_F(TrafoTest, FlatnessTests)
{
    struct Case {
        const char* name;
        Point baseA, baseB;   // baseline differences from C0 = (50, 50)
        Point followA, followB; // follow-up differences from C1 = (-20, 30)
        bool fits;
    };
    // For the tiny case, |det| = 1e-6 against 0.05 * 2e-6 = 1e-7. For the huge follow-up, |det| =
    // 3e18 against 0.05 * 1e19 = 5e17. Both pass, so the test depends on the shape of the
    // triangle, not its size.
    const Case cases[] = {
        // |det| = 10 against 0.05 * 201 = 10.05
        {"follow-up just too flat", {10, 0}, {0, 10}, {10, 0}, {10, 1}, false},
        // |det| = 100 against 0.05 * 200 = 10
        {"follow-up square", {10, 0}, {0, 10}, {10, 0}, {0, 10}, true},
        // |det| = 10 against 0.05 * 182 = 9.1
        {"follow-up slim but enough", {10, 0}, {0, 10}, {10, 0}, {9, 1}, true},
        {"baseline collinear", {10, 10}, {-20, -20}, {10, 0}, {0, 10}, false},
        {"baseline just too flat", {10, 0}, {10, 1}, {10, 0}, {0, 10}, false},
        {"follow-up A on C", {10, 0}, {0, 10}, {0, 0}, {0, 10}, false},
        {"baseline all points coincide", {0, 0}, {0, 0}, {10, 0}, {0, 10}, false},
        {"tiny but well shaped", {1e-3, 0}, {0, 1e-3}, {2e-3, 0}, {0, 1e-3}, true},
        {"huge but well shaped", {1e9, 0}, {0, 1e9}, {0, 3e9}, {-1e9, 0}, true},
        {"not a number", {NAN, 0}, {0, 10}, {10, 0}, {0, 10}, false},
        {"infinite", {10, 0}, {0, 10}, {INFINITY, 0}, {0, 10}, false},
    };
    // C is the third point of each triangle, and A and B are placed at the listed differences from
    // it.
    const Point c0{50, 50}, c1{-20, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTrafo t;
        const bool fitted = FitPairs(
            t, {{{c0.x + c.baseA.x, c0.y + c.baseA.y}, {c0.x + c.baseB.x, c0.y + c.baseB.y}, c0}},
            {{{c1.x + c.followA.x, c1.y + c.followA.y}, {c1.x + c.followB.x, c1.y + c.followB.y}, c1}}).ok;
        EXPECT_EQ(fitted, c.fits);
        // A fresh map that fails to fit stays the identity.
        if (!fitted)
            ExpectExactly(t, {1, 0, 0, 1, 0, 0});
    }
    EXPECT_TRUE(messages_.empty()) << "no message unless asked for";
}

TEST_F(TrafoTest, FailedFitKeepsThePreviousMapAndReturnsTheMessage)
{
    TTrafo t;
    // A map that differs from the identity, so that keeping it can be told apart from a reset.
    ASSERT_TRUE(FitPairs(t, kBase, {{{30, 40}, {128, 60}, {10, 138}}}));
    const Coefficients before = Of(t);
    const std::array<Point, 3> collinear = {{{0, 0}, {50, 50}, {100, 100}}};

    const varnel::CoreResult r = FitPairs(t, collinear, kBase);
    EXPECT_FALSE(r.ok);
    ExpectExactly(t, before);
    // The message text is compared character for character.
    EXPECT_EQ(r.error, "Internal error #147: TTrafo::Fit, singular matrix.");
    EXPECT_TRUE(messages_.empty()) << "the core shows nothing itself";
}

// In the program the returned message reaches the person as a message box of the dialog service.
TEST(TrafoMessage, ReachesTheDialogServiceWhenTheProgramShowsIt)
{
    auto scripted = std::make_unique<varnel::ScriptedDialogService>();
    varnel::ScriptedDialogService* dialogs = scripted.get();
    // setInstance returns the service it replaces. The raw pointer is kept because ownership of
    // the scripted service has moved.
    auto previousDialogs = varnel::DialogService::setInstance(std::move(scripted));

    TTrafo t;
    // All twelve coordinates are zero, so both triangles collapse to one point.
    const varnel::CoreResult r = t.Fit(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(r.ok);
    // Fit alone shows nothing; the dialog appears only when ShowCoreErrors is called.
    EXPECT_TRUE(dialogs->asked.empty());
    varnel::ShowCoreErrors(nullptr, r);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, TTrafo::SingularMessage());
    EXPECT_EQ(dialogs->asked[0].icon, varnel::DialogService::Icon::Error);

    varnel::DialogService::setInstance(std::move(previousDialogs));
}
