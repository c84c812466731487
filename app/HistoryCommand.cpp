/*
 * Runs the mole history's command-line mode. It picks one of five commands from the arguments,
 * opens a MoleHistory and turns each outcome into an exit status. "check" only inspects and
 * returns before open; every other command opens the history first and prints its messages to
 * standard error. The two helpers at the end serve other callers. HistoryRegionCandidates pairs
 * each region with its last follow-up photograph for region recognition, and SaveReplayToHistory
 * files a finished replay through its own MoleHistory.
 */
#include "app/HistoryCommand.h"

#include "history/MoleHistory.h"
#include "history/SessionHistoryInput.h"
#include "platform/core/Translate.h"
#include "workflow/ImageLoading.h"
#include "workflow/RegionRecognition.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstring>

namespace varnel {

namespace {

// An invalid date prints as "-" so the list keeps its columns.
QString ShortDate(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
}

} // namespace

bool IsHistoryCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--history") == 0)
            return true;
    return false;
}

int HistoryMain(int argc, char** argv)
{
    // QCoreApplication::arguments below reads the application object, so it is built first.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-home"));
    InitTranslation();
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The first "--history" is the mode; after "--" everything is a name.
    QStringList args;
    bool mode = false, names = false;
    // mid(1) drops the program name.
    for (const QString& a : QCoreApplication::arguments().mid(1)) {
        // Only the first "--history" is dropped; a later one is kept as an argument. Likewise only
        // the first "--" switches to names, and later ones are kept.
        if (!names && !mode && a == QLatin1String("--history"))
            mode = true;
        else if (!names && a == QLatin1String("--"))
            names = true;
        else
            args << a;
    }
    const QString command = args.value(0);
    QString from;
    // "--from" is honoured only as exactly "rebuild --from FILE".
    if (command == QLatin1String("rebuild") && args.size() == 3 && args[1] == QLatin1String("--from"))
        from = args[2];
    const bool list = args.size() == 1 && command == QLatin1String("list");
    const bool exporting = args.size() == 3 && command == QLatin1String("export");
    const bool check = args.size() == 1 && command == QLatin1String("check");
    // "rebuild --from" without FILE, or with extra arguments, leaves from empty and falls through
    // to the usage message.
    const bool rebuild = command == QLatin1String("rebuild") && (args.size() == 1 || !from.isEmpty());
    const bool which = args.size() == 2 && command == QLatin1String("which");
    // Any other shape, such as "list extra" or an unknown command, is wrong arguments: status 2.
    if (!list && !exporting && !check && !rebuild && !which) {
        err << _("Usage: varnel-home --history list | check | rebuild [--from FILE] | export [--] REGION DIR | which PHOTO") << '\n';
        return 2;
    }
    MoleHistory history;
    // The check inspects the history without open(), so it also runs on a history another program
    // holds.
    if (check) {
        const HistoryInspection found = history.inspect();
        for (const QString& line : found.lines)
            out << line << '\n';
        switch (found.state) {
        case HistoryInspection::State::Sound:
            return 0;
        case HistoryInspection::State::Problems:
            return 5;
        case HistoryInspection::State::Busy:
            return 4;
        case HistoryInspection::State::Unusable:
            return 1;
        }
        // Reached only for a state value outside the four cases.
        return 1;
    }
    // Messages are printed whether or not the open succeeded.
    const bool opened = history.open();
    for (const QString& m : history.messages())
        err << m << '\n';
    if (!opened) {
        err << _("Error: %1").arg(history.error()) << '\n';
        // A history held by another program gives 4 so scripts can retry; any other failure gives
        // 1.
        return history.isBusy() ? 4 : 1;
    }
    if (rebuild) {
        // A read-only open means another program has the history, so rebuild refuses with the busy
        // status.
        if (history.isReadOnly()) {
            err << _("Error: %1").arg(_("The history cannot be rebuilt while it is read-only; close the other Varnel Home "
                                        "program and try again."))
                << '\n';
            return 4;
        }
        // An empty from means no backup file supplies rows.
        const std::optional<int> count = history.rebuild(from);
        for (const QString& folder : history.unindexed())
            err << _("The comparison folder %1 has no manifest and no row in any database file; it was left as it is.").arg(folder)
                << '\n';
        if (!count) {
            err << _("Error: %1").arg(history.error()) << '\n';
            return 1;
        }
        out << _("The index of the history in %1 was rebuilt from %2 comparison folders; the file it replaced was kept beside it.")
                   .arg(history.folder())
                   .arg(*count)
            << '\n';
        // A rebuild that left folders unindexed still succeeded but reports 5.
        return history.unindexed().isEmpty() ? 0 : 5;
    }
    if (which) {
        DecodedPhotograph photo = DecodePhotograph(args[1]);
        if (photo.status != DecodeStatus::Ok) {
            err << _("Error: %1").arg(_("cannot read the photograph %1").arg(args[1])) << '\n';
            return 2;
        }
        const std::vector<RegionCandidate> candidates = HistoryRegionCandidates(history);
        CoreResult detection;
        // The recognition's diagnostic texts go to standard error, so standard output holds only
        // the region name.
        const RegionRecognition r = RecogniseRegion(photo.picture, candidates, &detection);
        for (const QString& text : detection.Texts())
            err << text << '\n';
        if (!r.region) {
            err << _("No region of the history matches this photograph.") << '\n';
            return 1;
        }
        // r.region is an index into candidates, so the name comes from the same list passed in.
        out << candidates[*r.region].region << '\n';
        return 0;
    }
    if (list) {
        // Separate singular and plural texts let translations word "1 visit" on its own.
        for (const HistoryRegion& r : history.regions()) {
            out << (r.visits.size() == 1 ? _("%1: 1 visit").arg(r.name) : _("%1: %2 visits").arg(r.name).arg(r.visits.size()))
                << '\n';
            for (std::size_t i = 0; i < r.visits.size(); ++i) {
                const HistoryVisit& v = r.visits[i];
                // Visits are numbered from 1, in the order regions() gives them.
                out << "  " << (i + 1) << "  "
                    << _("%1 -> %2, %3 moles, %4 to check (comparison %5)")
                           .arg(ShortDate(v.baselineDate), ShortDate(v.followupDate))
                           .arg(v.moleCount)
                           .arg(v.conspicuousCount)
                           .arg(v.comparisonId)
                    << '\n';
            }
        }
        return 0;
    }
    // Only export is left here, with exactly REGION and DIR. The name is compared after
    // simplified(), so "  Back,  upper left " matches "Back, upper left".
    bool known = false;
    for (const HistoryRegion& r : history.regions())
        known = known || r.name == args[1].simplified();
    if (!known) {
        err << _("Error: %1").arg(_("The history has no region \"%1\".").arg(args[1])) << '\n';
        return 1;
    }
    if (!history.exportRegion(args[1], args[2])) {
        err << _("Error: %1").arg(history.error()) << '\n';
        // Status 3 means the region is known but the export could not be written.
        return 3;
    }
    return 0;
}

// Regions without visits, and regions whose last comparison cannot be read, are left out; the
// order follows regions().
std::vector<RegionCandidate> HistoryRegionCandidates(const MoleHistory& history)
{
    std::vector<RegionCandidate> candidates;
    for (const HistoryRegion& r : history.regions()) {
        if (r.visits.empty())
            continue;
        // The last visit is the last element of visits, and its follow-up photograph is the one
        // compared against.
        const std::optional<StoredComparison> last = history.comparison(r.visits.back().comparisonId);
        if (last)
            candidates.push_back({r.name, last->followupPhotograph, last->followupDate});
    }
    return candidates;
}

// Conversion errors are reported before the history is opened, so a bad replay never touches the
// history.
bool SaveReplayToHistory(const ReplayOutcome& replay, const QString& recordPath, const QString& region, QTextStream& err)
{
    HistoryComparisonInput input;
    QString error;
    if (!HistoryInputFromReplay(replay, recordPath, region, input, error)) {
        err << _("Error: %1").arg(error) << '\n';
        return false;
    }
    MoleHistory history;
    const bool opened = history.open();
    for (const QString& m : history.messages())
        err << m << '\n';
    // One history error text covers both a failed open and a failed save.
    if (!opened || !history.save(input)) {
        err << _("Error: %1").arg(history.error()) << '\n';
        return false;
    }
    return true;
}

} // namespace varnel
