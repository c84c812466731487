// Three generated comparisons of one region, each follow-up photograph the next baseline,
// replayed and saved through the program's command line; the mole tracks must follow what
// the generator changed: an unchanged mole keeps one identity over the three visits, a grown
// mole's diameter rises along its track, a mole new at the second visit starts its track there.
#include "history/MoleHistory.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Every test here reads one shared library that SetUpTestSuite builds once, by running the
// generator and then the replay for each of three steps in order. The library and the step folders
// live under a heap-held temporary folder that stays alive until TearDownTestSuite. TrackAt links
// the generator's truth.json to the library's tracks by position, so a truth mole can be found in
// the tracks. Each test opens its own MoleHistory or runs its own command line against that same
// library.
const QString Bin = QStringLiteral(VARNEL_BINARY_DIR);
const QString Region = QStringLiteral("Back, upper left");

struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

// Runs one built program with the history folder taken from the environment variable, and with
// LANGUAGE set to en so that the messages the tests match are in English.
ProgramRun Execute(const QString& program, const QStringList& args, const QString& library)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_HISTORY_DIR", library);
    env.insert("LANGUAGE", "en");
    p.setProcessEnvironment(env);
    p.start(Bin + "/" + program, args);
    // Waits up to 300000 ms, which is five minutes, because generating and replaying full-size
    // photographs can be slow.
    p.waitForFinished(300000);
    // A crash gives -1, the same value as the default exitCode, so a test that expects 0 fails on
    // it.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray FileHash(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Returns the raw SHA-256 digest, or an empty array when the file cannot be opened or read.
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

QJsonObject ReadJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

class HistoryChainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is held on the heap because it has to outlive each single test and be shared
        // by all of them; deleting it removes every step folder and the library.
        s_dir = new QTemporaryDir;
        s_library = s_dir->filePath("library");
        // The order matters: step N's record uses step N-1's follow-up as its baseline, so step N
        // has to be saved after step N-1 for the visits to chain. A failed ASSERT here only
        // returns from this setup function.
        for (int step = 1; step <= 3; ++step) {
            const QString dir = s_dir->filePath(QString("step%1").arg(step));
            const ProgramRun gen = Execute("varnel-photogen",
                                    {"--seed", "5", "--size", "1200x900", "--pixels-per-mm", "8", "--moles", "18", "--vanish",
                                     "1", "--step", QString::number(step), "--quiet", "--out-dir", dir},
                                    s_library);
            ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
            const ProgramRun replay = Execute("varnel-home",
                                       {"--replay", dir + "/record.ini", "--out-dir", dir + "/out", "--save-to-history", Region},
                                       s_library);
            ASSERT_EQ(replay.exitCode, 0) << replay.err.toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // Reads the generator's ground truth for one step, or gives an empty object when the file is
    // absent.
    static QJsonObject Truth(int step) { return ReadJson(s_dir->filePath(QString("step%1/truth.json").arg(step))); }

    // The track whose follow-up mole of `visit` lies within 1 mm of the truth's follow-up centre.
    static const MoleTrack* TrackAt(const std::vector<MoleTrack>& tracks, int visit, const QJsonObject& truthMole)
    {
        const QJsonObject f = truthMole.value("followup").toObject();
        const QPointF at(f.value("x").toDouble(), f.value("y").toDouble());
        const MoleTrack* best = nullptr;
        // The strict test below means that on a tie the first track found is kept, and a mole
        // exactly 8 px away matches nothing.
        double bestDistance = 8.0;  // 1 mm at 8 pixels per millimetre
        // Looks at every visit of every track and keeps the one whose follow-up centre is nearest,
        // so when two tracks both lie within 1 mm the closer one wins.
        for (const MoleTrack& t : tracks)
            for (const MoleTrackVisit& v : t.visits)
                if (v.visitIndex == visit && v.followup) {
                    const QPointF d = v.followup->photoCentre - at;
                    if (std::hypot(d.x(), d.y()) < bestDistance) {
                        bestDistance = std::hypot(d.x(), d.y());
                        best = &t;
                    }
                }
        return best;
    }

    // Both statics are set by SetUpTestSuite and only read by the tests.
    static QTemporaryDir* s_dir;
    static QString s_library;
};

QTemporaryDir* HistoryChainTest::s_dir = nullptr;
QString HistoryChainTest::s_library;

TEST_F(HistoryChainTest, GeneratorChainsFollowUpsByContent)
{
    // Checks that the generator chains by content: step 2's baseline file has the same hash as
    // step 1's follow-up, and step 3's has the same hash as step 2's.
    for (int step = 2; step <= 3; ++step)
        EXPECT_EQ(FileHash(s_dir->filePath(QString("step%1/baseline.jpg").arg(step))),
                  FileHash(s_dir->filePath(QString("step%1/followup.jpg").arg(step - 1))))
            << step;
}

TEST_F(HistoryChainTest, MoleTracksFollowTheChanges)
{
    // Opens the library that the three replays wrote through --save-to-history.
    MoleHistory h(s_library);
    ASSERT_TRUE(h.open()) << h.error().toStdString();
    const auto regions = h.regions();
    ASSERT_EQ(regions.size(), 1u);
    // There is one region with three visits, one per generated step.
    ASSERT_EQ(regions[0].visits.size(), 3u);
    const std::vector<MoleTrack> tracks = h.tracks(Region);
    const QJsonArray last = Truth(3).value("moles").toArray();

    // Unchanged moles of all three pairs: one track over the three visits, seen on both sides.
    int unchanged = 0, followed = 0;
    for (const QJsonValue& v : last) {
        const QJsonObject m = v.toObject();
        const int id = m.value("id").toInt();
        bool alwaysUnchanged = true;
        for (int step = 1; step <= 3; ++step)
            for (const QJsonValue& w : Truth(step).value("moles").toArray())
                if (w.toObject().value("id").toInt() == id)
                    alwaysUnchanged = alwaysUnchanged && w.toObject().value("change").toString() == "unchanged";
        // Ids above 18, the --moles count given to the generator, are skipped. So is a mole that
        // any step marks as anything other than unchanged.
        if (!alwaysUnchanged || id > 18)
            continue;
        ++unchanged;
        // Visit 2 is the third visit, counting from zero; step 3's truth gives the follow-up
        // centre to look for there.
        const MoleTrack* t = TrackAt(tracks, 2, m);
        if (!t)
            continue;
        // A mole counts as followed only when its track starts at visit 0 and has a baseline mole
        // on all three visits.
        if (t->visits.size() == 3u && t->visits[0].visitIndex == 0 && t->visits[0].baseline && t->visits[1].baseline
            && t->visits[2].baseline)
            ++followed;
        // The lesion-pair moles are large and clear: always found and followed.
        if (id <= 3) {
            ASSERT_EQ(t->visits.size(), 3u) << "mole " << id;
            for (const MoleTrackVisit& visit : t->visits)
                EXPECT_EQ(visit.mark, MoleTrackVisit::Mark::None) << "mole " << id;
        }
    }
    ASSERT_GE(unchanged, 5);
    // Integer form of followed ≥ 70% of unchanged. For example, with 10 unchanged moles, 7
    // followed gives 70 ≥ 70 and passes, while 6 followed gives 60 and fails.
    EXPECT_GE(followed * 10, unchanged * 7) << followed << " of " << unchanged;

    // Grown moles: the diameter rises from visit to visit along the track.
    int grown = 0;
    for (const QJsonValue& v : last) {
        const QJsonObject m = v.toObject();
        if (m.value("change").toString() != "grown")
            continue;
        const MoleTrack* t = TrackAt(tracks, 2, m);
        ASSERT_NE(t, nullptr) << "grown mole " << m.value("id").toInt();
        ASSERT_EQ(t->visits.size(), 3u) << "grown mole " << m.value("id").toInt();
        // The first bound is the baseline diameter at visit 0, or 0 when there is none. For
        // example, a baseline of 2.0 mm followed by follow-ups of 2.3, 2.6 and 2.9 passes, and any
        // equal or smaller value fails.
        double previous = t->visits[0].baseline ? t->visits[0].baseline->diameterMm : 0;
        for (const MoleTrackVisit& visit : t->visits) {
            ASSERT_TRUE(visit.followup);
            EXPECT_GT(visit.followup->diameterMm, previous) << "grown mole " << m.value("id").toInt();
            previous = visit.followup->diameterMm;
        }
        ++grown;
    }
    EXPECT_GE(grown, 1);

    // Moles new in the second pair: their track starts at visit 2, marked new, and goes on.
    int fresh = 0;
    // New moles are taken from step 2's truth, because such a mole first appears on the follow-up
    // of the second comparison.
    for (const QJsonValue& v : Truth(2).value("moles").toArray()) {
        const QJsonObject m = v.toObject();
        if (m.value("change").toString() != "new")
            continue;
        // Visit index 1 is the second visit. The track should begin there and continue into visit
        // 2, which gives exactly two visits.
        const MoleTrack* t = TrackAt(tracks, 1, m);
        ASSERT_NE(t, nullptr) << "new mole " << m.value("id").toInt();
        ASSERT_EQ(t->visits.size(), 2u);
        EXPECT_EQ(t->visits[0].visitIndex, 1);
        EXPECT_EQ(t->visits[0].mark, MoleTrackVisit::Mark::New);
        EXPECT_EQ(t->visits[1].visitIndex, 2);
        EXPECT_EQ(t->visits[1].mark, MoleTrackVisit::Mark::None);
        ++fresh;
    }
    EXPECT_GE(fresh, 1);
}

TEST_F(HistoryChainTest, CommandLineListsAndExports)
{
    const ProgramRun list = Execute("varnel-home", {"--history", "list"}, s_library);
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The listing begins with the region's line, which carries the visit count.
    EXPECT_TRUE(list.out.startsWith(Region + ": 3 visits\n")) << list.out.toStdString();
    // Three " -> " separators are expected in the whole listing, as many as there are saved
    // visits.
    EXPECT_EQ(list.out.count(" -> "), 3);

    const QString out = s_dir->filePath("export");
    const ProgramRun exported = Execute("varnel-home", {"--history", "export", Region, out}, s_library);
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile csv(out + "/moles.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Empty lines are dropped and mid(1) drops the header row, leaving one row per mole entry.
    const QStringList rows = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts).mid(1);
    MoleHistory h(s_library);
    ASSERT_TRUE(h.open());
    // The export should write one CSV row for each visit of each track, so the expected count is
    // the sum of track lengths.
    int expected = 0;
    for (const MoleTrack& t : h.tracks(Region))
        expected += int(t.visits.size());
    EXPECT_EQ(rows.size(), expected);
    // Each exported visit-0N folder must hold the same results.json as the replay of step N wrote.
    for (int visit = 1; visit <= 3; ++visit)
        EXPECT_EQ(ReadJson(out + QString("/visit-0%1/results.json").arg(visit)),
                  ReadJson(s_dir->filePath(QString("step%1/out/results.json").arg(visit))));
    // Four photographs: the three comparisons use six photographs, but the two chained pairs share
    // contents (step 1's follow-up is step 2's baseline, and step 2's is step 3's), which leaves
    // four distinct files.
    EXPECT_EQ(QDir(out + "/photographs").entryList(QDir::Files).size(), 4);

    // An unknown region gives exit code 1, and an unknown history subcommand gives 2.
    EXPECT_EQ(Execute("varnel-home", {"--history", "export", "Nowhere", out}, s_library).exitCode, 1);
    EXPECT_EQ(Execute("varnel-home", {"--history", "frobnicate"}, s_library).exitCode, 2);
}

} // namespace
