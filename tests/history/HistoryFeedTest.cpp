// The history's one feed (history/SessionHistoryInput.h): a replay is saved from its session in
// memory, as the windows save theirs. Saved that way, a replayed chain must give the rows the
// replay's own files give (its crops.json, results.json and crop pictures, read back as a
// reader of the replay folder reads them): same numbers, moles, tracks, crops and thumbnails.
// And a mole's state is kept as the number the files hold, also one that names no state.
#include "history/ComparisonManifest.h"
#include "history/HistoryMoles.h"
#include "history/MoleHistory.h"
#include "history/SessionHistoryInput.h"
#include "platform/core/IniFile.h"
#include "support/HistoryInputs.h"
#include "workflow/ImageLoading.h"
#include "workflow/RunReplay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Each generated step's replay is turned into a HistoryComparisonInput in two ways.
// HistoryInputFromReplay builds it from the session in memory, while InputFromReplayFolder
// rebuilds it from the replay's written files, the crop frame and the moles. The two inputs are
// saved into two separate libraries, and Rows reads each library's comparisons back in id order as
// manifests without their save time. The libraries must match row for row and crop for crop. Mole
// state numbers are also checked to survive both a reopening and a rebuild.
const QString Bin = QStringLiteral(VARNEL_BINARY_DIR);
const QString Region = QStringLiteral("Back, upper left");

QJsonObject ReadJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

QByteArray FileHash(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Returns a hex digest, or the fixed text "unreadable" when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result().toHex() : QByteArray("unreadable");
}

// What a reader of the replay's folder makes of it: the files the replay wrote, the
// photographs the record names beside it.
HistoryComparisonInput InputFromReplayFolder(const QString& record, const QString& outDir)
{
    // Fills the input the way a reader of the replay folder would: JSON from outDir, and
    // photographs resolved against the record's own folder.
    HistoryComparisonInput in;
    in.region = Region;
    in.crops = ReadJson(outDir + "/crops.json");
    in.results = ReadJson(outDir + "/results.json");
    QFile recordFile(record);
    EXPECT_TRUE(recordFile.open(QIODevice::ReadOnly));
    in.record = recordFile.readAll();
    IniFile ini;
    EXPECT_TRUE(ini.load(record));
    const QDir folder = QFileInfo(record).absoluteDir();
    // Reads one side's photograph file, angle and scale. The scale comes from crops.json and
    // defaults to 1 when its key is missing.
    auto photograph = [&](const char* key, const char* angle, const char* scale, HistoryPhotograph& p) {
        p.file = folder.filePath(ini.value("FormMain", key));
        p.captured = PhotographDate(p.file);
        p.angle = ini.value("FormMain", angle).trimmed().toInt();
        p.scaleFactor = in.crops.value(scale).toDouble(1);
    };
    photograph("EditImageL", "AngleL", "scale_factor_baseline", in.baseline);
    photograph("EditImageR", "AngleR", "scale_factor_followup", in.followup);
    in.pixelsPerMm = in.crops.value("pixels_per_mm").toDouble();
    in.cropBaselineFile = outDir + "/baseline_crop.png";
    in.cropFollowupFile = outDir + "/followup_crop.png";
    // The two crop pictures are decoded so that AddMolesFromResults can cut out the mole
    // thumbnails.
    const QImage crops[2] = {QImage(in.cropBaselineFile), QImage(in.cropFollowupFile)};
    // The crop frame is rebuilt from crops.json's region corner and affine trafo, plus each
    // photograph's scale, angle and decoded size. AddMolesFromResults needs this frame to place
    // the moles.
    CropFrame frame;
    const QJsonObject r = in.crops.value("region").toObject();
    frame.regionTopLeft = QPoint(r.value("left").toInt(), r.value("top").toInt());
    const QJsonObject t = in.crops.value("trafo").toObject();
    frame.a11 = t.value("a11").toDouble();
    frame.a12 = t.value("a12").toDouble();
    frame.a21 = t.value("a21").toDouble();
    frame.a22 = t.value("a22").toDouble();
    frame.tx = t.value("tx").toDouble();
    frame.ty = t.value("ty").toDouble();
    frame.scaleBaseline = in.baseline.scaleFactor;
    frame.scaleFollowup = in.followup.scaleFactor;
    frame.angleBaseline = in.baseline.angle;
    frame.angleFollowup = in.followup.angle;
    frame.photoBaseline = DecodedPhotographSize(in.baseline.file);
    frame.photoFollowup = DecodedPhotographSize(in.followup.file);
    // EXPECT is used rather than ASSERT because this function returns a value, and gtest's ASSERT
    // can only be used in void functions.
    EXPECT_TRUE(AddMolesFromResults(in, frame, crops));
    return in;
}

// Every comparison's rows, as a rebuild would write them into its manifest, without the time
// it was saved.
std::vector<QJsonObject> Rows(const QString& library)
{
    std::vector<QJsonObject> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "feed-rows");
        db.setDatabaseName(library + "/history.db");
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        std::vector<qint64> ids;
        // Ordering by id keeps rows[i] matched to the i-th save, which is how the two libraries
        // are compared.
        q.exec("SELECT id FROM comparisons ORDER BY id");
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
        for (qint64 id : ids) {
            QJsonObject m = ManifestFromRows(db, id);
            // saved_at differs between the two saves, so it is removed before comparing.
            m.remove("saved_at");
            rows.push_back(m);
        }
    }
    QSqlDatabase::removeDatabase("feed-rows");
    return rows;
}

TEST(HistoryFeedTest, ReplayFromMemorySavesTheRowsOfItsFiles)
{
    QTemporaryDir dir;
    const QString fromMemory = dir.filePath("memory"), fromFiles = dir.filePath("files");
    // For each library (0 is memory, 1 is files), this holds the crop path of each saved
    // comparison; the test hashes the files beside that crop later on.
    std::vector<QString> folders[2];
    for (int step = 1; step <= 2; ++step) {
        const QString out = dir.filePath(QString("step%1").arg(step));
        QProcess gen;
        gen.start(Bin + "/varnel-photogen",
            {"--seed", "5", "--size", "1000x750", "--pixels-per-mm", "8", "--moles", "12", "--vanish", "1", "--step",
                QString::number(step), "--quiet", "--out-dir", out});
        ASSERT_TRUE(gen.waitForFinished(300000));
        ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
        const QString record = out + "/record.ini";
        // Replays the record into step/replay, which writes the files that InputFromReplayFolder
        // reads.
        const ReplayOutcome replay = ReplayToFolder(record, out + "/replay");
        ASSERT_TRUE(replay.ok) << replay.error.toStdString();

        HistoryComparisonInput inputs[2];
        QString error;
        ASSERT_TRUE(HistoryInputFromReplay(replay, record, Region, inputs[0], error)) << error.toStdString();
        inputs[1] = InputFromReplayFolder(record, out + "/replay");
        // Without moles, the comparison below would pass on empty rows.
        ASSERT_FALSE(inputs[0].moles.empty());
        const QString libraries[2] = {fromMemory, fromFiles};
        // inputs[k] goes into libraries[k], so index 0 is always the in-memory path and index 1 is
        // the file path.
        for (int k = 0; k < 2; ++k) {
            MoleHistory history(libraries[k]);
            ASSERT_TRUE(history.open());
            const std::optional<qint64> id = history.save(inputs[k]);
            ASSERT_TRUE(id) << history.error().toStdString();
            folders[k].push_back(history.comparison(*id)->cropBaselineFile);
        }
    }
    const std::vector<QJsonObject> memory = Rows(fromMemory), files = Rows(fromFiles);
    ASSERT_EQ(memory.size(), 2u);
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        // Photographs and crops are named by content or kept under fixed names; so the rows,
        // tracks included, are equal when the contents are.
        EXPECT_EQ(memory[i], files[i]) << "comparison " << i + 1 << "\n"
                                       << QJsonDocument(memory[i]).toJson().left(3000).toStdString() << "\n---\n"
                                       << QJsonDocument(files[i]).toJson().left(3000).toStdString();
        // The two crop pictures and the thumbnail sheet must be identical byte for byte in both
        // libraries.
        for (const char* name : {"baseline_crop.png", "followup_crop.png", "thumbnails.png"})
            EXPECT_EQ(FileHash(QFileInfo(folders[0][i]).absolutePath() + "/" + name),
                FileHash(QFileInfo(folders[1][i]).absolutePath() + "/" + name))
                << name << " of comparison " << i + 1;
    }
    // The second visit continues the first one's tracks.
    const QJsonArray second = memory[1].value("moles").toArray();
    const QJsonArray first = memory[0].value("moles").toArray();
    int continued = 0;
    // Step 2's baseline photograph is step 1's follow-up. So a baseline mole (side 0) of the
    // second comparison that shares a track with a follow-up mole (side 1) of the first comparison
    // counts as continued; each true comparison adds 1.
    for (const QJsonValue& a : second)
        for (const QJsonValue& b : first)
            continued += a.toObject().value("side").toInt() == 0 && b.toObject().value("side").toInt() == 1
                && a.toObject().value("track") == b.toObject().value("track");
    EXPECT_GT(continued, 5);
}

TEST(HistoryFeedTest, ReplayWithoutResultsIsNotSaved)
{
    // A default ReplayOutcome carries no results; it must be refused with a message and not saved.
    ReplayOutcome nothing;
    HistoryComparisonInput in;
    QString error;
    EXPECT_FALSE(HistoryInputFromReplay(nothing, "record.ini", Region, in, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(HistoryFeedTest, MoleStatesKeepTheirStoredNumbers)
{
    QTemporaryDir dir;
    const QString a = historytest::WritePhotograph(dir.filePath("a.jpg"), 1);
    const QString b = historytest::WritePhotograph(dir.filePath("b.jpg"), 2);
    const QDateTime t0(QDate(2024, 1, 1), QTime(9, 0)), t1(QDate(2024, 6, 1), QTime(9, 0));
    // In each spec the first field picks the side and the third is x, as the expected map's keys
    // below show. That is four baseline moles and three follow-up moles.
    HistoryComparisonInput in = historytest::MakeInput(Region, a, b, t0, t1,
        {{false, 1, 10, 10, 2, 5}, {false, 2, 50, 10, 2, 6}, {false, 3, 90, 10, 2}, {false, 4, 130, 10, 2},
            {true, 5, 10, 10, 2, 1}, {true, 6, 50, 10, 2, 2}, {true, 7, 150, 100, 2}});
    // The numbers of results.json, and one no state has (a file from elsewhere).
    const int numbers[] = {1, 2, 3, 0, 1, 2, 7};
    for (std::size_t i = 0; i < in.moles.size(); ++i)
        in.moles[i].state = MoleStateFromNumber(numbers[i]);
    {
        MoleHistory history(dir.filePath("library"));
        ASSERT_TRUE(history.open());
        ASSERT_TRUE(history.save(in)) << history.error().toStdString();
    }
    // Read back after a reopening, and after a rebuild from the manifest alone.
    for (bool rebuilt : {false, true}) {
        MoleHistory history(dir.filePath("library"));
        ASSERT_TRUE(history.open());
        if (rebuilt)
            ASSERT_TRUE(history.rebuild()) << history.error().toStdString();
        // The key includes the side because a baseline mole and a follow-up mole both sit at x =
        // 10 and at x = 50.
        std::map<std::pair<bool, double>, int> seen; // (follow-up, x) -> stored number
        for (const MoleTrack& t : history.tracks(Region))
            for (const MoleTrackVisit& v : t.visits) {
                if (v.baseline)
                    seen[{false, v.baseline->photoCentre.x()}] = MoleStateNumber(v.baseline->state);
                if (v.followup)
                    seen[{true, v.followup->photoCentre.x()}] = MoleStateNumber(v.followup->state);
            }
        // Each mole keeps the number it was given: 7 is not mapped onto a named state, and the
        // mole given 0 keeps 0.
        const std::map<std::pair<bool, double>, int> expected{{{false, 10}, 1}, {{false, 50}, 2}, {{false, 90}, 3},
            {{false, 130}, 0}, {{true, 10}, 1}, {{true, 50}, 2}, {{true, 150}, 7}};
        EXPECT_EQ(seen, expected) << (rebuilt ? "rebuilt" : "reopened");
    }
    // This pins the numbers of the named states, which is what the numbers above rely on.
    EXPECT_EQ(MoleStateNumber(MoleState::None), 0);
    EXPECT_EQ(MoleStateNumber(MoleState::Paired), 1);
    EXPECT_EQ(MoleStateNumber(MoleState::Conspicuous), 2);
    EXPECT_EQ(MoleStateNumber(MoleState::Unpaired), 3);
}

} // namespace
