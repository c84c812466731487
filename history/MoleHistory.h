#pragma once
// The mole history: every saved comparison of a body region, and every mole followed across
// the region's visits (history/HistoryTypes.h says what a visit and a track are).
//
// It lives in one library folder, by default "history" in the program's data folder
// (QStandardPaths::AppDataLocation); the environment variable VARNEL_HISTORY_DIR names another.
//   history.db                 SQLite database (Qt SQL, QSQLITE): regions, comparisons, moles
//   history.lock               held while a program has the history open for writing
//   photographs/<sha256>.<ext> every photograph once, named by its content
//   comparisons/<folder>/      the crops of one comparison and the sheet of its moles'
//                              thumbnails (one picture, so a save writes few files)
// Folders are 0700, files 0600; nothing is written outside the folder (SQLite keeps its
// temporary tables in memory).
//
// Safety of a save: the files come first, each whole (temporary name, fsync, rename), the
// comparison's folder under a temporary name that is renamed when complete; then the rows, in
// one transaction. Killed at any moment, the history holds the whole comparison or nothing of
// it; files a killed save left behind are removed the next time the history is opened for
// writing.
// Opening: a database file that SQLite cannot read or whose check fails is moved aside (never
// deleted) to "history.db.damaged-<date>" and a new history starts; while another program
// holds the lock, the history opens read-only; a file of an older version is brought up to
// date; a file of a newer version is opened read-only. messages() says each of these in the
// person's language.
#include "history/HistoryTypes.h"

#include <QLockFile>
#include <QSqlDatabase>
#include <QStringList>
#include <memory>

namespace varnel {

class MoleHistory {
public:
    // The library folder when none is given: $VARNEL_HISTORY_DIR, else AppDataLocation/history.
    static QString DefaultFolder();

    explicit MoleHistory(QString folder = DefaultFolder());
    ~MoleHistory();
    MoleHistory(const MoleHistory&) = delete;
    MoleHistory& operator=(const MoleHistory&) = delete;

    // Opens (creating when missing) the history. False when it cannot be used at all; see
    // error(). messages() lists what the person should be told even when it opened.
    bool open();
    bool isOpen() const { return m_open; }
    bool isReadOnly() const { return m_readOnly; }
    QString folder() const { return m_folder; }
    QStringList messages() const { return m_messages; }
    QString error() const { return m_error; }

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
    // visit-<n>/results.json and crops.json of each comparison, and photographs/ with the
    // region's photographs. False with error() set.
    bool exportRegion(const QString& region, const QString& folder);

    // Problems of the stored history: rows pointing at missing files, comparisons without all
    // their moles. Empty when consistent.
    QStringList verify() const;

private:
    bool openDatabase(bool readOnly);
    bool openOrMoveAside();
    void closeDatabase();
    bool removeComparisons(const std::vector<qint64>& ids, std::optional<qint64> regionId);
    void collectGarbage();
    QString absolute(const QString& relative) const;

    QString m_folder;
    QString m_connection;
    std::unique_ptr<QLockFile> m_lock;
    bool m_open = false;
    bool m_readOnly = false;
    QStringList m_messages;
    mutable QString m_error;
};

} // namespace varnel
