/*
 * For a photograph about to become a baseline, finds the last visit whose follow-up had the same
 * content. It turns that stored comparison into a LastVisit: the follow-up photograph's pixels per
 * millimetre and the analysis region's corners carried back into its decoded pixels. FindLastVisit
 * hashes the file and compares the hash with the base names of the history's photograph copies.
 * FindLastVisitInDefaultHistory opens the default history only when its database file exists, and
 * tries the preferred region before any region.
 */
#include "history/LastVisitLookup.h"

#include "history/MoleHistory.h"
#include "history/PhotographFrame.h"
#include "history/HistoryMoles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace varnel {

namespace {

// Hex SHA-256 of the whole file, the same form as the history's copy names. An unreadable file
// gives an empty string, which the caller treats as no visit.
QString ContentHash(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

std::optional<LastVisit> LastVisitOf(const StoredComparison& c)
{
    // A missing scale_factor_followup counts as 1; zero, a negative value or NaN (and likewise an
    // unusable pixelsPerMm) gives no LastVisit.
    const double scale = c.crops.value(QStringLiteral("scale_factor_followup")).toDouble(1);
    if (!(scale > 0) || !(c.pixelsPerMm > 0))
        return std::nullopt;
    LastVisit last;
    last.region = c.region;
    last.comparisonId = c.id;
    last.date = c.followupDate;
    // The crops' scale is the follow-up picture's; the picture is the photograph resampled.
    last.photoPixelsPerMm = c.pixelsPerMm / scale;
    const QJsonObject r = c.crops.value(QStringLiteral("region")).toObject();
    const QSize decoded = DecodedPhotographSize(c.followupPhotograph);
    const double w = r.value(QStringLiteral("width")).toDouble(), h = r.value(QStringLiteral("height")).toDouble();
    // Without a region of positive size, or when the photograph cannot be decoded, the visit is
    // still returned with its scale and hasRegion false.
    if (w > 0 && h > 0 && !decoded.isEmpty()) {
        const double left = r.value(QStringLiteral("left")).toDouble(), top = r.value(QStringLiteral("top")).toDouble();
        // The corners are the region's first and last pixels inclusive, hence the -1 on width and
        // height.
        const QPointF corners[4] = {{left, top}, {left + w - 1, top}, {left, top + h - 1}, {left + w - 1, top + h - 1}};
        for (int i = 0; i < 4; ++i) {
            // Pixel centres sit on integers, so each coordinate is shifted by half a pixel before
            // and after scaling. Example: x = 9 at scale 0.5 gives 9.5 / 0.5 - 0.5 = 18.5, which
            // UnturnPoint then takes out of the follow-up's turn.
            const QPointF turned((corners[i].x() + 0.5) / scale - 0.5, (corners[i].y() + 0.5) / scale - 0.5);
            last.regionCorners[std::size_t(i)] = UnturnPoint(turned, c.followupAngle, decoded);
        }
        last.hasRegion = true;
    }
    return last;
}

std::optional<LastVisit> FindLastVisit(const MoleHistory& history, const QString& photographFile, const QString& region)
{
    const QString hash = ContentHash(photographFile);
    if (hash.isEmpty())
        return std::nullopt;
    std::optional<StoredComparison> best;
    for (const HistoryRegion& r : history.regions()) {
        // Region names are compared after simplified(), as they are stored; an empty `region` lets
        // every region through.
        if (!region.isEmpty() && r.name != region.simplified())
            continue;
        // Visits are oldest first; the latest of this region whose follow-up it was.
        for (auto v = r.visits.rbegin(); v != r.visits.rend(); ++v) {
            std::optional<StoredComparison> c = history.comparison(v->comparisonId);
            // The history's copies are named by their content.
            if (!c || QFileInfo(c->followupPhotograph).completeBaseName() != hash)
                continue;
            // Within a region the newest matching visit ends the search; across regions the one
            // saved latest wins.
            if (!best || c->savedAt > best->savedAt)
                best = std::move(c);
            break;
        }
    }
    return best ? LastVisitOf(*best) : std::nullopt;
}

std::optional<LastVisit> FindLastVisitInDefaultHistory(const QString& photographFile, const QString& preferredRegion)
{
    // Looking never creates a history.
    if (!QFileInfo::exists(QDir(MoleHistory::DefaultFolder()).filePath(QStringLiteral("history.db"))))
        return std::nullopt;
    MoleHistory history;
    if (!history.open())
        return std::nullopt;
    // A match in the preferred region is used even when another region has a later visit of the
    // same photograph.
    if (!preferredRegion.isEmpty())
        if (std::optional<LastVisit> last = FindLastVisit(history, photographFile, preferredRegion))
            return last;
    return FindLastVisit(history, photographFile);
}

} // namespace varnel
