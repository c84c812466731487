#pragma once
// The database side of saving a comparison (history/MoleHistory.h describes the history): the
// numbers a new comparison and its tracks take, the previous visit whose tracks its baseline
// moles may continue, and the rows themselves, added in one transaction from the comparison's
// manifest exactly as a rebuild adds them (history/ComparisonManifest.h). No files.
//
// Every failure sets error() in the person's language; a database another program keeps busy
// (SQLite's BUSY or LOCKED) is told as such, naming the file, so the person tries again later.
// A failed add() leaves the database as it was (the transaction is rolled back).
#include "history/TrackLinker.h"

#include <QSqlDatabase>
#include <optional>

class QSqlQuery;

namespace varnel {

// The region's latest comparison whose follow-up photograph is the new baseline photograph.
struct PreviousVisit {
    qint64 comparisonId = 0;
    double followupPhotoPpm = 0; // 0 when the row has none
    std::vector<EarlierMole> moles; // its follow-up moles
};

class HistoryStore {
public:
    // `db` is open for writing; `databaseFile` names it in messages.
    HistoryStore(QSqlDatabase db, QString databaseFile);

    // The id the next comparison takes and the first free track number.
    std::optional<std::pair<qint64, qint64>> nextIds();
    // The previous visit of `region` that ended with the photograph `baselineHash`; none when
    // there is none; false with error() set when the database could not be read.
    bool findPreviousVisit(const QString& region, const QString& baselineHash, std::optional<PreviousVisit>& out);
    // Whether a row names the stored photograph `file` (relative to the history folder).
    bool photographNamed(const QString& file);
    // Adds the comparison described by `manifest`, whose folder is `folder`, in one transaction.
    // Its id, or nothing with error() set.
    std::optional<qint64> add(const QJsonObject& manifest, const QString& folder);

    QString error() const { return m_error; }

private:
    void fail(int nativeCode, const QString& why);
    void failQuery(const QSqlQuery& q);

    QSqlDatabase m_db;
    QString m_databaseFile;
    QString m_error;
};

} // namespace varnel
