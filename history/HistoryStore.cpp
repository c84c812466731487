/*
 * Wraps one writable connection for the database side of a save. nextIds and findPreviousVisit
 * read what a new comparison needs before its files are written. photographNamed tells a failed
 * save which stored photographs a row still names. add inserts the rows through IndexComparison
 * inside one transaction. Every failure goes through fail, which turns SQLite's code into the
 * person's message kept in m_error.
 */
#include "history/HistoryStore.h"

#include "history/ComparisonManifest.h"
#include "platform/core/Translate.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace varnel {

HistoryStore::HistoryStore(QSqlDatabase db, QString databaseFile)
    : m_db(std::move(db)), m_databaseFile(std::move(databaseFile))
{
}

// Only the low byte is compared, so an extended code such as 261 (5 + 1·256) still counts as busy.
// A code of 0, from an error without a native code, gets the general message with `why`.
void HistoryStore::fail(int nativeCode, const QString& why)
{
    // SQLite's primary result codes 5 (BUSY) and 6 (LOCKED), whatever their extended part.
    const int code = nativeCode & 0xff;
    m_error = code == 5 || code == 6
        ? _("The history file %1 is kept busy by another program; the comparison was not saved. Try again in "
            "a moment.")
              .arg(m_databaseFile)
        : _("The comparison cannot be written into the history: %1").arg(why);
}

void HistoryStore::failQuery(const QSqlQuery& q)
{
    // The native code is text; when it is empty or not a number, toInt gives 0 and the general
    // message is chosen.
    fail(q.lastError().nativeErrorCode().toInt(), q.lastError().text());
}

// COALESCE turns an empty table's NULL maximum into 0, so a new history starts both numbers at 1.
// Example: largest comparison id 7 and largest track id 40 give (8, 41).
std::optional<std::pair<qint64, qint64>> HistoryStore::nextIds()
{
    // Only the program holding the lock writes, so the numbers stay free until it adds the rows.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral(
            "SELECT (SELECT COALESCE(MAX(id), 0) FROM comparisons), (SELECT COALESCE(MAX(id), 0) FROM tracks)"))
        || !q.next()) {
        failQuery(q);
        return std::nullopt;
    }
    return std::pair{q.value(0).toLongLong() + 1, q.value(1).toLongLong() + 1};
}

bool HistoryStore::findPreviousVisit(
    const QString& region, const QString& baselineHash, std::optional<PreviousVisit>& out)
{
    // Cleared first, so a `true` return with no value always means that no previous visit was
    // found.
    out.reset();
    QSqlQuery q(m_db);
    // The highest id is the comparison saved last, since ids are handed out by nextIds in saving
    // order.
    q.prepare(
        QStringLiteral("SELECT c.id, c.followup_photo_ppm FROM comparisons c JOIN regions r ON r.id = c.region_id "
                       "WHERE r.name = ? AND c.followup_hash = ? ORDER BY c.id DESC LIMIT 1"));
    q.addBindValue(region);
    q.addBindValue(baselineHash);
    if (!q.exec()) {
        failQuery(q);
        return false;
    }
    // No matching comparison is not an error: true, with `out` left empty.
    if (!q.next())
        return true;
    PreviousVisit previous;
    previous.comparisonId = q.value(0).toLongLong();
    previous.followupPhotoPpm = q.value(1).toDouble();
    // Only the follow-up side (side 1) is read. Its centres in that photograph's own pixels and
    // its track ids are what the new baseline moles are matched against.
    q.prepare(QStringLiteral("SELECT photo_x, photo_y, track_id FROM moles WHERE comparison_id = ? AND side = 1"));
    q.addBindValue(previous.comparisonId);
    if (!q.exec()) {
        failQuery(q);
        return false;
    }
    while (q.next())
        previous.moles.push_back({QPointF(q.value(0).toDouble(), q.value(1).toDouble()), q.value(2).toLongLong()});
    out = std::move(previous);
    return true;
}

bool HistoryStore::photographNamed(const QString& file)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT 1 FROM photographs WHERE file = ?"));
    q.addBindValue(file);
    // A file the database cannot answer for is kept: removing it might take one a row names.
    return !q.exec() || q.next();
}

std::optional<qint64> HistoryStore::add(const QJsonObject& manifest, const QString& folder)
{
    // The native code is read before the rollback, which may replace the connection's last error,
    // so the busy case is still recognised.
    auto failRows = [&](const QString& why) -> std::optional<qint64> {
        const int code = m_db.lastError().nativeErrorCode().toInt();
        m_db.rollback();
        fail(code, why);
        return std::nullopt;
    };
    if (!m_db.transaction())
        return failRows(m_db.lastError().text());
    TrackRenumbering renumbered;
    QString error;
    // `renumbered` lives only for this one comparison, unlike a rebuild, where one instance is
    // shared by every folder it indexes.
    const std::optional<qint64> id = IndexComparison(m_db, manifest, folder, renumbered, error);
    if (!id)
        return failRows(error);
    if (!m_db.commit())
        return failRows(m_db.lastError().text());
    return id;
}

} // namespace varnel
