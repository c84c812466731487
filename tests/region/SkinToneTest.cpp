// Evening out the two crops' colours on a spot of plain skin.
#include "workflow/SkinToneCorrection.h"
#include "workflow/ComparisonSession.h"

#include <QColor>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <random>

namespace {

using varnel::CorrectSkinTone;

QImage Plain(QSize size, QRgb colour)
{
    QImage img(size, QImage::Format_RGB888);
    img.fill(QColor::fromRgb(colour));
    return img;
}

TEST(SkinTone, SpotStartsInTheMiddleWithAFifthOfTheShorterHalfSide)
{
    struct { QSize size; QPoint centre; int radius; } cases[] = {
        {{400, 300}, {200, 150}, 30},
        {{401, 301}, {200, 150}, 30},  // halves truncated
        {{300, 1000}, {150, 500}, 30},
        {{9, 9}, {4, 4}, 0},
    };
    for (const auto& c : cases) {
        const auto spot = varnel::SkinToneSpot(c.size);
        EXPECT_EQ(spot.centre, c.centre) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(spot.radius, c.radius) << c.size.width() << "x" << c.size.height();
    }
}

TEST(SkinTone, EqualMeansChangeNothing)
{
    QImage l(60, 40, QImage::Format_RGB32), r(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            l.setPixel(x, y, qRgb(x * 4, y * 6, 90));
            r.setPixel(x, y, qRgb(x * 4, y * 6, 90));
        }
    const QImage l0 = l.convertToFormat(QImage::Format_RGB888), r0 = r.convertToFormat(QImage::Format_RGB888);
    const auto res = CorrectSkinTone(l, r, 30, 20, 10);
    ASSERT_TRUE(res.success);
    EXPECT_EQ(res.dR, 0);
    EXPECT_EQ(res.dG, 0);
    EXPECT_EQ(res.dB, 0);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(SkinTone, HalfTheDifferenceTruncatedMovesBothCropsEverywhere)
{
    struct Case { QRgb base, follow; int dR, dG, dB; QRgb baseAfter, followAfter; };
    const Case cases[] = {
        // 11 units redder: 5.5 truncated to 5.
        {qRgb(100, 120, 140), qRgb(111, 120, 140), 5, 0, 0, qRgb(105, 120, 140), qRgb(106, 120, 140)},
        // The other way round, toward zero as well.
        {qRgb(111, 120, 140), qRgb(100, 120, 140), -5, 0, 0, qRgb(106, 120, 140), qRgb(105, 120, 140)},
        // Every channel on its own.
        {qRgb(10, 200, 50), qRgb(30, 190, 53), 10, -5, 1, qRgb(20, 195, 51), qRgb(20, 195, 52)},
    };
    for (const Case& c : cases) {
        QImage l = Plain({50, 40}, c.base), r = Plain({50, 40}, c.follow);
        const auto res = CorrectSkinTone(l, r, 25, 20, 8);
        ASSERT_TRUE(res.success);
        EXPECT_EQ(res.dR, c.dR);
        EXPECT_EQ(res.dG, c.dG);
        EXPECT_EQ(res.dB, c.dB);
        EXPECT_EQ(l.format(), QImage::Format_RGB888);
        for (QPoint p : {QPoint(0, 0), QPoint(25, 20), QPoint(49, 39)}) {
            EXPECT_EQ(l.pixel(p), c.baseAfter);
            EXPECT_EQ(r.pixel(p), c.followAfter);
        }
    }
}

TEST(SkinTone, ResultsClampAtTheEndsOfTheScale)
{
    QImage l = Plain({50, 40}, qRgb(100, 100, 100)), r = Plain({50, 40}, qRgb(110, 100, 100));
    l.setPixel(3, 3, qRgb(253, 0, 0));  // outside the spot: +5 gives 255
    r.setPixel(3, 3, qRgb(2, 0, 0));    // -5 gives 0
    ASSERT_TRUE(CorrectSkinTone(l, r, 25, 20, 8).success);
    EXPECT_EQ(l.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(r.pixel(3, 3), qRgb(0, 0, 0));
}

TEST(SkinTone, OnlyPixelsInsideTheCircleAndOffTheFrameCount)
{
    // Spot at the top-left corner: the circle reaches over the outermost row and column, whose
    // pixels must not count; neither must anything outside the circle.
    QImage l = Plain({30, 30}, qRgb(100, 100, 100)), r = Plain({30, 30}, qRgb(120, 100, 100));
    for (int i = 0; i < 30; ++i) {
        l.setPixel(i, 0, qRgb(0, 0, 0));
        l.setPixel(0, i, qRgb(0, 0, 0));
    }
    l.setPixel(4, 4, qRgb(255, 255, 255)); // 4² + 4² > 5²: outside the circle
    r.setPixel(3, 4, qRgb(255, 255, 255)); // 3² + 4² = 5²: inside, counts
    const auto res = CorrectSkinTone(l, r, 0, 0, 5);
    ASSERT_TRUE(res.success);
    // Inside and off the frame: x, y in 1..5 with x² + y² <= 25, 15 pixels; the follow-up's
    // white pixel raises its means by (135, 155, 155) / 15.
    EXPECT_EQ(res.dR, 14); // (120 + 9 - 100) / 2 = 14.5
    EXPECT_EQ(res.dG, 5);  // 10.33 / 2
    EXPECT_EQ(res.dB, 5);
}

TEST(SkinTone, FailureLeavesBothCropsAlone)
{
    const QImage l0 = Plain({20, 20}, qRgb(1, 2, 3)), r0 = Plain({20, 21}, qRgb(4, 5, 6));
    QImage l = l0, r = r0;
    EXPECT_FALSE(CorrectSkinTone(l, r, 10, 10, 5).success); // sizes differ
    r = Plain({20, 20}, qRgb(4, 5, 6));
    EXPECT_FALSE(CorrectSkinTone(l, r, 500, 500, 5).success); // no pixel inside the spot
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, Plain({20, 20}, qRgb(4, 5, 6)));
    QImage none;
    EXPECT_FALSE(CorrectSkinTone(none, r, 10, 10, 5).success);
}

// 24-bit crops (the wizard's and the replay's) are measured and shifted on their bytes; 32-bit
// ones go through colour ROIs. Both must give the same shifts and pixels, wherever the spot
// lies: inside, across the crop's frame, partly outside, radius 0 (no circle: the whole crop
// inside its frame) and beyond the picture (failure).
TEST(SkinTone, TwentyFourBitCropsGiveWhatColourRoisGive)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> byte(0, 255);
    QImage l(53, 41, QImage::Format_RGB888), r(53, 41, QImage::Format_RGB888);
    for (QImage* img : {&l, &r})
        for (int y = 0; y < img->height(); ++y)
            for (int x = 0; x < img->width(); ++x)
                img->setPixel(x, y, qRgb(byte(rng), byte(rng), byte(rng)));
    struct { int cx, cy, r; } spots[] = {{26, 20, 7}, {1, 1, 3}, {0, 40, 6}, {52, 0, 60}, {30, 20, 0},
                                         {30, 20, -4}, {-3, 20, 3}, {200, 200, 5}};
    for (const auto& s : spots) {
        QImage l24 = l, r24 = r;
        QImage l32 = l.convertToFormat(QImage::Format_RGB32), r32 = r.convertToFormat(QImage::Format_RGB32);
        const auto fast = CorrectSkinTone(l24, r24, s.cx, s.cy, s.r);
        const auto roi = CorrectSkinTone(l32, r32, s.cx, s.cy, s.r);
        const std::string at = std::to_string(s.cx) + "," + std::to_string(s.cy) + " r" + std::to_string(s.r);
        ASSERT_EQ(fast.success, roi.success) << at;
        EXPECT_EQ(fast.dR, roi.dR) << at;
        EXPECT_EQ(fast.dG, roi.dG) << at;
        EXPECT_EQ(fast.dB, roi.dB) << at;
        EXPECT_EQ(l24, l32.convertToFormat(QImage::Format_RGB888)) << at;
        EXPECT_EQ(r24, r32.convertToFormat(QImage::Format_RGB888)) << at;
        EXPECT_EQ(l24.format(), QImage::Format_RGB888);
    }
}

} // namespace

namespace {

// A comparison corrected twice (the person went back to the skin-tone page and on again, with
// the spot elsewhere) was scored with the sum of both shifts; crops.json must say that sum, or a
// reopened comparison is scored with another shift than the one it was saved with.
TEST(SkinTone, RecordedShiftIsTheSumOfEveryCorrection)
{
    // Left half: the follow-up 40 levels lighter; right half: both alike.
    QImage l(80, 40, QImage::Format_RGB888), r(80, 40, QImage::Format_RGB888);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            l.setPixel(x, y, qRgb(100, 100, 100));
            r.setPixel(x, y, x < 40 ? qRgb(140, 140, 140) : qRgb(100, 100, 100));
        }
    varnel::ComparisonSession session;
    session.SetCrops(l, r);
    ASSERT_TRUE(session.CorrectSkinTone(20, 20, 20).success); // +20 on the left
    ASSERT_TRUE(session.CorrectSkinTone(60, 20, 20).success); // the right is now 40 apart the other way
    EXPECT_EQ(session.Tone().dR, -20);
    EXPECT_DOUBLE_EQ(session.SkinToneShift(), 0.0);

    const QJsonObject crops{{"skin_tone", varnel::SkinToneJson(session.Tone(), session.SkinToneShift())}};
    EXPECT_DOUBLE_EQ(varnel::RecordedSkinToneShift(crops), session.SkinToneShift());
}

TEST(SkinTone, RecordedShiftOfOlderFiles)
{
    const struct {
        const char* what;
        QJsonObject tone;
        double shift;
    } cases[] = {
        {"with the summed shift", {{"success", true}, {"dR", 3}, {"dG", -1}, {"dB", 1}, {"shift", 7.5}}, 7.5},
        {"one correction, before the key", {{"success", true}, {"dR", 3}, {"dG", -1}, {"dB", 1}}, 1.0},
        {"a failed correction", {{"success", false}, {"dR", 3}, {"dG", 3}, {"dB", 3}}, 0.0},
        {"none recorded", {}, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(varnel::RecordedSkinToneShift(QJsonObject{{"skin_tone", c.tone}}), c.shift) << c.what;
}

} // namespace
