// Where the skin-tone spot starts, and the check for a mole inside it.
#include "support/SyntheticSkin.h"

#include "workflow/SkinSpot.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace varnel;
using test::Disc;
using test::SkinWithDiscs;

namespace {

// The scale handed to SpotHoldsMole; at 10 px/mm a 20-pixel disc diameter is 2 mm and a 6-pixel
// one is 0.6 mm.
constexpr double Ppmm = 10.0;

// A dark hair across the picture, `width` pixels wide.
QImage WithHair(QImage picture, QLineF line, double width)
{
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 80), width));
    p.drawLine(line);
    return picture;
}

// A disc counts as touching the circle when the centres are closer than the two radii plus 2
// pixels, so a passing spot must keep a small gap from every mole.
bool CircleTouches(const SkinToneCircle& c, const Disc& d)
{
    return std::hypot(c.centre.x() - d.centre.x(), c.centre.y() - d.centre.y()) < c.radius + d.radius + 2;
}

} // namespace

// On even skin PlainSkinSpot must return SkinToneSpot's middle circle unchanged, for even, odd and
// large sizes alike.
TEST(SkinSpot, EvenSkinKeepsTheMiddle)
{
    for (QSize size : {QSize(400, 300), QSize(301, 517), QSize(1201, 803)}) {
        const QImage l = SkinWithDiscs(size, {}, 1), r = SkinWithDiscs(size, {}, 2);
        const SkinToneCircle middle = SkinToneSpot(size);
        const SkinToneCircle spot = PlainSkinSpot(l, r, middle.radius);
        EXPECT_EQ(spot.centre, middle.centre) << size.width();
        EXPECT_EQ(spot.radius, middle.radius);
    }
    // What it cannot judge keeps the middle too.
    const QImage l = SkinWithDiscs({400, 300}, {}, 1);
    // Crops of different sizes, a null follow-up and a radius of 0 all fall back to the middle of
    // the baseline; on the 20 × 20 copy that middle is (10, 10), even though a radius-30 circle
    // cannot fit there.
    EXPECT_EQ(PlainSkinSpot(l, SkinWithDiscs({401, 300}, {}, 2), 30).centre, QPoint(200, 150));
    EXPECT_EQ(PlainSkinSpot(l, QImage(), 30).centre, QPoint(200, 150));
    EXPECT_EQ(PlainSkinSpot(l, l, 0).centre, QPoint(200, 150));
    EXPECT_EQ(PlainSkinSpot(l.copy(0, 0, 20, 20), l.copy(0, 0, 20, 20), 30).centre, QPoint(10, 10));
}

TEST(SkinSpot, DefaultLeavesMolesAndHairsOutside)
{
    const QSize size(500, 360);
    // Moles are given separately for the baseline and the follow-up, so a mole that grew in only
    // one crop must still keep the spot away.
    const struct Case {
        const char* name;
        std::vector<Disc> baseline, followup;
        bool hair;
    } cases[] = {
        {"mole in the middle", {{{250, 180}, 14, 70}}, {{{250, 180}, 14, 70}}, false},
        {"grown only in the follow-up", {{{250, 180}, 4, 40}}, {{{251, 181}, 16, 80}}, false},
        {"several moles", {{{250, 180}, 12, 70}, {{120, 90}, 10, 60}, {{380, 260}, 9, 60}, {{200, 250}, 8, 50}},
         {{{250, 180}, 12, 70}, {{120, 90}, 10, 60}, {{380, 260}, 9, 60}, {{200, 250}, 8, 50}}, false},
        {"a hair through the middle", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage l = SkinWithDiscs(size, c.baseline, 3), r = SkinWithDiscs(size, c.followup, 4);
        if (c.hair) {
            l = WithHair(l, {0, 170, 500, 190}, 2.5);
            r = WithHair(r, {0, 172, 500, 192}, 2.5);
        }
        const int radius = SkinToneSpot(size).radius;
        const SkinToneCircle spot = PlainSkinSpot(l, r, radius);
        EXPECT_EQ(spot.radius, radius);
        // Wholly inside, off the one-pixel frame.
        EXPECT_GE(spot.centre.x() - radius, 1);
        EXPECT_GE(spot.centre.y() - radius, 1);
        EXPECT_LE(spot.centre.x() + radius, size.width() - 2);
        EXPECT_LE(spot.centre.y() + radius, size.height() - 2);
        for (const auto* discs : {&c.baseline, &c.followup})
            for (const Disc& d : *discs)
                EXPECT_FALSE(CircleTouches(spot, d)) << spot.centre.x() << "," << spot.centre.y();
        if (c.hair) // the hair's middle line runs from (0, 171) to (500, 191)
            EXPECT_GT(std::abs(spot.centre.y() - (171 + spot.centre.x() / 25.0)), radius + 1);
        EXPECT_FALSE(SpotHoldsMole(l, spot.centre, radius, Ppmm));
        EXPECT_FALSE(SpotHoldsMole(r, spot.centre, radius, Ppmm));
        // The same pixels, the same place.
        EXPECT_EQ(PlainSkinSpot(l, r, radius).centre, spot.centre);
    }
}

// Only a mole of about 2 mm that lies wholly inside the circle counts, even a pale one; the disc
// at x = 128 with radius 10 reaches x = 138, past the rim at 130, so it does not count; a 0.6 mm
// dot and a hair do not count either.
TEST(SkinSpot, MoleInsideTheCircle)
{
    const QSize size(200, 200);
    const QPoint centre(100, 100);
    const int radius = 30; // 6 mm across at 10 px/mm
    const struct Case {
        const char* name;
        std::vector<Disc> discs;
        bool hair;
        bool mole;
    } cases[] = {
        {"plain skin", {}, false, false},
        {"2 mm mole in the middle", {{{100, 100}, 10, 60}}, false, true},
        {"pale 2 mm mole off the middle", {{{112, 94}, 10, 35}}, false, true},
        {"mole cut by the rim", {{{128, 100}, 10, 60}}, false, false},
        {"mole outside the circle", {{{160, 160}, 12, 70}}, false, false},
        {"0.6 mm dot", {{{100, 100}, 3, 60}}, false, false},
        {"hair across", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage skin = SkinWithDiscs(size, c.discs, 5);
        if (c.hair)
            skin = WithHair(skin, {0, 90, 200, 110}, 2.0);
        EXPECT_EQ(SpotHoldsMole(skin, centre, radius, Ppmm), c.mole);
    }
    // Without a scale the circle counts as 6 mm across; a circle off the picture holds nothing.
    const QImage mole = SkinWithDiscs(size, {{{100, 100}, 10, 60}}, 5);
    EXPECT_TRUE(SpotHoldsMole(mole, centre, radius, 0.0));
    // A centre outside the 200 × 200 picture, or a null picture, gives false rather than an error.
    EXPECT_FALSE(SpotHoldsMole(mole, {500, 500}, radius, Ppmm));
    EXPECT_FALSE(SpotHoldsMole(QImage(), centre, radius, Ppmm));
}
