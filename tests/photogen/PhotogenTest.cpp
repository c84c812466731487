// The photograph generator, run as a program: same seed, same bytes; and its truth agrees with
// the pictures it wrote.
#include "workflow/PairGeometry.h"
#include "platform/core/IniFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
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

// Each test starts this program as a separate process and reads back the files it writes.
const QString Generator = QStringLiteral(VARNEL_BINARY_DIR "/varnel-photogen");

// One generator run: the folder it wrote into, its parsed truth.json, and both pictures decoded.
// The QTemporaryDir deletes the folder when the struct goes out of scope, so each run's files live
// only as long as its Generated.
struct Generated {
    QTemporaryDir dir;
    QJsonObject truth;
    QImage baseline, followup;
};

// Small pictures keep the test fast; 4 pixels per millimetre keeps even 1.5 mm moles 6 pixels wide.
void Generate(Generated& run, QStringList extra)
{
    ASSERT_TRUE(run.dir.isValid());
    // Size and scale are the same for every run. 360 x 280 pixels at 4 pixels per millimetre is 90
    // x 70 mm of skin. The caller's options are appended after these.
    QStringList args = {"--out-dir", run.dir.path(), "--size", "360x280", "--pixels-per-mm", "4", "--quiet"};
    args += extra;
    QProcess p;
    p.start(Generator, args);
    // The wait is two minutes. A run that is still going after that fails the assertion here,
    // before its exit code is read.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(run.dir.filePath("truth.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonParseError err;
    run.truth = QJsonDocument::fromJson(f.readAll(), &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    // Both pictures are converted to RGB32 so that Grey and the other pixel reads see one format,
    // whatever the JPEG reader returns.
    run.baseline = QImage(run.dir.filePath("baseline.jpg")).convertToFormat(QImage::Format_RGB32);
    run.followup = QImage(run.dir.filePath("followup.jpg")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(run.baseline.isNull());
    ASSERT_FALSE(run.followup.isNull());
}

// An unreadable or missing file gives an empty array, so a byte comparison of two missing files
// would pass. The same-seed test guards against that with its isEmpty check.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Luma with the 0.299 / 0.587 / 0.114 weights. For example, (214, 160, 130) gives 63.99 + 93.92 +
// 14.82 = 172.73.
double Grey(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

// Mean grey of a disc and of a ring around a point, measured here independently of the tool.
void DiscAndRing(const QImage& img, double cx, double cy, double r, double* disc, double* ring)
{
    double ds = 0, rs = 0;
    int dn = 0, rn = 0;
    // The disc is the inner 40 % of the radius, at least 1 pixel. The ring runs from 1.5 r + 3 to
    // 1.5 r + 7. For r = 6 that is a disc of 2.4 px and a ring from 12 to 16 px. The gap keeps the
    // mole's edge out of both averages.
    const double r0 = std::max(1.0, 0.4 * r), r1 = 1.5 * r + 3, r2 = 1.5 * r + 7;
    // The loop scans the square that bounds the outer ring. Pixels past the picture's border are
    // skipped, and a side with no pixels averages to 0.
    for (int y = int(cy - r2); y <= int(cy + r2); ++y)
        for (int x = int(cx - r2); x <= int(cx + r2); ++x) {
            if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
                continue;
            const double d = std::hypot(x - cx, y - cy);
            if (d <= r0) {
                ds += Grey(img, x, y);
                ++dn;
            } else if (d >= r1 && d <= r2) {
                rs += Grey(img, x, y);
                ++rn;
            }
        }
    *disc = dn ? ds / dn : 0;
    *ring = rn ? rs / rn : 0;
}

// The same seed must give byte-identical files for all four outputs. A different seed must at
// least give a different baseline.
TEST(Photogen, SameSeedGivesTheSameFilesAndAnotherSeedOtherPictures)
{
    Generated a, b, c;
    Generate(a, {"--seed", "11"});
    Generate(b, {"--seed", "11"});
    Generate(c, {"--seed", "12"});
    for (const char* name : {"baseline.jpg", "followup.jpg", "truth.json", "record.ini"}) {
        const QByteArray first = Bytes(a.dir.filePath(name));
        EXPECT_FALSE(first.isEmpty()) << name;
        EXPECT_EQ(first, Bytes(b.dir.filePath(name))) << name;
    }
    EXPECT_NE(Bytes(a.dir.filePath("baseline.jpg")), Bytes(c.dir.filePath("baseline.jpg")));
}

// An empty followupSize means the option is left out. variation defaults to "none", the same as
// giving no variation.
struct TruthCase {
    const char* seed;
    const char* followupSize;
    const char* deformMm;
    const char* variation = "none";
};

class PhotogenTruth : public ::testing::TestWithParam<TruthCase> {};

TEST_P(PhotogenTruth, AgreesWithThePictures)
{
    const TruthCase tc = GetParam();
    Generated run;
    QStringList args = {"--seed", tc.seed, "--deform-mm", tc.deformMm, "--moles", "14", "--variation", tc.variation};
    // This is true only for a non-empty size string. The cases with "" let the generator choose
    // the follow-up size itself.
    if (*tc.followupSize)
        args << "--followup-size" << tc.followupSize;
    Generate(run, args);
    const QJsonObject& t = run.truth;
    EXPECT_EQ(t["baseline"].toObject()["width"].toInt(), run.baseline.width());
    EXPECT_EQ(t["followup"].toObject()["height"].toInt(), run.followup.height());
    const double ppmF = t["followup"].toObject()["pixels_per_mm"].toDouble();
    const QJsonObject a = t["affine"].toObject();
    // The deformation in millimetres, converted with the 4 pixels per millimetre fixed in
    // Generate. For example, 2.5 mm gives 10 baseline pixels.
    const double deformPx = std::atof(tc.deformMm) * 4; // at most this far off the affine (baseline px)
    // Length scale of the affine: the square root of the absolute determinant of its linear part.
    // With a11 = a22 = 1.2 and no shear, det = 1.44 and scale = 1.2. This turns the baseline-pixel
    // bound into follow-up pixels.
    const double scale = std::sqrt(std::abs(a["a11"].toDouble() * a["a22"].toDouble() - a["a12"].toDouble() * a["a21"].toDouble()));

    // counts uses the positions of labels as indices: 0 unchanged, 1 grown, 2 darkened, 3 new, 4
    // vanished.
    int counts[5] = {};
    const QStringList labels = {"unchanged", "grown", "darkened", "new", "vanished"};
    for (const QJsonValue& v : t["moles"].toArray()) {
        const QJsonObject m = v.toObject();
        // indexOf gives -1 for a change name not in labels. The assertion stops the test before
        // that -1 is used as an index.
        const int label = labels.indexOf(m["change"].toString());
        ASSERT_GE(label, 0) << m["change"].toString().toStdString();
        ++counts[label];
        const QJsonValue sides[2] = {m["baseline"], m["followup"]};
        // Only new moles lack a baseline side, and only vanished moles lack a follow-up side.
        EXPECT_EQ(sides[0].isNull(), label == 3);
        EXPECT_EQ(sides[1].isNull(), label == 4);
        for (int s = 0; s < 2; ++s) {
            if (sides[s].isNull())
                continue;
            const QJsonObject o = sides[s].toObject();
            const double d = o["diameter_mm"].toDouble();
            // New moles are at least 3 mm and all others at least 1.5 mm. Grown moles may reach
            // 10.5 mm and all others 8 mm. The 0.01 slack absorbs rounding in the JSON values.
            EXPECT_GE(d, label == 3 ? 2.99 : 1.49);
            EXPECT_LE(d, label == 1 ? 10.51 : 8.01);
            double disc = 0, ring = 0;
            DiscAndRing(s == 0 ? run.baseline : run.followup, o["x"].toDouble(), o["y"].toDouble(),
                        o["diameter_px"].toDouble() / 2, &disc, &ring);
            // A ring brighter than the disc by more than 12 grey levels shows that a dark mole is
            // really drawn where the truth says it is.
            EXPECT_GT(ring - disc, 12) << "mole " << m["id"].toInt() << " side " << s;
            EXPECT_GT(o["contrast"].toDouble(), 10);
        }
        // An unchanged mole mapped through the affine must land within the deformation bound, plus
        // half a pixel, of its follow-up position. Its diameter must stay exactly the same.
        if (label == 0) {
            const QJsonObject b = sides[0].toObject(), f = sides[1].toObject();
            const double x = b["x"].toDouble(), y = b["y"].toDouble();
            const double fx = a["a11"].toDouble() * x + a["a12"].toDouble() * y + a["tx"].toDouble();
            const double fy = a["a21"].toDouble() * x + a["a22"].toDouble() * y + a["ty"].toDouble();
            EXPECT_LE(std::hypot(fx - f["x"].toDouble(), fy - f["y"].toDouble()), deformPx * scale + 0.5)
                << "mole " << m["id"].toInt();
            EXPECT_NEAR(b["diameter_mm"].toDouble(), f["diameter_mm"].toDouble(), 1e-9);
        }
        // A grown mole gains between 1 and 2.5 mm, with a thousandth of a millimetre of slack at
        // each end.
        if (label == 1) {
            const double grow = sides[1].toObject()["diameter_mm"].toDouble() - sides[0].toObject()["diameter_mm"].toDouble();
            EXPECT_GE(grow, 0.999);
            EXPECT_LE(grow, 2.501);
        }
    }
    // Every case must contain a grown and a darkened mole, one to three new moles, and at most one
    // vanished mole.
    EXPECT_GE(counts[1], 1);
    EXPECT_GE(counts[2], 1);
    EXPECT_GE(counts[3], 1);
    EXPECT_LE(counts[3], 3);
    EXPECT_LE(counts[4], 1);

    // Lesion pairs: three unchanged moles, far from collinear.
    const QJsonObject pairs = t["lesion_pairs"].toObject();
    double pb[3][2], pf[3][2];
    int i = 0;
    for (const char* k : {"A", "B", "C"}) {
        const QJsonObject p = pairs[k].toObject();
        pb[i][0] = p["baseline"].toArray()[0].toDouble();
        pb[i][1] = p["baseline"].toArray()[1].toDouble();
        pf[i][0] = p["followup"].toArray()[0].toDouble();
        pf[i][1] = p["followup"].toArray()[1].toDouble();
        ++i;
    }
    // Triangle area as half the absolute cross product. It must exceed 5 % of the baseline: at 360
    // x 280 that is 5040 square pixels.
    const double area = std::abs((pb[1][0] - pb[0][0]) * (pb[2][1] - pb[0][1]) - (pb[2][0] - pb[0][0]) * (pb[1][1] - pb[0][1])) / 2;
    EXPECT_GT(area, 0.05 * run.baseline.width() * run.baseline.height());

    // Region inside the follow-up, a whole number of centimetres wide; the spot inside it on plain skin.
    const QJsonObject r = t["region"].toObject();
    const int left = r["left"].toInt(), top = r["top"].toInt(), w = r["width"].toInt(), h = r["height"].toInt();
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + w, run.followup.width());
    EXPECT_LE(top + h, run.followup.height());
    // The centimetre width must match the pixel width. For example, 240 px at 4 px/mm is 60 mm,
    // which is 6 cm.
    EXPECT_NEAR(r["width_cm"].toDouble(), w / ppmF / 10, 1e-3);
    const QJsonObject spot = t["skin_spot"].toObject();
    // The skin spot is a circle of at least radius 2. The circle lies wholly inside the region.
    const int sx = spot["x"].toInt(), sy = spot["y"].toInt(), sr = spot["radius"].toInt();
    EXPECT_GE(sr, 2);
    EXPECT_GE(sx - sr, left);
    EXPECT_LE(sx + sr, left + w);
    EXPECT_GE(sy - sr, top);
    EXPECT_LE(sy + sr, top + h);
    // No follow-up mole may overlap the spot: the distance between centres must exceed the sum of
    // the two radii.
    for (const QJsonValue& v : t["moles"].toArray()) {
        const QJsonValue f = v.toObject()["followup"];
        if (f.isNull())
            continue;
        const double dist = std::hypot(f.toObject()["x"].toDouble() - sx, f.toObject()["y"].toDouble() - sy);
        EXPECT_GT(dist, sr + f.toObject()["diameter_px"].toDouble() / 2) << "spot touches a mole";
    }

    // The run record holds the same choices in the pictures of the lesion and region pages.
    varnel::IniFile ini;
    ASSERT_TRUE(ini.load(run.dir.filePath("record.ini")));
    // The record stores lesion-page points in the combined picture, so the truth's points are
    // mapped through the same layout before comparing.
    const varnel::PairLayout layout = varnel::ComputePairLayout(run.baseline.size(), run.followup.size());
    const QPoint a0 = varnel::BaselineToCombined(layout, QPointF(pb[0][0], pb[0][1]));
    const QPoint a1 = varnel::FollowupToCombined(layout, QPointF(pf[0][0], pf[0][1]));
    EXPECT_EQ(ini.value("FrameMoleMapping", "A0x").toInt(), a0.x());
    EXPECT_EQ(ini.value("FrameMoleMapping", "A0y").toInt(), a0.y());
    EXPECT_EQ(ini.value("FrameMoleMapping", "A1x").toInt(), a1.x());
    EXPECT_EQ(ini.value("FrameMoleMapping", "A1y").toInt(), a1.y());
    // The region size page holds the region width rounded to whole centimetres.
    EXPECT_EQ(ini.value("FormEnterRegionSize", "EditEstRegionWidthText").toInt(), std::lround(r["width_cm"].toDouble()));
    // The region and skin-tone values are scaled by scaleR. The spot's centre is relative to the
    // region's left edge. Each is rounded before subtracting, so the record and this check round
    // the same way.
    EXPECT_EQ(ini.value("FrameShowTrafo", "gnLLeft").toInt(), std::nearbyint(left * layout.scaleR));
    EXPECT_EQ(ini.value("FrameShowTrafo", "gnLWidth").toInt(), std::nearbyint(w * layout.scaleR));
    EXPECT_EQ(ini.value("FrameShowSkinTone", "gnLCenterX").toInt(),
              std::nearbyint(sx * layout.scaleR) - std::nearbyint(left * layout.scaleR));
    // The record names the baseline by its bare file name, and the follow-up angle is zero.
    EXPECT_EQ(ini.value("FormMain", "EditImageL"), "baseline.jpg");
    EXPECT_EQ(ini.value("FormMain", "AngleR"), "0");
}

// Seed 3 with no deformation is the rigid case: the bound becomes 0.5 px. The other cases vary the
// follow-up size and the deformation.
INSTANTIATE_TEST_SUITE_P(Cases, PhotogenTruth,
                         ::testing::Values(TruthCase{"3", "360x280", "0"},    // rigid: affine exact
                                           TruthCase{"4", "420x330", "1"},    // larger follow-up
                                           TruthCase{"5", "300x240", "1.5"},   // smaller follow-up
                                           TruthCase{"6", "", "2", "all"},     // another camera, light, hairs
                                           TruthCase{"9", "", "2.5", "all"}));

// Mean grey of a picture's middle half.
double MiddleGrey(const QImage& img)
{
    // Mean grey of the middle half of each dimension, a quarter of the area. For 360 x 280 this is
    // x 90..269 and y 70..209. n counts every pixel visited.
    double sum = 0;
    int n = 0;
    for (int y = img.height() / 4; y < 3 * img.height() / 4; ++y)
        for (int x = img.width() / 4; x < 3 * img.width() / 4; ++x, ++n)
            sum += Grey(img, x, y);
    return sum / n;
}

// Without variation the files are those of the generator before it had any; each kind is
// switched on by its name and does what it says.
TEST(Photogen, VariationIsSwitchableAndLeavesOldPairsAlone)
{
    // Five runs share seed 21, so any difference comes from the variation option alone.
    Generated plain, none, exposure, camera, hairs;
    Generate(plain, {"--seed", "21"});
    Generate(none, {"--seed", "21", "--variation", "none"});
    Generate(exposure, {"--seed", "21", "--variation", "exposure"});
    Generate(camera, {"--seed", "21", "--variation", "camera"});
    Generate(hairs, {"--seed", "21", "--variation", "hairs"});
    // An explicit "none" must give exactly the files of a run with no variation option.
    for (const char* name : {"baseline.jpg", "followup.jpg", "truth.json", "record.ini"})
        EXPECT_EQ(Bytes(plain.dir.filePath(name)), Bytes(none.dir.filePath(name))) << name;

    // Exposure: the same baseline, the follow-up's grey levels times 0.9 .. 1.1.
    EXPECT_EQ(Bytes(plain.dir.filePath("baseline.jpg")), Bytes(exposure.dir.filePath("baseline.jpg")));
    // The follow-up's brightness must actually change, by more than 0.5 %. It must stay within
    // 0.88..1.12, which is 0.02 wider than 0.9..1.1 on each side.
    const double ratio = MiddleGrey(exposure.followup) / MiddleGrey(plain.followup);
    EXPECT_GT(std::abs(ratio - 1), 0.005);
    EXPECT_GT(ratio, 0.88);
    EXPECT_LT(ratio, 1.12);

    // Another camera: the follow-up has 0.75 .. 1.34 times the pixels per side and sees the skin
    // as much finer; the baseline keeps its size.
    EXPECT_EQ(camera.baseline.size(), plain.baseline.size());
    // The ratio of widths. The heights must give the same ratio within 0.01, so the aspect is
    // kept. The pixels per millimetre must follow the same ratio.
    const double sides = double(camera.followup.width()) / plain.followup.width();
    EXPECT_NEAR(double(camera.followup.height()) / plain.followup.height(), sides, 0.01);
    EXPECT_TRUE(sides >= 0.745 && sides <= 1.345 && std::abs(sides - 1) > 1e-3) << sides;
    const double ppm = camera.truth["followup"].toObject()["pixels_per_mm"].toDouble() /
                       plain.truth["followup"].toObject()["pixels_per_mm"].toDouble();
    EXPECT_NEAR(ppm, sides, 0.01);

    // Hairs of one photograph only, starting inside it: both pictures change, the moles stay.
    EXPECT_NE(Bytes(plain.dir.filePath("baseline.jpg")), Bytes(hairs.dir.filePath("baseline.jpg")));
    EXPECT_NE(Bytes(plain.dir.filePath("followup.jpg")), Bytes(hairs.dir.filePath("followup.jpg")));
    // Hairs change the bytes but not the number of moles or the lesion pairs.
    EXPECT_EQ(plain.truth["moles"].toArray().size(), hairs.truth["moles"].toArray().size());
    EXPECT_EQ(plain.truth["lesion_pairs"], hairs.truth["lesion_pairs"]);
}

// The options for testing measurements across visits: exposures per photograph of a chain,
// realistic nevi, moles along the region's edge.
TEST(Photogen, ExposuresRealisticNeviAndEdgeMoles)
{
    Generated plain, brighter, chained, realistic, edge;
    Generate(plain, {"--seed", "23"});
    // --exposures lists one factor per photograph of a chain. --step 2 takes the second pair:
    // exposure 1.1 as baseline and 0.9 as follow-up.
    Generate(brighter, {"--seed", "23", "--exposures", "1,1.1"});
    Generate(chained, {"--seed", "23", "--exposures", "1,1.1,0.9", "--step", "2"});
    Generate(realistic, {"--seed", "23", "--look", "realistic"});
    Generate(edge, {"--seed", "23", "--edge-moles", "6"});
    // The follow-up 10 % brighter, the baseline as it was; in the chain the baseline of step 2
    // is that brighter follow-up, its follow-up 10 % darker than the first baseline.
    EXPECT_EQ(Bytes(plain.dir.filePath("baseline.jpg")), Bytes(brighter.dir.filePath("baseline.jpg")));
    EXPECT_NEAR(MiddleGrey(brighter.followup) / MiddleGrey(plain.followup), 1.1, 0.02);
    // Step 2's baseline must be byte-identical to step 1's brighter follow-up, which makes the
    // pair a chain.
    EXPECT_EQ(Bytes(brighter.dir.filePath("followup.jpg")), Bytes(chained.dir.filePath("baseline.jpg")));
    EXPECT_NEAR(MiddleGrey(chained.followup) / MiddleGrey(plain.followup), 0.9, 0.02);

    // Realistic nevi: the same moles where they were, at a lower contrast.
    auto medianContrast = [](const QJsonObject& truth) {
        std::vector<double> c;
        for (const QJsonValue& m : truth["moles"].toArray())
            if (m.toObject()["baseline"].isObject())
                c.push_back(m.toObject()["baseline"].toObject()["contrast"].toDouble());
        std::sort(c.begin(), c.end());
        return c.empty() ? 0.0 : c[c.size() / 2];
    };
    EXPECT_EQ(plain.truth["moles"].toArray().size(), realistic.truth["moles"].toArray().size());
    // The realistic look keeps the same number of moles but must bring their median contrast below
    // 60 % of the plain look.
    EXPECT_LT(medianContrast(realistic.truth), 0.6 * medianContrast(plain.truth));

    // Edge moles: centres 2 to 3.5 mm inside the region's edge (follow-up pixels).
    const QJsonObject region = edge.truth["region"].toObject();
    const double ppm = edge.truth["followup"].toObject()["pixels_per_mm"].toDouble();
    const double left = region["left"].toDouble(), top = region["top"].toDouble();
    const double right = left + region["width"].toDouble(), bottom = top + region["height"].toDouble();
    int nearEdge = 0;
    for (const QJsonValue& m : edge.truth["moles"].toArray()) {
        const QJsonObject f = m.toObject()["followup"].toObject();
        // A vanished mole's null follow-up turns into an empty object here, so it is skipped.
        if (f.isEmpty())
            continue;
        // Distance in millimetres from the follow-up centre to the nearest region edge. Counting
        // allows 1.9 to 3.6 mm, a 0.1 mm margin around the intended 2 to 3.5 mm.
        const double inside = std::min({f["x"].toDouble() - left, right - f["x"].toDouble(), f["y"].toDouble() - top,
                                        bottom - f["y"].toDouble()}) / ppm;
        nearEdge += inside >= 1.9 && inside <= 3.6 ? 1 : 0;
    }
    EXPECT_GE(nearEdge, 6);
    // The edge moles are added to the usual ones, not put in their place.
    EXPECT_GE(edge.truth["moles"].toArray().size(), plain.truth["moles"].toArray().size() + 6);
}

TEST(Photogen, RefusesBadOptions)
{
    QTemporaryDir dir;
    // Each option set is expected to end with a non-zero exit code. These are a size below the
    // minimum, an unaccepted scale, an unparsable size, a negative seed, an unknown variation, and
    // an empty variation.
    for (const QStringList& args : {QStringList{"--size", "10x10"}, QStringList{"--scale", "5"},
                                    QStringList{"--size", "abc"}, QStringList{"--seed", "-3"},
                                    QStringList{"--variation", "sunburn"}, QStringList{"--variation", ""}}) {
        QProcess p;
        p.start(Generator, QStringList{"--out-dir", dir.path()} + args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_NE(p.exitCode(), 0) << args.join(' ').toStdString();
    }
}

// The largest picture the generator accepts is far above Qt's default decoding limit. Its
// truth must still measure every mole in the written picture (a refused read-back once left
// every contrast at 0 and reported success). A smaller follow-up at half scale keeps the run
// short; the baseline is the picture at the limit.
TEST(Photogen, LargestPictureMeasuresItsMoles)
{
    Generated run;
    ASSERT_TRUE(run.dir.isValid());
    QProcess p;
    p.start(Generator, {"--out-dir", run.dir.path(), "--size", "8000x8000", "--followup-size", "4000x4000",
                        "--scale", "0.5", "--moles", "12", "--seed", "5", "--quiet"});
    ASSERT_TRUE(p.waitForFinished(600000));
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // QImageReader::size reads only the header, so the 8000 x 8000 baseline is checked without
    // decoding it.
    QImageReader reader(run.dir.filePath("baseline.jpg"));
    EXPECT_EQ(reader.size(), QSize(8000, 8000));
    QFile f(run.dir.filePath("truth.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray moles = QJsonDocument::fromJson(f.readAll()).object()["moles"].toArray();
    int measured = 0;
    for (const QJsonValue& m : moles)
        for (const char* side : {"baseline", "followup"}) {
            const QJsonValue v = m.toObject()[side];
            if (v.isNull())
                continue;
            // Moles are far darker than the skin around them; 0 means nothing was measured.
            EXPECT_GT(v.toObject()["contrast"].toDouble(), 10.0) << side << " mole " << m.toObject()["id"].toInt();
            ++measured;
        }
    // Twelve moles, each with at least one measured side, give at least 12 measurements.
    EXPECT_GE(measured, 12);
}

// Expected layout: which picture is the reference, both scale factors, and the x offset of the
// follow-up half.
struct LayoutCase {
    QSize baseline, followup;
    bool baselineIsReference;
    double scaleL, scaleR;
    int offset;
};

class PairLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PairLayoutTest, ReferenceFactorAndOffset)
{
    const LayoutCase c = GetParam();
    const varnel::PairLayout l = varnel::ComputePairLayout(c.baseline, c.followup);
    EXPECT_EQ(l.baselineIsReference, c.baselineIsReference);
    EXPECT_DOUBLE_EQ(l.scaleL, c.scaleL);
    EXPECT_DOUBLE_EQ(l.scaleR, c.scaleR);
    EXPECT_EQ(l.offset, c.offset);
    // The offset is the reference width plus an 8-pixel gap, so the combined width is two halves
    // plus the gap. For example, offset 648 gives 2 × 640 + 8 = 1288.
    EXPECT_EQ(l.combinedWidth(), 2 * (c.offset - 8) + 8);
}

// In the second case scaleL is min(1.3646, 1.3639) = 1.3639 and the offset is 1280 + 8. In the
// third, the baseline is the reference with scaleR = min(0.99925, 1.00112). In the fourth, the
// turned 400 x 600 follow-up is the reference and scaleL = 0.667.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairLayoutTest,
    ::testing::Values(LayoutCase{{640, 480}, {640, 480}, false, 1.0, 1.0, 648},
                      LayoutCase{{938, 764}, {1280, 1042}, false, std::min(1280.0 / 938, 1042.0 / 764), 1.0, 1288},
                      LayoutCase{{2652, 1780}, {2654, 1778}, true, 1.0, std::min(2652.0 / 2654, 1780.0 / 1778), 2660},
                      LayoutCase{{600, 400}, {400, 600}, false, std::min(400.0 / 600, 600.0 / 400), 1.0, 408}));

TEST(PairLayout, PointsOfTheCombinedPicture)
{
    const varnel::PairLayout l = varnel::ComputePairLayout({938, 764}, {1280, 1042});
    const double f = l.scaleL;
    EXPECT_EQ(l.scaledL, QSize(int(938 * f), int(764 * f)));
    EXPECT_EQ(varnel::BaselineToCombined(l, {100, 200}), QPoint(std::lround(100 * f), std::lround(200 * f)));
    // The follow-up is the reference here with scaleR = 1. Its points are only shifted right by
    // the offset of 1288, not scaled.
    EXPECT_EQ(varnel::FollowupToCombined(l, {100, 200}), QPoint(1288 + 100, 200));
    // Halves go to the even neighbour.
    const varnel::PairLayout same = varnel::ComputePairLayout({100, 100}, {100, 100});
    // 2.5 goes to 2 and 3.5 goes to 4. std::lround would give 3 for 2.5, so this case tells the
    // two roundings apart.
    EXPECT_EQ(varnel::BaselineToCombined(same, {2.5, 3.5}), QPoint(2, 4));
}

} // namespace
