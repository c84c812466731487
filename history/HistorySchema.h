#pragma once
// The tables of the mole history and how a database of an older version is brought up to date.
//
// The version is SQLite's user_version. A new database is created with the statements of
// version 1 and then brought up step by step, exactly as an old file is, so every step is
// taken on every machine.
//
// Version 1:
//   regions(id, name UNIQUE, created)
//   photographs(hash PRIMARY KEY (SHA-256, hex), file (relative to the library), bytes)
//   comparisons(id, region_id, folder, baseline_hash, followup_hash, baseline_date,
//               followup_date, baseline_angle, followup_angle, baseline_scale, followup_scale,
//               baseline_photo_ppm, followup_photo_ppm, pixels_per_mm, saved_at, crop_baseline,
//               crop_followup, crops_json, results_json, record, baseline_moles, followup_moles,
//               conspicuous_count)
//   tracks(id, region_id)
//   moles(id, comparison_id, side (0 baseline, 1 follow-up), result_id, partner, crop_x, crop_y,
//         photo_x, photo_y, area_mm2, diameter_mm, contrast, state, score_suspicious,
//         thumbnail (the comparison's thumbnail sheet), thumb_x, thumb_y, thumb_w, thumb_h
//         (the mole's rectangle in it; empty when it has none), track_id)
// Version 2: moles.conspicuous (the mole belongs to a pair flagged "Check"; filled from the
//   state of older rows) and the indexes the track queries use.
// Dates are ISO 8601 texts in UTC with milliseconds.
#include <QStringList>

class QSqlDatabase;

namespace varnel {

inline constexpr int HistorySchemaVersion = 2;

// The statements that create a version-1 database (kept so old files can be tested).
QStringList HistorySchemaV1();

// Brings `db` from its user_version up to HistorySchemaVersion in one transaction.
// False with `error` set when a step fails (the file is then as before).
bool MigrateHistorySchema(QSqlDatabase& db, QString& error);

} // namespace varnel
