// The scale and region a visit carries over from the last one: the rule (photograph scale times
// the baseline's resampling times the transformation's scale; last region through turn,
// resampling and transformation), its checks, the history's answer for a photograph, and the
// session's region step taking it for an empty width.
#include "history/LastVisitLookup.h"
#include "history/MoleHistory.h"
#include "history/PhotographFrame.h"
#include "support/HistoryInputs.h"

#include "registration/Trafo.h"
#include "workflow/CarriedScale.h"
#include "workflow/ComparisonSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace varnel;

namespace {

TTrafo Similarity(double scale, double degrees, double tx, double ty)
{
    TTrafo t;
    const double r = degrees * M_PI / 180.0;
    t.a11 = scale * std::cos(r);
    t.a12 = -scale * std::sin(r);
    t.a21 = scale * std::sin(r);
    t.a22 = scale * std::cos(r);
    t.tx = tx;
    t.ty = ty;
    return t;
}

LastVisit Visit(double ppm, QRect region)
{
    LastVisit v;
    v.photoPixelsPerMm = ppm;
    v.hasRegion = region.isValid();
    v.regionCorners = {QPointF(region.left(), region.top()), QPointF(region.right(), region.top()),
                       QPointF(region.left(), region.bottom()), QPointF(region.right(), region.bottom())};
    return v;
}

} // namespace

TEST(CarriedScale, ScaleAndRegionFollowTurnResamplingAndTransformation)
{
    struct Case {
        const char* name;
        double photoPpm;
        BaselineFrame frame;
        TTrafo trafo;
        QRect lastRegion;  // photograph pixels
        double ppm;        // expected on the region pictures
        QRect region;      // expected on the region pictures
    } cases[] = {
        {"same photograph, nothing moved", 8, {0, {400, 300}, 1.0}, Similarity(1, 0, 0, 0), {100, 50, 200, 150}, 8,
         {100, 50, 200, 150}},
        {"shifted", 8, {0, {400, 300}, 1.0}, Similarity(1, 0, 12, -7), {100, 50, 200, 150}, 8, {112, 43, 200, 150}},
        // Halved by the lesion page, then 1.25 times larger in the follow-up: 8 * 0.5 * 1.25.
        {"resampled and zoomed", 8, {0, {400, 300}, 0.5}, Similarity(1.25, 0, 0, 0), {99, 49, 200, 150}, 5,
         {62, 30, 125, 94}},
        // One clockwise turn of 400 x 300: (x, y) -> (299 - y, x).
        {"turned baseline", 8, {90, {400, 300}, 1.0}, Similarity(1, 0, 0, 0), {10, 20, 100, 50}, 8, {230, 10, 50, 100}},
        {"follow-up turned by a quarter", 6, {0, {400, 300}, 1.0}, Similarity(1, 90, 300, 0), {10, 20, 100, 50}, 6,
         {231, 10, 50, 100}},
        // Partly outside the follow-up picture: clipped.
        {"clipped", 8, {0, {400, 300}, 1.0}, Similarity(1, 0, 250, 0), {100, 50, 200, 150}, 8, {350, 50, 50, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CarriedRegion> r = CarryLastVisit(Visit(c.photoPpm, c.lastRegion), c.trafo, c.frame, {400, 300});
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->pixelsPerMm, c.ppm, 1e-9);
        EXPECT_EQ(r->region, c.region);
    }
    // Nothing to carry from an unknown scale or through a flat map.
    EXPECT_FALSE(CarryLastVisit(Visit(0, {}), Similarity(1, 0, 0, 0), {}, {400, 300}));
    EXPECT_FALSE(CarryLastVisit(Visit(8, {}), Similarity(0, 0, 0, 0), {}, {400, 300}));
    // A region outside the pictures leaves the scale and no region.
    const std::optional<CarriedRegion> outside =
        CarryLastVisit(Visit(8, {100, 50, 200, 150}), Similarity(1, 0, 1000, 0), {}, {400, 300});
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->region.isEmpty());
}

TEST(CarriedScale, TurningUndoesUnturning)
{
    const QSize decoded(7, 5);
    for (int angle : {0, 90, 180, 270, -90, 450})
        for (const QPointF p : {QPointF(0, 0), QPointF(6, 4), QPointF(2.5, 1.25)}) {
            SCOPED_TRACE(angle);
            const QPointF back = UnturnPoint(TurnPoint(p, angle, decoded), angle, decoded);
            EXPECT_NEAR(back.x(), p.x(), 1e-12);
            EXPECT_NEAR(back.y(), p.y(), 1e-12);
        }
}

TEST(CarriedScale, TheRegionPageChecksHoldForACarriedScale)
{
    using V = RegionScale::Verdict;
    struct Case {
        int px;
        double ppm, factorL, factorR;
        V verdict;
        long long widthMm;
        const char* text;  // the width field
    } cases[] = {
        {1000, 2.0, 1, 1, V::Ok, 500, "50"},
        {234, 1.0 / 0.9, 1, 1, V::Ok, 211, "21"},          // 21.06 cm: the field shows whole cm
        {1000, 40.0, 1, 1, V::OutOfRange, 25, "3"},         // 2.5 cm
        {1000, 0.39, 1, 1, V::OutOfRange, 2564, "256"},     // 256.4 cm
        {1000, 2.0, 2, 1, V::LowResolution, 500, "50"},     // native exactly 1.0
        {1000, 2.0, 1, 4, V::TooLowResolution, 500, "50"},  // native 0.5
        {0, 2.0, 1, 1, V::ZeroWidth, 0, ""},
        {1000, std::nan(""), 1, 1, V::OutOfRange, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << " px at " << c.ppm);
        const RegionScale s = EvaluateCarriedRegion(c.px, c.ppm, c.factorL, c.factorR);
        EXPECT_EQ(s.verdict, c.verdict);
        EXPECT_EQ(s.widthMm, c.widthMm);
        if (s.accepted())
            EXPECT_DOUBLE_EQ(s.pixelsPerMm, c.ppm) << "the exact scale, not the rounded width's";
        EXPECT_EQ(CarriedWidthText(c.px, c.ppm), QString::fromLatin1(c.text));
    }
}

TEST(CarriedScale, AnEmptyWidthTakesTheLastVisitsScaleOnlyWhenThereIsOne)
{
    QImage l(400, 300, QImage::Format_RGB888), r(400, 300, QImage::Format_RGB888);
    l.fill(Qt::gray);
    r.fill(Qt::gray);
    ComparisonSession session;
    session.SetRegionPictures(l, r, 1.0, 1.0);
    EXPECT_EQ(session.EvaluateRegion({50, 50, 280, 200}, QString()).verdict, RegionScale::Verdict::InvalidSize);
    EXPECT_FALSE(session.ScaleCarried());

    session.SetLastVisit(Visit(7.3, {}));
    const RegionScale carried = session.EvaluateRegion({50, 50, 280, 200}, QStringLiteral("  "));
    EXPECT_TRUE(session.ScaleCarried());
    EXPECT_EQ(carried.verdict, RegionScale::Verdict::Ok);
    EXPECT_DOUBLE_EQ(carried.pixelsPerMm, 7.3);
    // A typed width is the person's and holds.
    const RegionScale typed = session.EvaluateRegion({50, 50, 280, 200}, QStringLiteral("4"));
    EXPECT_FALSE(session.ScaleCarried());
    EXPECT_DOUBLE_EQ(typed.pixelsPerMm, 7.0);
}

TEST(CarriedScale, TheHistoryKnowsAFollowupPhotographByItsContent)
{
    using historytest::MakeInput;
    using historytest::WritePhotograph;
    QTemporaryDir dir;
    MoleHistory history(dir.filePath("library"));
    ASSERT_TRUE(history.open());
    const QString a = WritePhotograph(dir.filePath("a.jpg"), 1), b = WritePhotograph(dir.filePath("b.jpg"), 2),
                  c = WritePhotograph(dir.filePath("c.jpg"), 3);
    const QDateTime t0(QDate(2026, 3, 12), QTime(10, 0)), t1(QDate(2026, 6, 1), QTime(10, 0)), t2(QDate(2026, 9, 1), QTime(10, 0));
    ASSERT_TRUE(history.save(MakeInput("Back", a, b, t0, t1, {})));
    varnel::HistoryComparisonInput second = MakeInput("Back", b, c, t1, t2, {});
    second.pixelsPerMm = 6;
    second.crops.insert("scale_factor_followup", 0.5);
    ASSERT_TRUE(history.save(second));

    // A copy under another name is the same photograph.
    ASSERT_TRUE(QFile::copy(c, dir.filePath("renamed.png")));
    const std::optional<LastVisit> last = FindLastVisit(history, dir.filePath("renamed.png"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->region, "Back");
    EXPECT_DOUBLE_EQ(last->photoPixelsPerMm, 12.0) << "6 pixels per mm of a picture halved from the photograph";
    EXPECT_EQ(last->date, t2);
    EXPECT_TRUE(FindLastVisit(history, b, "Back")) << "an earlier visit's follow-up is known too";
    EXPECT_FALSE(FindLastVisit(history, c, "Arm")) << "another region's";
    EXPECT_FALSE(FindLastVisit(history, a)) << "only ever a baseline";
    EXPECT_FALSE(FindLastVisit(history, dir.filePath("missing.jpg")));
}

TEST(CarriedScale, LastTimesRegionComesBackOnTheSamePhotographUnchanged)
{
    // A stored comparison whose follow-up photograph was turned a quarter and halved: its region
    // carried onto a comparison that turns and halves that photograph the same way again.
    QTemporaryDir dir;
    QImage photo(640, 480, QImage::Format_RGB888);
    photo.fill(QColor(200, 160, 140));
    ASSERT_TRUE(photo.save(dir.filePath("photo.png")));
    StoredComparison stored;
    stored.region = "Back";
    stored.followupPhotograph = dir.filePath("photo.png");
    stored.followupAngle = 90;
    stored.pixelsPerMm = 4.0;
    stored.crops = QJsonObject{{"scale_factor_followup", 0.5},
                               {"region", QJsonObject{{"left", 20}, {"top", 30}, {"width", 150}, {"height", 200}}}};
    const std::optional<LastVisit> last = LastVisitOf(stored);
    ASSERT_TRUE(last);
    ASSERT_TRUE(last->hasRegion);
    EXPECT_DOUBLE_EQ(last->photoPixelsPerMm, 8.0);
    const std::optional<CarriedRegion> again = CarryLastVisit(*last, Similarity(1, 0, 0, 0), {90, {640, 480}, 0.5}, {240, 320});
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->pixelsPerMm, 4.0);
    EXPECT_EQ(again->region, QRect(20, 30, 150, 200));
}
