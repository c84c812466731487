// The mole history on a real SQLite file in a temporary folder: saving, mole identity across
// visits, deleting, exporting, privacy of the files, a damaged file, a second program, an old
// schema, and saves killed at random moments.
#include "history/HistorySchema.h"
#include "history/MoleHistory.h"
#include "support/HistoryInputs.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

#include <sys/stat.h>

using namespace varnel;
using historytest::MakeInput;
using historytest::MoleSpec;

namespace {

const QDateTime Day(int d)
{
    return QDateTime(QDate(2026, 1, 1).addDays(d), QTime(10, 0), Qt::UTC);
}

class MoleHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_library = m_dir.filePath("library");
        for (int i = 0; i < 6; ++i)
            m_photo[i] = historytest::WritePhotograph(m_dir.filePath(QString("photo%1.jpg").arg(i)), 'a' + i, 3000 + i);
    }
    int FileCount(const QString& sub) const
    {
        return int(QDir(m_library + "/" + sub).entryList(QDir::Files | QDir::Hidden).size());
    }
    QTemporaryDir m_dir;
    QString m_library;
    QString m_photo[6];
};

// Chained comparisons: photograph 1 is the follow-up of the first and the baseline of the second.
TEST_F(MoleHistoryTest, SavesReopensAndFollowsMolesAcrossChainedVisits)
{
    // First comparison: moles 1 and 2 paired, 3 new in the follow-up, 4 vanished.
    const std::vector<MoleSpec> first = {{false, 1, 50, 40, 2.0, 11}, {false, 2, 120, 90, 3.0, 12}, {false, 4, 20, 130, 2.0},
                                         {true, 11, 52, 41, 2.0, 1},  {true, 12, 121, 92, 3.5, 2},  {true, 13, 170, 30, 2.5}};
    // Second comparison over photograph 1: its baseline moles lie 0.5 mm (5 px), 0.9 mm and
    // 1.2 mm away from the first comparison's follow-up moles 11, 12 and 13.
    const std::vector<MoleSpec> second = {{false, 21, 57, 41, 2.0, 31}, {false, 22, 121, 101, 3.5, 32},
                                          {false, 23, 182, 30, 2.5, 33}, {true, 31, 57, 42, 2.0, 21},
                                          {true, 32, 122, 100, 4.0, 22},  {true, 33, 181, 31, 2.5, 23}};
    qint64 ids[2];
    {
        MoleHistory h(m_library);
        ASSERT_TRUE(h.open()) << h.error().toStdString();
        EXPECT_TRUE(h.messages().isEmpty());
        auto a = h.save(MakeInput("Back, upper left", m_photo[0], m_photo[1], Day(0), Day(30), first));
        ASSERT_TRUE(a) << h.error().toStdString();
        auto b = h.save(MakeInput("  Back,  upper left ", m_photo[1], m_photo[2], Day(30), Day(60), second));
        ASSERT_TRUE(b) << h.error().toStdString();
        ids[0] = *a;
        ids[1] = *b;
    }
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open());
    EXPECT_TRUE(h.verify().isEmpty()) << h.verify().join("\n").toStdString();
    const auto regions = h.regions();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].name, "Back, upper left");
    ASSERT_EQ(regions[0].visits.size(), 2u);
    EXPECT_EQ(regions[0].visits[0].comparisonId, ids[0]);
    EXPECT_EQ(regions[0].visits[1].followupDate, Day(60));
    EXPECT_EQ(regions[0].visits[1].moleCount, 3);
    // Photograph 1 serves both comparisons and is stored once.
    EXPECT_EQ(FileCount("photographs"), 3);

    const auto tracks = h.tracks("Back, upper left");
    auto trackOf = [&](int visit, bool followup, double x, double y) -> const MoleTrack* {
        for (const MoleTrack& t : tracks)
            for (const MoleTrackVisit& v : t.visits) {
                const auto& o = followup ? v.followup : v.baseline;
                if (v.visitIndex == visit && o && o->photoCentre == QPointF(x, y))
                    return &t;
            }
        return nullptr;
    };
    const MoleTrack* kept = trackOf(0, false, 50, 40);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->visits.size(), 2u);  // 0.5 mm apart in photograph 1: the same mole
    EXPECT_EQ(kept->visits[1].followup->photoCentre, QPointF(57, 42));
    const MoleTrack* grown = trackOf(0, false, 120, 90);
    ASSERT_NE(grown, nullptr);
    ASSERT_EQ(grown->visits.size(), 2u);  // 0.9 mm: still the same
    EXPECT_DOUBLE_EQ(grown->visits[0].baseline->diameterMm, 3.0);
    EXPECT_DOUBLE_EQ(grown->visits[0].followup->diameterMm, 3.5);
    EXPECT_DOUBLE_EQ(grown->visits[1].followup->diameterMm, 4.0);
    const MoleTrack* fresh = trackOf(0, true, 170, 30);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->visits.size(), 1u);  // 1.2 mm: another mole
    EXPECT_EQ(fresh->visits[0].mark, MoleTrackVisit::Mark::New);
    const MoleTrack* gone = trackOf(0, false, 20, 130);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->visits[0].mark, MoleTrackVisit::Mark::Vanished);
    const QImage thumb = MoleHistory::thumbnail(*kept->visits[1].followup);
    ASSERT_EQ(thumb.size(), QSize(16, 16));
    EXPECT_EQ(thumb.pixelColor(8, 8), QColor(90, 60, 50));
    EXPECT_EQ(tracks.size(), 5u);  // 1, 2, 3, 4 and the mole 1.2 mm from 3

    // The stored comparison is enough to show it again.
    const auto c = h.comparison(ids[0]);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->region, "Back, upper left");
    EXPECT_EQ(c->baselineDate, Day(0));
    EXPECT_EQ(c->results.value("naevi").toArray().size(), 6);
    EXPECT_EQ(c->record, QByteArray("[FormMain]\nEditImageL=a.jpg\n"));
    QFile stored(c->followupPhotograph), original(m_photo[1]);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), original.readAll());
    EXPECT_FALSE(QImage(c->cropFollowupFile).isNull());
}

// Only a follow-up photograph of the same content links the visits, whatever the names.
TEST_F(MoleHistoryTest, UnchainedComparisonsStartNewTracks)
{
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open());
    const std::vector<MoleSpec> moles = {{false, 1, 50, 40, 2.0, 2}, {true, 2, 50, 40, 2.0, 1}};
    ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), moles)));
    ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[3], m_photo[4], Day(10), Day(20), moles)));
    // The same photograph under another region does not link either.
    ASSERT_TRUE(h.save(MakeInput("Leg", m_photo[1], m_photo[2], Day(10), Day(20), moles)));
    EXPECT_EQ(h.tracks("Arm").size(), 2u);
    EXPECT_EQ(h.tracks("Leg").size(), 1u);
}

// A mole the pairing left without partner in both crops, at the same place within 1 mm of
// the registered crops, is one mole; farther apart, one vanished and one new.
TEST_F(MoleHistoryTest, UnpairedMolesAtTheSamePlaceOfTheCropsAreOneMole)
{
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open());
    const std::vector<MoleSpec> moles = {{false, 1, 50, 40, 2.0}, {true, 2, 58, 40, 3.0},     // 0.8 mm: grown
                                         {false, 3, 150, 40, 2.0}, {true, 4, 150, 52, 2.0},   // 1.2 mm: two moles
                                         {false, 5, 100, 100, 2.0, 6}, {true, 6, 100, 100, 2.0, 5},
                                         {true, 7, 104, 100, 2.0}};                          // paired ones stay paired
    ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), moles)));
    std::map<std::pair<bool, bool>, int> kinds;  // (in baseline, in follow-up) -> tracks
    for (const MoleTrack& t : h.tracks("Arm")) {
        ASSERT_EQ(t.visits.size(), 1u);
        ++kinds[std::make_pair(bool(t.visits[0].baseline), bool(t.visits[0].followup))];
        if (t.visits[0].baseline && t.visits[0].followup && t.visits[0].baseline->photoCentre == QPointF(50, 40)) {
            EXPECT_DOUBLE_EQ(t.visits[0].followup->diameterMm, 3.0);
        }
    }
    EXPECT_EQ(kinds[std::make_pair(true, true)], 2);
    EXPECT_EQ(kinds[std::make_pair(true, false)], 1);
    EXPECT_EQ(kinds[std::make_pair(false, true)], 2);
}

TEST_F(MoleHistoryTest, FilesAndFoldersArePrivate)
{
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open());
    ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), {{true, 2, 50, 40, 2.0}})));
    ASSERT_TRUE(h.exportRegion("Arm", m_dir.filePath("export")));
    int seen = 0;
    for (const QString& root : {m_library, m_dir.filePath("export")}) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(root).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        while (it.hasNext()) {
            const QString path = it.next();
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << path.toStdString();
            ++seen;
        }
    }
    EXPECT_GT(seen, 10);
}

// A save that fails leaves the history as it was: no rows, no files.
TEST_F(MoleHistoryTest, FailedSaveLeavesHistoryAsBefore)
{
    auto h = std::make_unique<MoleHistory>(m_library);
    ASSERT_TRUE(h->open());
    ASSERT_TRUE(h->save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), {{true, 2, 50, 40, 2.0}})));
    auto missingPhoto = MakeInput("Arm", m_photo[1], m_dir.filePath("gone.jpg"), Day(10), Day(20), {});
    EXPECT_FALSE(h->save(missingPhoto));
    EXPECT_TRUE(h->error().contains("gone.jpg"));
    auto missingCrop = MakeInput("Arm", m_photo[1], m_photo[2], Day(10), Day(20), {});
    missingCrop.cropFollowupFile = m_dir.filePath("no_crop.png");
    EXPECT_FALSE(h->save(missingCrop));
    EXPECT_FALSE(h->save(MakeInput("   ", m_photo[1], m_photo[2], Day(10), Day(20), {})));
    EXPECT_EQ(h->regions().at(0).visits.size(), 1u);
    EXPECT_EQ(QDir(m_library + "/comparisons").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    h.reset();
    MoleHistory again(m_library);
    ASSERT_TRUE(again.open());
    EXPECT_FALSE(again.isReadOnly());
    EXPECT_EQ(FileCount("photographs"), 2);  // photograph 2, copied before the failed crop, is collected
    EXPECT_TRUE(again.verify().isEmpty());
}

TEST_F(MoleHistoryTest, DeletingVisitsAndRegionsRemovesTheirFiles)
{
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open());
    const std::vector<MoleSpec> moles = {{false, 1, 50, 40, 2.0, 2}, {true, 2, 50, 40, 2.0, 1}};
    const auto a = h.save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), moles));
    const auto b = h.save(MakeInput("Arm", m_photo[1], m_photo[2], Day(10), Day(20), moles));
    const auto c = h.save(MakeInput("Leg", m_photo[3], m_photo[4], Day(0), Day(20), moles));
    ASSERT_TRUE(a && b && c);
    const QString folderA = QFileInfo(h.comparison(*a)->cropBaselineFile).absolutePath();
    ASSERT_EQ(FileCount("photographs"), 5);
    ASSERT_TRUE(h.deleteVisit(*a));
    EXPECT_FALSE(QFileInfo::exists(folderA));
    EXPECT_EQ(FileCount("photographs"), 4);  // photograph 0 only; photograph 1 still serves b
    EXPECT_FALSE(h.comparison(*a));
    ASSERT_EQ(h.tracks("Arm").size(), 1u);
    EXPECT_EQ(h.tracks("Arm")[0].visits.size(), 1u);
    ASSERT_TRUE(h.deleteRegion("Leg"));
    EXPECT_EQ(FileCount("photographs"), 2);
    ASSERT_EQ(h.regions().size(), 1u);
    EXPECT_FALSE(h.deleteRegion("Leg"));
    EXPECT_FALSE(h.deleteVisit(*a));
    EXPECT_TRUE(h.verify().isEmpty());
    EXPECT_EQ(QDir(m_library + "/comparisons").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(MoleHistoryTest, ExportWritesOneRowPerMoleAndVisit)
{
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open());
    const std::vector<MoleSpec> first = {{false, 1, 50, 40, 2.0, 2}, {true, 2, 50, 40, 2.5, 1}, {false, 3, 90, 90, 1.5}};
    const std::vector<MoleSpec> second = {{false, 1, 50, 40, 2.5, 2}, {true, 2, 50, 40, 3.0, 1}, {true, 4, 150, 20, 2.0}};
    // Another region first, so the region's moles are not the database's first.
    ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), {{true, 2, 50, 40, 2.0}, {true, 3, 90, 90, 2.0}})));
    ASSERT_TRUE(h.save(MakeInput("Back, \"left\"", m_photo[0], m_photo[1], Day(0), Day(10), first)));
    ASSERT_TRUE(h.save(MakeInput("Back, \"left\"", m_photo[1], m_photo[2], Day(10), Day(20), second)));
    const QString out = m_dir.filePath("out/export");
    ASSERT_TRUE(h.exportRegion("Back, \"left\"", out)) << h.error().toStdString();
    QFile csv(out + "/moles.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    // Mole 1/2 in both visits, 3 vanished in visit 1, 4 new in visit 2.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("region,visit,baseline_date,followup_date,mole,mark,followup_x_px"));
    EXPECT_TRUE(lines[1].startsWith("\"Back, \"\"left\"\"\",1,2026-01-01T10:00:00.000Z,2026-01-11T10:00:00.000Z,"));
    EXPECT_TRUE(lines[1].contains(",50.00,40.00,2.500,"));
    EXPECT_EQ(lines.filter(",vanished,").size(), 1);
    EXPECT_EQ(lines.filter(",new,").size(), 1);
    EXPECT_TRUE(lines[4].contains(",2,2026-01-11T10:00:00.000Z,2026-01-21T10:00:00.000Z,"));
    // The moles are numbered 1 to 3 as the history window numbers them (its tracks in order),
    // whatever ids the database gave them.
    const std::vector<MoleTrack> tracks = h.tracks("Back, \"left\"");
    ASSERT_EQ(tracks.size(), 3u);
    std::set<int> numbers;
    for (const QString& line : lines.mid(1))
        numbers.insert(line.section(QLatin1Char(','), 5, 5).toInt());  // the region's comma is quoted
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3}));
    for (const char* visit : {"visit-01", "visit-02"}) {
        QFile results(out + "/" + visit + "/results.json");
        ASSERT_TRUE(results.open(QIODevice::ReadOnly)) << visit;
        EXPECT_EQ(QJsonDocument::fromJson(results.readAll()).object().value("naevi").toArray().size(), 3);
    }
    EXPECT_EQ(QDir(out + "/photographs").entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(h.exportRegion("Nowhere", out));
}

// A damaged file is moved aside, never deleted, and the history is rebuilt from its folders.
TEST_F(MoleHistoryTest, DamagedDatabaseIsMovedAsideAndANewHistoryStarts)
{
    {
        MoleHistory h(m_library);
        ASSERT_TRUE(h.open());
        ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), {{true, 2, 50, 40, 2.0}})));
    }
    const QString db = m_library + "/history.db";
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    struct Case {
        const char* what;
        QByteArray content;
    };
    QByteArray torn = good;
    for (int i = 100; i < torn.size(); i += 7)
        torn[i] = char(torn[i] ^ 0x5a);
    const Case cases[] = {{"garbage", QByteArray(9000, 'x')}, {"torn pages", torn}, {"cut short", good.left(good.size() / 2 + 3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        MoleHistory h(m_library);
        ASSERT_TRUE(h.open()) << h.error().toStdString();
        ASSERT_EQ(h.messages().size(), 1);
        EXPECT_TRUE(h.messages()[0].contains("damaged"));
        ASSERT_EQ(h.regions().size(), 1u);  // rebuilt from the comparison folders
        EXPECT_TRUE(h.verify().isEmpty());
        EXPECT_TRUE(h.save(MakeInput("Arm", m_photo[2], m_photo[3], Day(0), Day(10), {})));
        const QStringList aside = QDir(m_library).entryList({"history.db.damaged-*"}, QDir::Files);
        ASSERT_FALSE(aside.isEmpty());
        bool kept = false;
        for (const QString& name : aside) {
            QFile a(m_library + "/" + name);
            kept = kept || (a.open(QIODevice::ReadOnly) && a.readAll() == c.content);
        }
        EXPECT_TRUE(kept);
        EXPECT_TRUE(h.messages()[0].contains(m_library));
    }
    EXPECT_EQ(QDir(m_library).entryList({"history.db.damaged-*"}, QDir::Files).size(), 3);
}

// While one program holds the history, another opens it read-only and changes nothing.
TEST_F(MoleHistoryTest, SecondProgramOpensReadOnly)
{
    auto first = std::make_unique<MoleHistory>(m_library);
    ASSERT_TRUE(first->open());
    ASSERT_TRUE(first->save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), {{true, 2, 50, 40, 2.0}})));
    {
        MoleHistory second(m_library);
        ASSERT_TRUE(second.open());
        EXPECT_TRUE(second.isReadOnly());
        ASSERT_EQ(second.messages().size(), 1);
        EXPECT_TRUE(second.messages()[0].contains("read-only"));
        EXPECT_EQ(second.regions().size(), 1u);
        EXPECT_FALSE(second.save(MakeInput("Leg", m_photo[2], m_photo[3], Day(0), Day(10), {})));
        EXPECT_FALSE(second.deleteRegion("Arm"));
        // The first goes on saving meanwhile, and the second sees it.
        ASSERT_TRUE(first->save(MakeInput("Arm", m_photo[1], m_photo[2], Day(10), Day(20), {})));
        EXPECT_EQ(second.regions().at(0).visits.size(), 2u);
    }
    first.reset();
    MoleHistory later(m_library);
    ASSERT_TRUE(later.open());
    EXPECT_FALSE(later.isReadOnly());
    EXPECT_EQ(later.regions().at(0).visits.size(), 2u);
}

// A file of the first version, as the program of that version wrote it, is brought up to date.
TEST_F(MoleHistoryTest, OpensDatabaseOfFirstSchemaVersion)
{
    ASSERT_TRUE(QDir().mkpath(m_library + "/photographs"));
    ASSERT_TRUE(QDir().mkpath(m_library + "/comparisons/c1/thumbnails"));
    // The photographs are named by their content, as every version names them.
    auto sha = [](const QString& path) {
        QFile f(path);
        QCryptographicHash h(QCryptographicHash::Sha256);
        return f.open(QIODevice::ReadOnly) && h.addData(&f) ? QString::fromLatin1(h.result().toHex()) : QString();
    };
    const QString h0 = sha(m_photo[0]), h1 = sha(m_photo[1]);
    QFile::copy(m_photo[0], m_library + "/photographs/" + h0 + ".jpg");
    QFile::copy(m_photo[1], m_library + "/photographs/" + h1 + ".jpg");
    QImage crop(40, 30, QImage::Format_RGB888);
    crop.fill(Qt::gray);
    crop.save(m_library + "/comparisons/c1/baseline_crop.png");
    crop.save(m_library + "/comparisons/c1/followup_crop.png");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v1");
        db.setDatabaseName(m_library + "/history.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& s : HistorySchemaV1())
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
        const QString size0 = QString::number(QFileInfo(m_photo[0]).size()), size1 = QString::number(QFileInfo(m_photo[1]).size());
        for (const QString& s : QStringList{
                 "INSERT INTO regions VALUES (1, 'Arm', '2025-01-01T00:00:00.000Z')",
                 "INSERT INTO photographs VALUES ('" + h0 + "', 'photographs/" + h0 + ".jpg', " + size0 + ")",
                 "INSERT INTO photographs VALUES ('" + h1 + "', 'photographs/" + h1 + ".jpg', " + size1 + ")",
                 "INSERT INTO comparisons VALUES (1, 1, 'comparisons/c1', '" + h0 + "', '" + h1 + "', '2025-01-01T10:00:00.000Z', "
                 "'2025-03-01T10:00:00.000Z', 0, 90, 1.0, 1.0, 10.0, 10.0, 10.0, '2025-03-02T00:00:00.000Z', "
                 "'comparisons/c1/baseline_crop.png', 'comparisons/c1/followup_crop.png', '{}', '{\"naevi\":[]}', NULL, 1, 1, 1)",
                 "INSERT INTO tracks VALUES (7, 1)",
                 "INSERT INTO moles VALUES (1, 1, 0, 1, 2, 5, 5, 5, 5, 3.1, 2.0, 30, 1, NULL, '', 0, 0, 0, 0, 7)",
                 "INSERT INTO moles VALUES (2, 1, 1, 2, 1, 5, 5, 5, 5, 4.9, 2.5, 35, 2, 0.7, '', 0, 0, 0, 0, 7)"})
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("v1");
    MoleHistory h(m_library);
    ASSERT_TRUE(h.open()) << h.error().toStdString();
    EXPECT_TRUE(h.messages().isEmpty());
    EXPECT_TRUE(h.verify().isEmpty()) << h.verify().join("\n").toStdString();
    const auto tracks = h.tracks("Arm");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].id, 7);
    EXPECT_DOUBLE_EQ(tracks[0].visits.at(0).followup->diameterMm, 2.5);
    EXPECT_EQ(h.comparison(1)->followupAngle, 90);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(m_library + "/history.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
        EXPECT_EQ(q.value(0).toInt(), HistorySchemaVersion);
        ASSERT_TRUE(q.exec("SELECT side, conspicuous FROM moles ORDER BY side"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toInt(), 0);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toInt(), 1);  // state 2: its pair was flagged
        db.close();
    }
    QSqlDatabase::removeDatabase("check");
    // And the brought-up file takes new comparisons that continue its tracks.
    ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[1], m_photo[2], Day(0), Day(10), {{false, 1, 5.5, 5, 2.5, 2}, {true, 2, 6, 5, 2.6, 1}})));
    EXPECT_EQ(h.tracks("Arm").at(0).visits.size(), 2u);
}

// Nothing of the history is written outside its folder, temporary files included.
TEST_F(MoleHistoryTest, WritesNothingOutsideItsFolder)
{
    const QString tmp = m_dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    {
        MoleHistory h(m_library);
        ASSERT_TRUE(h.open());
        std::vector<MoleSpec> many;
        for (int i = 0; i < 200; ++i)
            many.push_back({i % 2 == 1, i, double(i % 20) * 9, double(i / 20) * 13, 2.0});
        ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[0], m_photo[1], Day(0), Day(10), many)));
        ASSERT_TRUE(h.save(MakeInput("Arm", m_photo[1], m_photo[2], Day(10), Day(20), many)));
        // Each unpaired follow-up mole lies 0.9 mm from an unpaired baseline mole: one track
        // each, continued by the second comparison.
        EXPECT_EQ(h.tracks("Arm").size(), 100u);
        ASSERT_TRUE(h.deleteRegion("Arm"));
    }
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    EXPECT_TRUE(QDir(tmp).isEmpty());
    QStringList after = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    after.removeAll("library");
    EXPECT_EQ(after, before);
}

// A program saving comparisons in a loop is killed at random moments; every time, the history
// opens undamaged with whole comparisons only, and never loses one it had.
TEST_F(MoleHistoryTest, SavesKilledAtAnyMomentLeaveWholeComparisons)
{
    const QString helper = QStringLiteral(VARNEL_BINARY_DIR) + "/history-save-loop";
    ASSERT_TRUE(QFileInfo(helper).isExecutable());
    QRandomGenerator random(23);
    int before = 0;
    int interrupted = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QProcess p;
        p.start(helper, {m_library, m_dir.path(), QString::number(round)});
        ASSERT_TRUE(p.waitForStarted());
        // Let it open the history and get going (a save takes 0.1 to 0.3 s), then kill it
        // somewhere: before its first save, or in the middle of a later one.
        QThread::msleep(50 + random.bounded(1200));
        p.kill();
        p.waitForFinished();
        const int printed = QString::fromLatin1(p.readAllStandardOutput()).count("saved");
        MoleHistory h(m_library);
        ASSERT_TRUE(h.open()) << h.error().toStdString();
        EXPECT_TRUE(h.messages().isEmpty()) << h.messages().join("\n").toStdString();
        EXPECT_FALSE(h.isReadOnly());
        EXPECT_TRUE(h.verify().isEmpty()) << h.verify().join("\n").toStdString();
        int now = 0;
        for (const HistoryRegion& r : h.regions())
            now += int(r.visits.size());
        // Every save the helper reported is there; at most the one it was in may be there too.
        EXPECT_GE(now, before + printed);
        EXPECT_LE(now, before + printed + 1);
        interrupted += now == before + printed ? 1 : 0;
        before = now;
        // Nothing a killed save left behind survives the opening.
        EXPECT_TRUE(QDir(m_library + "/comparisons").entryList({".tmp-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(m_library + "/photographs").entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty());
        for (const HistoryRegion& r : h.regions())
            for (const MoleTrack& t : h.tracks(r.name))
                EXPECT_FALSE(t.visits.empty());
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(interrupted, 0);
}

} // namespace
