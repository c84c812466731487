/*
 * Creates and upgrades the history database. The statements of version 1 and of the step to
 * version 2 are kept as plain SQL lists. MigrateHistorySchema reads SQLite's user_version, appends
 * each step the file still lacks and runs them all in one transaction. Each step ends by stamping
 * user_version itself, so the stored number moves only together with that step's statements.
 */
#include "history/HistorySchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace varnel {

// Seven statements: the five tables, one index, and the version stamp last. In moles, only partner
// and score_suspicious may be NULL; in comparisons, only record may.
QStringList HistorySchemaV1()
{
    return {
        QStringLiteral("CREATE TABLE regions (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, created TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE photographs (hash TEXT PRIMARY KEY, file TEXT NOT NULL, bytes INTEGER NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE comparisons (id INTEGER PRIMARY KEY, region_id INTEGER NOT NULL REFERENCES regions(id), "
            "folder TEXT NOT NULL UNIQUE, baseline_hash TEXT NOT NULL REFERENCES photographs(hash), "
            "followup_hash TEXT NOT NULL REFERENCES photographs(hash), baseline_date TEXT NOT NULL, "
            "followup_date TEXT NOT NULL, baseline_angle INTEGER NOT NULL, followup_angle INTEGER NOT NULL, "
            "baseline_scale REAL NOT NULL, followup_scale REAL NOT NULL, baseline_photo_ppm REAL NOT NULL, "
            "followup_photo_ppm REAL NOT NULL, pixels_per_mm REAL NOT NULL, saved_at TEXT NOT NULL, "
            "crop_baseline TEXT NOT NULL, crop_followup TEXT NOT NULL, crops_json TEXT NOT NULL, "
            "results_json TEXT NOT NULL, record BLOB, baseline_moles INTEGER NOT NULL, "
            "followup_moles INTEGER NOT NULL, conspicuous_count INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE tracks (id INTEGER PRIMARY KEY, region_id INTEGER NOT NULL REFERENCES regions(id))"),
        QStringLiteral(
            "CREATE TABLE moles (id INTEGER PRIMARY KEY, comparison_id INTEGER NOT NULL REFERENCES comparisons(id), "
            "side INTEGER NOT NULL, result_id INTEGER NOT NULL, partner INTEGER, crop_x REAL NOT NULL, "
            "crop_y REAL NOT NULL, photo_x REAL NOT NULL, photo_y REAL NOT NULL, area_mm2 REAL NOT NULL, "
            "diameter_mm REAL NOT NULL, contrast REAL NOT NULL, state INTEGER NOT NULL, score_suspicious REAL, "
            "thumbnail TEXT NOT NULL, thumb_x INTEGER NOT NULL, thumb_y INTEGER NOT NULL, "
            "thumb_w INTEGER NOT NULL, thumb_h INTEGER NOT NULL, track_id INTEGER NOT NULL REFERENCES tracks(id))"),
        QStringLiteral("CREATE INDEX comparisons_region ON comparisons(region_id)"),
        QStringLiteral("PRAGMA user_version = 1"),
    };
}

namespace {

// Five statements. The new column starts at 0 for every row, and the UPDATE then sets it from the
// older state column: SQLite's comparison yields 1 where state is 2 (MoleState::Conspicuous) and 0
// for any other state.
QStringList StepTo2()
{
    return {
        QStringLiteral("ALTER TABLE moles ADD COLUMN conspicuous INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("UPDATE moles SET conspicuous = (state = 2)"),
        QStringLiteral("CREATE INDEX moles_comparison ON moles(comparison_id)"),
        QStringLiteral("CREATE INDEX moles_track ON moles(track_id)"),
        QStringLiteral("PRAGMA user_version = 2"),
    };
}

} // namespace

bool MigrateHistorySchema(QSqlDatabase& db, QString& error)
{
    QSqlQuery q(db);
    // A failure to read the version, or an empty result, ends the migration before anything is
    // written.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        error = q.lastError().text();
        return false;
    }
    const int version = q.value(0).toInt();
    // Ends the SELECT so no statement of this query is still active when the transaction begins
    // and the same query object runs the steps.
    q.finish();
    // A file already at, or above, the current version is left exactly as it is; nothing here
    // lowers a newer version.
    if (version >= HistorySchemaVersion)
        return true;
    QStringList steps;
    // Worked cases: a new file (version 0) gets V1 and then StepTo2, twelve statements; a
    // version-1 file gets only StepTo2's five.
    if (version < 1)
        steps += HistorySchemaV1();
    if (version < 2)
        steps += StepTo2();
    if (!db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    for (const QString& statement : steps)
        if (!q.exec(statement)) {
            error = q.lastError().text();
            db.rollback();
            return false;
        }
    // A failed commit is rolled back as well, so the caller sees the file as it was and the text
    // of the commit's error.
    if (!db.commit()) {
        error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

} // namespace varnel
