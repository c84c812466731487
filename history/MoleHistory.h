#pragma once
// The mole history: every saved comparison of a body region, and every mole followed across
// the region's visits (history/HistoryTypes.h says what a visit and a track are).
//
// It lives in one library folder, by default "history" in the program's data folder
// (QStandardPaths::AppDataLocation); the environment variable VARNEL_HISTORY_DIR names another,
// and the folder may be a link to a folder elsewhere (another disk).
//   history.db                 SQLite database (Qt SQL, QSQLITE): regions, comparisons, moles
//   history.lock               locked (flock) while a program has the history open for writing
//   photographs/<sha256>.<ext> every photograph once, named by its content
//   comparisons/<folder>/      the crops of one comparison, the sheet of its moles' thumbnails
//                              and its manifest (history/ComparisonManifest.h)
//   backups/history-<date>.db  a copy of the database after each save, the last few kept
// Folders are 0700, files 0600; nothing is written outside the folder (SQLite keeps its
// temporary tables in memory).
//
// The comparison folders are the record; the database is an index of them. A save writes the
// files first, each whole (temporary name, fsync, rename), the comparison's folder with its
// manifest under a temporary name that is renamed when complete; then the rows, in one
// transaction. Killed at any moment, the history holds the whole comparison or nothing of it. A
// folder whose rows are missing (a save killed after its rename, a lost or damaged database) is
// indexed again from its manifest when the history is opened for writing. Clean-up removes only
// what carries this program's own temporary names; nothing the person saved goes except by
// deleteVisit() and deleteRegion().
//
// Opening: a database another program keeps busy is waited for (busyTimeout()), then reported
// busy and left alone; a file that cannot be read or written is reported, naming it, and left
// alone. A file SQLite finds damaged, whose full check fails (after index repair), that is cut
// short or that belongs to another program is moved aside (never deleted) to
// "history.db.damaged-<date>" and the index is rebuilt from the folders; while another program
// holds the lock, the history opens read-only; a file of an older version is brought up to date;
// a file of a newer version is opened read-only. messages() says each of these in the person's
// language.
#include "history/HistoryTypes.h"

#include <QSqlDatabase>
#include <QStringList>
#include <memory>

namespace varnel {

class HistoryLock;

// What --history check finds (MoleHistory::inspect()).
struct HistoryInspection {
    enum class State {
        Sound,     // the database is whole and agrees with the folders
        Problems,  // damaged or missing database, or files and rows that do not agree
        Busy,      // another program keeps the database busy
        Unusable,  // the folder or the database cannot be read
    };
    State state = State::Sound;
    QStringList lines;  // what was found, one finding each, in the person's language
};

class MoleHistory {
public:
    // The library folder when none is given: $VARNEL_HISTORY_DIR, else AppDataLocation/history.
    static QString DefaultFolder();
    // Whether `folder` holds a history (its database, or comparison folders to rebuild it from).
    static bool Exists(const QString& folder = DefaultFolder());

    explicit MoleHistory(QString folder = DefaultFolder());
    ~MoleHistory();
    MoleHistory(const MoleHistory&) = delete;
    MoleHistory& operator=(const MoleHistory&) = delete;

    // How long a database another program keeps busy is waited for (milliseconds).
    void setBusyTimeout(int ms) { m_busyTimeoutMs = ms; }
    int busyTimeout() const { return m_busyTimeoutMs; }

    // Opens (creating when missing) the history. False when it cannot be used at all; see
    // error(). messages() lists what the person should be told even when it opened.
    bool open();
    bool isOpen() const { return m_open; }
    bool isReadOnly() const { return m_readOnly; }
    QString folder() const { return m_folder; }
    QStringList messages() const { return m_messages; }
    QString error() const { return m_error; }
    // The last open() failed because another program kept the database busy: try again later.
    bool isBusy() const { return m_busy; }

    // Saves one comparison; its id, or nothing with error() set (the history is then as before).
    std::optional<qint64> save(const HistoryComparisonInput& input);
    // The PNG bytes a save stores for a crop (lossless, fast zlib level); empty when encoding
    // failed. Thread-safe: a caller may encode the crops ahead of the save.
    static QByteArray encodeCrop(const QImage& crop);

    std::vector<HistoryRegion> regions() const;
    // Every mole the region ever had, in the order of its first visit.
    std::vector<MoleTrack> tracks(const QString& region) const;
    std::optional<StoredComparison> comparison(qint64 id) const;
    // A mole's thumbnail cut from its comparison's sheet; null when it has none.
    static QImage thumbnail(const MoleObservation& mole);

    // Remove a visit or a whole region with their files; photographs no other comparison uses
    // go too. False with error() set when nothing was removed.
    bool deleteVisit(qint64 comparisonId);
    bool deleteRegion(const QString& region);

    // Writes into `folder` (created when missing): moles.csv (one row per mole and visit),
    // visit-<n>/results.json and crops.json of each comparison, photographs/ with the region's
    // photographs and export.json naming the region. The rows are read in one snapshot. An
    // existing folder keeps its mode; it must be empty or hold an earlier export of the same
    // region, which is then replaced whole. False with error() set.
    bool exportRegion(const QString& region, const QString& folder);
    // Whether exportRegion() would write into `folder` for `region`: it is missing, empty, or
    // holds an earlier export of that region.
    static bool IsExportTarget(const QString& folder, const QString& region);

    // Makes the index again from the comparison folders (and, for a folder without manifest,
    // from the rows of `from`, the file moved aside or the backups). The database it replaces is
    // kept beside it. Needs the history open for writing. The number of comparisons indexed, or
    // nothing with error() set; unindexed() lists the folders it could not index.
    std::optional<int> rebuild(const QString& from = QString());
    QStringList unindexed() const { return m_unindexed; }

    // The state of the history without changing anything: database, files, what does not match.
    HistoryInspection inspect() const;

    // Problems of the stored history: rows pointing at missing files, comparisons without all
    // their moles. Empty when consistent.
    QStringList verify() const;

private:
    enum class Health { Good, Busy, Unusable, Damaged, Foreign };
    bool openDatabase(bool readOnly);
    Health examine(bool full, QString& why);
    bool openForWriting();
    bool openReadOnly();
    QString moveAside(const QString& kind);
    std::optional<int> indexFolders(const QStringList& sources);
    void writeMissingManifests();
    void writeBackup();
    void closeDatabase();
    bool removeComparisons(const std::vector<qint64>& ids, std::optional<qint64> regionId);
    void removeTemporaries();
    QString absolute(const QString& relative) const;

    QString m_folder;
    QString m_connection;
    std::unique_ptr<HistoryLock> m_lock;
    int m_busyTimeoutMs = 8000;
    QStringList m_unindexed;
    bool m_open = false;
    bool m_readOnly = false;
    bool m_busy = false;
    QStringList m_messages;
    mutable QString m_error;
};

} // namespace varnel
