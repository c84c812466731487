/*
 * Replays a stored run record into an output folder from the command line, without windows.
 * IsReplayCommand decides on the raw arguments before any application object exists. ReplayMain
 * then builds the application, checks the options and passes ReplayToFolder callbacks that add the
 * report and a last visit's scale. Afterwards it may write the displacement field's nodes and save
 * to the history. The exit code is 0 when done, 2 for wrong usage, 1 or 3 for a failed replay, 3
 * for an unwritable node file and 4 for a failed history save.
 */
#include "app/ReplayCommand.h"

#include "analysis/AnalysisRun.h"
#include "registration/Displacement.h"
#include "app/HistoryCommand.h"
#include "history/LastVisitLookup.h"
#include "history/MoleHistory.h"

#include "platform/core/Translate.h"
#include "report/PrintReport.h"
#include "workflow/ComparisonSession.h"
#include "workflow/RunReplay.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <csignal>
#include <cstring>
#include <memory>

namespace varnel {

namespace {

// {"cell": T, "nodes": [{"x", "y", "present", "dx", "dy", "quality"}, ...]}: the grid's nodes
// as matched and corrected, before the field was smoothed (values at the nodes themselves).
bool WriteFieldNodes(const TDisplacement& field, const QString& path)
{
    // Without a grid there are no node positions, so nothing is written and the caller reports
    // failure.
    if (!field.Grid)
        return false;
    QJsonArray nodes;
    for (int i = 0; i < field.Grid->CountX(); ++i)
        for (int j = 0; j < field.Grid->CountY(); ++j) {
            // Each node is reported at the centre of its segment in x and in y.
            const int x = field.Grid->SegmentX(i).Center(), y = field.Grid->SegmentY(j).Center();
            // Nodes are stored column by column: with CountY 4, node i=2, j=3 is k=2*4+3=11. When
            // the list is shorter than the grid, the remaining nodes are written as default nodes.
            const auto k = static_cast<std::size_t>(i) * static_cast<std::size_t>(field.Grid->CountY()) + static_cast<std::size_t>(j);
            const TDisplacement::TNode n = k < field.Nodes.size() ? field.Nodes[k] : TDisplacement::TNode{};
            nodes.append(QJsonObject{{"x", x}, {"y", y}, {"present", n.Present}, {"dx", n.DX}, {"dy", n.DY},
                                     {"quality", n.Quality}});
        }
    QFile f(path);
    // The JSON text is never empty, so a write count of zero or less means the write failed.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && f.write(QJsonDocument(QJsonObject{{"cell", field.Grid->SizeX()}, {"nodes", nodes}}).toJson()) > 0;
}

} // namespace

bool IsReplayCommand(int argc, char** argv)
{
    // Only raw arguments exist at this point. The 9 is the length of "--replay=", so
    // "--replay=rec.ini" counts and "--replayx" does not.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--replay") == 0 || std::strncmp(argv[i], "--replay=", 9) == 0)
            return true;
    return false;
}

int ReplayMain(int argc, char** argv)
{
    // The report needs fonts and a widget to lay its pages out, but never a screen.
    bool wantReport = false;
    // The application type must be chosen before the application and the parser exist, so --report
    // is found by plain comparison; only that exact spelling counts.
    for (int i = 1; i < argc; ++i)
        wantReport = wantReport || std::strcmp(argv[i], "--report") == 0;
    // The platform plugin is chosen when QApplication is constructed, so this must come first; a
    // value the caller set is kept.
    if (wantReport && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = wantReport ? std::make_unique<QApplication>(argc, argv)
                                                       : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-home"));
    InitTranslation();
    QTextStream err(stderr);

    QCommandLineParser parser;
    const QCommandLineOption replay(QStringLiteral("replay"), QStringLiteral("Run record to replay."), QStringLiteral("RECORD.ini"));
    const QCommandLineOption outDir(QStringLiteral("out-dir"), QStringLiteral("Folder for the crops and crops.json."), QStringLiteral("DIR"));
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("Also write report.html and report.pdf."));
    parser.addOption(replay);
    parser.addOption(outDir);
    const QCommandLineOption acceptDoubtfulFit(QStringLiteral("accept-doubtful-fit"),
                                               QStringLiteral("Replay lesion points the lesion page would question."));
    parser.addOption(report);
    parser.addOption(acceptDoubtfulFit);
    const QCommandLineOption fieldSearch(QStringLiteral("field-search"),
                                         QStringLiteral("How the displacement field searches its cells: coarse-to-fine (default) or exhaustive."),
                                         QStringLiteral("MODE"), QStringLiteral("coarse-to-fine"));
    const QCommandLineOption fieldNodes(QStringLiteral("field-nodes"),
                                        QStringLiteral("Also write the displacement at every node of the field's grid to FILE (JSON)."),
                                        QStringLiteral("FILE"));
    parser.addOption(fieldSearch);
    parser.addOption(fieldNodes);
    const QCommandLineOption saveTo(QStringLiteral("save-to-history"), QStringLiteral("Save the comparison to the history under REGION."), QStringLiteral("REGION"));
    parser.addOption(saveTo);
    // --replay and --out-dir must both have non-empty values, and no positional argument is
    // allowed. Any failure gives code 2, preceded by the parser's own message when there is one.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.isSet(replay) || !parser.isSet(outDir)
        || parser.value(replay).isEmpty() || parser.value(outDir).isEmpty() || !parser.positionalArguments().isEmpty()) {
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << '\n';
        err << _("Usage: varnel-home --replay RECORD.ini --out-dir DIR [--report] [--accept-doubtful-fit] [--save-to-history REGION]") << '\n';
        return 2;
    }
    // The option's default makes an absent --field-search read as coarse-to-fine; any other
    // spelling is a usage error.
    const QString mode = parser.value(fieldSearch);
    if (mode != QLatin1String("coarse-to-fine") && mode != QLatin1String("exhaustive")) {
        err << _("Usage: varnel-home --replay RECORD.ini --out-dir DIR [--report] [--accept-doubtful-fit] [--save-to-history REGION]") << '\n';
        return 2;
    }
    // Past a size limit (ulimit -f) a write fails like on a full disk and the run cleans up,
    // instead of the process being ended half-way through its outputs.
    std::signal(SIGXFSZ, SIG_IGN);
    ReplayOptions options;
    options.acceptDoubtfulFit = parser.isSet(acceptDoubtfulFit);
    options.fieldSearch = mode == QLatin1String("exhaustive") ? TSearchMode::Exhaustive : TSearchMode::CoarseToFine;
    if (parser.isSet(report))
        options.extra = [](const ReplayOutcome& r, const QString& folder, QString& error) {
            return r.session && r.run && WriteReplayReport(*r.session, folder, error);
        };
    // A record without a width, saved to a region, takes the scale the history knows of its
    // baseline photograph: the region's follow-up photograph of an earlier visit.
    if (parser.isSet(saveTo))
        options.lastVisit = [region = parser.value(saveTo)](const QString& baselineFile, QString& why) {
            MoleHistory history;
            std::optional<LastVisit> last;
            if (history.open())
                last = FindLastVisit(history, baselineFile, region);
            if (!last)
                why = _("The run record gives no width for the analysis region (EditEstRegionWidthText in section "
                        "[FormEnterRegionSize]), and its baseline photograph %1 is not a follow-up photograph of "
                        "\"%2\" in the history, so the scale of a last visit cannot be carried over. State the "
                        "width in the record.")
                          .arg(baselineFile, region);
            return last;
        };
    const ReplayOutcome r = ReplayToFolder(parser.value(replay), parser.value(outDir), options);
    // Warnings are printed whether or not the replay succeeded.
    for (const QString& w : r.warnings)
        err << _("Warning: %1").arg(w) << '\n';
    if (!r.ok) {
        err << _("Error: %1").arg(r.error) << '\n';
        // An outcome without a baseline crop exits with 1, one with a baseline crop exits with 3.
        return r.cropBaseline.isNull() ? 1 : 3;
    }
    // Node output needs a run with a displacement field; without one the request fails like an
    // unwritable file, with code 3.
    if (parser.isSet(fieldNodes) && (!r.run || !r.run->Displacement
                                     || !WriteFieldNodes(*r.run->Displacement, parser.value(fieldNodes)))) {
        err << _("The results cannot be written into %1.").arg(parser.value(fieldNodes)) << '\n';
        return 3;
    }
    // Saving runs only after every file output succeeded, and a failed save returns 4.
    if (parser.isSet(saveTo) && !SaveReplayToHistory(r, parser.value(replay), parser.value(saveTo), err))
        return 4;
    return 0;
}

} // namespace varnel
