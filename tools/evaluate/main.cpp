// varnel-evaluate: generates photograph pairs, replays their run records through the whole
// analysis and compares results.json with truth.json. See tools/README.md.
#include "Evaluation.h"
#include "FieldComparison.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// One shared stream for all table output; it is flushed after each seed so progress shows while
// later seeds still run.
QTextStream& Out()
{
    static QTextStream s(stdout);
    return s;
}

// Appends to seeds, e.g. "1-3,7" gives 1, 2, 3, 7. A repeated seed such as "1,1" is run twice.
// Text with no seeds at all returns false.
bool ParseSeeds(const QString& text, QList<int>& seeds)
{
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList range = part.split('-');
        bool ok1 = false, ok2 = true;
        const int from = range[0].toInt(&ok1);
        const int to = range.size() == 2 ? range[1].toInt(&ok2) : from;
        // Rejects non-numbers, three-part ranges like "1-2-3", reversed ranges, and ranges of more
        // than 10001 seeds. A leading minus leaves an empty first part, so negative seeds fail
        // here too.
        if (!ok1 || !ok2 || range.size() > 2 || to < from || to - from > 10000)
            return false;
        for (int s = from; s <= to; ++s)
            seeds << s;
    }
    return !seeds.isEmpty();
}

// Blocks without a time limit until the child ends. Stdout and stderr are merged so the error
// message carries whatever the child printed. A crash, a nonzero exit or a failure to start all
// count as failure.
bool Run(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed (exit %2): %3")
                     .arg(QFileInfo(program).fileName())
                     .arg(p.exitCode())
                     .arg(QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

QJsonObject ReadJson(const QString& path)
{
    QFile f(path);
    // An unreadable file or non-object JSON yields an empty object; Score and CompareFields then
    // report the failure with their own message.
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// A NaN figure prints as a dash. Every figure is padded to six characters so the columns stay
// under the header printed in main.
QString Figure(double v) { return std::isnan(v) ? QStringLiteral("   -  ") : QString::number(v, 'f', 3).rightJustified(6); }

// The column order here must match the header line printed before the runs.
void PrintRow(const QString& label, const evaluate::Counts& c)
{
    Out() << label.leftJustified(8) << Figure(c.Sensitivity()) << "  " << Figure(c.Precision()) << "  "
          << Figure(c.Pairing()) << "  " << Figure(c.FlagSensitivity()) << "  " << Figure(c.FlagPpv()) << "  "
          << Figure(c.MedianAreaError()) << "  " << Figure(c.MedianFieldErrorMm()) << "  "
          << Figure(c.WorstFieldErrorMm()) << "  " << QString::number(c.split).rightJustified(5) << "  "
          << QString::number(c.splitChanged).rightJustified(5) << "   "
          << (QString::number(c.foundEnds) + "/" + QString::number(c.truthEnds)).leftJustified(8) << Figure(c.MedianDiameterError())
          << "  " << Figure(c.WorstDiameterError()) << "  "
          << (QString::number(c.edgeFound) + "/" + QString::number(c.edgeEnds)).rightJustified(6) << "  "
          << (QString::number(c.unchangedChecked) + "/" + QString::number(c.unchangedPaired)).rightJustified(6) << "  "
          << Figure(c.WorstSamePhotoDiff()) << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("varnel-evaluate");
    QCommandLineParser p;
    p.setApplicationDescription("Generates photograph pairs, analyses them with varnel-home --replay and compares "
                                "the results with the generator's truth.");
    p.addHelpOption();
    const QCommandLineOption seeds("seeds", "Seeds, e.g. 1-10 or 1,4,9 (default 1-10).", "list", "1-10");
    const QCommandLineOption out("out", "Folder for the pairs, the results and evaluation.json (required).", "dir");
    const QCommandLineOption extra("photogen-args", "Further options for varnel-photogen, e.g. \"--size 2652x1780\".",
                                   "args");
    const QCommandLineOption compare("compare-field-search",
                                     "Also replay every pair with the field searched exhaustively and compare the "
                                     "fields' cells and the pairs and flags with the default (coarse-to-fine) run.");
    const QCommandLineOption variation(
        "variation", "How the two photographs differ, passed to varnel-photogen (default all).", "list", "all");
    const QCommandLineOption plain("plain", "Pairs without variation, as the generator made them before it had any.");
    const QCommandLineOption rescore("rescore", "Score the pairs and results already in the folder again, without "
                                                "generating or analysing anything.");
    const QCommandLineOption chain("chain", "Chains of K visits per seed: the generator's steps 1 .. K, each replayed; "
                                            "adds the same-photograph difference (default 1).", "k", "1");
    const QCommandLineOption reuse("reuse-pairs", "Analyse the pairs already in the folder again instead of generating "
                                                 "them (to compare two versions of the analysis on the same pictures).");
    const QCommandLineOption listDiameters(
        "list-diameters", "After the figures, the N found moles whose diameters are furthest from the truth, with "
                          "their sign, and the median signed error.", "n", "0");
    p.addOptions({seeds, out, extra, variation, plain, rescore, compare, chain, reuse, listDiameters});
    p.process(app);
    QList<int> seedList;
    // Missing --out or an unusable seed list exits with 2 before anything is created.
    if (!p.isSet(out) || !ParseSeeds(p.value(seeds), seedList)) {
        std::fputs("usage: varnel-evaluate --out DIR [--seeds 1-10] [--variation LIST | --plain] [--photogen-args \"...\"] "
                   "[--compare-field-search]\n",
                   stderr);
        return 2;
    }
    // Both helper programs are expected in the same folder as this executable.
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString photogen = bin.filePath("varnel-photogen"), program = bin.filePath("varnel-home");
    const QDir outDir(p.value(out));
    if (!QDir().mkpath(outDir.path())) {
        std::fprintf(stderr, "varnel-evaluate: cannot create %s\n", qPrintable(outDir.path()));
        return 3;
    }

    // --plain wins over --variation.
    const QString variationArg = p.isSet(plain) ? QStringLiteral("none") : p.value(variation);
    // Kept to 1 .. 20, e.g. --chain 50 runs 20 steps; a non-number reads as 0 and becomes 1.
    const int steps = std::clamp(p.value(chain).toInt(), 1, 20);
    Out() << "seed    sens    prec    pair    flag+   ppv     area    fld-md  fld-max split  splitC  found   "
             "d-md    d-max    edge   unchC   same\n";
    evaluate::Counts total;
    evaluate::FieldAgreement agreement;
    const bool comparing = p.isSet(compare);
    QJsonArray perSeed;
    int failures = 0;
    QList<std::pair<int, int>> runs; // seed, step
    // Seed-major order, e.g. seeds 1,2 with chain 3 give 1/1, 1/2, 1/3, 2/1 and so on. Each step
    // is compared with the run just before it, so the steps of one seed must follow each other.
    for (int seed : seedList)
        for (int step = 1; step <= steps; ++step)
            runs << std::pair{seed, step};
    evaluate::Counts previous;
    for (const auto& [seed, step] : runs) {
        // With one step each seed has its own folder; with chains, each step has a subfolder of
        // the seed's folder.
        const QString dir = steps == 1 ? outDir.filePath(QStringLiteral("seed-%1").arg(seed))
                                       : outDir.filePath(QStringLiteral("seed-%1/step-%2").arg(seed).arg(step));
        const QString label = steps == 1 ? QString::number(seed) : QStringLiteral("%1/%2").arg(seed).arg(step);
        QString error;
        QStringList genArgs{"--seed", QString::number(seed), "--out-dir", dir, "--quiet", "--variation", variationArg};
        if (steps > 1)
            genArgs << "--step" << QString::number(step);
        genArgs += QProcess::splitCommand(p.value(extra));
        evaluate::Counts c;
        QStringList replayArgs{"--replay", dir + "/record.ini", "--out-dir", dir + "/out"};
        if (comparing)
            replayArgs << "--field-nodes" << dir + "/out/field-nodes.json";
        evaluate::FieldAgreement a;
        // Generation is skipped only with --reuse-pairs and when both truth.json and record.ini
        // already exist. Otherwise the pair is generated again.
        const bool generated = p.isSet(reuse) && QFileInfo::exists(dir + "/truth.json") && QFileInfo::exists(dir + "/record.ini");
        // Short-circuit chain: --rescore skips generation and the default replay. Scoring runs
        // only after a successful replay. The exhaustive replay and the field comparison run only
        // after scoring succeeds. The first step that fails leaves its message in error.
        const bool ok = (p.isSet(rescore) || generated || Run(photogen, genArgs, &error))
                        && (p.isSet(rescore) || Run(program, replayArgs, &error))
                        && evaluate::Score(ReadJson(dir + "/truth.json"), ReadJson(dir + "/out/crops.json"),
                                           ReadJson(dir + "/out/results.json"), c, &error)
                        && (!comparing
                            || (Run(program,
                                    {"--replay", dir + "/record.ini", "--out-dir", dir + "/out-exhaustive", "--field-search",
                                     "exhaustive", "--field-nodes", dir + "/out-exhaustive/field-nodes.json"},
                                    &error)
                                && evaluate::CompareFields(ReadJson(dir + "/out/field-nodes.json"),
                                                           ReadJson(dir + "/out-exhaustive/field-nodes.json"), a, &error)));
        if (!ok) {
            ++failures;
            Out() << label.leftJustified(8) << error << "\n";
            perSeed.append(QJsonObject{{"seed", seed}, {"step", step}, {"error", error}});
            // Cleared so the next step is not compared with counts from before the failure.
            previous = {};
            continue;
        }
        // Step 1 has no earlier photograph of the same seed. The counts left over from the
        // previous seed's last step are simply replaced below.
        if (step > 1)
            evaluate::CompareSamePhotograph(previous, c);
        previous = c;
        PrintRow(label, c);
        if (comparing) {
            evaluate::ComparePairs(ReadJson(dir + "/out/results.json"), ReadJson(dir + "/out-exhaustive/results.json"), a);
            Out() << "        field: " << a.within << " of " << a.cells << " cells within 1 px of the exhaustive search; "
                  << (a.samePairs ? "pairs and flags the same" : "pairs or flags DIFFER") << "\n";
            for (const QString& d : a.differences)
                Out() << "          " << d << "\n";
            // The seed prefix is added only after printing, so the console lines stay short while
            // the merged list in evaluation.json tells the seeds apart.
            for (QString& d : a.differences)
                d = QStringLiteral("seed %1: %2").arg(seed).arg(d);
            agreement.Add(a);
        }
        Out().flush();
        // Misses and diameter rows get the same prefix before being merged into the total.
        // Diameter rows use the seed/step label, so chain steps stay distinguishable.
        for (QString& m : c.misses)
            m = QStringLiteral("seed %1: %2").arg(seed).arg(m);
        for (evaluate::DiameterRow& d : c.diameters)
            d.label = QStringLiteral("seed %1: %2").arg(label).arg(d.label);
        QJsonObject row = c.ToJson();
        row.insert("seed", seed);
        if (steps > 1)
            row.insert("step", step);
        if (comparing)
            row.insert("field_search", QJsonObject{{"cells", a.cells}, {"within_1px", a.within}, {"same_pairs", a.samePairs}});
        perSeed.append(row);
        // Only successful runs are added, so the "all" row covers those alone.
        total.Add(c);
    }
    PrintRow(QStringLiteral("all"), total);
    if (comparing)
        Out() << "field: " << agreement.within << " of " << agreement.cells << " cells within 1 px ("
              << QString::number(100.0 * agreement.Share(), 'f', 2) << " %); pairs and flags "
              << (agreement.samePairs ? "the same for every seed" : "DIFFER for some seed") << "\n";
    for (const QString& m : total.misses)
        Out() << "  " << m << "\n";
    // A missing or non-numeric --list-diameters value reads as 0 and lists nothing.
    if (const int n = p.value(listDiameters).toInt(); n > 0) {
        std::vector<evaluate::DiameterRow> rows = total.diameters;
        // Sorted by the size of the signed error, largest first, so overestimates and
        // underestimates mix in one list.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::abs(a.Signed()) > std::abs(b.Signed()); });
        Out() << "diameters: median signed error " << QString::number(100 * total.MedianSignedDiameterError(), 'f', 2)
              << " %; the " << std::min<std::size_t>(n, rows.size()) << " furthest from the truth:\n";
        for (std::size_t i = 0; i < rows.size() && i < std::size_t(n); ++i)
            Out() << "  " << QString::number(100 * rows[i].Signed(), 'f', 1).rightJustified(6) << " %  " << rows[i].label
                  << ": " << QString::number(rows[i].measuredMm, 'f', 2) << " mm, truly "
                  << QString::number(rows[i].trueMm, 'f', 2) << " mm\n";
    }
    Out().flush();

    // The totals form the top level of evaluation.json; each run's row, including failed runs with
    // their error, sits under seeds.
    QJsonObject all = total.ToJson();
    all.insert("seeds", perSeed);
    all.insert("photogen_args", p.value(extra));
    all.insert("chain", steps);
    if (comparing)
        all.insert("field_search", QJsonObject{{"cells", agreement.cells},
                                               {"within_1px", agreement.within},
                                               {"same_pairs", agreement.samePairs},
                                               {"differences", QJsonArray::fromStringList(agreement.differences)}});
    all.insert("variation", variationArg);
    QFile f(outDir.filePath("evaluation.json"));
    // A file that cannot be opened, or a write that reports an error, exits with 3 even though the
    // table was already printed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QJsonDocument(all).toJson()) < 0) {
        std::fprintf(stderr, "varnel-evaluate: cannot write %s\n", qPrintable(f.fileName()));
        return 3;
    }
    // Exit 1 when any run failed, although the report was still written for the others.
    return failures ? 1 : 0;
}
