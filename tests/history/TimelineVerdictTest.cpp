// The time line's verdict: the pair's change score applied to first-seen against now (and a
// year ago against now), its words, the points a track gives, and the two columns of moles.csv.
#include "history/MoleHistory.h"
#include "history/TimelineVerdict.h"
#include "support/HistoryInputs.h"

#include "analysis/Naevus.h"
#include "analysis/NaevusPair.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace varnel;

namespace {

double AreaOf(double diameterMm)
{
    return M_PI * diameterMm * diameterMm / 4.0;
}

TimelinePoint At(const QDate& date, double diameterMm, double contrast = 40)
{
    return {QDateTime(date, QTime(10, 0)), AreaOf(diameterMm), contrast};
}

// The pair's score of one step, as the analysis computes it.
double StepScore(const TimelinePoint& before, const TimelinePoint& after)
{
    TNaevus p(nullptr, 1.0), n(nullptr, 1.0);
    p.AreaInPixel = before.areaMm2;
    n.AreaInPixel = after.areaMm2;
    p.BrightnessSkin = n.BrightnessSkin = 200;
    p.Brightness = 200 - before.contrast;
    n.Brightness = 200 - after.contrast;
    return ConspicuityScore(&n, &p);
}

} // namespace

TEST(TimelineVerdict, SlowGrowthIsCheckOnceItReachesAMillimetreAndUnchangedMolesNever)
{
    // Chains of small steps (each below the pair's 1 mm allowance) over moles of 2 to 6 mm and
    // contrasts of 15 to 90: by the visit at which the total growth reaches 1 mm the time line
    // says "Check", before it "Ok"; an unchanged mole measured with 2 % and 3 grey levels of
    // scatter stays "Ok" throughout.
    int chains = 0;
    for (double start : {2.0, 2.9, 4.0, 6.0})
        for (double step : {0.3, 0.45, 0.7, 0.95})
            for (double contrast : {15.0, 40.0, 90.0}) {
                SCOPED_TRACE(testing::Message() << start << " mm + " << step << " mm a visit at contrast " << contrast);
                std::vector<TimelinePoint> grown{At(QDate(2026, 1, 5), start, contrast)}, unchanged = grown;
                for (int visit = 1; visit <= 8; ++visit) {
                    const QDate date = QDate(2026, 1, 5).addDays(30 * visit);
                    grown.push_back(At(date, start + step * visit, contrast));
                    const double scatter = (visit % 2 ? 1 : -1) * 0.02 * start;
                    unchanged.push_back(At(date, start + scatter, contrast + (visit % 3 - 1) * 3.0));
                    EXPECT_LT(StepScore(grown[grown.size() - 2], grown.back()), 0.0) << "each step alone is Ok";
                    const TimelineVerdict g = JudgeTimeline(grown), u = JudgeTimeline(unchanged);
                    EXPECT_EQ(g.check, step * visit >= 1.0) << "visit " << visit;
                    EXPECT_NEAR(g.growthSinceFirstMm(), step * visit, 1e-9);
                    EXPECT_FALSE(u.check) << "visit " << visit;
                    EXPECT_FALSE(g.sinceYearAgo) << "less than a year";
                }
                ++chains;
            }
    EXPECT_EQ(chains, 48);
    // Darkening counts as the pair counts it: 10 grey levels weigh as much as a millimetre.
    EXPECT_TRUE(JudgeTimeline({At(QDate(2026, 1, 1), 4.0, 40), At(QDate(2026, 3, 1), 4.0, 46), At(QDate(2026, 5, 1), 4.0, 51)}).check);
    // One point is no time line.
    EXPECT_FALSE(JudgeTimeline({At(QDate(2026, 1, 1), 4.0)}).assessed);
}

TEST(TimelineVerdict, AgainstAYearAgoWhenTheTimeLineIsLonger)
{
    // Shrank, then grew again: against the first measurement nothing, against a year ago a
    // millimetre.
    const std::vector<TimelinePoint> points{At(QDate(2024, 1, 10), 4.5), At(QDate(2025, 1, 15), 3.4),
                                            At(QDate(2025, 8, 1), 3.9), At(QDate(2026, 2, 1), 4.5)};
    const TimelineVerdict v = JudgeTimeline(points);
    EXPECT_FALSE(v.sinceFirst.check);
    ASSERT_TRUE(v.sinceYearAgo);
    EXPECT_EQ(v.sinceYearAgo->from.date.date(), QDate(2025, 1, 15)) << "the latest point at least a year before now";
    EXPECT_TRUE(v.sinceYearAgo->check);
    EXPECT_TRUE(v.check);
    EXPECT_EQ(TimelineWords(v, QLocale(QLocale::English)), "grew from 3.4 to 4.5 mm since 15 January 2025, over 3 visits");
    // Exactly a year counts as a year.
    EXPECT_TRUE(JudgeTimeline({At(QDate(2025, 2, 1), 4.0), At(QDate(2026, 2, 1), 4.0)}).sinceYearAgo);
    EXPECT_FALSE(JudgeTimeline({At(QDate(2025, 2, 2), 4.0), At(QDate(2026, 2, 1), 4.0)}).sinceYearAgo);
}

TEST(TimelineVerdict, Words)
{
    const QLocale en(QLocale::English);
    struct Case {
        std::vector<TimelinePoint> points;
        const char* words;
    } cases[] = {
        {{At(QDate(2026, 3, 12), 2.9), At(QDate(2026, 5, 1), 3.4), At(QDate(2026, 7, 1), 4.0), At(QDate(2026, 9, 1), 4.6)},
         "grew from 2.9 to 4.6 mm since 12 March 2026, over 4 visits"},
        {{At(QDate(2026, 3, 12), 4.0, 30), At(QDate(2026, 9, 1), 4.0, 45)}, "darker since 12 March 2026, now 4.0 mm, over 2 visits"},
        {{At(QDate(2026, 3, 12), 4.02), At(QDate(2026, 9, 1), 3.98)}, "unchanged at 4.0 mm since 12 March 2026, over 2 visits"},
        {{At(QDate(2026, 3, 12), 4.0), At(QDate(2026, 9, 1), 4.5)}, "from 4.0 to 4.5 mm since 12 March 2026, over 2 visits"},
        {{At(QDate(2026, 3, 12), 4.0)}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimelineWords(JudgeTimeline(c.points), en), QString::fromUtf8(c.words));
}

TEST(TimelineVerdict, TrackPointsTakeTheFirstBaselineThenEveryFollowup)
{
    auto obs = [](double d) {
        MoleObservation o;
        o.areaMm2 = AreaOf(d);
        o.contrast = 40;
        return o;
    };
    const QDateTime d0(QDate(2026, 1, 1), QTime()), d1(QDate(2026, 3, 1), QTime()), d2(QDate(2026, 5, 1), QTime()),
        d3(QDate(2026, 7, 1), QTime());
    MoleTrack t;
    t.visits = {{1, 0, d0, d1, obs(3.0), obs(3.5), MoleTrackVisit::Mark::None},
                {2, 1, d1, d2, obs(3.5), obs(4.0), MoleTrackVisit::Mark::None},
                {3, 2, d2, d3, obs(4.0), std::nullopt, MoleTrackVisit::Mark::Vanished}};
    const std::vector<TimelinePoint> upTo1 = TrackPoints(t, 1);
    ASSERT_EQ(upTo1.size(), 3u);
    EXPECT_EQ(upTo1[0].date, d0);
    EXPECT_EQ(upTo1[2].date, d2);
    EXPECT_NEAR(upTo1[2].diameterMm(), 4.0, 1e-9);
    EXPECT_TRUE(TrackPoints(t).empty()) << "no longer found: no verdict";
    EXPECT_TRUE(TrackPoints(t, 5).empty()) << "not seen in that visit";
    // A mole new at its first visit starts with that follow-up.
    MoleTrack fresh;
    fresh.visits = {{4, 1, d1, d2, std::nullopt, obs(2.0), MoleTrackVisit::Mark::New},
                    {5, 2, d2, d3, obs(2.0), obs(2.5), MoleTrackVisit::Mark::None}};
    const std::vector<TimelinePoint> p = TrackPoints(fresh);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].date, d2);
}

TEST(TimelineVerdict, MolesCsvCarriesGrowthSinceFirstAndTheTimeLine)
{
    // Five visits: mole A grows 0.6 mm a visit (every pair alone "Ok"), mole B stays 4 mm.
    using historytest::MakeInput;
    using historytest::MoleSpec;
    QTemporaryDir dir;
    MoleHistory history(dir.filePath("library"));
    ASSERT_TRUE(history.open());
    std::vector<QString> photos;
    for (int i = 0; i <= 4; ++i)
        photos.push_back(historytest::WritePhotograph(dir.filePath(QString("p%1.jpg").arg(i)), 10 + i));
    for (int i = 0; i < 4; ++i) {
        const QDateTime from(QDate(2026, 3, 12).addDays(60 * i), QTime(10, 0)), to(QDate(2026, 3, 12).addDays(60 * (i + 1)), QTime(10, 0));
        const std::vector<MoleSpec> moles{{false, 1, 50, 50, 3.0 + 0.6 * i}, {false, 2, 140, 90, 4.0},
                                          {true, 3, 50, 50, 3.0 + 0.6 * (i + 1), 1}, {true, 4, 140, 90, 4.0, 2}};
        ASSERT_TRUE(history.save(MakeInput("Back", photos[std::size_t(i)], photos[std::size_t(i) + 1], from, to, moles)))
            << history.error().toStdString();
    }
    ASSERT_TRUE(history.exportRegion("Back", dir.filePath("out")));
    QFile csv(dir.filePath("out/moles.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    const QStringList header = lines[0].split(',');
    ASSERT_EQ(header.mid(header.size() - 2), QStringList({"growth_since_first_mm", "timeline"}));
    const int visit = header.indexOf("visit"), diameter = header.indexOf("followup_diameter_mm");
    int rowsA = 0, rowsB = 0;
    for (const QString& line : lines.mid(1)) {
        const QStringList f = line.split(',');
        ASSERT_EQ(f.size(), header.size());
        const int v = f[visit].toInt();
        if (f[diameter].toDouble() == 4.0) {
            EXPECT_EQ(f.mid(f.size() - 2), QStringList({"0.000", "Ok"})) << line.toStdString();
            ++rowsB;
        } else {
            EXPECT_NEAR(f[f.size() - 2].toDouble(), 0.6 * v, 1e-3) << line.toStdString();
            EXPECT_EQ(f.last(), 0.6 * v >= 1.0 ? "Check" : "Ok") << line.toStdString();
            ++rowsA;
        }
    }
    EXPECT_EQ(rowsA, 4);
    EXPECT_EQ(rowsB, 4);
}
