/*
 * Writes one region of the history into a folder and decides whether a folder may take such an
 * export. IsRegionExportTarget accepts a missing, empty or earlier-export folder.
 * WriteRegionExport builds everything in a staging folder with a UUID in its name, inside the
 * target: one visit folder per visit, each photograph copied once, moles.csv and the export.json
 * marker. MolesCsv gets the same photoName lambda as the copy loop, so the CSV names match the
 * copied files. Earlier export entries are then moved aside into an "old-" folder, the staged
 * entries are renamed in, and both temporary folders are removed.
 */
#include "history/RegionExport.h"

#include "history/ComparisonManifest.h"
#include "history/PrivateFiles.h"
#include "history/TimelineVerdict.h"
#include "platform/core/Translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace varnel {

namespace {

// Quotes a CSV field when it needs it (RFC 4180).
QString CsvField(const QString& s)
{
    // Fields without a comma, quote, CR or LF pass unchanged. Otherwise quotes are doubled and the
    // field is wrapped, so a "b" becomes "a ""b""" in quotes.
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))
        && !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Fixed notation with a set number of decimals, so Number(1.23456, 3) gives "1.235" and Number(2,
// 2) gives "2.00".
QString Number(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// Hidden and system entries count, so a folder holding only such entries is not taken as empty.
// They are also moved when renaming. "." and ".." are never listed.
const QDir::Filters AllEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// moles.csv of an export: one row per mole and visit, in the order of the visits, then of the
// tracks. `photoName` gives each stored photograph its name in the export.
QByteArray MolesCsv(const HistoryRegion& region, const std::vector<MoleTrack>& tracks,
    const std::map<qint64, StoredComparison>& stored,
    const std::function<QString(const QString&, const QDateTime&)>& photoName)
{
    // The column order must match the fields appended below: the five leading fields, six
    // follow-up columns, six baseline columns, the two photographs, growth and timeline.
    QString csv = QStringLiteral(
        "region,visit,baseline_date,followup_date,mole,mark,followup_x_px,followup_y_px,followup_diameter_mm,"
        "followup_area_mm2,followup_contrast,followup_state,baseline_x_px,baseline_y_px,baseline_diameter_mm,"
        "baseline_area_mm2,baseline_contrast,baseline_state,baseline_photograph,followup_photograph,growth_since_first_"
        "mm,"
        "timeline\n");
    // visit and track serve only the sort below; text is the finished CSV line.
    struct Row {
        int visit;
        qint64 track;
        QString text;
    };
    std::vector<Row> rows;
    // Moles are numbered 1, 2, ... in the order of `tracks`, as the history window numbers them.
    for (std::size_t n = 0; n < tracks.size(); ++n) {
        const MoleTrack& t = tracks[n];
        for (const MoleTrackVisit& v : t.visits) {
            // A visit whose comparison is missing from `stored` produces no row.
            const auto c = stored.find(v.comparisonId);
            if (c == stored.end())
                continue;
            // Visit and mole numbers are written 1-based. The mark column stays empty for any mark
            // other than New or Vanished.
            QStringList f{CsvField(region.name), QString::number(v.visitIndex + 1), HistoryDateText(v.baselineDate),
                          HistoryDateText(v.followupDate), QString::number(n + 1),
                          v.mark == MoleTrackVisit::Mark::New        ? QStringLiteral("new")
                          : v.mark == MoleTrackVisit::Mark::Vanished ? QStringLiteral("vanished")
                                                                     : QString()};
            // Follow-up comes first, matching the header. A side without an observation gets six
            // empty fields, so the later columns stay aligned.
            for (const std::optional<MoleObservation>* o : {&v.followup, &v.baseline}) {
                if (*o)
                    f << Number((*o)->photoCentre.x(), 2) << Number((*o)->photoCentre.y(), 2)
                      << Number((*o)->diameterMm, 3) << Number((*o)->areaMm2, 3) << Number((*o)->contrast, 2)
                      << QString::number(MoleStateNumber((*o)->state));
                else
                    f << QString() << QString() << QString() << QString() << QString() << QString();
            }
            // photoName is called once per row, but it returns the name already stored for a
            // photograph it has seen, so every row of one photograph shows the same name.
            f << CsvField(photoName(c->second.baselinePhotograph, c->second.baselineDate))
              << CsvField(photoName(c->second.followupPhotograph, c->second.followupDate));
            // The mole's time line up to this visit (history/TimelineVerdict.h).
            const TimelineVerdict timeline = JudgeTimeline(TrackPoints(t, v.visitIndex));
            // When the verdict is not assessed, both growth and timeline stay empty rather than
            // showing a number or a word.
            f << (timeline.assessed ? Number(timeline.growthSinceFirstMm(), 3) : QString())
              << (timeline.assessed ? QString::fromLatin1(timeline.check ? "Check" : "Ok") : QString());
            rows.push_back({v.visitIndex, qint64(n), f.join(QLatin1Char(',')) + QLatin1Char('\n')});
        }
    }
    // Rows are built track by track and are regrouped here by visit, then by track. For example,
    // track 0 visits 0 and 1 plus track 1 visit 0 are written as (0,0), (0,1), (1,0).
    std::stable_sort(rows.begin(), rows.end(),
        [](const Row& a, const Row& b) { return a.visit != b.visit ? a.visit < b.visit : a.track < b.track; });
    for (const Row& row : rows)
        csv += row.text;
    return csv.toUtf8();
}

// Written last into the staging folder. Its format and region fields are what IsRegionExportTarget
// checks.
constexpr const char* ExportMarker = "export.json";
// Name prefix of the staging and "old-" folders. IsRegionExportTarget ignores such entries, and
// WriteRegionExport deletes them before a new export.
constexpr const char* ExportTemporary = ".varnel-export-";

// The entries an export writes, and so the ones replacing an earlier export removes.
bool ExportEntry(const QString& name)
{
    // Matches "visit-01", "visit-123" and so on, but not "visit-" or "visit-1a".
    static const QRegularExpression visit(QStringLiteral("^visit-\\d+$"));
    return name == QLatin1String("moles.csv") || name == QLatin1String("photographs")
        || name == QLatin1String(ExportMarker) || visit.match(name).hasMatch();
}

} // namespace

// A missing path is accepted unless it is a dangling link. Any non-folder is refused. After
// leftover temporary entries are ignored, an empty folder is accepted. Otherwise the marker must
// name the export format and a region equal to `region.simplified()`.
bool IsRegionExportTarget(const QString& folder, const QString& region)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return !info.isSymLink();
    if (!info.isDir())
        return false;
    QStringList entries = QDir(folder).entryList(AllEntries);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                      [](const QString& n) { return n.startsWith(QLatin1String(ExportTemporary)); }),
        entries.end());
    if (entries.isEmpty())
        return true;
    QFile marker(folder + QLatin1Char('/') + QLatin1String(ExportMarker));
    // A marker that is missing, unreadable or not a JSON object gives an empty object, so the
    // folder is refused. At most 1 MiB is read.
    const QJsonObject m =
        marker.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(marker.read(1 << 20)).object() : QJsonObject();
    return m.value(QStringLiteral("format")).toString() == QLatin1String("varnel-home export")
        && m.value(QStringLiteral("region")).toString() == region.simplified();
}

bool WriteRegionExport(const RegionSnapshot& snapshot, const QString& target, QString& error)
{
    // The path is made absolute and cleaned, so the error messages and all derived paths use one
    // spelling.
    const QString dir = QDir::cleanPath(QFileInfo(target).absoluteFilePath());

    // The target: made when missing (private, as the history); an existing folder keeps its
    // mode and must be empty or hold an earlier export of the same region.
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        error = _("%1 is not a folder; nothing was exported.").arg(dir);
        return false;
    }
    // Stays false for an accepted empty folder. Only a folder with a marker has its export entries
    // moved aside later.
    bool earlier = false;
    if (!info.exists()) {
        if (!MakePrivateFolder(dir)) {
            error = _("The folder %1 cannot be created; nothing was exported.").arg(dir);
            return false;
        }
    } else {
        if (!IsRegionExportTarget(dir, snapshot.region.name)) {
            error = _("The folder %1 is not empty and holds no earlier export of \"%2\"; nothing was exported. Choose "
                      "an empty or a new folder.")
                        .arg(dir, snapshot.region.name);
            return false;
        }
        // Entries named with the temporary prefix are removed, so staging and "old-" folders from
        // an earlier run cut short do not pile up.
        earlier = QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(ExportMarker));
        // What an export cut short left behind.
        for (const QString& n : QDir(dir).entryList({QLatin1String(ExportTemporary) + QLatin1Char('*')}, AllEntries))
            RemoveTree(dir + QLatin1Char('/') + n);
    }

    // Everything is written into a private folder inside the target first, then moved in place.
    const QString staging =
        dir + QLatin1Char('/') + QLatin1String(ExportTemporary) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Every failure removes the staging folder, names the path that could not be written, and
    // returns false for the caller to return.
    auto fail = [&](const QString& path) {
        RemoveTree(staging);
        error = _("The export cannot be written into %1 (is the disk full or the folder write-protected?); nothing was "
                  "exported.")
                    .arg(path);
        return false;
    };
    if (!MakePrivateFolder(staging) || !MakePrivateFolder(staging + QStringLiteral("/photographs")))
        return fail(dir);
    // Each photograph once, named by the date it first appears with and the start of its hash.
    std::map<QString, QString> exportedName;
    // The first call for a file fixes its name: the date formatted as yyyy-MM-dd_HHmmss_, then the
    // first 12 characters of the base name, then the suffix. Later calls with another date return
    // the same name.
    auto photoName = [&](const QString& file, const QDateTime& date) {
        auto it = exportedName.find(file);
        if (it == exportedName.end()) {
            const QFileInfo f(file);
            it = exportedName
                     .emplace(file,
                         date.toString(QStringLiteral("yyyy-MM-dd_HHmmss_")) + f.completeBaseName().left(12)
                             + QLatin1Char('.') + f.suffix())
                     .first;
        }
        return it->second;
    };
    for (std::size_t i = 0; i < snapshot.region.visits.size(); ++i) {
        // at() throws when a visit's comparison is missing from the snapshot.
        const StoredComparison& c = snapshot.comparisons.at(snapshot.region.visits[i].comparisonId);
        // Zero-padded to two digits, so visit 1 gives "visit-01" and visit 120 gives "visit-120".
        const QString name = QStringLiteral("visit-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        const QString visitFolder = staging + QLatin1Char('/') + name;
        if (!MakePrivateFolder(visitFolder)
            || !WritePrivateFile(visitFolder + QStringLiteral("/results.json"), QJsonDocument(c.results).toJson())
            || !WritePrivateFile(visitFolder + QStringLiteral("/crops.json"), QJsonDocument(c.crops).toJson()))
            return fail(dir + QLatin1Char('/') + name);
        for (const auto& [file, date] :
            {std::pair{c.baselinePhotograph, c.baselineDate}, std::pair{c.followupPhotograph, c.followupDate}}) {
            // Checked before photoName inserts the file, so each photograph is copied only the
            // first time it appears.
            const bool first = exportedName.find(file) == exportedName.end();
            const QString photo = photoName(file, date);
            if (first && !CopyPrivateFile(file, staging + QStringLiteral("/photographs/") + photo))
                return fail(dir + QStringLiteral("/photographs/") + photo);
        }
    }
    // By now every photograph has been named by the loop above, so the CSV reuses those names and
    // adds none.
    if (!WritePrivateFile(staging + QStringLiteral("/moles.csv"),
            MolesCsv(snapshot.region, snapshot.tracks, snapshot.comparisons, photoName)))
        return fail(dir + QStringLiteral("/moles.csv"));
    // The marker is staged last, so a staging folder that holds it was written through.
    const QJsonObject marker{{"format", "varnel-home export"}, {"region", snapshot.region.name},
        {"visits", int(snapshot.region.visits.size())},
        {"exported_at", HistoryDateText(QDateTime::currentDateTimeUtc())}};
    if (!WritePrivateFile(staging + QLatin1Char('/') + QLatin1String(ExportMarker), QJsonDocument(marker).toJson()))
        return fail(dir);
    // The staging folder is flushed before anything in the target changes.
    SyncFolder(staging);
    // An earlier export of the region goes whole (never what the person put beside it).
    const QString old = dir + QLatin1Char('/') + QLatin1String(ExportTemporary) + QStringLiteral("old-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Only names that ExportEntry recognises are moved into the "old-" folder. Other files the
    // person put beside them stay where they are.
    if (earlier) {
        if (!MakePrivateFolder(old))
            return fail(dir);
        for (const QString& n : QDir(dir).entryList(AllEntries))
            if (ExportEntry(n)
                && ::rename(QFile::encodeName(dir + QLatin1Char('/') + n).constData(),
                       QFile::encodeName(old + QLatin1Char('/') + n).constData())
                    != 0)
                return fail(dir + QLatin1Char('/') + n);
    }
    // The earlier entries are already moved aside, so the staged names are free to be renamed in.
    // Everything is in the same folder tree, so each move is a rename, not a copy.
    for (const QString& n : QDir(staging).entryList(AllEntries))
        if (::rename(QFile::encodeName(staging + QLatin1Char('/') + n).constData(),
                QFile::encodeName(dir + QLatin1Char('/') + n).constData())
            != 0)
            return fail(dir + QLatin1Char('/') + n);
    // The staging folder is empty by now; the "old-" folder still holds the replaced export.
    RemoveTree(staging);
    if (earlier)
        RemoveTree(old);
    SyncFolder(dir);
    return true;
}

} // namespace varnel
