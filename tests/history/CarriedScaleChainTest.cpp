// A chain of three generated visits of one region, replayed and saved through the program's
// command line with the region's width given only at the first visit: the later visits take
// the scale the history knows of their baseline photograph and measure every mole as a replay
// with the true width typed does. A record without a width whose baseline photograph the
// history does not know as the region's follow-up is refused. The time lines the results page
// shows for the last visit before it is saved are those the history keeps once it is.
#include "history/LastVisitLookup.h"
#include "history/MoleHistory.h"
#include "history/SessionTimeline.h"
#include "history/TimelineVerdict.h"
#include "workflow/ComparisonSession.h"
#include "workflow/RunReplay.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace varnel;

namespace {

const QString Bin = QStringLiteral(VARNEL_BINARY_DIR);
const QString Region = QStringLiteral("Chest");

struct ProgramRun {
    int exitCode = -1;
    QString err;
};

ProgramRun Execute(const QString& program, const QStringList& args, const QString& library)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_HISTORY_DIR", library);
    env.insert("LANGUAGE", "en");
    p.setProcessEnvironment(env);
    p.start(Bin + "/" + program, args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

QJsonObject ReadJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// The record with its width emptied (`keepKey`) or its width line taken out.
QString WithoutWidth(const QString& record, bool keepKey)
{
    QFile in(record);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(in.readAll());
    const QRegularExpression width(QStringLiteral("(?m)^EditEstRegionWidthText=.*$\\n?"));
    EXPECT_TRUE(text.contains(width));
    text.replace(width, keepKey ? QStringLiteral("EditEstRegionWidthText=\n") : QString());
    const QString path = QFileInfo(record).absolutePath() + QStringLiteral("/record-no-width.ini");
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
    return path;
}

struct Mole {
    double x, y, diameterMm;
};

std::vector<Mole> FollowupMoles(const QJsonObject& results)
{
    std::vector<Mole> out;
    for (const QJsonValue& v : results.value("naevi").toArray()) {
        const QJsonObject n = v.toObject();
        if (n.value("image").toString() == "followup" && n.value("accepted").toBool(true))
            out.push_back({n.value("x").toDouble(), n.value("y").toDouble(),
                           2 * std::sqrt(n.value("area_mm2").toDouble() / M_PI)});
    }
    return out;
}

} // namespace

TEST(CarriedScaleChain, WidthGivenOnceMeasuresAsTheTrueWidthTypedEveryTime)
{
    QTemporaryDir dir;
    const QString library = dir.filePath("library");
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        const QString folder = dir.filePath(QString("step%1").arg(step));
        const ProgramRun gen = Execute("varnel-photogen",
                                       {"--seed", "11", "--size", "1200x900", "--pixels-per-mm", "8", "--moles", "16",
                                        "--step", QString::number(step), "--quiet", "--out-dir", folder},
                                       library);
        ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
        const QString record = folder + "/record.ini";
        if (step == 1) {
            // Never seen before: without a width there is nothing to carry.
            const ProgramRun refused = Execute(
                "varnel-home", {"--replay", WithoutWidth(record, true), "--out-dir", folder + "/refused", "--save-to-history", Region},
                library);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_TRUE(refused.err.contains("EditEstRegionWidthText")) << refused.err.toStdString();
            EXPECT_FALSE(QFile::exists(folder + "/refused/results.json"));
            const ProgramRun first =
                Execute("varnel-home", {"--replay", record, "--out-dir", folder + "/carried", "--save-to-history", Region}, library);
            ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
            continue;
        }
        // The true width typed, without the history.
        const ProgramRun typed = Execute("varnel-home", {"--replay", record, "--out-dir", folder + "/typed"}, dir.filePath("none"));
        ASSERT_EQ(typed.exitCode, 0) << typed.err.toStdString();
        const QString noWidth = WithoutWidth(record, step == 2);
        // Another region does not know this baseline photograph.
        const ProgramRun elsewhere = Execute(
            "varnel-home", {"--replay", noWidth, "--out-dir", folder + "/elsewhere", "--save-to-history", "Left forearm"}, library);
        EXPECT_EQ(elsewhere.exitCode, 1);
        EXPECT_TRUE(elsewhere.err.contains("Left forearm")) << elsewhere.err.toStdString();
        // The results page's time lines of this comparison before it is saved ...
        std::map<int, TimelineNote> notes;
        if (step == 3) {
            qputenv("VARNEL_HISTORY_DIR", library.toUtf8());
            ReplayOptions options;
            options.lastVisit = [&](const QString& baselineFile, QString&) {
                MoleHistory history(library);
                return history.open() ? FindLastVisit(history, baselineFile, Region) : std::nullopt;
            };
            ReplayOutcome outcome = ReplayRecord(noWidth, options);
            ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
            AnalyseCrops(outcome);
            ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
            ASSERT_TRUE(outcome.session->Previous());
            outcome.session->FinishAnalysis();
            // The session names its photographs as the record does, relative to its folder.
            const QString cwd = QDir::currentPath();
            QDir::setCurrent(folder);
            notes = TimelineNotesFromDefaultHistory(*outcome.session);
            QDir::setCurrent(cwd);
            qunsetenv("VARNEL_HISTORY_DIR");
        }
        const ProgramRun carried =
            Execute("varnel-home", {"--replay", noWidth, "--out-dir", folder + "/carried", "--save-to-history", Region}, library);
        ASSERT_EQ(carried.exitCode, 0) << carried.err.toStdString();
        if (step == 3) {
            // ... are the time lines the history then keeps.
            MoleHistory history(library);
            ASSERT_TRUE(history.open());
            int assessed = 0, checks = 0;
            for (const MoleTrack& t : history.tracks(Region)) {
                // Moles first seen in this comparison have no time line before it.
                if (t.visits.front().visitIndex == 2)
                    continue;
                const TimelineVerdict v = JudgeTimeline(TrackPoints(t, 2));
                assessed += v.assessed ? 1 : 0;
                checks += v.check ? 1 : 0;
            }
            int noteChecks = 0;
            for (const auto& [id, note] : notes) {
                noteChecks += note.check ? 1 : 0;
                EXPECT_FALSE(note.words.isEmpty());
            }
            EXPECT_GE(notes.size(), 8u);
            EXPECT_EQ(int(notes.size()), assessed);
            EXPECT_EQ(noteChecks, checks);
        }

        const QJsonObject t = ReadJson(folder + "/typed/results.json"), c = ReadJson(folder + "/carried/results.json");
        const double ppmTyped = t.value("pixels_per_mm").toDouble(), ppmCarried = c.value("pixels_per_mm").toDouble();
        ASSERT_GT(ppmTyped, 0);
        EXPECT_NEAR(ppmCarried / ppmTyped, 1.0, 0.01);
        const std::vector<Mole> typedMoles = FollowupMoles(t), carriedMoles = FollowupMoles(c);
        ASSERT_GE(typedMoles.size(), 8u);
        int matched = 0;
        for (const Mole& m : typedMoles)
            for (const Mole& n : carriedMoles)
                if (std::hypot(m.x - n.x, m.y - n.y) < 2.0) {
                    EXPECT_NEAR(n.diameterMm / m.diameterMm, 1.0, 0.01)
                        << "mole at " << m.x << ", " << m.y << ": " << n.diameterMm << " vs " << m.diameterMm;
                    ++matched;
                    break;
                }
        EXPECT_GE(matched * 10, int(typedMoles.size()) * 9) << matched << " of " << typedMoles.size();
    }
}
