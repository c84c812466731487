#pragma once
// The manifest of a saved comparison: "manifest.json" in its folder, written with the folder's
// other files before the folder gets its name. It holds everything the database keeps of the
// comparison (region, dates, photographs with their hashes and turns, scales, the run record,
// crops.json and results.json with the conspicuity limit and the skin-tone shift, and every
// mole's row with its track), so the folders are the record and the database an index that can
// always be made again from them.
//
// Format (JSON object, "format": "varnel-home comparison", "version": 1):
//   id, region, saved_at, pixels_per_mm, crop_baseline, crop_followup (names in the folder),
//   baseline / followup: {hash, file (relative to the history folder), bytes, date, angle,
//                         scale, photo_ppm},
//   conspicuity_limit, skin_tone (copies, for a reader of the file), crops, results,
//   record (base64), baseline_moles, followup_moles, conspicuous_count,
//   moles: [{side, result_id, partner, crop_x, crop_y, photo_x, photo_y, area_mm2,
//            diameter_mm, contrast, state, score_suspicious, conspicuous, track,
//            thumbnail (name in the folder, "" for none), thumb: [x, y, w, h]}]
#include "history/ComparisonFiles.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QSqlDatabase;

namespace varnel {

inline constexpr const char* ManifestName = "manifest.json";

// How the manifests and the rows write a date: UTC, ISO 8601 with milliseconds; empty when
// the date is not known.
QString HistoryDateText(const QDateTime& dt);

// What a save knows of a comparison beyond its input: its number, the region's name as kept,
// the stored photographs with each one's pixels per millimetre, every mole's track and the
// thumbnail sheet.
struct ManifestParts {
    qint64 id = 0;
    QString region;
    const StoredPhotograph* photographs[2] = {nullptr, nullptr};
    double photoPpm[2] = {0, 0};
    std::vector<qint64> tracks;  // index for index with the input's moles
    ThumbnailSheet sheet;
    QDateTime savedAt;
};

// The manifest of a comparison being saved.
QJsonObject NewManifest(const HistoryComparisonInput& in, const ManifestParts& parts);

// The manifest of the folder `folder` (absolute); empty when it has none or it cannot be read.
QJsonObject ReadManifest(const QString& folder);

// The manifest of comparison `id` as the database `db` (of any version of the history's tables)
// holds it; empty when it has no such comparison or cannot be read.
QJsonObject ManifestFromRows(QSqlDatabase& db, qint64 id);

// Track ids a rebuild had to give another number (region, stored id) -> id in the new index.
using TrackRenumbering = std::map<std::pair<QString, qint64>, qint64>;

// Adds the rows of one comparison whose folder is `folder` (relative to the history folder) to
// `db`, inside the caller's transaction. The manifest's comparison and track ids are kept where
// they are free. The id in the index, or nothing with `error` set.
std::optional<qint64> IndexComparison(QSqlDatabase& db, const QJsonObject& manifest, const QString& folder,
                                      TrackRenumbering& tracks, QString& error);

} // namespace varnel
