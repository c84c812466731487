// Replaying a run record without a window: end to end with a generated pair, sample names,
// and the refusals that must leave the output folder alone.
#include "workflow/RunReplay.h"
#include "platform/core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace {

const QString Bin = QStringLiteral(VARNEL_BINARY_DIR);
constexpr qint64 IniFileLimit = varnel::IniFile::MaximumFileSize;

struct ProcessRun {
    int exitCode = -1;
    QString err;
};

ProcessRun Execute(const QString& program, const QStringList& args, const QString& cwd = QString())
{
    QProcess p;
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(Bin + "/" + program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

QJsonObject ReadJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A small generated pair with its truth and record, made once for all tests.
class ReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const ProcessRun r = Execute("varnel-photogen", {"--seed", "7", "--size", "480x360", "--followup-size", "520x380",
                                                   "--moles", "14", "--quiet", "--out-dir", s_dir->filePath("pair")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString PairFile(const QString& name) { return s_dir->filePath("pair/" + name); }

    // A copy of the generated record with some keys changed, beside the photographs.
    QString EditedRecord(const std::vector<std::array<QString, 3>>& changes)
    {
        varnel::IniFile ini;
        EXPECT_TRUE(ini.load(PairFile("record.ini")));
        for (const auto& c : changes) {
            if (c[2] == "<remove>")
                ini.removeKey(c[0], c[1]);
            else
                ini.setValue(c[0], c[1], c[2]);
        }
        const QString path = PairFile(QString("edited%1.ini").arg(++m_edits));
        EXPECT_TRUE(ini.save(path));
        return path;
    }

    static QTemporaryDir* s_dir;
    QTemporaryDir m_out;
    int m_edits = 0;
};
QTemporaryDir* ReplayTest::s_dir = nullptr;

TEST_F(ReplayTest, GeneratedPairEndToEndMatchesTheTruthScale)
{
    // From another working folder: the record's photographs are found beside the record.
    const QString out = m_out.filePath("out");
    const ProcessRun r = Execute("varnel-home", {"--replay", PairFile("record.ini"), "--out-dir", out}, QDir::rootPath());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QJsonObject crops = ReadJson(out + "/crops.json");
    const QJsonObject truth = ReadJson(PairFile("truth.json"));
    ASSERT_FALSE(crops.isEmpty());
    for (const char* key : {"record", "pixels_per_mm", "native_resolution", "scale_factor_baseline", "scale_factor_followup",
                            "reference", "combined_offset", "trafo", "region", "skin_spot", "skin_tone", "baseline_crop",
                            "followup_crop"})
        EXPECT_TRUE(crops.contains(key)) << key;
    EXPECT_EQ(crops["record"].toString(), "record.ini");
    EXPECT_EQ(crops["reference"].toString(), "followup");
    EXPECT_EQ(crops["combined_offset"].toInt(), 520 + 8);
    EXPECT_TRUE(crops["skin_tone"].toObject()["success"].toBool());

    // The crops are in follow-up picture pixels: the truth's follow-up scale times its factor.
    const double expected = truth["followup"].toObject()["pixels_per_mm"].toDouble() * crops["scale_factor_followup"].toDouble();
    EXPECT_NEAR(crops["pixels_per_mm"].toDouble(), expected, 0.02 * expected);

    const QJsonObject region = crops["region"].toObject();
    const QImage l(out + "/" + crops["baseline_crop"].toString());
    const QImage f(out + "/" + crops["followup_crop"].toString());
    EXPECT_EQ(l.size(), QSize(region["width"].toInt(), region["height"].toInt()));
    EXPECT_EQ(f.size(), l.size());

    // The files hold exactly what the in-memory replay computes.
    const varnel::ReplayOutcome mem = varnel::ReplayRecord(PairFile("record.ini"));
    ASSERT_TRUE(mem.ok);
    EXPECT_EQ(l.convertToFormat(QImage::Format_RGB888), mem.cropBaseline);
    EXPECT_EQ(f.convertToFormat(QImage::Format_RGB888), mem.cropFollowup);
    EXPECT_EQ(crops, mem.crops);
}

TEST_F(ReplayTest, SampleNamesResolveToTheBuiltInPictures)
{
    // Sample 1: a 938 x 764 baseline and a 1280 x 1042 follow-up, which is the reference.
    const double f = std::min(1280.0 / 938, 1042.0 / 764);
    const QString rec = EditedRecord({{"FormMain", "EditImageL", "Image 1 L"}, {"FormMain", "EditImageR", "Image 1 R"},
                                      {"FrameMoleMapping", "A0x", "100"}, {"FrameMoleMapping", "A0y", "100"},
                                      {"FrameMoleMapping", "A1x", "1388"}, {"FrameMoleMapping", "A1y", "100"},
                                      {"FrameMoleMapping", "B0x", "900"}, {"FrameMoleMapping", "B0y", "200"},
                                      {"FrameMoleMapping", "B1x", "2188"}, {"FrameMoleMapping", "B1y", "200"},
                                      {"FrameMoleMapping", "C0x", "400"}, {"FrameMoleMapping", "C0y", "900"},
                                      {"FrameMoleMapping", "C1x", "1688"}, {"FrameMoleMapping", "C1y", "900"},
                                      {"FrameShowTrafo", "gnLLeft", "100"}, {"FrameShowTrafo", "gnLTop", "80"},
                                      {"FrameShowTrafo", "gnLWidth", "800"}, {"FrameShowTrafo", "gnLHeight", "600"},
                                      {"FrameShowSkinTone", "gnLCenterX", "400"}, {"FrameShowSkinTone", "gnLCenterY", "300"}});
    const varnel::ReplayOutcome r = varnel::ReplayRecord(rec);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.crops["reference"].toString(), "followup");
    EXPECT_DOUBLE_EQ(r.crops["scale_factor_baseline"].toDouble(), f);
    EXPECT_DOUBLE_EQ(r.crops["scale_factor_followup"].toDouble(), 1.0);
    EXPECT_EQ(r.crops["combined_offset"].toInt(), 1288);
    EXPECT_EQ(r.cropBaseline.size(), QSize(800, 600));
}

TEST_F(ReplayTest, RefusalsNameTheProblemAndWriteNothing)
{
    struct Case {
        const char* name;
        std::vector<std::array<QString, 3>> changes;
        const char* inError;
    };
    const std::vector<Case> cases = {
        {"missing key", {{"FrameShowTrafo", "gnLWidth", "<remove>"}}, "lacks the key gnLWidth"},
        {"no number", {{"FrameMoleMapping", "B1y", "12a"}}, "no whole number for B1y"},
        {"missing photograph", {{"FormMain", "EditImageR", "gone.jpg"}}, "gone.jpg cannot be read"},
        {"no picture", {{"FormMain", "EditImageL", "truth.json"}}, "truth.json is no picture"},
        {"odd angle", {{"FormMain", "AngleL", "45"}}, "no multiple of 90"},
        {"flat triangle", {{"FrameMoleMapping", "C0x", "0"}, {"FrameMoleMapping", "C0y", "0"},
                           {"FrameMoleMapping", "A0x", "10"}, {"FrameMoleMapping", "A0y", "10"},
                           {"FrameMoleMapping", "B0x", "20"}, {"FrameMoleMapping", "B0y", "20"}}, "lie on a line"},
        {"width 251 cm", {{"FormEnterRegionSize", "EditEstRegionWidthText", "251"}}, "between 3 cm and 250 cm"},
        {"width 2 cm", {{"FormEnterRegionSize", "EditEstRegionWidthText", "2"}}, "between 3 cm and 250 cm"},
        {"empty width", {{"FormEnterRegionSize", "EditEstRegionWidthText", ""}}, "Invalid size specifcation."},
        {"zero rectangle", {{"FrameShowTrafo", "gnLWidth", "0"}}, "#279"},
        {"rectangle outside", {{"FrameShowTrafo", "gnLLeft", "400"}}, "does not lie inside the pictures"},
        // Numbers at the ends of int: refused by name before any arithmetic could overflow.
        {"huge point", {{"FrameMoleMapping", "A1x", "2147483647"}},
         "A1x = 2147483647 in section [FrameMoleMapping], outside the range 0 to 12088"},
        {"least point", {{"FrameMoleMapping", "C0y", "-2147483648"}}, "C0y = -2147483648 in section [FrameMoleMapping]"},
        {"least follow-up point", {{"FrameMoleMapping", "A1x", "-2147483648"}}, "A1x = -2147483648 in section [FrameMoleMapping]"},
        {"beyond int", {{"FrameMoleMapping", "B1y", "99999999999999999999"}}, "no whole number for B1y"},
        {"huge left", {{"FrameShowTrafo", "gnLLeft", "-2147483648"}}, "gnLLeft = -2147483648 in section [FrameShowTrafo]"},
        {"huge width", {{"FrameShowTrafo", "gnLWidth", "2147483647"}}, "gnLWidth = 2147483647 in section [FrameShowTrafo]"},
        {"huge height", {{"FrameShowTrafo", "gnLHeight", "2147483000"}}, "gnLHeight = 2147483000 in section [FrameShowTrafo]"},
        {"huge angle", {{"FormMain", "AngleR", "2147483520"}}, "AngleR = 2147483520 in section [FormMain]"},
        // Skin spots that would measure the whole crop, or nothing.
        {"spot diameter 0", {{"FrameShowSkinTone", "gnLWidth", "0"}}, "gnLWidth = 0 in section [FrameShowSkinTone], outside the range 2 to 6040"},
        {"spot diameter -40", {{"FrameShowSkinTone", "gnLWidth", "-40"}}, "gnLWidth = -40 in section [FrameShowSkinTone]"},
        {"spot diameter huge", {{"FrameShowSkinTone", "gnLWidth", "2000000000"}}, "gnLWidth = 2000000000 in section [FrameShowSkinTone]"},
        {"spot wider than the crop", {{"FrameShowSkinTone", "gnLWidth", "6000"}}, "does not lie inside the crop"},
        {"spot outside the crop", {{"FrameShowSkinTone", "gnLCenterX", "5000"}}, "gnLCenterX 5000"},
        {"spot across the edge", {{"FrameShowSkinTone", "gnLCenterY", "3"}, {"FrameShowSkinTone", "gnLWidth", "20"}}, "does not lie inside the crop"},
        // Lesion points off their pictures: the follow-up (520 x 380) is the reference, so the
        // baseline half ends at x = 519, the follow-up half starts at 528 and y ends at 380.
        {"point in the gap", {{"FrameMoleMapping", "A0x", "520"}}, "lesion point A0x, A0y in section [FrameMoleMapping] outside its picture: (520,"},
        {"point left of its half", {{"FrameMoleMapping", "B1x", "527"}}, "lesion point B1x, B1y"},
        {"point below", {{"FrameMoleMapping", "C1y", "381"}}, "lesion point C1x, C1y"},
        // A NUL ends the number reader early: "18<NUL>2" must not be read as 18.
        {"NUL inside a number", {{"FrameMoleMapping", "A0x", QString("18") + QChar(0) + "2"}}, "no whole number for A0x"},
        {"NUL inside the width", {{"FormEnterRegionSize", "EditEstRegionWidthText", QString("18") + QChar(0) + "2"}},
         "Invalid size specifcation."},
        // Far outside, and so narrow that its resolution would be too low as well: named as outside.
        {"narrow rectangle outside", {{"FrameShowTrafo", "gnLLeft", "5000"}, {"FrameShowTrafo", "gnLWidth", "10"}},
         "does not lie inside the pictures"},
        // Too flat for the displacement field's template matching, with a skin spot that fits.
        {"region 3 rows high", {{"FrameShowTrafo", "gnLHeight", "3"}, {"FrameShowSkinTone", "gnLCenterY", "1"},
                                {"FrameShowSkinTone", "gnLWidth", "2"}}, "Internal error #39: Images too small for template matching."},
        {"region 2 rows high", {{"FrameShowTrafo", "gnLHeight", "2"}, {"FrameShowSkinTone", "gnLCenterY", "1"},
                                {"FrameShowSkinTone", "gnLWidth", "2"}}, "Internal error #39"},
        {"region 49 columns wide", {{"FrameShowTrafo", "gnLWidth", "49"}, {"FormEnterRegionSize", "EditEstRegionWidthText", "3"},
                                    {"FrameShowSkinTone", "gnLCenterX", "20"}}, "Internal error #39"},
        // Lesion points whose transformation the lesion page would question.
        {"mirrored points", {{"FrameMoleMapping", "A1x", "908"}, {"FrameMoleMapping", "B1x", "663"}, {"FrameMoleMapping", "C1x", "838"}},
         "do not seem to sit on matching moles: the transformation mirrors the baseline."},
        {"tiny follow-up triangle", {{"FrameMoleMapping", "A1x", "728"}, {"FrameMoleMapping", "A1y", "200"},
                                     {"FrameMoleMapping", "B1x", "729"}, {"FrameMoleMapping", "B1y", "200"},
                                     {"FrameMoleMapping", "C1x", "728"}, {"FrameMoleMapping", "C1y", "201"}},
         "the transformation scales the baseline by 0.00452, not by 0.5 to 2."},
        {"tiny baseline triangle", {{"FrameMoleMapping", "A0x", "200"}, {"FrameMoleMapping", "A0y", "200"},
                                    {"FrameMoleMapping", "B0x", "201"}, {"FrameMoleMapping", "B0y", "200"},
                                    {"FrameMoleMapping", "C0x", "200"}, {"FrameMoleMapping", "C0y", "201"}},
         "--accept-doubtful-fit"},
    };
    for (const Case& c : cases) {
        const QString out = m_out.filePath(QString::fromLatin1(c.name).replace(' ', '_'));
        const varnel::ReplayOutcome r = varnel::ReplayToFolder(EditedRecord(c.changes), out);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.inError))) << c.name << ": " << r.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << c.name;
    }

    const varnel::ReplayOutcome missing = varnel::ReplayToFolder(m_out.filePath("none.ini"), m_out.filePath("x"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("cannot be read"));
    QFile broken(m_out.filePath("broken.ini"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n\0\0garbage", 18);
    broken.close();
    EXPECT_FALSE(varnel::ReplayToFolder(broken.fileName(), m_out.filePath("y")).ok);
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("y")));
}

// The limit is the longer side (6040 pixels), whatever the other side: the refusal names the
// photograph's size and that limit, not a frame the photograph may well fit into.
TEST_F(ReplayTest, OversizedPhotographNamesTheRealLimit)
{
    QImage wide(6041, 100, QImage::Format_RGB888);
    wide.fill(Qt::gray);
    ASSERT_TRUE(wide.save(PairFile("wide.png")));
    const QString out = m_out.filePath("wide");
    const varnel::ReplayOutcome r = varnel::ReplayToFolder(EditedRecord({{"FormMain", "EditImageR", "wide.png"}}), out);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("is 6041 x 100 pixels")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("at most 6040 pixels on its longer side")) << r.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

// A photograph resampled to less than the region would lie on black in its crop, and every
// mole of the other one would look new.
TEST_F(ReplayTest, PhotographTooSmallForTheRegionIsRefusedWithItsSize)
{
    for (const QSize size : {QSize(480, 1), QSize(1, 360)}) {
        QImage thin(size, QImage::Format_RGB888);
        thin.fill(Qt::darkYellow);
        const QString name = QStringLiteral("thin%1x%2.png").arg(size.width()).arg(size.height());
        ASSERT_TRUE(thin.save(PairFile(name)));
        const QString out = m_out.filePath(name);
        const varnel::ReplayOutcome r = varnel::ReplayToFolder(EditedRecord({{"FormMain", "EditImageL", name}}), out);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("%1 of %2 x %3 pixels is too small to hold the analysis region of 436 x 326 pixels")
                                         .arg(name).arg(size.width()).arg(size.height())))
            << r.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// A doubted fit is the person's call: with the option, the same record replays.
TEST_F(ReplayTest, DoubtfulFitReplaysWhenAccepted)
{
    const QString mirrored = EditedRecord({{"FrameMoleMapping", "A1x", "908"}, {"FrameMoleMapping", "B1x", "663"},
                                           {"FrameMoleMapping", "C1x", "838"}});
    EXPECT_FALSE(varnel::ReplayRecord(mirrored).ok);
    varnel::ReplayOptions accept;
    accept.acceptDoubtfulFit = true;
    const varnel::ReplayOutcome r = varnel::ReplayRecord(mirrored, accept);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_LT(r.crops["trafo"].toObject()["a11"].toDouble(), 0.0);
}

TEST_F(ReplayTest, PointsAndSpotAtTheEdgesTheWizardAllowsAreAccepted)
{
    // The last columns and rows the lesion page lets a marker end reach, and a spot touching
    // the crop's top-left corner.
    const varnel::ReplayOutcome r = varnel::ReplayRecord(EditedRecord({
        {"FrameMoleMapping", "A0x", "0"}, {"FrameMoleMapping", "A0y", "0"},
        {"FrameMoleMapping", "A1x", "528"}, {"FrameMoleMapping", "A1y", "0"},
        {"FrameMoleMapping", "B0x", "519"}, {"FrameMoleMapping", "B0y", "190"},
        {"FrameMoleMapping", "B1x", "1048"}, {"FrameMoleMapping", "B1y", "190"},
        {"FrameMoleMapping", "C0x", "200"}, {"FrameMoleMapping", "C0y", "380"},
        {"FrameMoleMapping", "C1x", "728"}, {"FrameMoleMapping", "C1y", "380"},
        {"FrameShowSkinTone", "gnLCenterX", "10"}, {"FrameShowSkinTone", "gnLCenterY", "10"},
        {"FrameShowSkinTone", "gnLWidth", "20"}}));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.crops["skin_spot"].toObject()["radius"].toInt(), 10);
    EXPECT_TRUE(r.warnings.isEmpty());
}

TEST_F(ReplayTest, RecordsReadThroughLinksWithAnyLineEndsAndBoundedSize)
{
    const varnel::ReplayOutcome plain = varnel::ReplayRecord(PairFile("record.ini"));
    ASSERT_TRUE(plain.ok);
    QFile original(PairFile("record.ini"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray text = original.readAll();
    auto writeRecord = [&](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };

    // Through a link in another folder: read, and the photographs are found beside the record.
    const QString link = m_out.filePath("linked.ini");
    ASSERT_TRUE(QFile::link(PairFile("record.ini"), link));
    const varnel::ReplayOutcome linked = varnel::ReplayToFolder(link, m_out.filePath("linked"));
    ASSERT_TRUE(linked.ok) << linked.error.toStdString();
    EXPECT_EQ(linked.cropFollowup, plain.cropFollowup);
    EXPECT_FALSE(QFileInfo(m_out.filePath("linked/crops.json")).isSymLink());

    // Old Mac line ends, and Windows ones.
    for (const char* ending : {"\r", "\r\n"}) {
        const QString path = PairFile(QStringLiteral("ends%1.ini").arg(qstrlen(ending)));
        writeRecord(path, QByteArray(text).replace("\n", ending));
        const varnel::ReplayOutcome r = varnel::ReplayRecord(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.cropBaseline, plain.cropBaseline);
    }

    // 100 000 keys of padding still replay; above 1 MB the record is refused unread.
    QByteArray padded = text + "[Padding]\n";
    for (int i = 0; padded.size() < 1000000; ++i)
        padded += "k" + QByteArray::number(i) + "=1\n";
    writeRecord(PairFile("padded.ini"), padded);
    const varnel::ReplayOutcome r = varnel::ReplayRecord(PairFile("padded.ini"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    padded += QByteArray(IniFileLimit - padded.size() + 1, ';');
    writeRecord(PairFile("huge.ini"), padded);
    const varnel::ReplayOutcome huge = varnel::ReplayToFolder(PairFile("huge.ini"), m_out.filePath("huge"));
    EXPECT_FALSE(huge.ok);
    EXPECT_TRUE(huge.error.contains("is larger than 1 MB")) << huge.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("huge")));
}

TEST_F(ReplayTest, CommandLineExitStatusAndEarlierResultsKept)
{
    const QString out = m_out.filePath("out");
    ASSERT_EQ(Execute("varnel-home", {"--replay", PairFile("record.ini"), "--out-dir", out}).exitCode, 0);
    QFile json(out + "/crops.json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray before = json.readAll();
    json.close();

    const ProcessRun bad = Execute("varnel-home", {"--replay", EditedRecord({{"FormEnterRegionSize", "EditEstRegionWidthText", "251"}}),
                                            "--out-dir", out});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.err.contains("between 3 cm and 250 cm")) << bad.err.toStdString();
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(json.readAll(), before);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 4);
    json.close();

    // Refusals that once ended with status 0 and results: each ends non-zero with one "Error:"
    // and its own words, and the earlier results stay.
    QImage thin(480, 1, QImage::Format_RGB888);
    thin.fill(Qt::gray);
    ASSERT_TRUE(thin.save(PairFile("thin.png")));
    const struct {
        std::vector<std::array<QString, 3>> changes;
        const char* message;
    } failures[] = {
        {{{"FrameShowTrafo", "gnLHeight", "3"}, {"FrameShowSkinTone", "gnLCenterY", "1"}, {"FrameShowSkinTone", "gnLWidth", "2"}},
         "Error: Internal error #39: Images too small for template matching."},
        {{{"FrameMoleMapping", "A1x", "908"}, {"FrameMoleMapping", "B1x", "663"}, {"FrameMoleMapping", "C1x", "838"}},
         "Error: The lesion points of the run record"},
        {{{"FormMain", "EditImageL", "thin.png"}}, "too small to hold the analysis region"},
        {{{"FormEnterRegionSize", "EditEstRegionWidthText", "250"}}, "Error: The image resolution is too low for analysis."},
        {{{"FormEnterRegionSize", "EditEstRegionWidthText", "300"}},
         "Error: The size specification can not be used for a meaningful analysis."},
    };
    for (const auto& f : failures) {
        const ProcessRun r = Execute("varnel-home", {"--replay", EditedRecord(f.changes), "--out-dir", out});
        EXPECT_NE(r.exitCode, 0) << f.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.message))) << r.err.toStdString();
        EXPECT_EQ(r.err.count("Error"), 1) << r.err.toStdString();
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        EXPECT_EQ(json.readAll(), before);
        json.close();
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
    }

    EXPECT_NE(Execute("varnel-home", {"--replay", PairFile("missing.ini"), "--out-dir", out}).exitCode, 0);
    const ProcessRun usage = Execute("varnel-home", {"--replay", PairFile("record.ini")});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.err.contains("--out-dir"));
}

} // namespace
