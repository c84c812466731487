// Detection on generated photographs against their truth (tools/photogen): every clear mole is
// found where it is, measured at about its size, and nothing but moles is accepted.
//
// What the detection does not reach on these pictures, and why (measured on 70 generated
// photographs at 3 to 12 pixels per mm):
//  - Area. A mole segmented from its own window lies within a few per cent of the truth. The
//    same mole is segmented again from larger candidate windows, and of overlapping outlines the
//    one with the lowest Score stays. A window whose largest dark region is a broad, slightly
//    darker patch of skin puts the mole/skin level only 5 to 10 grey levels below the skin, so
//    that outline takes in the mole's soft rim: up to about +25 % in area at 6 to 12 pixels per
//    mm (up to +38 % at 3 to 5), and its Score tends to be the lowest. About 3 % of the moles of
//    3 mm or more end beyond 15 %. Hence the bounds below: the median close to the truth, at most
//    two moles of a photograph beyond 15 %, none beyond 25 %.
//  - Pale freckles of 2 to 3 mm with a contrast of 11 to 23 grey levels reach odds of 1.5 to 1.7
//    on light skin and are accepted; the analysis later keeps unpaired moles only from odds 2.
//    So an accepted mole away from every true one must be such a pale spot.
#include "analysis/NaeviJson.h"
#include "analysis/NaevusImage.h"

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

namespace {

const QString Generator = QStringLiteral(VARNEL_BINARY_DIR "/varnel-photogen");
const QString Detector = QStringLiteral(VARNEL_BINARY_DIR "/varnel-detect");

struct Case {
    int seed;
    const char* size;
    double skinType;
    double pixelsPerMm;
};

struct Pair {
    QTemporaryDir dir;
    QJsonObject truth;
};

void Generate(Pair& pair, const Case& c)
{
    ASSERT_TRUE(pair.dir.isValid());
    QProcess p;
    p.start(Generator, {"--out-dir", pair.dir.path(), "--seed", QString::number(c.seed), "--size", c.size,
                        "--skin-type", QString::number(c.skinType), "--pixels-per-mm",
                        QString::number(c.pixelsPerMm), "--quiet"});
    ASSERT_TRUE(p.waitForFinished(300000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(pair.dir.filePath("truth.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    pair.truth = QJsonDocument::fromJson(f.readAll()).object();
    ASSERT_FALSE(pair.truth.isEmpty());
}

class Photographs : public ::testing::TestWithParam<Case> {};

TEST_P(Photographs, ClearMolesAreFoundMeasuredAndAlone)
{
    Pair pair;
    ASSERT_NO_FATAL_FAILURE(Generate(pair, GetParam()));
    for (const char* side : {"baseline", "followup"}) {
        SCOPED_TRACE(side);
        const QJsonObject cam = pair.truth[side].toObject();
        const double ppmm = cam["pixels_per_mm"].toDouble();
        const QImage picture(pair.dir.filePath(cam["file"].toString()));
        ASSERT_FALSE(picture.isNull());
        TNaevusImage image(side == QString("baseline") ? "NIL" : "NIR");
        image.LoadImage(&picture, nullptr, nullptr, nullptr, nullptr);
        image.Reset();
        image.SetPixelsPerMM(ppmm);
        ASSERT_TRUE(image.DetectNaevi());

        struct True {
            double x, y, diameter, contrast, area;
        };
        std::vector<True> moles;
        for (const QJsonValue& v : pair.truth["moles"].toArray()) {
            const QJsonObject m = v.toObject()[side].toObject();
            if (!m.isEmpty())
                moles.push_back({m["x"].toDouble(), m["y"].toDouble(), m["diameter_mm"].toDouble(),
                                 m["contrast"].toDouble(), m["area_px"].toDouble()});
        }
        ASSERT_FALSE(moles.empty());

        std::vector<double> ratios;
        for (const True& m : moles) {
            if (m.diameter < 2.0 || m.contrast < 25.0)
                continue;
            const TNaevus* best = nullptr;
            double bd = 1e300;
            for (int i = 0; i < image.Count(); ++i) {
                const double d = std::hypot(image.Get(i)->CMInPixel->x - m.x, image.Get(i)->CMInPixel->y - m.y) / ppmm;
                if (d < bd) {
                    bd = d;
                    best = image.Get(i);
                }
            }
            ASSERT_LE(bd, 0.5) << "mole at " << m.x << ", " << m.y << " (" << m.diameter << " mm, contrast "
                               << m.contrast << ") not accepted";
            if (m.diameter >= 3.0) {
                const double ratio = best->AreaInPixel / m.area;
                EXPECT_GT(ratio, 0.85) << "mole at " << m.x << ", " << m.y;
                EXPECT_LT(ratio, 1.25) << "mole at " << m.x << ", " << m.y;
                ratios.push_back(ratio);
            }
        }
        ASSERT_FALSE(ratios.empty());
        EXPECT_LE(std::count_if(ratios.begin(), ratios.end(), [](double r) { return std::abs(r - 1.0) > 0.15; }), 2);
        std::sort(ratios.begin(), ratios.end());
        EXPECT_NEAR(ratios[ratios.size() / 2], 1.0, 0.07);

        for (int i = 0; i < image.Count(); ++i) {
            const TNaevus& n = *image.Get(i);
            double nearest = 1e300;
            for (const True& m : moles)
                nearest = std::min(nearest, std::hypot(n.CMInPixel->x - m.x, n.CMInPixel->y - m.y) / ppmm);
            if (nearest <= 1.0)
                continue;
            // Only a pale spot may be taken for a mole.
            EXPECT_LT(n.BrightnessSkin - n.Brightness, 25.0) << "at " << n.CMInPixel->x << ", " << n.CMInPixel->y;
            EXPECT_LT(n.ScoreNaevusFind, 2.0) << "at " << n.CMInPixel->x << ", " << n.CMInPixel->y;
        }
    }
}

// Seeds, sizes, scales and the range of skin tones; one larger picture.
INSTANTIATE_TEST_SUITE_P(Detection, Photographs,
                         ::testing::Values(Case{201, "480x360", 0.0, 8}, Case{202, "480x360", 0.33, 10},
                                           Case{203, "520x400", 0.66, 6}, Case{204, "480x360", 1.0, 8},
                                           Case{205, "400x300", 0.5, 12}, Case{206, "640x480", 0.2, 7},
                                           Case{207, "1200x900", 0.4, 10}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "seed" + std::to_string(info.param.seed);
                         });

TEST(DetectTool, WritesTheNaeviOfOnePicture)
{
    Pair pair;
    ASSERT_NO_FATAL_FAILURE(Generate(pair, {208, "400x300", 0.4, 8}));
    const QString out = pair.dir.filePath("naevi.json");
    QProcess p;
    p.start(Detector, {pair.dir.filePath("baseline.jpg"), "--pixels-per-mm", "8", "--out", out, "--image", "baseline"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();

    const QImage picture(pair.dir.filePath("baseline.jpg"));
    TNaevusImage image("NIL");
    image.LoadImage(&picture, nullptr, nullptr, nullptr, nullptr);
    image.Reset();
    image.SetPixelsPerMM(8);
    ASSERT_TRUE(image.DetectNaevi());
    const QJsonArray direct = NaeviToJson(image, "baseline", true);
    const QJsonArray written = doc["naevi"].toArray();
    ASSERT_EQ(written.size(), direct.size());
    ASSERT_GT(image.Count(), 0);
    EXPECT_EQ(doc["counts"].toObject()["accepted"].toInt(), image.Count());
    for (int i = 0; i < written.size(); ++i) {
        QJsonObject a = written[i].toObject(), b = direct[i].toObject();
        a.remove("id");
        b.remove("id");
        EXPECT_EQ(a, b) << i;
    }
    for (int i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].toObject()["accepted"].toBool(), i < image.Count()) << i;
}

} // namespace
