// Suggested lesion markers: the mole matching on point sets with known maps, the fit check with
// worked maps, the accuracy on generated photograph pairs against their truth, and the
// command line.
#include "workflow/LesionPairing.h"
#include "workflow/PairGeometry.h"
#include "workflow/ImageLoading.h"
#include "workflow/MarkerSuggestion.h"
#include "workflow/MeasuredScale.h"
#include "workflow/ScaleCard.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace varnel {
namespace {

// ---- matching on point sets -------------------------------------------------------------

struct Skin {
    std::vector<SuggestionMole> baseline, followup;
    std::vector<int> partner;  // follow-up index of each baseline mole, -1 when it vanished
};

// `count` moles scattered over 1000 x 700 with areas of 20..400 px; the follow-up sees them
// through `map` with up to `jitter` px of bending, loses `vanish` of them and gains `extra`.
Skin MakeSkin(unsigned seed, int count, const AffineMap& map, double jitter, int vanish, int extra)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(0, 1000), y(0, 700), area(20, 400), j(-jitter, jitter);
    Skin s;
    const double det = map[0] * map[4] - map[1] * map[3];
    for (int i = 0; i < count; ++i) {
        const SuggestionMole m{x(rng), y(rng), area(rng)};
        s.baseline.push_back(m);
        if (i < vanish) {
            s.partner.push_back(-1);
            continue;
        }
        s.partner.push_back(int(s.followup.size()));
        s.followup.push_back({map[0] * m.x + map[1] * m.y + map[2] + j(rng), map[3] * m.x + map[4] * m.y + map[5] + j(rng),
                              m.area * det});
    }
    for (int i = 0; i < extra; ++i)
        s.followup.push_back({x(rng), y(rng), area(rng)});
    return s;
}

AffineMap Turn(double degrees, double scale, double tx, double ty)
{
    const double c = scale * std::cos(degrees * M_PI / 180), s = scale * std::sin(degrees * M_PI / 180);
    return {c, -s, tx, s, c, ty};
}

struct MatchCase {
    const char* name;
    AffineMap map;
    int count, vanish, extra;
};

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, FindsEveryPartnerAndTheMap)
{
    const MatchCase& c = GetParam();
    const Skin s = MakeSkin(7, c.count, c.map, 3.0, c.vanish, c.extra);
    const MoleMatch m = MatchMoles(s.baseline, s.followup);
    ASSERT_TRUE(m.ok);
    int right = 0;
    for (const auto& p : m.pairs) {
        EXPECT_EQ(s.partner[std::size_t(p[0])], p[1]) << "baseline mole " << p[0];
        right += s.partner[std::size_t(p[0])] == p[1];
    }
    EXPECT_GE(right, c.count - c.vanish - 2);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(m.map[i], c.map[i], i % 3 == 2 ? 8.0 : 0.02) << "coefficient " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Maps, MatchTest,
    ::testing::Values(MatchCase{"Shifted", Turn(0, 1.0, 40, -25), 30, 0, 0},
                      MatchCase{"TurnedAndEnlarged", Turn(37, 1.3, 200, -150), 30, 3, 3},
                      MatchCase{"QuarterTurn", Turn(90, 0.9, 700, 20), 20, 2, 2},
                      MatchCase{"UpsideDown", Turn(180, 1.0, 1000, 700), 25, 0, 4},
                      MatchCase{"HalfSize", Turn(-12, 0.55, 50, 30), 15, 1, 1},
                      MatchCase{"SlantedView", AffineMap{1.05, 0.08, 10, -0.02, 0.95, 12}, 40, 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Match, UnrelatedMirroredOrSparseSkinGivesNoSuggestion)
{
    const PairLayout layout = ComputePairLayout(QSize(1000, 700), QSize(1000, 700));
    const Skin a = MakeSkin(1, 25, Turn(0, 1, 0, 0), 0, 0, 0);
    const Skin b = MakeSkin(2, 25, Turn(0, 1, 0, 0), 0, 0, 0);
    EXPECT_EQ(SuggestMarkersFromMoles(a.baseline, b.baseline, layout).result, SuggestionResult::NoConsistentFit);
    // The mirror image of the same skin: no similarity carries one onto the other.
    const Skin mirrored = MakeSkin(1, 25, AffineMap{-1, 0, 1000, 0, 1, 0}, 0, 0, 0);
    EXPECT_EQ(SuggestMarkersFromMoles(mirrored.baseline, mirrored.followup, layout).result, SuggestionResult::NoConsistentFit);
    const Skin few = MakeSkin(3, 4, Turn(5, 1, 10, 10), 0, 0, 0);
    EXPECT_EQ(SuggestMarkersFromMoles(few.baseline, few.followup, layout).result, SuggestionResult::TooFewMoles);
    // And the page says so.
    MarkerSuggestion s;
    s.result = SuggestionResult::TooFewMoles;
    EXPECT_EQ(SuggestionMessage(s), "No markers suggested: too few moles were found in the photographs.");
}

TEST(Match, MarkersSpanTheLargestTriangleOfWellFittingMolesInDefaultOrder)
{
    const PairLayout layout = ComputePairLayout(QSize(1000, 700), QSize(1000, 700));
    const AffineMap map = Turn(4, 1.0, 30, -20);
    auto mapped = [&](const SuggestionMole& m, double area) {
        return SuggestionMole{map[0] * m.x + map[1] * m.y + map[2], map[3] * m.x + map[4] * m.y + map[5], area};
    };
    // Smaller moles inside, three large ones near the corners upper left, right and bottom, and
    // one on the right that grew. Every large one keeps its margin from the edges in both
    // pictures.
    Skin s = MakeSkin(11, 20, Turn(0, 1, 0, 0), 0, 0, 0);
    for (SuggestionMole& m : s.baseline)
        m = {250 + 0.5 * m.x, 200 + 0.4 * m.y, 50};
    const SuggestionMole corners[4] = {{60, 60, 500}, {950, 350, 500}, {500, 630, 500}, {930, 90, 500}};
    for (int i = 0; i < 4; ++i)
        s.baseline.push_back(corners[i]);
    s.followup.clear();
    for (std::size_t i = 0; i < s.baseline.size(); ++i)
        s.followup.push_back(mapped(s.baseline[i], i == 21 ? 2000.0 : s.baseline[i].area));
    const MarkerSuggestion r = SuggestMarkersFromMoles(s.baseline, s.followup, layout);
    ASSERT_EQ(r.result, SuggestionResult::Placed);
    EXPECT_EQ(r.markers[0].caption, "A");
    EXPECT_EQ(r.markers[0].p0, QPoint(60, 60));
    EXPECT_EQ(r.markers[1].p0, QPoint(930, 90));
    EXPECT_EQ(r.markers[2].p0, QPoint(500, 630));
    for (const LesionMarker& m : r.markers) {
        const QPointF p(m.p0);
        const QPoint expected(int(std::nearbyint(map[0] * p.x() + map[1] * p.y() + map[2])) + layout.offset,
                              int(std::nearbyint(map[3] * p.x() + map[4] * p.y() + map[5])));
        EXPECT_EQ(m.p1, expected) << m.caption.toStdString();
    }
}

// ---- the fit check ----------------------------------------------------------------------

struct FitCase {
    const char* name;
    AffineMap map;
    FitDoubt doubt;
};

class FitCheckTest : public ::testing::TestWithParam<FitCase> {};

// Markers at (200, 150), (800, 300), (400, 600) of a 1000 x 700 pair, the follow-up ends where
// the map puts them.
TEST_P(FitCheckTest, DoubtsImplausibleMaps)
{
    const FitCase& c = GetParam();
    const PairLayout layout = ComputePairLayout(QSize(1000, 700), QSize(1000, 700));
    const QPoint base[3] = {{200, 150}, {800, 300}, {400, 600}};
    LesionMarkers m{};
    for (int i = 0; i < 3; ++i) {
        const QPointF p(base[i]);
        m[std::size_t(i)] = {QString(QChar('A' + i)), base[i],
                             QPoint(int(std::lround(c.map[0] * p.x() + c.map[1] * p.y() + c.map[2])) + layout.offset,
                                    int(std::lround(c.map[3] * p.x() + c.map[4] * p.y() + c.map[5])))};
    }
    EXPECT_EQ(CheckMarkerFit(m, layout), c.doubt);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, FitCheckTest,
    ::testing::Values(FitCase{"Turned", Turn(20, 1.1, 40, -30), FitDoubt::None},
                      FitCase{"HalfSizeStillPlausible", Turn(0, 0.52, 100, 50), FitDoubt::None},
                      FitCase{"TooSmall", Turn(0, 0.45, 100, 50), FitDoubt::Scale},
                      FitCase{"TooLarge", Turn(0, 2.1, -900, -300), FitDoubt::Scale},
                      FitCase{"Mirrored", AffineMap{-1, 0, 990, 0, 1, 0}, FitDoubt::Mirror},
                      // The similarity misses by 4.0 % of the longest side, then by 5.2 %.
                      FitCase{"ShearedBy0.15", AffineMap{1, 0.15, 0, 0, 1, 0}, FitDoubt::None},
                      FitCase{"ShearedBy0.2", AffineMap{1, 0.2, 0, 0, 1, 0}, FitDoubt::NotSimilar},
                      FitCase{"ShearedBy0.25", AffineMap{1, 0.25, 0, 0, 1, 0}, FitDoubt::Shear},
                      // 2.5 %, then 6.4 %.
                      FitCase{"StretchedBy10Percent", AffineMap{1.1, 0, 0, 0, 1, 0}, FitDoubt::None},
                      FitCase{"StretchedBy30Percent", AffineMap{1.3, 0, 0, 0, 1, 0}, FitDoubt::NotSimilar}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '.')
                ch = '_';
        return n;
    });

TEST(FitCheck, DefaultPlacesAreDoubtedAndMissingMarkersAreNot)
{
    const PairLayout layout = ComputePairLayout(QSize(938, 764), QSize(1280, 1042));
    LesionMarkers m = DefaultMarkers(layout);
    EXPECT_EQ(CheckMarkerFit(m, layout), FitDoubt::DefaultPlace);
    // Moving the baseline ends only still leaves the follow-up ends at home: one marker left
    // at its place is enough to doubt.
    m[0].p0 += QPoint(40, 10);
    m[1].p0 += QPoint(-30, 20);
    EXPECT_EQ(CheckMarkerFit(m, layout), FitDoubt::DefaultPlace);
    m[2].p1 += QPoint(1, 0);
    EXPECT_NE(CheckMarkerFit(m, layout), FitDoubt::DefaultPlace);
    EXPECT_EQ(CheckMarkerFit(LesionMarkers{}, layout), FitDoubt::None);
    // A shear of exactly 20 % still passes the shear rule.
    EXPECT_EQ(CheckMap(AffineMap{1, 0.2, 0, 0, 1, 0}), FitDoubt::None);
    EXPECT_EQ(CheckMap(AffineMap{1, 0.2001, 0, 0, 1, 0}), FitDoubt::Shear);
}

// ---- generated photograph pairs ---------------------------------------------------------

struct GeneratedPair {
    QString dir;
    QJsonObject truth;
};

// 20 pairs of different sizes, rotations (up to half a turn), scales and skin types, drawn
// once for the suite, two generators at a time.
class GeneratedPairs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<QTemporaryDir>();
        const QStringList args[] = {
            {"--seed", "101", "--size", "800x600"},
            {"--seed", "102", "--size", "900x700", "--skin-type", "0.9"},
            {"--seed", "103", "--size", "1000x750", "--rotation", "25"},
            {"--seed", "104", "--size", "1200x800", "--followup-size", "1000x700", "--skin-type", "0.1"},
            {"--seed", "105", "--size", "700x900", "--rotation", "-30", "--scale", "1.2"},
            {"--seed", "106", "--size", "1100x800", "--skin-type", "0.7", "--scale", "0.85"},
            {"--seed", "107", "--size", "800x800", "--rotation", "90"},
            {"--seed", "108", "--size", "1300x900", "--followup-size", "900x1300", "--rotation", "88"},
            {"--seed", "109", "--size", "1000x700", "--skin-type", "1.0"},
            {"--seed", "110", "--size", "900x600", "--rotation", "-8", "--scale", "1.25"},
            {"--seed", "111", "--size", "1400x1000", "--skin-type", "0.3"},
            {"--seed", "112", "--size", "1000x1000", "--rotation", "45", "--skin-type", "0.5"},
            {"--seed", "113", "--size", "760x560", "--moles", "12"},
            {"--seed", "114", "--size", "1200x900", "--moles", "40", "--skin-type", "0.8"},
            {"--seed", "115", "--size", "900x650", "--rotation", "180"},
            {"--seed", "116", "--size", "1100x750", "--scale", "1.1", "--skin-type", "0.6"},
            {"--seed", "117", "--size", "1000x800", "--rotation", "-60"},
            {"--seed", "118", "--size", "800x600", "--followup-size", "1200x900", "--skin-type", "0.2"},
            {"--seed", "119", "--size", "1200x850", "--rotation", "12", "--scale", "0.9", "--skin-type", "0.95"},
            {"--seed", "120", "--size", "1000x700", "--rotation", "-15"},
        };
        for (std::size_t i = 0; i < std::size(args); i += 2) {
            std::unique_ptr<QProcess> running[2];
            for (std::size_t k = 0; k < 2 && i + k < std::size(args); ++k) {
                const QString dir = folder->filePath(QString::number(i + k));
                pairs.push_back({dir, {}});
                running[k] = std::make_unique<QProcess>();
                running[k]->start(QStringLiteral(VARNEL_BINARY_DIR "/varnel-photogen"),
                                  args[i + k] + QStringList{"--quiet", "--out-dir", dir});
            }
            for (auto& p : running)
                if (p)
                    p->waitForFinished(300000);
        }
        for (GeneratedPair& p : pairs) {
            QFile f(QDir(p.dir).filePath("truth.json"));
            if (f.open(QIODevice::ReadOnly))
                p.truth = QJsonDocument::fromJson(f.readAll()).object();
        }
    }
    static void TearDownTestSuite()
    {
        pairs.clear();
        folder.reset();
    }

    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline std::vector<GeneratedPair> pairs;
};

// Each suggested marker sits on a mole of the truth: its baseline end within 2 px of the
// nearest mole's centre, its follow-up end within 2 px of the same mole's follow-up centre
// (photograph pixels). At least 19 of the 20 pairs get all three right.
TEST_F(GeneratedPairs, SuggestedMarkersSitOnMatchingMolesWithin2Px)
{
    ASSERT_EQ(pairs.size(), 20u);
    int right = 0;
    for (const GeneratedPair& p : pairs) {
        ASSERT_FALSE(p.truth.isEmpty()) << p.dir.toStdString();
        const QImage baseline(QDir(p.dir).filePath("baseline.jpg"));
        const QImage followup(QDir(p.dir).filePath("followup.jpg"));
        LesionPictures pictures;
        ASSERT_TRUE(CombinePictures(baseline, followup, pictures)) << p.dir.toStdString();
        const MarkerSuggestion s = SuggestMarkers(pictures);
        const PairLayout& l = pictures.layout;
        double worst = s.result == SuggestionResult::Placed ? 0.0 : 1e9;
        for (const LesionMarker& m : s.markers) {
            if (s.result != SuggestionResult::Placed)
                break;
            const QPointF b = QPointF(m.p0) / l.scaleL;
            const QPointF f = QPointF(m.p1 - QPoint(l.offset, 0)) / l.scaleR;
            double nearest = 1e9, partnerError = 1e9;
            for (const QJsonValue v : p.truth["moles"].toArray()) {
                const QJsonObject mole = v.toObject();
                if (!mole["baseline"].isObject() || !mole["followup"].isObject())
                    continue;
                const QJsonObject tb = mole["baseline"].toObject(), tf = mole["followup"].toObject();
                const double d = std::hypot(tb["x"].toDouble() - b.x(), tb["y"].toDouble() - b.y());
                if (d < nearest) {
                    nearest = d;
                    partnerError = std::hypot(tf["x"].toDouble() - f.x(), tf["y"].toDouble() - f.y());
                }
            }
            worst = std::max({worst, nearest, partnerError});
        }
        right += worst <= 2.0;
        RecordProperty(QDir(p.dir).dirName().toStdString(), std::to_string(worst));
        if (worst > 2.0)
            std::printf("pair %s: worst marker error %.1f px (%s)\n", qPrintable(QDir(p.dir).dirName()), worst,
                        qPrintable(SuggestionMessage(s)));
    }
    EXPECT_GE(right, 19);
}

// varnel-home --suggest-markers prints the twelve keys, one "KEY=VALUE" line each; plain skin
// gives the reason and status 1; a missing file status 2.
TEST_F(GeneratedPairs, CommandLinePrintsTheTwelveKeys)
{
    ASSERT_FALSE(pairs.empty());
    const QDir d(pairs[0].dir);
    QProcess p;
    p.start(QStringLiteral(VARNEL_BINARY_DIR "/varnel-home"),
            {"--suggest-markers", d.filePath("baseline.jpg"), d.filePath("followup.jpg")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const char* keys[] = {"A0x", "A0y", "A1x", "A1y", "B0x", "B0y", "B1x", "B1y", "C0x", "C0y", "C1x", "C1y"};
    ASSERT_EQ(lines.size(), 12);
    LesionMarkers m{};
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(lines[i].startsWith(QLatin1String(keys[i]) + '=')) << lines[i].toStdString();
        bool ok = false;
        const int v = lines[i].section('=', 1).toInt(&ok);
        EXPECT_TRUE(ok);
        QPoint& pt = i % 4 < 2 ? m[std::size_t(i / 4)].p0 : m[std::size_t(i / 4)].p1;
        (i % 2 == 0 ? pt.rx() : pt.ry()) = v;
        m[std::size_t(i / 4)].caption = QString(QChar('A' + i / 4));
    }
    const PairLayout layout = ComputePairLayout(QImage(d.filePath("baseline.jpg")).size(), QImage(d.filePath("followup.jpg")).size());
    EXPECT_EQ(CheckMarkerFit(m, layout), FitDoubt::None);

    QImage plain(600, 400, QImage::Format_RGB888);
    plain.fill(QColor(200, 150, 130));
    const QString plainFile = folder->filePath("plain.png");
    ASSERT_TRUE(plain.save(plainFile));
    p.start(QStringLiteral(VARNEL_BINARY_DIR "/varnel-home"), {"--suggest-markers", plainFile, plainFile});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(p.readAllStandardError().contains("too few moles"));
    p.start(QStringLiteral(VARNEL_BINARY_DIR "/varnel-home"), {"--suggest-markers", plainFile, folder->filePath("missing.jpg")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
}

// A scale card in each photograph, elsewhere on the skin: its printed marker reads as a cluster
// of dark moles that match from photograph to photograph but not with the skin, and it hides or
// cuts the moles under it. Left out, the markers go on matching moles of the skin again; taken
// as moles, these two pairs got no suggestion at all ("do not match consistently").
TEST(CardPairs, MarkersSkipTheScaleCardAndSitOnMatchingMoles)
{
    for (const char* seed : {"1", "5"}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess gen;
        gen.start(QStringLiteral(VARNEL_BINARY_DIR "/varnel-photogen"),
                  {"--seed", seed, "--variation", "all", "--scale-card", "both", "--quiet", "--out-dir", dir.path()});
        ASSERT_TRUE(gen.waitForFinished(300000));
        ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
        QFile f(dir.filePath("truth.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject truth = QJsonDocument::fromJson(f.readAll()).object();
        const QImage baseline(dir.filePath("baseline.jpg")), followup(dir.filePath("followup.jpg"));
        LesionPictures pictures;
        ASSERT_TRUE(CombinePictures(baseline, followup, pictures));
        const PairLayout& l = pictures.layout;
        const std::array<QPolygonF, 2> cards = CardsInPictures(FindScaleCard(baseline), FindScaleCard(followup), l);
        ASSERT_FALSE(cards[0].isEmpty());
        ASSERT_FALSE(cards[1].isEmpty());
        const MarkerSuggestion s = SuggestMarkers(pictures, cards);
        ASSERT_EQ(s.result, SuggestionResult::Placed) << "seed " << seed << ": " << SuggestionMessage(s).toStdString();
        for (const LesionMarker& m : s.markers) {
            const QPointF pb = QPointF(m.p0), pf = QPointF(m.p1 - QPoint(l.offset, 0));
            EXPECT_FALSE(cards[0].containsPoint(pb, Qt::OddEvenFill)) << "seed " << seed;
            EXPECT_FALSE(cards[1].containsPoint(pf, Qt::OddEvenFill)) << "seed " << seed;
            const QPointF b = pb / l.scaleL, fu = pf / l.scaleR;
            double nearest = 1e9, partnerError = 1e9;
            for (const QJsonValue v : truth["moles"].toArray()) {
                const QJsonObject mole = v.toObject();
                if (!mole["baseline"].isObject() || !mole["followup"].isObject() || mole["under_card"].toBool())
                    continue;
                const QJsonObject tb = mole["baseline"].toObject(), tf = mole["followup"].toObject();
                const double d = std::hypot(tb["x"].toDouble() - b.x(), tb["y"].toDouble() - b.y());
                if (d < nearest) {
                    nearest = d;
                    partnerError = std::hypot(tf["x"].toDouble() - fu.x(), tf["y"].toDouble() - fu.y());
                }
            }
            EXPECT_LE(std::max(nearest, partnerError), 2.0) << "seed " << seed << ", marker " << m.caption.toStdString();
        }
    }
}

// A mole counts as on the card when its centre or a point of its rim lies on it.
TEST(CardPairs, MoleOnCardByCentreOrRim)
{
    const QPolygonF card(QRectF(100, 100, 90, 50));
    const double area = M_PI * 10 * 10;  // radius 10
    EXPECT_TRUE(MoleOnCard({150, 120, area}, card));
    EXPECT_TRUE(MoleOnCard({95, 120, area}, card));    // rim over the left edge
    EXPECT_FALSE(MoleOnCard({85, 120, area}, card));   // rim just short of it
    EXPECT_FALSE(MoleOnCard({150, 120, area}, QPolygonF()));
}

} // namespace
} // namespace varnel
