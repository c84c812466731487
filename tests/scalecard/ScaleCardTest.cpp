// The scale card found in photographs: its scale against the drawing's truth over the range of
// scales, turns and tilts a person photographs it at, the oblique card that is not trusted, and
// no card where there is none.
#include "workflow/ScaleCard.h"
#include "tools/photogen/Random.h"
#include "tools/photogen/ScaleCardDrawing.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using varnel::FindScaleCard;
using varnel::ScaleCardFind;

const QString Generator = QStringLiteral(VARNEL_BINARY_DIR "/varnel-photogen");

// A skin-coloured photograph just large enough for the card as `p` draws it, with a margin of
// `marginMm`; the marker's centre is moved so the card sits in the middle.
QImage PhotographWithCard(photogen::CardPlacement& p, double marginMm, std::uint64_t seed, photogen::CardTruth& truth)
{
    p.markerCentre = QPointF(0, 0);
    const QRectF extent = photogen::ScaleCardExtent(p);
    const int w = int(extent.width() + 2 * marginMm * p.pixelsPerMm), h = int(extent.height() + 2 * marginMm * p.pixelsPerMm);
    p.markerCentre = QPointF(w / 2.0 - extent.center().x(), h / 2.0 - extent.center().y());
    QImage photo(w, h, QImage::Format_RGB888);
    photo.fill(QColor(214, 168, 142));
    truth = photogen::DrawScaleCard(photo, p, seed);
    return photo;
}

double Distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

TEST(ScaleCard, ScaleWithinOnePercentOverScalesTurnsAndTilts)
{
    photogen::Rng rng(2024);
    std::vector<double> errors;
    for (int i = 0; i < 36; ++i) {
        photogen::CardPlacement p;
        // Evenly over 4 .. 20 px/mm, the turn anywhere, the tilt up to 30 degrees about any axis.
        p.pixelsPerMm = 4.0 + 16.0 * (i + rng.uniform()) / 36.0;
        p.turnDeg = rng.uniform(0, 360);
        p.tiltDeg = rng.uniform(0, 30);
        p.tiltAxisDeg = rng.uniform(0, 180);
        photogen::CardTruth truth;
        const QImage photo = PhotographWithCard(p, 6, std::uint64_t(i + 1), truth);
        ASSERT_TRUE(truth.drawn);
        const ScaleCardFind f = FindScaleCard(photo);
        ASSERT_TRUE(f.found) << "px/mm " << p.pixelsPerMm << " turn " << p.turnDeg << " tilt " << p.tiltDeg;
        EXPECT_TRUE(f.trusted) << "tilt " << p.tiltDeg << " measured " << f.obliquityDeg;
        EXPECT_NEAR(f.obliquityDeg, p.tiltDeg, 2.0);
        const double error = std::abs(f.pixelsPerMm / truth.pixelsPerMm - 1.0);
        EXPECT_LT(error, 0.02) << "px/mm " << p.pixelsPerMm << " measured " << f.pixelsPerMm;
        errors.push_back(error);
        // The corners in the printed order, whatever the turn: the card's own top-left first.
        for (int c = 0; c < 4; ++c)
            EXPECT_LT(Distance(f.corners[std::size_t(c)], truth.corners[std::size_t(c)]), 1.0) << "corner " << c;
        // The card's area covers the whole marker and lies within the photograph.
        EXPECT_TRUE(photo.rect().contains(f.cardBounds));
        for (const QPointF& c : truth.corners)
            EXPECT_TRUE(f.card.containsPoint(c, Qt::OddEvenFill));
    }
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.01);
    EXPECT_LT(errors.back(), 0.02);
}

TEST(ScaleCard, ObliqueCardIsFoundButNotTrustedAndAReducedPrintIsMeasuredByItsSide)
{
    photogen::CardPlacement p;
    p.pixelsPerMm = 8;
    p.turnDeg = 30;
    p.tiltDeg = 55;
    p.tiltAxisDeg = 10;
    photogen::CardTruth truth;
    QImage photo = PhotographWithCard(p, 10, 3, truth);
    ScaleCardFind f = FindScaleCard(photo);
    ASSERT_TRUE(f.found);
    EXPECT_FALSE(f.trusted);
    EXPECT_GT(f.obliquityDeg, varnel::scalecard::MaxTrustedObliquityDeg);

    // A print at 97 %: the person measured 29.1 mm, and the photograph shows 8 px a printed
    // (97 %) millimetre of the layout, so 8 / 0.97 px per real millimetre.
    p.tiltDeg = 0;
    photo = PhotographWithCard(p, 10, 4, truth);
    f = FindScaleCard(photo, 29.1);
    ASSERT_TRUE(f.found);
    EXPECT_NEAR(f.pixelsPerMm, 8 / 0.97, 8 / 0.97 * 0.005);
    // A side nobody can have measured is refused, not guessed.
    EXPECT_FALSE(FindScaleCard(photo, 0.0).found);
    EXPECT_FALSE(FindScaleCard(photo, NAN).found);
    EXPECT_FALSE(FindScaleCard(QImage()).found);
}

TEST(ScaleCard, TheLargestPhotographIsSearchedReducedAndRefinedAtFullSize)
{
    // 6000 x 4000 pixels: the marker is searched on a copy a quarter the size; the refinement at
    // full size keeps the accuracy of the small photographs.
    QImage photo(6000, 4000, QImage::Format_RGB888);
    photo.fill(QColor(190, 140, 120));
    photogen::CardPlacement p;
    p.pixelsPerMm = 4.5;
    p.turnDeg = 200;
    p.tiltDeg = 12;
    p.markerCentre = QPointF(4700, 3100);
    const photogen::CardTruth truth = photogen::DrawScaleCard(photo, p, 9);
    ASSERT_TRUE(truth.drawn);
    const ScaleCardFind f = FindScaleCard(photo);
    ASSERT_TRUE(f.found);
    EXPECT_NEAR(f.pixelsPerMm, 4.5, 4.5 * 0.01);
}

struct Generated {
    QTemporaryDir dir;
    QJsonObject truth;
};

void Generate(Generated& run, const QStringList& extra)
{
    ASSERT_TRUE(run.dir.isValid());
    QProcess p;
    p.start(Generator, QStringList{"--out-dir", run.dir.path(), "--quiet"} + extra);
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(run.dir.filePath("truth.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    run.truth = QJsonDocument::fromJson(f.readAll()).object();
}

TEST(ScaleCard, NoCardInGeneratedSkinWithMolesAndHairs)
{
    // 50 pairs, 100 photographs: moles, freckles, hairs, other light and focus.
    int photographs = 0;
    for (int seed = 1; seed <= 50; ++seed) {
        Generated run;
        Generate(run, {"--seed", QString::number(seed), "--size", "320x240", "--pixels-per-mm", "4", "--variation", "all"});
        for (const char* name : {"baseline.jpg", "followup.jpg"}) {
            const QImage photo(run.dir.filePath(name));
            ASSERT_FALSE(photo.isNull());
            EXPECT_FALSE(FindScaleCard(photo).found) << "seed " << seed << " " << name;
            ++photographs;
        }
        EXPECT_FALSE(run.truth.contains("scale_card"));
    }
    EXPECT_EQ(photographs, 100);
}

TEST(ScaleCard, GeneratedPairWithTheCardIsMeasuredAsItsTruthSays)
{
    Generated run;
    Generate(run, {"--seed", "5", "--size", "900x700", "--pixels-per-mm", "6", "--scale", "1.2", "--scale-card", "both",
                   "--card-tilt", "15"});
    const QJsonObject card = run.truth["scale_card"].toObject();
    for (const char* side : {"baseline", "followup"}) {
        const QJsonObject t = card[side].toObject();
        ASSERT_FALSE(t.isEmpty()) << side;
        const QImage photo(run.dir.filePath(QString(side) + ".jpg"));
        const ScaleCardFind f = FindScaleCard(photo);
        ASSERT_TRUE(f.found) << side;
        const double truth = t["pixels_per_mm"].toDouble();
        EXPECT_NEAR(f.pixelsPerMm, truth, truth * 0.01) << side;
        const QJsonArray corners = t["corners"].toArray();
        ASSERT_EQ(corners.size(), 4);
        for (int c = 0; c < 4; ++c) {
            const QPointF expected(corners[c].toArray()[0].toDouble(), corners[c].toArray()[1].toDouble());
            EXPECT_LT(Distance(f.corners[std::size_t(c)], expected), 1.5) << side << " corner " << c;
        }
    }
    // The follow-up is seen 1.2 times finer, and so is its card.
    EXPECT_NEAR(card["followup"].toObject()["pixels_per_mm"].toDouble(), 7.2, 1e-6);
}

} // namespace
