// The headless part of the lesion page: joining the photographs, the markers' home halves,
// the run-record keys and the fit.
#include "workflow/LesionPairing.h"
#include "registration/Trafo.h"
#include "workflow/RunRecord.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace varnel;

namespace {

// Every byte of each RGB888 row, 3 * w of them, gets a value from a generator seeded with `seed`,
// so a seed always gives the same picture. The row is filled through `scanLine` because Qt pads
// rows to four bytes, and only the first 3 * w bytes hold pixels.
QImage randomPicture(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB888);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < 3 * w; ++x)
            row[x] = uchar(rng.bounded(256));
    }
    return img;
}

// A one-colour picture for cases where only the sizes and the colour at a few known pixels matter.
QImage filled(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

// One parameter set for CombineTest; `name` becomes the suffix of the test's name through the
// lambda at the instantiation.
struct JoinCase {
    const char* name;
    QSize baseline, followup;
    bool baselineResampled;  // else the follow-up, unless sizes are equal
    // Whether one of the two pictures is rescaled at all; in the listed cases it is false only
    // when the sizes are equal.
    bool resampled;
};

class CombineTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(CombineTest, ReferenceScaleAndLayout)
{
    const JoinCase c = GetParam();
    const QImage b = filled(c.baseline.width(), c.baseline.height(), qRgb(200, 10, 10));
    const QImage f = filled(c.followup.width(), c.followup.height(), qRgb(10, 10, 200));
    LesionPictures p;
    ASSERT_TRUE(CombinePictures(b, f, p));
    const PairLayout& l = p.layout;
    // The reference is the picture that is not resampled: the baseline when the follow-up is
    // resampled, otherwise the follow-up, which is also the reference when the sizes are equal.
    const QSize ref = c.resampled && !c.baselineResampled ? c.baseline : c.followup;
    EXPECT_EQ(QSize(l.cx, l.cy), ref);
    // The two halves are kept apart by an 8-column gap, so 1280 columns give an offset of 1288.
    EXPECT_EQ(l.offset, l.cx + 8);
    EXPECT_EQ(p.combined.size(), QSize(2 * l.cx + 8, l.cy));
    EXPECT_EQ(p.combined.format(), QImage::Format_RGB888);
    EXPECT_EQ(p.pictureL.size(), ref);
    EXPECT_EQ(p.pictureR.size(), ref);

    const QSize other = c.baselineResampled ? c.baseline : c.followup;
    // The largest factor that keeps the aspect ratio and still fits inside the reference. For
    // SmallerBaseline, 1280/938 = 1.3646 and 1042/764 = 1.3639, so the height decides. For
    // EqualPixelCountsDifferentWidths, min(600/1000, 1000/600) = 0.6.
    const double f0 = std::min(double(ref.width()) / other.width(), double(ref.height()) / other.height());
    // Compared with exact equality, so the layout must compute the factor with this same division
    // and min.
    const double expectL = c.resampled && c.baselineResampled ? f0 : 1.0;
    const double expectR = c.resampled && !c.baselineResampled ? f0 : 1.0;
    EXPECT_EQ(l.scaleL, expectL);
    EXPECT_EQ(l.scaleR, expectR);

    // The gap is black; each half starts with its own photograph.
    for (int x = l.cx; x < l.offset; ++x)
        EXPECT_EQ(p.combined.pixel(x, l.cy / 2), qRgb(0, 0, 0)) << x;
    EXPECT_EQ(p.combined.pixel(0, 0), qRgb(200, 10, 10));
    EXPECT_EQ(p.combined.pixel(l.offset, 0), qRgb(10, 10, 200));
    if (c.resampled) {
        // The resampled photograph covers the integer parts of w*f x h*f; the rest is black.
        const QImage& small = c.baselineResampled ? p.pictureL : p.pictureR;
        // `int()` drops the fraction. With 1000 x 600 scaled by 0.6 this draws 600 x 360 in a 600
        // x 1000 frame, so the rows from 360 down are black.
        const QSize drawn(int(other.width() * f0), int(other.height() * f0));
        // Both fill colours have a channel above zero, so the last drawn pixel can never be black.
        EXPECT_NE(small.pixel(drawn.width() - 1, drawn.height() - 1), qRgb(0, 0, 0));
        if (drawn.width() < l.cx) {
            EXPECT_EQ(small.pixel(drawn.width(), 0), qRgb(0, 0, 0));
        }
        if (drawn.height() < l.cy) {
            EXPECT_EQ(small.pixel(0, drawn.height()), qRgb(0, 0, 0));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, CombineTest, ::testing::Values(
    JoinCase{"EqualSizes", {640, 480}, {640, 480}, false, false},
    JoinCase{"SmallerBaseline", {938, 764}, {1280, 1042}, true, true},
    JoinCase{"EqualPixelCountsDifferentWidths", {1000, 600}, {600, 1000}, true, true},
    JoinCase{"SmallerFollowup", {1280, 1042}, {938, 764}, false, true},
    JoinCase{"OddSizes", {333, 251}, {401, 299}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Random pixels mean that any change to a pixel, a swapped channel or a shifted row shows up. With
// equal sizes nothing is resampled, so the halves must match the inputs exactly.
TEST(Combine, EqualSizesKeepEveryPixelAndTheWorkedScale)
{
    const QImage b = randomPicture(37, 23, 1);
    const QImage f = randomPicture(37, 23, 2);
    LesionPictures p;
    ASSERT_TRUE(CombinePictures(b, f, p));
    EXPECT_EQ(p.pictureL, b);
    EXPECT_EQ(p.pictureR, f);
    EXPECT_EQ(p.combined.copy(0, 0, 37, 23), b);
    // The follow-up half starts at 37 + 8 = 45.
    EXPECT_EQ(p.combined.copy(45, 0, 37, 23), f);

    // 938 x 764 with 1280 x 1042: the follow-up is the reference, f = min(1280/938, 1042/764).
    ASSERT_TRUE(CombinePictures(filled(938, 764, qRgb(1, 2, 3)), filled(1280, 1042, qRgb(4, 5, 6)), p));
    EXPECT_FALSE(p.layout.baselineIsReference);
    EXPECT_EQ(p.layout.scaleL, std::min(1280.0 / 938, 1042.0 / 764));
    EXPECT_EQ(p.layout.scaleR, 1.0);
    EXPECT_EQ(p.layout.offset, 1288);

    // A separate, fresh object, so the earlier successful result cannot hide whether a failing
    // call wrote anything.
    LesionPictures untouched;
    EXPECT_FALSE(CombinePictures(QImage(), f, untouched));
    EXPECT_FALSE(CombinePictures(b, QImage(), untouched));
    EXPECT_TRUE(untouched.combined.isNull());
}

// Area averaging against a plain box mean for whole shrink factors, odd sizes too.
class ResampleTest : public ::testing::TestWithParam<std::tuple<QSize, int>> {};

TEST_P(ResampleTest, MatchesTheBoxMean)
{
    const auto [size, k] = GetParam();
    // The source is exactly k times the target in each direction, so each output pixel covers one
    // whole k x k block. The seed changes with the size and the factor.
    const QImage src = randomPicture(size.width() * k, size.height() * k, quint32(size.width() * 31 + k));
    const QImage out = ResampleArea(src, size);
    ASSERT_EQ(out.size(), size);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i)
                        sum += src.constScanLine(y * k + j)[3 * (x * k + i) + ch];
                const double mean = double(sum) / (k * k);
                // 0.5 allows rounding to the nearest integer; the extra 1e-9 absorbs floating
                // error at exact halves.
                ASSERT_NEAR(out.constScanLine(y)[3 * x + ch], mean, 0.5 + 1e-9) << x << "," << y << " ch " << ch;
            }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResampleTest, ::testing::Combine(
    ::testing::Values(QSize(1, 1), QSize(5, 3), QSize(16, 9)), ::testing::Values(1, 2, 3)));

TEST(Resample, EnlargingKeepsFlatAreasAndRefusesEmptyTargets)
{
    // 10 x 7 to 14 x 9 is a factor that is not a whole number; however the weights are split, a
    // flat picture has to stay flat at every pixel.
    const QImage out = ResampleArea(filled(10, 7, qRgb(90, 120, 150)), QSize(14, 9));
    ASSERT_EQ(out.size(), QSize(14, 9));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 14; ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(90, 120, 150));
    // A target with zero width yields a null image, and so does a null source.
    EXPECT_TRUE(ResampleArea(filled(10, 7, 0), QSize(0, 5)).isNull());
    EXPECT_TRUE(ResampleArea(QImage(), QSize(5, 5)).isNull());
}

// The same pair as SmallerBaseline: reference 1280 x 1042, baseline factor 1.3639, offset 1288.
PairLayout layout1280() { return ComputePairLayout({938, 764}, {1280, 1042}); }

TEST(Markers, DefaultPlaces)
{
    // The defaults are fractions of the 1280 x 1042 reference with the fraction dropped: 1042 / 4
    // = 260.5 gives 260, and 3 * 1042 / 4 = 781.5 gives 781. Each follow-up end is the same point
    // moved right by the offset.
    const LesionMarkers m = DefaultMarkers(layout1280());
    const int o = 1288;
    EXPECT_EQ(m[0].caption, "A");
    EXPECT_EQ(m[0].p0, QPoint(320, 260));
    EXPECT_EQ(m[0].p1, QPoint(o + 320, 260));
    EXPECT_EQ(m[1].caption, "B");
    EXPECT_EQ(m[1].p0, QPoint(960, 521));
    EXPECT_EQ(m[1].p1, QPoint(o + 960, 521));
    EXPECT_EQ(m[2].caption, "C");
    EXPECT_EQ(m[2].p0, QPoint(640, 781));
    EXPECT_EQ(m[2].p1, QPoint(o + 640, 781));
}

TEST(Markers, EndsStayInTheirHalves)
{
    const PairLayout l = layout1280();  // offset 1288, width 2568, height 1042
    // The last baseline column is cx - 1 = 1279, which is also offset - 9.
    EXPECT_EQ(BaselineMaxX(l), 1279);
    struct Case { int end; QPointF in; QPointF out; };
    const Case cases[] = {
        {0, {2000, 50}, {1279, 50}},      // past the gap: stops at offset - 9
        {0, {1285, 50}, {1279, 50}},      // inside the gap
        {0, {-4, -7}, {0, 0}},
        {0, {1279, 1042}, {1279, 1042}},  // the last column and the bottom edge are allowed
        {1, {10, 500}, {1288, 500}},
        {1, {1287, 500}, {1288, 500}},
        {1, {2600, 1100}, {2568, 1042}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampMarkerEnd(l, c.end, c.in), c.out) << c.end << " " << c.in.x() << "," << c.in.y();

    // A whole marker stops as soon as one end reaches its limit; a single end is clamped alone.
    const QPointF from[2] = {{1259, 100}, {1338, 120}};
    QPointF to[2] = {from[0] + QPointF(30, 5), from[1] + QPointF(30, 5)};
    ConstrainMarkerDrag(l, from, to, true, true);
    EXPECT_EQ(to[0], QPointF(1279, 105));
    EXPECT_EQ(to[1], QPointF(1358, 125));
    // Going back, end 1 limits x, since it can move only 50 to column 1288, and end 0 limits y,
    // since it can move only 100 to row 0.
    QPointF back[2] = {from[0] + QPointF(-60, -200), from[1] + QPointF(-60, -200)};
    ConstrainMarkerDrag(l, from, back, true, true);
    EXPECT_EQ(back[0], QPointF(1209, 0));
    EXPECT_EQ(back[1], QPointF(1288, 20));
    QPointF one[2] = {from[0] + QPointF(40, 0), from[1]};
    // With only end 0 moving, end 1 neither moves nor limits the step.
    ConstrainMarkerDrag(l, from, one, true, false);
    EXPECT_EQ(one[0], QPointF(1279, 100));
    EXPECT_EQ(one[1], from[1]);
}

TEST(Markers, RecordKeysAndFit)
{
    LesionMarkers m = DefaultMarkers(layout1280());
    m[1].p0 = QPoint(900, 300);
    m[1].p1 = QPoint(1288 + 955, 340);
    // The keys run in the order caption, end, axis, and hold combined-picture coordinates, so a
    // follow-up x includes the offset: 1288 + 320 = 1608.
    const auto keys = MarkerRecord(m);
    const char* names[] = {"A0x", "A0y", "A1x", "A1y", "B0x", "B0y", "B1x", "B1y", "C0x", "C0y", "C1x", "C1y"};
    const int values[] = {320, 260, 1608, 260, 900, 300, 2243, 340, 640, 781, 1928, 781};
    ASSERT_EQ(keys.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(keys[std::size_t(i)].first, QString::fromLatin1(names[i]));
        EXPECT_EQ(keys[std::size_t(i)].second, values[i]) << names[i];
    }

    // The fit carries each baseline point exactly onto its follow-up point less the offset.
    TTrafo t;
    // Three pairs give six equations for the six affine unknowns, so when the baseline points span
    // a triangle the fit is exact, hence the 1e-9 tolerance.
    ASSERT_TRUE(FitMarkers(t, m, 1288));
    for (const LesionMarker& k : m) {
        EXPECT_NEAR(t.a11 * k.p0.x() + t.a12 * k.p0.y() + t.tx, k.p1.x() - 1288, 1e-9);
        EXPECT_NEAR(t.a21 * k.p0.x() + t.a22 * k.p0.y() + t.ty, k.p1.y(), 1e-9);
    }

    // Three points on one line in the baseline: refused, the previous map stays.
    const TTrafo before = t;
    LesionMarkers line = m;
    line[0].p0 = QPoint(100, 100);
    line[1].p0 = QPoint(200, 200);
    line[2].p0 = QPoint(300, 300);
    // On a failed fit `t` must keep every coefficient it had before the call.
    EXPECT_FALSE(FitMarkers(t, line, 1288));
    EXPECT_EQ(t.a11, before.a11);
    EXPECT_EQ(t.a12, before.a12);
    EXPECT_EQ(t.tx, before.tx);
    EXPECT_EQ(t.ty, before.ty);
}

} // namespace

// Photograph points far outside any picture (nonsense input) saturate at the ends of int
// instead of overflowing; ordinary points keep halves-to-even rounding.
TEST(PairGeometry, CombinedPointsSaturateInsteadOfOverflowing)
{
    const PairLayout l = layout1280(); // baseline factor 1280/938, offset 1288
    constexpr int Max = std::numeric_limits<int>::max(), Min = std::numeric_limits<int>::min();
    // The follow-up scale is 1.0 here and halves round to even: 2.5 gives 2, plus 1288 makes 1290,
    // while 3.5 gives 4.
    EXPECT_EQ(FollowupToCombined(l, {2.5, 3.5}), QPoint(1290, 4));
    EXPECT_EQ(FollowupToCombined(l, {double(Max), 0}), QPoint(Max, 0));
    // Max - 1000 plus the 1288 offset passes Max and saturates.
    EXPECT_EQ(FollowupToCombined(l, {double(Max) - 1000, 0}), QPoint(Max, 0));
    // Min + 1288 still fits in an int; 1e300 saturates to Max.
    EXPECT_EQ(FollowupToCombined(l, {double(Min), 1e300}), QPoint(Min + 1288, Max));
    // -1e300 times the baseline factor saturates at Min; NaN gives 0.
    EXPECT_EQ(BaselineToCombined(l, {-1e300, std::nan("")}), QPoint(Min, 0));
    // Max and Min times the factor 1.3639 both leave the int range and saturate.
    EXPECT_EQ(BaselineToCombined(l, {double(Max), double(Min)}), QPoint(Max, Min));
}
