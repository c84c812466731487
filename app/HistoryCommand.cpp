#include "app/HistoryCommand.h"

#include "history/MoleHistory.h"
#include "history/ReplayHistoryInput.h"
#include "platform/core/Translate.h"
#include "workflow/ImageLoading.h"
#include "workflow/RegionRecognition.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstring>

namespace varnel {

namespace {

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
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-home"));
    InitTranslation();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    args.removeAll(QStringLiteral("--history"));
    const bool list = args.size() == 1 && args[0] == QLatin1String("list");
    const bool exporting = args.size() == 3 && args[0] == QLatin1String("export");
    const bool which = args.size() == 2 && args[0] == QLatin1String("which");
    if (!list && !exporting && !which) {
        err << _("Usage: varnel-home --history list | varnel-home --history export REGION DIR | varnel-home --history which PHOTO") << '\n';
        return 2;
    }
    MoleHistory history;
    const bool opened = history.open();
    for (const QString& m : history.messages())
        err << m << '\n';
    if (!opened) {
        err << _("Error: %1").arg(history.error()) << '\n';
        return 1;
    }
    if (which) {
        DecodedPhotograph photo = DecodePhotograph(args[1]);
        if (photo.status != DecodeStatus::Ok) {
            err << _("Error: %1").arg(_("cannot read the photograph %1").arg(args[1])) << '\n';
            return 2;
        }
        const std::vector<RegionCandidate> candidates = HistoryRegionCandidates(history);
        CoreResult detection;
        const RegionRecognition r = RecogniseRegion(photo.picture, candidates, &detection);
        for (const QString& text : detection.Texts())
            err << text << '\n';
        if (!r.region) {
            err << _("No region of the history matches this photograph.") << '\n';
            return 1;
        }
        out << candidates[*r.region].region << '\n';
        return 0;
    }
    if (list) {
        for (const HistoryRegion& r : history.regions()) {
            out << _("%1: %2 visits").arg(r.name).arg(r.visits.size()) << '\n';
            for (std::size_t i = 0; i < r.visits.size(); ++i) {
                const HistoryVisit& v = r.visits[i];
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
    bool known = false;
    for (const HistoryRegion& r : history.regions())
        known = known || r.name == args[1].simplified();
    if (!known) {
        err << _("Error: %1").arg(_("The history has no region \"%1\".").arg(args[1])) << '\n';
        return 1;
    }
    if (!history.exportRegion(args[1], args[2])) {
        err << _("Error: %1").arg(history.error()) << '\n';
        return 3;
    }
    return 0;
}

std::vector<RegionCandidate> HistoryRegionCandidates(const MoleHistory& history)
{
    std::vector<RegionCandidate> candidates;
    for (const HistoryRegion& r : history.regions()) {
        if (r.visits.empty())
            continue;
        const std::optional<StoredComparison> last = history.comparison(r.visits.back().comparisonId);
        if (last)
            candidates.push_back({r.name, last->followupPhotograph, last->followupDate});
    }
    return candidates;
}

bool SaveReplayToHistory(const QString& recordPath, const QString& outDir, const QString& region, QTextStream& err)
{
    HistoryComparisonInput input;
    QString error;
    if (!HistoryInputFromReplay(recordPath, outDir, region, input, error)) {
        err << _("Error: %1").arg(error) << '\n';
        return false;
    }
    MoleHistory history;
    const bool opened = history.open();
    for (const QString& m : history.messages())
        err << m << '\n';
    if (!opened || !history.save(input)) {
        err << _("Error: %1").arg(history.error()) << '\n';
        return false;
    }
    return true;
}

} // namespace varnel
