// Which region a photograph shows: three regions (three generated bodies) with one saved visit
// each; the follow-up photographs of their next two visits must be named by their region and
// photographs of other bodies by none. A wrong region is the failure that matters most.
#include "history/MoleHistory.h"
#include "workflow/RegionRecognition.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Runs the built programs as child processes against one shared library in a temporary directory.
// varnel-photogen draws photograph pairs, `varnel-home --replay` saves one visit per region, and
// `varnel-home --history which` answers through its exit code and standard output: 0 with the
// region's name, 1 for none, and 2 for the unreadable file. The last test instead calls
// ChooseRegion directly on hand-built RegionScore lists.
const QString Bin = QStringLiteral(VARNEL_BINARY_DIR);

struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

// Every run shares VARNEL_HISTORY_DIR, so saves made by one process are seen by later queries.
// LANGUAGE is set so the English message checked below is what appears. A process that does not
// end normally reports -1.
ProgramRun Execute(const QString& program, const QStringList& args, const QString& library)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_HISTORY_DIR", library);
    env.insert("LANGUAGE", "en");
    p.setProcessEnvironment(env);
    p.start(Bin + "/" + program, args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

struct Body {
    int seed;
    const char* region;
};
// Bodies differ in their moles, size, turn and zoom as the seed draws them.
const Body Regions[] = {{31, "Back, upper left"}, {32, "Left forearm"}, {33, "Chest"}};
const int Strangers[] = {41, 42, 43, 44};

TEST(RegionRecognition, NamesTheRegionOfANewVisitAndNoneForAnotherBody)
{
    QTemporaryDir dir;
    const QString library = dir.filePath("library");
    // An ASSERT in this lambda returns only from the lambda, so a failed generation is recorded
    // while the loops go on.
    auto generate = [&](int seed, int step, const QString& out) {
        const ProgramRun gen = Execute("varnel-photogen",
                                       {"--seed", QString::number(seed), "--size", "1200x900", "--step", QString::number(step),
                                        "--quiet", "--out-dir", out},
                                       library);
        ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    };
    // All three steps are generated, but only step 1 is replayed and saved under the region's
    // name. Steps 2 and 3 stay unseen new visits.
    for (const Body& b : Regions) {
        const QString out = dir.filePath(QString("r%1").arg(b.seed));
        for (int step = 1; step <= 3; ++step)
            generate(b.seed, step, out + QString("/step%1").arg(step));
        const ProgramRun replay = Execute("varnel-home",
                                          {"--replay", out + "/step1/record.ini", "--out-dir", out + "/step1/out",
                                           "--save-to-history", b.region},
                                          library);
        ASSERT_EQ(replay.exitCode, 0) << replay.err.toStdString();
    }
    // Strangers are generated but never saved. Their baseline and follow-up are both queried,
    // giving the "of 8" printed below.
    for (int seed : Strangers)
        generate(seed, 1, dir.filePath(QString("o%1").arg(seed)));

    // Three regions with two unseen steps each make 6 queries. At least 5 must be right, and none
    // may be wrong.
    int right = 0, wrong = 0, none = 0, strangersNamed = 0;
    for (const Body& b : Regions)
        for (int step = 2; step <= 3; ++step) {
            const ProgramRun which = Execute(
                "varnel-home", {"--history", "which", dir.filePath(QString("r%1/step%2/followup.jpg").arg(b.seed).arg(step))},
                library);
            // The answer must be exactly the region's name followed by one newline. Any exit code
            // other than 0 or 1 counts as a test failure.
            if (which.exitCode == 0 && which.out == QString(b.region) + "\n")
                ++right;
            else if (which.exitCode == 0)
                ++wrong;
            else if (which.exitCode == 1)
                ++none;
            else
                ADD_FAILURE() << which.err.toStdString();
        }
    for (int seed : Strangers)
        for (const char* photo : {"baseline.jpg", "followup.jpg"}) {
            const ProgramRun which = Execute("varnel-home",
                                             {"--history", "which", dir.filePath(QString("o%1/").arg(seed) + photo)}, library);
            EXPECT_EQ(which.exitCode, 1) << seed << photo << ": " << which.out.toStdString();
            // A stranger counts as named if the exit code is 0, even though the line above already
            // fails. Otherwise the error must carry the no-match message.
            if (which.exitCode == 0)
                ++strangersNamed;
            else
                EXPECT_TRUE(which.err.contains("No region of the history matches this photograph.")) << which.err.toStdString();
        }
    std::printf("follow-up photographs: %d right, %d wrong, %d none; photographs of other bodies: %d named of 8\n", right,
                wrong, none, strangersNamed);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(strangersNamed, 0);
    EXPECT_GE(right, 5);

    // A file that does not exist must give 2, kept apart from 1, which means no region matched.
    const ProgramRun unreadable = Execute("varnel-home", {"--history", "which", dir.filePath("missing.jpg")}, library);
    EXPECT_EQ(unreadable.exitCode, 2);
}

// The margin rule: a region is named only when no other region pairs nearly as many moles.
TEST(RegionRecognition, ChoosesOnlyAClearBestRegion)
{
    // Only matched and plausible are set; all other RegionScore fields keep their defaults.
    auto score = [](int matched, bool plausible) {
        RegionScore s;
        s.matched = matched;
        s.plausible = plausible;
        return s;
    };
    struct Case {
        std::vector<RegionScore> scores;
        std::optional<std::size_t> expected;
    };
    // The expected value is an index into the input vector, so order matters: case 2 expects 1.
    // Read together, the cases need a plausible winner. A runner-up of 8 against 12 blocks it, 7
    // does not, and a second plausible region that comes near does as well.
    const Case cases[] = {
        {{}, std::nullopt},
        {{score(12, false)}, std::nullopt},
        {{score(3, false), score(12, true)}, 1},
        {{score(12, true), score(8, false)}, std::nullopt},   // 8 of 12 is too near
        {{score(12, true), score(7, false)}, 0},
        {{score(12, true), score(14, true)}, std::nullopt},   // two plausible, too near
        {{score(20, true), score(10, true)}, 0},
    };
    // The index is printed so the failing case can be found.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ChooseRegion(cases[i].scores), cases[i].expected) << "case " << i;
}

} // namespace
