// How well the field follows skin that moved: a known smooth warp, and generated photograph pairs
// replayed to their analysis crops, checked mole by mole against the generator's truth.
#include "registration/Displacement.h"

#include "FieldTestSupport.h"
#include "analysis/AnalysisRun.h"
#include "workflow/ComparisonSession.h"
#include "workflow/RunReplay.h"
#include "registration/VisionBridge.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

TEST(DisplacementAccuracy, SmoothKnownWarpIsRecoveredToAPixel)
{
    // Up to about 4 pixels, changing by about one pixel per cell.
    auto truth = [](int x, int y) {
        return cv::Point2d(3.0 * std::sin(x / 90.0) + 1.0, 2.5 * std::cos(y / 70.0 + x / 200.0));
    };
    const cv::Mat baseline = fieldtest::Texture(600, 450, 31);
    const cv::Mat followUp = fieldtest::Warp(baseline, truth);
    TDisplacement field(GaussianSmooth11(baseline), GaussianSmooth11(followUp), 1.5);
    field.Compute();
    const int t = field.Grid->SizeX();
    std::vector<double> errors;
    for (int x = t; x < 600 - t; x += 3)
        for (int y = t; y < 450 - t; y += 3) {
            const TDisplacementVector d = field.GetDisplacement(x, y);
            const cv::Point2d e = truth(x, y);
            errors.push_back(std::hypot(d.dx - e.x, d.dy - e.y));
        }
    const double median = Percentile(errors, 0.5);
    EXPECT_LE(median, 1.0) << "90th percentile " << Percentile(errors, 0.9);
}

// ---- generated photographs ----------------------------------------------------------------------

struct Mole {
    int id;
    cv::Point2d baseline, followUp;  // in crop pixels
};

struct ReplayedPair {
    cv::Mat baselineCrop, followUpCrop;
    double pixelsPerMM = 0;
    std::vector<Mole> moles;
    std::array<QPolygonF, 2> cards;  // the scale cards in the crops, as the analysis leaves them out
};

QJsonObject ReadJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// Generates a pair, replays its record to the two analysis crops and maps every mole that is in
// both photographs into crop pixels: the follow-up crop is the follow-up picture from (left, top);
// the baseline crop is the baseline picture carried through the fitted map first.
void Replay(const QStringList& generatorArgs, ReplayedPair& out)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess p;
    p.start(QStringLiteral(VARNEL_BINARY_DIR "/varnel-photogen"), generatorArgs + QStringList{"--quiet", "--out-dir", dir.path()});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const varnel::ReplayOutcome r = varnel::ReplayRecord(dir.filePath("record.ini"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    out.baselineCrop = BitmapToIpl(r.cropBaseline);
    out.followUpCrop = BitmapToIpl(r.cropFollowup);
    out.pixelsPerMM = r.crops["pixels_per_mm"].toDouble();
    out.cards = r.session->StartAnalysis(r.cropBaseline, r.cropFollowup, out.pixelsPerMM).ExcludedAreas;

    const QJsonObject trafo = r.crops["trafo"].toObject();
    const QJsonObject region = r.crops["region"].toObject();
    const double left = region["left"].toDouble(), top = region["top"].toDouble();
    const double sb = r.crops["scale_factor_baseline"].toDouble(), sf = r.crops["scale_factor_followup"].toDouble();
    auto mapped = [&](double x, double y) {
        return cv::Point2d(trafo["a11"].toDouble() * x + trafo["a12"].toDouble() * y + trafo["tx"].toDouble() - left,
                           trafo["a21"].toDouble() * x + trafo["a22"].toDouble() * y + trafo["ty"].toDouble() - top);
    };
    const QJsonObject truth = ReadJson(dir.filePath("truth.json"));
    for (const QJsonValue v : truth["moles"].toArray()) {
        const QJsonObject m = v.toObject();
        if (!m["baseline"].isObject() || !m["followup"].isObject())
            continue;
        const QJsonObject b = m["baseline"].toObject(), f = m["followup"].toObject();
        const cv::Point2d fc(f["x"].toDouble() * sf - left, f["y"].toDouble() * sf - top);
        if (fc.x < 0 || fc.y < 0 || fc.x >= out.followUpCrop.cols || fc.y >= out.followUpCrop.rows)
            continue;
        out.moles.push_back({m["id"].toInt(), mapped(b["x"].toDouble() * sb, b["y"].toDouble() * sb), fc});
    }
}

struct PairCase {
    const char* name;
    QStringList generatorArgs;
    double bound;  // largest error allowed at any mole, pixels
};

class PhotographPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(PhotographPairTest, EveryMoleMovesAsTheTruthSays)
{
    ReplayedPair pair;
    ASSERT_NO_FATAL_FAILURE(Replay(GetParam().generatorArgs, pair));
    ASSERT_GE(pair.moles.size(), 10u);
    // The analysis smooths both crops with the 11 x 11 Gaussian before the field.
    TDisplacement field(GaussianSmooth11(pair.baselineCrop), GaussianSmooth11(pair.followUpCrop), pair.pixelsPerMM);
    // Cells holding a mole that appeared or changed lock onto another mole; without clearing
    // those nodes the field is up to 22 px off near them on these pairs.
    field.RejectOutlierNodes = true;
    field.Compute();
    for (const Mole& m : pair.moles) {
        // d(c) = c - b at the mole's (truncated) follow-up centre.
        const TDisplacementVector d =
            field.GetDisplacement(static_cast<int>(m.followUp.x), static_cast<int>(m.followUp.y));
        const cv::Point2d expected = m.followUp - m.baseline;
        EXPECT_LE(std::hypot(d.dx - expected.x, d.dy - expected.y), GetParam().bound)
            << "mole " << m.id << " at " << m.followUp << ": field (" << d.dx << ", " << d.dy << "), truth " << expected;
    }
}

// A scale card lies on the skin, elsewhere in each photograph. The cells that hold either card
// matched the other photograph's card and carried its shift into the skin around: the unchanged
// mole beside the cards here was 4.9 mm off (37 px at 7.5 px/mm). Left out of the field, they
// are filled from the skin around them, and every mole off the cards moves as the truth says.
TEST(DisplacementAccuracy, CellsOnTheScaleCardsAreLeftOut)
{
    ReplayedPair pair;
    ASSERT_NO_FATAL_FAILURE(Replay({"--seed", "7", "--variation", "all", "--scale-card", "both"}, pair));
    ASSERT_FALSE(pair.cards[0].isEmpty());
    ASSERT_FALSE(pair.cards[1].isEmpty());
    TDisplacement field(GaussianSmooth11(pair.baselineCrop), GaussianSmooth11(pair.followUpCrop), pair.pixelsPerMM);
    field.NoSkin = NoSkinMask(pair.cards, pair.followUpCrop.size());
    field.Compute();
    int beside = 0;
    for (const Mole& m : pair.moles) {
        // The analysis drops the moles on either card; those within 2 cm of one count here.
        const QPointF f(m.followUp.x, m.followUp.y), b(m.baseline.x, m.baseline.y);
        if (pair.cards[1].containsPoint(f, Qt::OddEvenFill) || pair.cards[0].containsPoint(b, Qt::OddEvenFill))
            continue;
        for (const QPolygonF& card : pair.cards)
            beside += card.boundingRect().adjusted(-150, -150, 150, 150).contains(f) ? 1 : 0;
        const TDisplacementVector d =
            field.GetDisplacement(static_cast<int>(m.followUp.x), static_cast<int>(m.followUp.y));
        const cv::Point2d expected = m.followUp - m.baseline;
        EXPECT_LE(std::hypot(d.dx - expected.x, d.dy - expected.y), 7.0)
            << "mole " << m.id << " at " << m.followUp << ": field (" << d.dx << ", " << d.dy << "), truth " << expected;
    }
    EXPECT_GE(beside, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Generated, PhotographPairTest,
    ::testing::Values(PairCase{"seed2", {"--seed", "2"}, 2.0},  // 31 moles in both photographs
                      // A mole appears at the top edge, and the field left after the affine fit
                      // changes by 4 pixels per cell in the corners: a cell's match is the
                      // displacement of its strongest features, up to 2.7 pixels off at the
                      // moles beside the corner cells.
                      PairCase{"seed7", {"--seed", "7"}, 3.0},
                      // Other exposure, light, camera, focus and hairs: a cell holding a changed
                      // mole locks 17 mm off unless it is cleared; 7 px is 0.9 mm here (7.6 px/mm).
                      PairCase{"seed9varied", {"--seed", "9", "--variation", "all"}, 7.0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
