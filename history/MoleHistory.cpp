/*
 * Keeps the mole history: a folder of content-named photographs, one folder per comparison
 * carrying its manifest, and an SQLite index of them. open() makes the folders private and takes
 * the lock. Holding the lock, it checks the database, moves a damaged or foreign file aside,
 * migrates it and indexes comparison folders the index lacks, from their manifests or from older
 * database files; otherwise it opens read-only. save() writes files before rows and
 * removeComparisons() rows before files, and each successful change is followed by a backup. All
 * queries go through the connection named m_connection.
 */
#include "history/MoleHistory.h"

#include "QLib/QJobPool.h"

#include "history/ComparisonFiles.h"
#include "history/ComparisonManifest.h"
#include "history/HistoryLock.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"
#include "history/RegionExport.h"
#include "history/TrackLinker.h"
#include "history/PrivateFiles.h"
#include "history/TimelineVerdict.h"
#include "platform/core/Translate.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace varnel {

namespace {

constexpr const char* DatabaseName = "history.db";
constexpr const char* LockName = "history.lock";
constexpr const char* BackupFolder = "backups";
// writeBackup keeps this many history-*.db files in the backup folder and removes the older ones
// by name order.
constexpr int BackupsKept = 5;

// Stored dates are ISO UTC texts with milliseconds; a valid one is shown in local time, and an
// invalid one is passed on invalid.
QDateTime ParseDate(const QVariant& v)
{
    QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return dt.isValid() ? dt.toLocalTime() : dt;
}

// Pixels per millimetre of each photograph in its own pixels. The crops have `ppm`; the
// follow-up picture is the crops' frame, the baseline picture is brought onto it by the
// transformation, whose scale is the square root of its determinant.
void PhotographScales(const HistoryComparisonInput& in, double& baselinePpm, double& followupPpm)
{
    // A missing trafo counts as the identity (a11 = a22 = 1, a12 = a21 = 0, determinant 1).
    // Example: a11 = a22 = 2 with no shear gives determinant 4 and pictureScale 2; at 20 px/mm
    // with a baseline scaleFactor of 0.5 that is 20 / 2 / 0.5 = 20 px/mm.
    const QJsonObject t = in.crops.value(QStringLiteral("trafo")).toObject();
    const double det = std::abs(t.value(QStringLiteral("a11")).toDouble(1) * t.value(QStringLiteral("a22")).toDouble(1)
                                - t.value(QStringLiteral("a12")).toDouble(0) * t.value(QStringLiteral("a21")).toDouble(0));
    // A zero determinant falls back to 1, as do non-positive scale factors below, so none of the
    // divisions is by zero.
    const double pictureScale = det > 0 ? std::sqrt(det) : 1.0;
    followupPpm = in.pixelsPerMm / (in.followup.scaleFactor > 0 ? in.followup.scaleFactor : 1.0);
    baselinePpm = in.pixelsPerMm / pictureScale / (in.baseline.scaleFactor > 0 ? in.baseline.scaleFactor : 1.0);
}


// A read-only connection to another database file (one moved aside, a backup), closed and
// removed with this object.
class SourceDatabase {
public:
    // Each object registers its own uniquely named connection, so several files can be open at
    // once next to m_connection. A missing path or a folder counts as not open without asking
    // SQLite.
    explicit SourceDatabase(const QString& path, int busyMs)
        : m_name(QStringLiteral("varnel-history-source-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
        m_open = QFileInfo(path).isFile() && db.open();
    }
    // The inner scope ends the handle before removeDatabase, for the reason closeDatabase gives.
    ~SourceDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    SourceDatabase(const SourceDatabase&) = delete;
    SourceDatabase& operator=(const SourceDatabase&) = delete;
    bool isOpen() const { return m_open; }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
};

// Called right after the failing system call, so errno still holds that call's error.
QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The first words of an integrity check that a REINDEX repairs.
bool IndexProblem(const QString& line)
{
    // Compiled once for all calls; a match anywhere in the line counts.
    static const QRegularExpression index(QStringLiteral("(missing from index|wrong # of entries in index|non-unique entry in "
                                                         "index|in UNIQUE index)"));
    return index.match(line).hasMatch();
}

// Hidden and system entries are included, so dot-named leftovers are listed too.
const QDir::Filters AllEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace

QString MoleHistory::DefaultFolder()
{
    // VARNEL_HISTORY_DIR, when set and not empty, replaces the standard application data location.
    const QString env = qEnvironmentVariable("VARNEL_HISTORY_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history");
}

// Without QDir::Hidden, dot-named folders such as unfinished saves are not listed, so they alone
// do not make a history exist.
bool MoleHistory::Exists(const QString& folder)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(QLatin1String(DatabaseName)))
           || !QDir(dir.filePath(QLatin1String(ComparisonFolder))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

// The path is made absolute and cleaned once; the connection name is unique, so two MoleHistory
// objects in one process never share a connection.
MoleHistory::MoleHistory(QString folder)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
      m_connection(QStringLiteral("varnel-history-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

MoleHistory::~MoleHistory()
{
    closeDatabase();
}

// Plain concatenation of the folder and a library-relative path as the rows store it.
QString MoleHistory::absolute(const QString& relative) const
{
    return m_folder + QLatin1Char('/') + relative;
}

void MoleHistory::closeDatabase()
{
    // No QSqlDatabase or QSqlQuery of this connection may live past this point: removing a
    // connection in use only warns, and the warning would reach the person.
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}

bool MoleHistory::openDatabase(bool readOnly)
{
    closeDatabase();
    const QString path = absolute(QLatin1String(DatabaseName));
    // QFileInfo::exists follows links, so a dangling link reads as missing; the isSymLink test
    // keeps it from being taken for a new file. O_EXCL and O_NOFOLLOW make the creation fail
    // rather than follow or reuse anything in its place.
    if (!readOnly && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        // Created private before SQLite sees it; SQLite gives its journal the same mode.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_error = _("The history file %1 cannot be created (%2). Nothing was changed; check that the folder can be "
                        "written and the disk has room.")
                          .arg(path, SystemError(errno));
            return false;
        }
        ::close(fd);
    }
    // Reset to owner read and write on every writable opening, for an existing file too.
    if (!readOnly)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs);
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        // The failed connection stays registered; the next closeDatabase removes it, since it
        // checks contains().
        if (!db.open()) {
            m_error = _("The history file %1 cannot be opened: %2").arg(path, db.lastError().text());
            return false;
        }
        QSqlQuery q(db);
        // Temporary tables and indexes stay in memory: nothing of the history leaves its folder.
        q.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        // SQLite keeps foreign keys off per connection unless asked, so the schema's REFERENCES
        // are enforced only from here on.
        q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    m_open = true;
    return true;
}

// Busy and unreadable are told apart from damage by SQLite's own error codes; only a file
// SQLite calls corrupt or no database, whose check fails, that is cut short or that has
// another program's tables is damaged. An index error is repaired first. The full check reads
// every page and index entry; the quick one skips the indexes' agreement with their tables.
MoleHistory::Health MoleHistory::examine(bool full, QString& why)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // The low byte of the native code decides; the error text becomes `why` in every case.
    auto classify = [&](const QSqlError& e) {
        why = e.text();
        switch (e.nativeErrorCode().toInt() & 0xff) {
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return Health::Busy;
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return Health::Damaged;
        default: // permissions, input/output errors, a file that cannot be opened: not damage
            return Health::Unusable;
        }
    };
    // At most 40 problem lines are read; a sound file answers the single line "ok".
    auto check = [&](QStringList& problems) {
        problems.clear();
        if (!q.exec(full ? QStringLiteral("PRAGMA integrity_check(40)") : QStringLiteral("PRAGMA quick_check(40)")))
            return false;
        while (q.next())
            problems << q.value(0).toString();
        return true;
    };
    QStringList problems;
    // A check that cannot even run says nothing about damage by itself, so its error code decides.
    if (!check(problems))
        return classify(q.lastError());
    // SQLite never leaves a file that is not a whole number of its pages; such a file was cut,
    // and what is lost with its end is not known: it is rebuilt, not repaired in place.
    qint64 pageSize = 0, pages = 0;
    if (q.exec(QStringLiteral("PRAGMA page_size")) && q.next())
        pageSize = q.value(0).toLongLong();
    if (q.exec(QStringLiteral("PRAGMA page_count")) && q.next())
        pages = q.value(0).toLongLong();
    q.finish();
    const qint64 size = QFileInfo(absolute(QLatin1String(DatabaseName))).size();
    if (pageSize > 0 && size != pageSize * pages) {
        why = QStringLiteral("cut short");
        return Health::Damaged;
    }
    // Repair is tried only when every line is an index problem; the check after REINDEX must then
    // give exactly "ok", otherwise the file is damaged with its problems joined into `why`.
    if (problems != QStringList{QStringLiteral("ok")}) {
        if (std::all_of(problems.begin(), problems.end(), IndexProblem) && q.exec(QStringLiteral("REINDEX"))
            && check(problems) && problems == QStringList{QStringLiteral("ok")}) {
            m_messages << _("The index of the history file %1 was damaged and has been repaired; nothing was lost.")
                              .arg(absolute(QLatin1String(DatabaseName)));
        } else {
            why = problems.join(QStringLiteral("; "));
            return Health::Damaged;
        }
    }
    QSet<QString> tables;
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return classify(q.lastError());
    while (q.next())
        tables.insert(q.value(0).toString());
    int version = 0;
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
        version = q.value(0).toInt();
    // A brand-new file has no tables and version 0 and counts as Good. Our three tables with
    // version 0, or any tables or a version without them, count as Foreign.
    const bool ours = tables.contains(QStringLiteral("comparisons")) && tables.contains(QStringLiteral("moles"))
                      && tables.contains(QStringLiteral("regions"));
    if ((!tables.isEmpty() || version != 0) && !(ours && version > 0)) {
        why = QStringLiteral("foreign tables");
        return Health::Foreign;
    }
    return Health::Good;
}

QString MoleHistory::moveAside(const QString& kind)
{
    const QString path = absolute(QLatin1String(DatabaseName));
    // Local time to the second; a second file moved aside in the same second gets -2, -3 and so
    // on, and a dangling link already holding the name also counts as taken.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QLatin1Char('.') + kind + QLatin1Char('-') + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QLatin1Char('.') + kind + QLatin1Char('-') + stamp + QLatin1Char('-') + QString::number(n);
    // A failed rename returns an empty string and leaves errno for the caller's message.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return QString();
    // A journal belongs to the file it was written for.
    const QString journal = path + QStringLiteral("-journal");
    // A failed journal rename is not reported; the database file has already moved.
    if (QFileInfo::exists(journal))
        ::rename(QFile::encodeName(journal).constData(), QFile::encodeName(aside + QStringLiteral("-journal")).constData());
    SyncFolder(m_folder);
    return aside;
}

bool MoleHistory::open()
{
    // Every opening starts from nothing: the connection, the messages, the read-only and busy
    // flags and the previous lock are all dropped.
    closeDatabase();
    m_messages.clear();
    m_error.clear();
    m_unindexed.clear();
    m_busy = false;
    m_readOnly = false;
    m_lock.reset();
    // The history folder may be a link to a folder elsewhere (moved to another disk); the
    // folders and files inside it are never links.
    const QFileInfo root(m_folder);
    // The link is resolved once, so every later path names the real folder.
    if (root.isSymLink() && root.isDir())
        m_folder = root.canonicalFilePath();
    // Either of the two subfolders failing ends the opening just as the root does.
    if (!MakePrivateFolder(m_folder) || !MakePrivateFolder(absolute(QLatin1String(PhotographFolder)))
        || !MakePrivateFolder(absolute(QLatin1String(ComparisonFolder)))) {
        m_error = _("The history folder %1 cannot be created or is not a folder you may use. Check the folder and its "
                    "permissions, then try again.")
                      .arg(m_folder);
        return false;
    }
    const QString lockPath = absolute(QLatin1String(LockName));
    auto lock = std::make_unique<HistoryLock>();
    switch (lock->acquire(lockPath)) {
    case HistoryLock::State::Held:
        m_lock = std::move(lock);
        // Creating and renaming files needs write and search permission on the folder; without
        // them the lock is given up, since this program will not write.
        if (::access(QFile::encodeName(m_folder).constData(), W_OK | X_OK) == 0)
            return openForWriting();
        m_lock.reset();
        m_readOnly = true;
        m_messages << _("The history folder %1 cannot be written (%2). The history is opened read-only: nothing can be "
                        "saved or deleted until the folder can be written again.")
                          .arg(m_folder, SystemError(errno));
        return openReadOnly();
    case HistoryLock::State::Taken:
        m_readOnly = true;
        m_messages << _("Another Varnel Home program is using the history. It is opened read-only here: "
                        "nothing can be saved or deleted until the other program is closed.");
        return openReadOnly();
    case HistoryLock::State::Unusable:
        break;
    }
    m_readOnly = true;
    m_messages << _("The lock file %1 of the history cannot be used (%2). The history is opened read-only: nothing can "
                    "be saved or deleted until the file can be made again (remove what is in its place, free some disk "
                    "space or make the folder writable).")
                      .arg(lockPath, lock->reason());
    return openReadOnly();
}

bool MoleHistory::openReadOnly()
{
    const QString path = absolute(QLatin1String(DatabaseName));
    // A read-only opening never creates the file, so a missing one fails here.
    if (!QFileInfo::exists(path)) {
        m_error = _("The history is in use by another program and has no file yet.");
        return false;
    }
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0) {
        m_error = _("The history file %1 cannot be read (%2). Nothing was changed; give your user account access to it, "
                    "then try again.")
                      .arg(path, SystemError(errno));
        return false;
    }
    if (!openDatabase(true))
        return false;
    QString failure;
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        // This is the first statement that reads the file, so a busy or unreadable file shows up
        // here rather than at open.
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
            // m_busy lets a caller tell a busy file, worth retrying, from one that cannot be read.
            m_busy = code == 5 || code == 6;
            failure = m_busy ? _("The history file %1 is kept busy by another program. Nothing was changed; try again in a "
                                 "moment.")
                                   .arg(path)
                             : _("The history file %1 cannot be read: %2").arg(path, q.lastError().text());
        }
    }
    if (!failure.isEmpty()) {
        // Closed again so no half-usable connection remains after a failure.
        closeDatabase();
        m_error = failure;
        return false;
    }
    return true;
}

bool MoleHistory::openForWriting()
{
    const QString path = absolute(QLatin1String(DatabaseName));
    struct stat st {};
    // lstat does not follow links, so a link at the path counts as not a plain file.
    const bool exists = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        m_error = _("The history file %1 is not a plain file (a folder or a link is in its place). Nothing was changed; "
                    "move it away, then try again.")
                      .arg(path);
        return false;
    }
    if (exists && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0) {
        m_error = _("The history file %1 cannot be read or written (%2). Nothing was changed; give your user account read "
                    "and write access to it, then try again.")
                      .arg(path, SystemError(errno));
        return false;
    }
    // A file of no bytes (the database was being created when the power went) is a new history.
    const bool fresh = !exists || st.st_size == 0;
    if (!openDatabase(false))
        return false;
    // The full check where the quick one cannot see: after a program ended while holding the
    // history, and before the first write of each session (this program's first opening).
    static std::mutex guard;
    // Shared by every MoleHistory in the process and guarded by the mutex, so each folder gets one
    // full check per process unless the lock reports an unclean end.
    static QSet<QString> checked;
    bool full = m_lock->uncleanEnd();
    {
        const std::lock_guard<std::mutex> hold(guard);
        full = full || !checked.contains(m_folder);
    }
    QString why, aside;
    const Health health = fresh ? Health::Good : examine(full, why);
    // Busy and Unusable are not recorded, so the next opening checks fully again; Damaged and
    // Foreign are, since their file is replaced.
    if (health == Health::Good || health == Health::Damaged || health == Health::Foreign) {
        const std::lock_guard<std::mutex> hold(guard);
        checked.insert(m_folder);
    }
    if (health == Health::Busy) {
        closeDatabase();
        m_busy = true;
        m_error = _("The history file %1 is kept busy by another program. Nothing was changed; try again in a moment.").arg(path);
        return false;
    }
    if (health == Health::Unusable) {
        closeDatabase();
        m_error = _("The history file %1 cannot be read (%2). Nothing was changed.").arg(path, why);
        return false;
    }
    if (health == Health::Damaged || health == Health::Foreign) {
        closeDatabase();
        // After the move the path is empty, so openDatabase creates a new private file, which
        // migration then fills with the schema.
        aside = moveAside(health == Health::Foreign ? QStringLiteral("foreign") : QStringLiteral("damaged"));
        if (aside.isEmpty()) {
            m_error = _("The history file %1 is damaged and cannot be moved aside (%2). Nothing was changed; make the "
                        "folder %3 writable, then try again.")
                          .arg(path, SystemError(errno), m_folder);
            return false;
        }
        if (!openDatabase(false))
            return false;
    }
    int version = 0;
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            version = q.value(0).toInt();
    }
    if (version > HistorySchemaVersion) {
        m_messages << _("The history was written by a newer version of Varnel Home. It is opened read-only.");
        m_lock.reset();
        m_readOnly = true;
        // The lock is dropped and the connection reopened read-only, so migration never touches a
        // newer file.
        return openDatabase(true);
    }
    QString error;
    bool migrated = false;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        migrated = MigrateHistorySchema(db, error);
    }
    if (!migrated) {
        closeDatabase();
        m_error = _("The history file %1 cannot be brought up to date: %2").arg(path, error);
        return false;
    }
    // Folders the index does not name: a save killed after its folder was complete, or an index
    // that was lost. The file moved aside and the backups are asked about folders of older
    // versions, which have no manifest.
    const std::optional<int> added = indexFolders({});
    // A failed indexing pass counts as none indexed here; the folders it could not take are in
    // m_unindexed.
    const int indexed = added.value_or(0);
    // At most one of these three messages is added; a fresh file with no folders to index gets
    // none.
    if (health == Health::Damaged)
        m_messages << _("The history file was damaged and could not be read. It was moved aside to %1, and the history was "
                        "rebuilt from its comparison folders (%2 comparisons).")
                          .arg(aside)
                          .arg(indexed);
    else if (health == Health::Foreign)
        m_messages << _("The file %1 was not a history of Varnel Home. It was moved aside to %2, and the history was rebuilt "
                        "from its comparison folders (%3 comparisons).")
                          .arg(path, aside)
                          .arg(indexed);
    else if (fresh && indexed > 0)
        m_messages << _("The history file %1 was missing or empty; the history was rebuilt from its comparison folders (%2 "
                        "comparisons).")
                          .arg(path)
                          .arg(indexed);
    if (!m_unindexed.isEmpty())
        m_messages << _("%1 comparison folders in %2 could not be indexed and were left as they are; "
                        "\"varnel-home --history check\" lists them.")
                          .arg(m_unindexed.size())
                          .arg(absolute(QLatin1String(ComparisonFolder)));
    // Manifests are written before the temporaries are removed; removeTemporaries also clears the
    // half-written files of a manifest write.
    writeMissingManifests();
    removeTemporaries();
    return true;
}

std::optional<int> MoleHistory::indexFolders(const QStringList& explicitSources)
{
    // Cleared here, so the list always describes this pass alone.
    m_unindexed.clear();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSet<QString> indexed;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT folder FROM comparisons")))
            return std::nullopt;
        while (q.next())
            indexed.insert(q.value(0).toString());
    }
    const QString prefix = QLatin1String(ComparisonFolder) + QLatin1Char('/');
    QStringList missing;
    // Dot-named folders are unfinished saves or deletions and are never indexed.
    for (const QString& name : QDir(absolute(QLatin1String(ComparisonFolder))).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.startsWith(QLatin1Char('.')) && !indexed.contains(prefix + name))
            missing << prefix + name;
    if (missing.isEmpty())
        return 0;
    // A folder without manifest is looked up in the other database files, newest backup first.
    QStringList sources = explicitSources;
    // Backup names carry a fixed-width, year-first stamp, so reverse name order is newest first.
    // The explicit sources come before the backups, and the moved-aside files after them.
    QStringList backups = QDir(absolute(QLatin1String(BackupFolder))).entryList({QStringLiteral("history-*.db")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& b : backups)
        sources << absolute(QLatin1String(BackupFolder) + QLatin1Char('/') + b);
    for (const QString& aside : QDir(m_folder).entryList({QStringLiteral("history.db.*")}, QDir::Files, QDir::Name | QDir::Reversed))
        if (!aside.endsWith(QLatin1String("-journal")))
            sources << absolute(aside);
    // Sources are opened lazily, one per index, and kept for later folders; a source no folder
    // reaches is never opened.
    std::vector<std::unique_ptr<SourceDatabase>> opened;
    struct Found {
        QString folder;
        QJsonObject manifest;
    };
    std::vector<Found> found;
    for (const QString& folder : missing) {
        // The folder's own manifest comes first; the sources are asked only while none has been
        // found.
        QJsonObject manifest = ReadManifest(absolute(folder));
        for (int s = 0; manifest.isEmpty() && s < sources.size(); ++s) {
            if (std::size_t(s) >= opened.size())
                opened.push_back(std::make_unique<SourceDatabase>(sources[s], m_busyTimeoutMs));
            if (!opened[std::size_t(s)]->isOpen())
                continue;
            QSqlDatabase source = opened[std::size_t(s)]->database();
            QSqlQuery q(source);
            q.prepare(QStringLiteral("SELECT id FROM comparisons WHERE folder = ?"));
            q.addBindValue(folder);
            if (q.exec() && q.next()) {
                const qint64 id = q.value(0).toLongLong();
                // The lookup is ended before ManifestFromRows queries the same source connection.
                q.finish();
                manifest = ManifestFromRows(source, id);
                // A damaged file may answer in part: only a comparison with all its moles counts.
                if (manifest.value(QStringLiteral("moles")).toArray().size()
                    != manifest.value(QStringLiteral("baseline_moles")).toInt() + manifest.value(QStringLiteral("followup_moles")).toInt())
                    manifest = QJsonObject();
                // From now on the folder carries its own record.
                if (!manifest.isEmpty())
                    WritePrivateFile(absolute(folder) + QLatin1Char('/') + QLatin1String(ManifestName),
                                     QJsonDocument(manifest).toJson());
            }
        }
        if (manifest.isEmpty())
            m_unindexed << absolute(folder);
        else
            found.push_back({folder, manifest});
    }
    // Every source connection is closed before the index is written.
    opened.clear();
    // saved_at is an ISO UTC text, so text order is saving order; equal times fall back to the id,
    // and stable_sort keeps the rest of the order as found.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const QString sa = a.manifest.value(QStringLiteral("saved_at")).toString();
        const QString sb = b.manifest.value(QStringLiteral("saved_at")).toString();
        return sa != sb ? sa < sb : a.manifest.value(QStringLiteral("id")).toInteger() < b.manifest.value(QStringLiteral("id")).toInteger();
    });
    if (found.empty())
        return 0;
    if (!db.transaction())
        return std::nullopt;
    int count = 0;
    // One renumbering is shared by every comparison of this pass.
    TrackRenumbering renumbered;
    {
        QSqlQuery q(db);
        for (const Found& f : found) {
            // Each comparison whole or not at all, without losing the others.
            q.exec(QStringLiteral("SAVEPOINT folder"));
            QString error;
            if (IndexComparison(db, f.manifest, f.folder, renumbered, error)) {
                q.exec(QStringLiteral("RELEASE folder"));
                ++count;
            } else {
                // ROLLBACK TO undoes only this folder's rows and leaves the savepoint open, so
                // RELEASE is still needed to end it.
                q.exec(QStringLiteral("ROLLBACK TO folder"));
                q.exec(QStringLiteral("RELEASE folder"));
                m_unindexed << absolute(f.folder);
            }
        }
    }
    // A failed commit discards every folder of the pass; the caller sees nullopt.
    if (!db.commit()) {
        db.rollback();
        return std::nullopt;
    }
    return count;
}

// Comparisons saved before folders carried their manifest get one from their rows.
void MoleHistory::writeMissingManifests()
{
    // All rows are collected and the query ended before ManifestFromRows uses the same connection.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    std::vector<std::pair<qint64, QString>> rows;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT id, folder FROM comparisons")))
            return;
        while (q.next())
            rows.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
    }
    for (const auto& [id, folder] : rows) {
        const QString path = absolute(folder);
        // A folder that is gone or already has a manifest is skipped.
        if (!QFileInfo(path).isDir() || QFileInfo::exists(path + QLatin1Char('/') + QLatin1String(ManifestName)))
            continue;
        const QJsonObject manifest = ManifestFromRows(db, id);
        if (!manifest.isEmpty())
            WritePrivateFile(path + QLatin1Char('/') + QLatin1String(ManifestName), QJsonDocument(manifest).toJson());
    }
}

// Only names this program gives its own unfinished writes: a comparison folder being built
// (".tmp-") or being deleted (".deleted-"), the temporary files of a whole-file write
// (".<name>.XXXXXX"), a database being rebuilt and a backup being made. Nothing else is
// touched, whatever the database names or not.
void MoleHistory::removeTemporaries()
{
    const QDir comparisons(absolute(QLatin1String(ComparisonFolder)));
    // Whole trees of unfinished saves and deletions go, whatever they contain.
    for (const QString& name : comparisons.entryList({QLatin1String(TemporaryPrefix) + QLatin1Char('*'), QStringLiteral(".deleted-*")}, AllEntries))
        RemoveTree(comparisons.filePath(name));
    // Inside each named comparison folder, only the hidden temporaries of a manifest write are
    // removed.
    for (const QString& folder : comparisons.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& name : QDir(comparisons.filePath(folder)).entryList({QStringLiteral(".manifest.json.*")}, QDir::Files | QDir::Hidden))
            QFile::remove(comparisons.filePath(folder + QLatin1Char('/') + name));
    const QDir photographs(absolute(QLatin1String(PhotographFolder)));
    // Every dot-file in the photographs folder counts as an unfinished copy.
    for (const QString& name : photographs.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        QFile::remove(photographs.filePath(name));
    // Matches leftover rebuild files (".history.db.rebuild-…") and any other dot-named whole-file
    // write of the database.
    for (const QString& name : QDir(m_folder).entryList({QStringLiteral(".history.db.*")}, QDir::Files | QDir::Hidden))
        QFile::remove(absolute(name));
    const QDir backups(absolute(QLatin1String(BackupFolder)));
    for (const QString& name : backups.entryList({QLatin1String(TemporaryPrefix) + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        QFile::remove(backups.filePath(name));
}

void MoleHistory::writeBackup()
{
    const QString folder = absolute(QLatin1String(BackupFolder));
    if (!MakePrivateFolder(folder))
        return;
    // A unique temporary name, since VACUUM INTO writes only into a file that does not exist yet.
    const QString temporary = folder + QLatin1Char('/') + QLatin1String(TemporaryPrefix)
                              + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".db");
    bool made = false;
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(temporary);
        made = q.exec();
    }
    // Every failure of a backup is silent; the change it follows has already been committed.
    if (!made) {
        QFile::remove(temporary);
        return;
    }
    ::chmod(QFile::encodeName(temporary).constData(), 0600);
    // UTC with milliseconds, fixed width, so name order is time order among backups.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString name = folder + QStringLiteral("/history-") + stamp + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder + QStringLiteral("/history-") + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".db");
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(name).constData()) != 0) {
        QFile::remove(temporary);
        return;
    }
    // The backups are this program's own copies: only the newest few are kept.
    const QStringList all = QDir(folder).entryList({QStringLiteral("history-*.db")}, QDir::Files, QDir::Name);
    // Example: seven backups remove the two first in name order, the oldest, and keep five.
    for (int i = 0; i + BackupsKept < all.size(); ++i)
        QFile::remove(folder + QLatin1Char('/') + all[i]);
}

QByteArray MoleHistory::encodeCrop(const QImage& crop)
{
    return EncodeHistoryPng(crop);
}

std::optional<qint64> MoleHistory::save(const HistoryComparisonInput& in)
{
    m_error.clear();
    if (!m_open || m_readOnly) {
        m_error = m_open ? _("The history is open read-only; the comparison was not saved.")
                         : _("The history is not open; the comparison was not saved.");
        return std::nullopt;
    }
    // Whitespace is collapsed, so "  Back   left " is saved as "Back left", the same form the
    // lookups compare against.
    const QString region = in.region.simplified();
    if (region.isEmpty()) {
        m_error = _("Name the body region to save the comparison under.");
        return std::nullopt;
    }
    // The negated test also rejects NaN.
    if (!(in.pixelsPerMm > 0)) {
        m_error = _("The comparison has no scale; it was not saved.");
        return std::nullopt;
    }
    HistoryStore store(QSqlDatabase::database(m_connection, false), absolute(QLatin1String(DatabaseName)));
    ComparisonFiles files(m_folder);
    // What this save made and no row names goes again when the save fails.
    auto fail = [&](const QString& error) -> std::optional<qint64> {
        files.discard();
        files.removeOwnPhotographs([&](const QString& file) { return store.photographNamed(file); });
        m_error = error;
        return std::nullopt;
    };

    // 1. The photographs, once each, named by their content.
    if (!files.storePhotographs(in))
        return fail(files.error());

    // 2. The rows the comparison will have, numbers included, so its manifest can be written
    // with its files.
    const std::optional<std::pair<qint64, qint64>> ids = store.nextIds();
    std::optional<PreviousVisit> previous;
    // The previous visit is found by the content hash of this baseline photograph, not by its file
    // name.
    if (!ids || !store.findPreviousVisit(region, files.photograph(0).hash, previous))
        return fail(store.error());
    ManifestParts parts;
    parts.id = ids->first;
    parts.region = region;
    parts.photographs[0] = &files.photograph(0);
    parts.photographs[1] = &files.photograph(1);
    PhotographScales(in, parts.photoPpm[0], parts.photoPpm[1]);
    TrackLinking linking;
    linking.nextTrack = ids->second;
    // Example: at 20 px/mm in the crops, two moles within one comparison may share a track up to
    // 20 px apart.
    linking.cropLimitPx = SameMoleDistanceMm * in.pixelsPerMm;
    if (previous) {
        linking.earlier = std::move(previous->moles);
        // Distances to the earlier moles are in that photograph's pixels, so its own scale is
        // used; a row without one (0) falls back to this comparison's baseline scale.
        linking.earlierLimitPx = SameMoleDistanceMm * (previous->followupPhotoPpm > 0 ? previous->followupPhotoPpm : parts.photoPpm[0]);
    }
    parts.tracks = LinkTracks(in.moles, linking);

    // 3. The comparison's own files, in a folder that gets its name only when it is complete.
    if (!files.writeCrops(in))
        return fail(files.error());
    std::optional<ThumbnailSheet> sheet = files.writeThumbnails(in.moles);
    if (!sheet)
        return fail(files.error());
    parts.sheet = std::move(*sheet);
    // Taken once, so the manifest and the rows made from it carry the same time.
    parts.savedAt = QDateTime::currentDateTimeUtc();
    const QJsonObject manifest = NewManifest(in, parts);
    if (!files.commit(manifest))
        return fail(files.error());

    // 4. The rows, in one transaction, made from the manifest as a rebuild makes them.
    const std::optional<qint64> id = store.add(manifest, files.folder());
    if (!id)
        return fail(store.error());
    // Runs only after the rows are committed.
    writeBackup();
    return id;
}

std::vector<HistoryRegion> MoleHistory::regions() const
{
    std::vector<HistoryRegion> out;
    // A closed history answers with no regions rather than an error.
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // Names are sorted without regard to case; ties go by id.
    if (!q.exec(QStringLiteral("SELECT id, name FROM regions ORDER BY name COLLATE NOCASE, id")))
        return out;
    std::map<qint64, std::size_t> index;
    while (q.next()) {
        index[q.value(0).toLongLong()] = out.size();
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), {}});
    }
    // followup_date is an ISO UTC text, so this order is oldest first, with saving order breaking
    // ties. If this query fails, the regions come back without visits.
    if (!q.exec(QStringLiteral("SELECT id, region_id, baseline_date, followup_date, saved_at, followup_moles, "
                               "conspicuous_count FROM comparisons ORDER BY followup_date, id")))
        return out;
    while (q.next()) {
        const auto it = index.find(q.value(1).toLongLong());
        // A comparison whose region was not listed is skipped.
        if (it == index.end())
            continue;
        out[it->second].visits.push_back({q.value(0).toLongLong(), ParseDate(q.value(2)), ParseDate(q.value(3)),
                                          ParseDate(q.value(4)), q.value(5).toInt(), q.value(6).toInt()});
    }
    return out;
}

std::vector<MoleTrack> MoleHistory::tracks(const QString& region) const
{
    std::vector<MoleTrack> out;
    const std::vector<HistoryRegion> all = regions();
    // The name is matched after simplified(), as it was stored.
    const auto r = std::find_if(all.begin(), all.end(), [&](const HistoryRegion& x) { return x.name == region.simplified(); });
    if (r == all.end())
        return out;
    std::map<qint64, int> visitIndex;
    for (std::size_t i = 0; i < r->visits.size(); ++i)
        visitIndex[r->visits[i].comparisonId] = int(i);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT m.track_id, m.comparison_id, m.side, m.photo_x, m.photo_y, m.diameter_mm, "
                             "m.area_mm2, m.contrast, m.state, m.thumbnail, m.thumb_x, m.thumb_y, m.thumb_w, "
                             "m.thumb_h FROM moles m JOIN comparisons c ON "
                             "c.id = m.comparison_id WHERE c.region_id = ?"));
    q.addBindValue(r->id);
    if (!q.exec())
        return out;
    // Track id, then visit index: both maps are ordered, so each track's visits come out in the
    // region's visit order.
    std::map<qint64, std::map<int, MoleTrackVisit>> byTrack;
    while (q.next()) {
        const auto v = visitIndex.find(q.value(1).toLongLong());
        if (v == visitIndex.end())
            continue;
        MoleTrackVisit& entry = byTrack[q.value(0).toLongLong()][v->second];
        const HistoryVisit& visit = r->visits[std::size_t(v->second)];
        entry.comparisonId = visit.comparisonId;
        entry.visitIndex = v->second;
        entry.baselineDate = visit.baselineDate;
        entry.followupDate = visit.followupDate;
        MoleObservation o;
        o.photoCentre = QPointF(q.value(3).toDouble(), q.value(4).toDouble());
        o.diameterMm = q.value(5).toDouble();
        o.areaMm2 = q.value(6).toDouble();
        o.contrast = q.value(7).toDouble();
        o.state = MoleStateFromNumber(q.value(8).toInt());
        const QString sheet = q.value(9).toString();
        if (!sheet.isEmpty()) {
            o.thumbnailSheet = absolute(sheet);
            o.thumbnailRect = QRect(q.value(10).toInt(), q.value(11).toInt(), q.value(12).toInt(), q.value(13).toInt());
        }
        (q.value(2).toInt() == 1 ? entry.followup : entry.baseline) = o;
    }
    for (auto& [id, visits] : byTrack) {
        MoleTrack t;
        t.id = id;
        for (auto& [index, entry] : visits) {
            // A visit with only the follow-up side is New, one with only the baseline is Vanished.
            entry.mark = !entry.baseline ? MoleTrackVisit::Mark::New
                         : !entry.followup ? MoleTrackVisit::Mark::Vanished
                                           : MoleTrackVisit::Mark::None;
            t.visits.push_back(entry);
        }
        out.push_back(std::move(t));
    }
    // Every track has at least one visit, since entries are made only for read rows. Tracks that
    // start at the same visit keep ascending track id.
    std::stable_sort(out.begin(), out.end(), [](const MoleTrack& a, const MoleTrack& b) {
        return a.visits.front().visitIndex < b.visits.front().visitIndex;
    });
    return out;
}

std::optional<StoredComparison> MoleHistory::comparison(qint64 id) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Inner joins: a comparison whose region or either photograph row is missing gives no result.
    q.prepare(QStringLiteral(
        "SELECT r.name, pb.file, pf.file, c.baseline_date, c.followup_date, c.saved_at, c.baseline_angle, "
        "c.followup_angle, c.crop_baseline, c.crop_followup, c.pixels_per_mm, c.crops_json, c.results_json, c.record "
        "FROM comparisons c JOIN regions r ON r.id = c.region_id JOIN photographs pb ON pb.hash = c.baseline_hash "
        "JOIN photographs pf ON pf.hash = c.followup_hash WHERE c.id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    StoredComparison s;
    s.id = id;
    s.region = q.value(0).toString();
    s.baselinePhotograph = absolute(q.value(1).toString());
    s.followupPhotograph = absolute(q.value(2).toString());
    s.baselineDate = ParseDate(q.value(3));
    s.followupDate = ParseDate(q.value(4));
    s.savedAt = ParseDate(q.value(5));
    s.baselineAngle = q.value(6).toInt();
    s.followupAngle = q.value(7).toInt();
    s.cropBaselineFile = absolute(q.value(8).toString());
    s.cropFollowupFile = absolute(q.value(9).toString());
    s.pixelsPerMm = q.value(10).toDouble();
    // Text that does not parse as a JSON object leaves an empty object.
    s.crops = QJsonDocument::fromJson(q.value(11).toString().toUtf8()).object();
    s.results = QJsonDocument::fromJson(q.value(12).toString().toUtf8()).object();
    s.record = q.value(13).toByteArray();
    return s;
}

QImage MoleHistory::thumbnail(const MoleObservation& mole)
{
    if (mole.thumbnailSheet.isEmpty() || mole.thumbnailRect.isEmpty())
        return QImage();
    QImageReader reader(mole.thumbnailSheet, "png");
    // Only the mole's rectangle of the sheet is decoded, not the whole picture.
    reader.setClipRect(mole.thumbnailRect);
    return reader.read();
}

bool MoleHistory::removeComparisons(const std::vector<qint64>& ids, std::optional<qint64> regionId)
{
    m_error.clear();
    if (!m_open || m_readOnly) {
        m_error = _("The history is open read-only; nothing was deleted.");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QStringList folders, photographFiles;
    QString why;
    {
        QSqlQuery q(db);
        auto run = [&]() {
            if (q.exec())
                return true;
            why = q.lastError().text();
            return false;
        };
        // `good` holds the first failure; every statement after it is skipped, and the transaction
        // is rolled back below.
        bool good = db.transaction();
        for (qint64 id : ids) {
            if (!good)
                break;
            q.prepare(QStringLiteral("SELECT folder FROM comparisons WHERE id = ?"));
            q.addBindValue(id);
            good = run();
            // An id with no row adds no folder; its deletes still succeed on nothing.
            if (good && q.next())
                folders << q.value(0).toString();
            // Moles go before their comparison, since foreign keys are on and moles reference
            // comparisons.
            for (const char* sql : {"DELETE FROM moles WHERE comparison_id = ?", "DELETE FROM comparisons WHERE id = ?"}) {
                q.prepare(QString::fromLatin1(sql));
                q.addBindValue(id);
                good = good && run();
            }
        }
        // The photographs no comparison uses any more go with the last that used them.
        const QString unused = QStringLiteral("hash NOT IN (SELECT baseline_hash FROM comparisons UNION SELECT followup_hash FROM comparisons)");
        if (good) {
            // The files are read before their rows are deleted, so they can be removed once the
            // commit has succeeded.
            q.prepare(QStringLiteral("SELECT file FROM photographs WHERE ") + unused);
            good = run();
            while (good && q.next())
                photographFiles << q.value(0).toString();
        }
        for (const QString& sql : {QStringLiteral("DELETE FROM tracks WHERE id NOT IN (SELECT track_id FROM moles)"),
                                   QStringLiteral("DELETE FROM photographs WHERE ") + unused}) {
            q.prepare(sql);
            good = good && run();
        }
        // Only deleteRegion passes a region id.
        if (good && regionId) {
            q.prepare(QStringLiteral("DELETE FROM regions WHERE id = ?"));
            q.addBindValue(*regionId);
            good = run();
        }
        if (good && !db.commit()) {
            why = db.lastError().text();
            good = false;
        }
        if (!good) {
            db.rollback();
            // A failure without a query error, such as a transaction that would not begin, takes
            // the connection's last error text.
            m_error = _("The history cannot be changed (%1); nothing was deleted.").arg(why.isEmpty() ? db.lastError().text() : why);
            return false;
        }
    }
    // Rows first, files after: no row ever points at a removed file. A folder is first renamed
    // to a temporary name, so if its removal is cut short nothing of it can be indexed again.
    for (const QString& folder : folders) {
        const QString path = absolute(folder);
        // The hidden ".deleted-" name is skipped by indexFolders and cleared by removeTemporaries.
        const QString doomed = absolute(QLatin1String(ComparisonFolder) + QStringLiteral("/.deleted-") + QFileInfo(folder).fileName());
        // A link in the folder's place is neither renamed nor followed.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()
            && ::rename(QFile::encodeName(path).constData(), QFile::encodeName(doomed).constData()) == 0)
            RemoveTree(doomed);
    }
    for (const QString& file : photographFiles)
        if (!file.isEmpty() && !QFileInfo(absolute(file)).isDir())
            QFile::remove(absolute(file));
    writeBackup();
    return true;
}

bool MoleHistory::deleteVisit(qint64 comparisonId)
{
    // A comparison that comparison() cannot read, for instance one without its photograph rows, is
    // reported as missing.
    if (!comparison(comparisonId)) {
        m_error = _("The history has no such comparison.");
        return false;
    }
    return removeComparisons({comparisonId}, std::nullopt);
}

bool MoleHistory::deleteRegion(const QString& region)
{
    for (const HistoryRegion& r : regions())
        if (r.name == region.simplified()) {
            std::vector<qint64> ids;
            for (const HistoryVisit& v : r.visits)
                ids.push_back(v.comparisonId);
            // The region row is deleted in the same transaction as its comparisons, including a
            // region that has no visits.
            return removeComparisons(ids, r.id);
        }
    m_error = _("The history has no region \"%1\".").arg(region);
    return false;
}


bool MoleHistory::IsExportTarget(const QString& folder, const QString& region)
{
    return IsRegionExportTarget(folder, region);
}

bool MoleHistory::exportRegion(const QString& region, const QString& target)
{
    m_error.clear();
    if (!m_open) {
        m_error = _("The history is not open.");
        return false;
    }
    if (target.trimmed().isEmpty()) {
        m_error = _("Name the folder to export into.");
        return false;
    }

    // One snapshot: every row is read in one read transaction, so a save that commits meanwhile
    // is wholly in the export or wholly not.
    RegionSnapshot snapshot;
    bool found = false;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        // regions(), comparison() and tracks() use this same connection, so they all read inside
        // this one transaction.
        if (!db.transaction()) {
            m_error = _("The history file %1 cannot be read: %2").arg(absolute(QLatin1String(DatabaseName)), db.lastError().text());
            return false;
        }
        for (HistoryRegion& r : regions())
            if (r.name == region.simplified()) {
                snapshot.region = std::move(r);
                found = true;
                break;
            }
        if (found) {
            for (const HistoryVisit& v : snapshot.region.visits)
                if (std::optional<StoredComparison> c = comparison(v.comparisonId))
                    snapshot.comparisons.emplace(c->id, std::move(*c));
            snapshot.tracks = tracks(snapshot.region.name);
        }
        // Ends the read transaction; nothing was written.
        db.commit();
    }
    if (!found) {
        m_error = _("The history has no region \"%1\".").arg(region);
        return false;
    }
    // A visit whose comparison could not be read makes the snapshot incomplete, and nothing is
    // exported.
    if (snapshot.comparisons.size() != snapshot.region.visits.size()) {
        m_error = _("The history file %1 could not be read whole; nothing was exported. Try again.").arg(absolute(QLatin1String(DatabaseName)));
        return false;
    }
    return WriteRegionExport(snapshot, target, m_error);
}

std::optional<int> MoleHistory::rebuild(const QString& from)
{
    m_error.clear();
    m_unindexed.clear();
    if (!m_open || m_readOnly) {
        m_error = _("The history is open read-only; it cannot be rebuilt.");
        return std::nullopt;
    }
    QStringList sources;
    // The given file must open read-only and have a comparisons table with a folder column;
    // otherwise nothing is touched.
    if (!from.isEmpty()) {
        const QString file = QFileInfo(from).absoluteFilePath();
        bool ours = false;
        {
            SourceDatabase source(file, m_busyTimeoutMs);
            if (source.isOpen()) {
                QSqlQuery q(source.database());
                ours = q.exec(QStringLiteral("SELECT folder FROM comparisons LIMIT 1"));
            }
        }
        if (!ours) {
            m_error = _("The file %1 cannot be read as a history file of Varnel Home; nothing was changed.").arg(file);
            return std::nullopt;
        }
        sources << file;
    }
    // The new index is made beside the old one under a temporary name; the old one is kept.
    const QString path = absolute(QLatin1String(DatabaseName));
    // The dot name matches removeTemporaries' ".history.db.*" pattern, so a leftover from an
    // interrupted rebuild is removed at the next opening.
    const QString building = absolute(QStringLiteral(".history.db.rebuild-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The history's connection name is reused for the file being built, so indexFolders writes
    // into it.
    closeDatabase();
    // The current database is asked after the given file; indexFolders then adds the backups and
    // moved-aside files.
    sources << path;
    bool good = false;
    std::optional<int> count;
    {
        const int fd = ::open(QFile::encodeName(building).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
                db.setDatabaseName(building);
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
                QString error;
                good = db.open() && MigrateHistorySchema(db, error);
            }
            if (good) {
                // The new file has no comparisons, so every comparison folder is missing and is
                // taken from its manifest or from a source.
                count = indexFolders(sources);
                good = count.has_value();
            }
        }
    }
    closeDatabase();
    if (good) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            good = !moveAside(QStringLiteral("replaced")).isEmpty();
        good = good && ::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) == 0;
        SyncFolder(m_folder);
    }
    if (!good) {
        // The list of folders that could not be indexed is kept for the person across the
        // reopening.
        const QStringList unindexed = m_unindexed;
        QFile::remove(building);
        // The old file is opened again at its unchanged path.
        openDatabase(false);
        m_unindexed = unindexed;
        m_error = _("The history file %1 cannot be rebuilt (is the disk full?); nothing was changed.").arg(path);
        return std::nullopt;
    }
    if (!openDatabase(false))
        return std::nullopt;
    writeMissingManifests();
    writeBackup();
    return count;
}

namespace {

// Rows that point at missing files and comparisons without all their moles.
QStringList VerifyRows(QSqlDatabase db, const std::function<QString(const QString&)>& absolute)
{
    QStringList problems;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto missing = [&](const QString& relative) {
        const QFileInfo info(absolute(relative));
        // A link counts as missing, just as an absent file does.
        if (!info.isFile() || info.isSymLink())
            problems << _("The history lacks the file %1.").arg(absolute(relative));
    };
    if (q.exec(QStringLiteral("SELECT file, bytes FROM photographs")))
        while (q.next()) {
            missing(q.value(0).toString());
            const QFileInfo info(absolute(q.value(0).toString()));
            // A missing photograph is reported only as missing, not also as the wrong size.
            if (info.exists() && info.size() != q.value(1).toLongLong())
                problems << _("The photograph %1 of the history has the wrong size.").arg(absolute(q.value(0).toString()));
        }
    if (q.exec(QStringLiteral("SELECT c.id, c.crop_baseline, c.crop_followup, c.baseline_moles, c.followup_moles, "
                              "(SELECT COUNT(*) FROM moles m WHERE m.comparison_id = c.id AND m.side = 0), "
                              "(SELECT COUNT(*) FROM moles m WHERE m.comparison_id = c.id AND m.side = 1) FROM comparisons c")))
        while (q.next()) {
            missing(q.value(1).toString());
            missing(q.value(2).toString());
            // Columns 3 and 4 are the counts stored with the comparison, columns 5 and 6 the mole
            // rows actually present.
            if (q.value(3).toInt() != q.value(5).toInt() || q.value(4).toInt() != q.value(6).toInt())
                problems << _("The comparison %1 of the history lacks some of its moles.").arg(q.value(0).toLongLong());
        }
    // Moles without a thumbnail have an empty sheet name and are left out.
    if (q.exec(QStringLiteral("SELECT DISTINCT thumbnail FROM moles WHERE thumbnail <> ''")))
        while (q.next())
            missing(q.value(0).toString());
    return problems;
}

} // namespace

QStringList MoleHistory::verify() const
{
    if (!m_open)
        return {_("The history is not open.")};
    return VerifyRows(QSqlDatabase::database(m_connection, false), [this](const QString& r) { return absolute(r); });
}

HistoryInspection MoleHistory::inspect() const
{
    HistoryInspection out;
    // A problem raises Sound to Problems but never lowers Busy or Unusable.
    auto problem = [&](const QString& line) {
        out.lines << line;
        if (out.state == HistoryInspection::State::Sound)
            out.state = HistoryInspection::State::Problems;
    };
    // A linked folder is resolved locally; m_folder is not changed.
    QString root = m_folder;
    if (QFileInfo(root).isSymLink() && QFileInfo(root).isDir())
        root = QFileInfo(root).canonicalFilePath();
    auto absoluteIn = [root](const QString& relative) { return root + QLatin1Char('/') + relative; };
    if (!QFileInfo(root).exists()) {
        out.lines << _("There is no history in %1 yet.").arg(root);
        return out;
    }
    if (!QFileInfo(root).isDir() || ::access(QFile::encodeName(root).constData(), R_OK | X_OK) != 0) {
        out.state = HistoryInspection::State::Unusable;
        out.lines << _("The history folder %1 cannot be read.").arg(root);
        return out;
    }
    const QString comparisonsPath = absoluteIn(QLatin1String(ComparisonFolder));
    QStringList folders;
    for (const QString& name : QDir(comparisonsPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.startsWith(QLatin1Char('.')))
            folders << QLatin1String(ComparisonFolder) + QLatin1Char('/') + name;
    const QString path = absoluteIn(QLatin1String(DatabaseName));
    struct stat st {};
    // A missing or zero-byte file is not an error when there are no folders; with folders, a
    // rebuild is suggested.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)) {
        if (folders.isEmpty())
            out.lines << _("The history in %1 is empty.").arg(root);
        else
            problem(_("The history file %1 is missing or empty; %2 comparison folders are not indexed. \"varnel-home --history "
                      "rebuild\" makes the index again.")
                        .arg(path)
                        .arg(folders.size()));
        return out;
    }
    if (!S_ISREG(st.st_mode) || ::access(QFile::encodeName(path).constData(), R_OK) != 0) {
        out.state = HistoryInspection::State::Unusable;
        // Something other than a plain file, such as a folder or a link, is reported with EISDIR's
        // text.
        out.lines << _("The history file %1 cannot be read (%2).").arg(path, SystemError(S_ISREG(st.st_mode) ? errno : EISDIR));
        return out;
    }
    SourceDatabase source(path, m_busyTimeoutMs);
    if (!source.isOpen()) {
        out.state = HistoryInspection::State::Unusable;
        out.lines << _("The history file %1 cannot be opened.").arg(path);
        return out;
    }
    QSqlDatabase db = source.database();
    QStringList checked;
    QSet<QString> indexed;
    int regionCount = 0;
    {
        QSqlQuery q(db);
        // Always the full check, since it only reads.
        if (!q.exec(QStringLiteral("PRAGMA integrity_check(40)"))) {
            const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
            if (code == 5 || code == 6) {
                out.state = HistoryInspection::State::Busy;
                out.lines << _("The history file %1 is kept busy by another program; try again in a moment.").arg(path);
            } else if (code == 11 || code == 26) {
                problem(_("The history file %1 is damaged (%2). \"varnel-home --history rebuild\" makes the index again from "
                          "the %3 comparison folders.")
                            .arg(path, q.lastError().text())
                            .arg(folders.size()));
            } else {
                out.state = HistoryInspection::State::Unusable;
                out.lines << _("The history file %1 cannot be read: %2").arg(path, q.lastError().text());
            }
            return out;
        }
        while (q.next())
            checked << q.value(0).toString();
        if (checked != QStringList{QStringLiteral("ok")}) {
            problem(_("The history file %1 is damaged (%2). \"varnel-home --history rebuild\" makes the index again from the "
                      "%3 comparison folders.")
                        .arg(path, checked.join(QStringLiteral("; ")))
                        .arg(folders.size()));
            return out;
        }
        qint64 pageSize = 0, pages = 0;
        if (q.exec(QStringLiteral("PRAGMA page_size")) && q.next())
            pageSize = q.value(0).toLongLong();
        if (q.exec(QStringLiteral("PRAGMA page_count")) && q.next())
            pages = q.value(0).toLongLong();
        if (pageSize > 0 && QFileInfo(path).size() != pageSize * pages) {
            problem(_("The history file %1 is cut short. \"varnel-home --history rebuild\" makes the index again from the %2 "
                      "comparison folders.")
                        .arg(path)
                        .arg(folders.size()));
            return out;
        }
        // A file without a comparisons table carrying a folder column is not a history.
        if (!q.exec(QStringLiteral("SELECT folder FROM comparisons"))) {
            problem(_("The file %1 is not a history of Varnel Home. \"varnel-home --history rebuild\" makes the index again "
                      "from the %2 comparison folders.")
                        .arg(path)
                        .arg(folders.size()));
            return out;
        }
        while (q.next())
            indexed.insert(q.value(0).toString());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM regions")) && q.next())
            regionCount = q.value(0).toInt();
    }
    out.lines << _("The history file %1 is whole: %2 comparisons of %3 regions.").arg(path).arg(indexed.size()).arg(regionCount);
    // Folders are checked against the index and the index against the folders, so both directions
    // of mismatch are listed.
    for (const QString& f : folders) {
        if (!indexed.contains(f))
            problem(_("The comparison folder %1 is not in the index.").arg(absoluteIn(f)));
        else if (!QFileInfo::exists(absoluteIn(f) + QLatin1Char('/') + QLatin1String(ManifestName)))
            problem(_("The comparison folder %1 has no manifest yet; it gets one the next time the history is opened for "
                      "writing.")
                        .arg(absoluteIn(f)));
    }
    for (const QString& f : indexed)
        if (!QFileInfo(absoluteIn(f)).isDir())
            problem(_("The comparison folder %1 named by the index is missing.").arg(absoluteIn(f)));
    for (const QString& p : VerifyRows(db, absoluteIn))
        problem(p);
    // The last name in name order is the newest backup.
    const QStringList backups = QDir(absoluteIn(QLatin1String(BackupFolder))).entryList({QStringLiteral("history-*.db")}, QDir::Files, QDir::Name);
    if (!backups.isEmpty())
        out.lines << _("Newest backup: %1").arg(absoluteIn(QLatin1String(BackupFolder) + QLatin1Char('/') + backups.last()));
    return out;
}

} // namespace varnel
