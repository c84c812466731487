#include "history/MoleHistory.h"

#include "QLib/QJobPool.h"

#include "history/HistorySchema.h"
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
#include <cmath>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace varnel {

namespace {

constexpr const char* DatabaseName = "history.db";
constexpr const char* LockName = "history.lock";
constexpr const char* PhotographFolder = "photographs";
constexpr const char* ComparisonFolder = "comparisons";
constexpr const char* TemporaryPrefix = ".tmp-";

QString DateText(const QDateTime& dt)
{
    return dt.isValid() ? dt.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime ParseDate(const QVariant& v)
{
    QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return dt.isValid() ? dt.toLocalTime() : dt;
}

// SHA-256 of a file's content, hex; empty when it cannot be read.
QString HashFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString PhotographExtension(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    return plain.match(suffix).hasMatch() ? suffix : QStringLiteral("img");
}

// The fast PNG level the replay uses for crops: lossless, a quarter larger, four times faster.
QByteArray EncodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80);
    return writer.write(image) ? bytes : QByteArray();
}

// Pixels per millimetre of each photograph in its own pixels. The crops have `ppm`; the
// follow-up picture is the crops' frame, the baseline picture is brought onto it by the
// transformation, whose scale is the square root of its determinant.
void PhotographScales(const HistoryComparisonInput& in, double& baselinePpm, double& followupPpm)
{
    const QJsonObject t = in.crops.value(QStringLiteral("trafo")).toObject();
    const double det = std::abs(t.value(QStringLiteral("a11")).toDouble(1) * t.value(QStringLiteral("a22")).toDouble(1)
                                - t.value(QStringLiteral("a12")).toDouble(0) * t.value(QStringLiteral("a21")).toDouble(0));
    const double pictureScale = det > 0 ? std::sqrt(det) : 1.0;
    followupPpm = in.pixelsPerMm / (in.followup.scaleFactor > 0 ? in.followup.scaleFactor : 1.0);
    baselinePpm = in.pixelsPerMm / pictureScale / (in.baseline.scaleFactor > 0 ? in.baseline.scaleFactor : 1.0);
}

int CountConspicuous(const QJsonObject& results)
{
    int n = 0;
    for (const QJsonValue& p : results.value(QStringLiteral("pairs")).toArray())
        n += p.toObject().value(QStringLiteral("conspicuous")).toBool() ? 1 : 0;
    return n;
}

// Quotes a CSV field when it needs it (RFC 4180).
QString CsvField(const QString& s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))
        && !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString Number(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

} // namespace

QString MoleHistory::DefaultFolder()
{
    const QString env = qEnvironmentVariable("VARNEL_HISTORY_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history");
}

MoleHistory::MoleHistory(QString folder)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
      m_connection(QStringLiteral("varnel-history-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

MoleHistory::~MoleHistory()
{
    closeDatabase();
}

QString MoleHistory::absolute(const QString& relative) const
{
    return m_folder + QLatin1Char('/') + relative;
}

void MoleHistory::closeDatabase()
{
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
    if (!readOnly && !QFileInfo::exists(path)) {
        // Created private before SQLite sees it; SQLite gives its journal the same mode.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_error = _("The history file %1 cannot be created.").arg(path);
            return false;
        }
        ::close(fd);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (readOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // Temporary tables and indexes stay in memory: nothing of the history leaves its folder.
    q.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    m_open = true;
    return true;
}

// True when the database opened and passed its check; false for a damaged file.
bool MoleHistory::openOrMoveAside()
{
    const QString path = absolute(QLatin1String(DatabaseName));
    auto healthy = [&]() {
        if (!openDatabase(false))
            return false;
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
            return false;
        return q.value(0).toString() == QLatin1String("ok");
    };
    if (healthy())
        return true;
    closeDatabase();
    QString aside = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                + QLatin1Char('-') + QString::number(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        m_error = _("The history file %1 is damaged and cannot be moved aside.").arg(path);
        return false;
    }
    // A journal belongs to the file it was written for.
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        ::rename(QFile::encodeName(journal).constData(), QFile::encodeName(aside + QStringLiteral("-journal")).constData());
    m_messages << _("The history file was damaged and could not be read. It was moved aside to %1, and a new, "
                    "empty history was started.")
                      .arg(aside);
    return openDatabase(false);
}

bool MoleHistory::open()
{
    closeDatabase();
    m_messages.clear();
    m_error.clear();
    m_readOnly = false;
    m_lock.reset();
    if (!MakePrivateFolder(m_folder) || !MakePrivateFolder(absolute(QLatin1String(PhotographFolder)))
        || !MakePrivateFolder(absolute(QLatin1String(ComparisonFolder)))) {
        m_error = _("The history folder %1 cannot be created.").arg(m_folder);
        return false;
    }
    auto lock = std::make_unique<QLockFile>(absolute(QLatin1String(LockName)));
    // A program may keep the history open for days; only a lock whose program is gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        QFile::setPermissions(absolute(QLatin1String(LockName)), QFile::ReadOwner | QFile::WriteOwner);
        m_lock = std::move(lock);
    } else {
        m_readOnly = true;
        m_messages << _("Another Varnel Home program is using the history. It is opened read-only here: "
                        "nothing can be saved or deleted until the other program is closed.");
    }
    if (m_readOnly) {
        if (!QFileInfo::exists(absolute(QLatin1String(DatabaseName)))) {
            m_error = _("The history is in use by another program and has no file yet.");
            return false;
        }
        return openDatabase(true);
    }
    if (!openOrMoveAside())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    int version = 0;
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
        version = q.value(0).toInt();
    q.finish();
    if (version > HistorySchemaVersion) {
        m_messages << _("The history was written by a newer version of Varnel Home. It is opened read-only.");
        m_lock.reset();
        m_readOnly = true;
        return openDatabase(true);
    }
    QString error;
    if (!MigrateHistorySchema(db, error)) {
        m_error = _("The history cannot be brought up to date: %1").arg(error);
        closeDatabase();
        return false;
    }
    collectGarbage();
    return true;
}

void MoleHistory::collectGarbage()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSet<QString> folders, photographs;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT folder FROM comparisons")))
        return;
    while (q.next())
        folders.insert(q.value(0).toString());
    if (!q.exec(QStringLiteral("SELECT file FROM photographs")))
        return;
    while (q.next())
        photographs.insert(q.value(0).toString());
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QString comparisons = QLatin1String(ComparisonFolder) + QLatin1Char('/');
    for (const QString& name : QDir(absolute(QLatin1String(ComparisonFolder))).entryList(all))
        if (!folders.contains(comparisons + name))
            RemoveTree(absolute(comparisons + name));
    const QString photos = QLatin1String(PhotographFolder) + QLatin1Char('/');
    for (const QString& name : QDir(absolute(QLatin1String(PhotographFolder))).entryList(all))
        if (!photographs.contains(photos + name))
            RemoveTree(absolute(photos + name));
    // The temporary files a killed write leaves beside the database.
    for (const QString& name : QDir(m_folder).entryList({QStringLiteral(".history.db.*")}, all))
        QFile::remove(absolute(name));
}

QByteArray MoleHistory::encodeCrop(const QImage& crop)
{
    return EncodePng(crop);
}

std::optional<qint64> MoleHistory::save(const HistoryComparisonInput& in)
{
    m_error.clear();
    if (!m_open || m_readOnly) {
        m_error = m_open ? _("The history is open read-only; the comparison was not saved.")
                         : _("The history is not open; the comparison was not saved.");
        return std::nullopt;
    }
    const QString region = in.region.simplified();
    if (region.isEmpty()) {
        m_error = _("Name the body region to save the comparison under.");
        return std::nullopt;
    }
    if (!(in.pixelsPerMm > 0)) {
        m_error = _("The comparison has no scale; it was not saved.");
        return std::nullopt;
    }

    // 1. The photographs, once each, named by their content.
    struct Photo {
        QString hash, file;
        qint64 bytes = 0;
    } photos[2];
    const HistoryPhotograph* sides[2] = {&in.baseline, &in.followup};
    for (int s = 0; s < 2; ++s) {
        const QString source = sides[s]->file;
        photos[s].hash = HashFile(source);
        if (photos[s].hash.isEmpty()) {
            m_error = _("The photograph %1 cannot be read; the comparison was not saved.").arg(source);
            return std::nullopt;
        }
        photos[s].file = QLatin1String(PhotographFolder) + QLatin1Char('/') + photos[s].hash + QLatin1Char('.')
                         + PhotographExtension(source);
        photos[s].bytes = QFileInfo(source).size();
        const QFileInfo stored(absolute(photos[s].file));
        if (!(stored.isFile() && !stored.isSymLink() && stored.size() == photos[s].bytes)
            && !CopyPrivateFile(source, absolute(photos[s].file))) {
            m_error = _("The photograph %1 cannot be copied into the history; the comparison was not saved.").arg(source);
            return std::nullopt;
        }
    }

    // 2. The comparison's own files, in a folder that gets its name only when it is complete.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = QLatin1String(ComparisonFolder) + QLatin1Char('/') + name;
    const QString building = absolute(QLatin1String(ComparisonFolder) + QLatin1Char('/') + QLatin1String(TemporaryPrefix) + name);
    auto failFiles = [&]() -> std::optional<qint64> {
        RemoveTree(building);
        m_error = _("The files of the comparison cannot be written into the history folder %1; the comparison was not "
                    "saved.")
                      .arg(m_folder);
        return std::nullopt;
    };
    if (!MakePrivateFolder(building))
        return failFiles();
    const QString cropNames[2] = {QStringLiteral("baseline_crop.png"), QStringLiteral("followup_crop.png")};
    const QString* cropFiles[2] = {&in.cropBaselineFile, &in.cropFollowupFile};
    const QImage* cropImages[2] = {&in.cropBaseline, &in.cropFollowup};
    // Encoding a large crop is the slowest step of a save: both at once on the core's job pool,
    // unless the caller brought them encoded.
    QByteArray encoded[2] = {in.cropBaselinePng, in.cropFollowupPng};
    auto encode = [&](int s) {
        if (cropFiles[s]->isEmpty() && encoded[s].isEmpty() && !cropImages[s]->isNull())
            encoded[s] = EncodePng(*cropImages[s]);
    };
    try {
        TQJobPool::RunPair([&] { encode(0); }, [&] { encode(1); });
    } catch (...) {
        return failFiles();
    }
    for (int s = 0; s < 2; ++s) {
        const QString target = building + QLatin1Char('/') + cropNames[s];
        const bool ok = !cropFiles[s]->isEmpty() ? CopyPrivateFile(*cropFiles[s], target)
                                                 : (!encoded[s].isEmpty() && WritePrivateFile(target, encoded[s]));
        if (!ok)
            return failFiles();
    }
    // The thumbnails on one sheet, row by row in the order of the moles.
    constexpr int SheetColumns = 16;
    int cell = 0;
    for (const HistoryMoleInput& m : in.moles)
        cell = std::max({cell, m.thumbnail.width(), m.thumbnail.height()});
    std::vector<QRect> thumbRects(in.moles.size());
    const QString sheetName = QStringLiteral("thumbnails.png");
    if (cell > 0) {
        const int n = int(in.moles.size());
        QImage sheet(std::min(n, SheetColumns) * cell, ((n + SheetColumns - 1) / SheetColumns) * cell, QImage::Format_RGB888);
        sheet.fill(QColor(128, 128, 128));
        {
            QPainter painter(&sheet);
            for (int i = 0; i < n; ++i) {
                const QImage& t = in.moles[std::size_t(i)].thumbnail;
                if (t.isNull())
                    continue;
                thumbRects[std::size_t(i)] = QRect(QPoint((i % SheetColumns) * cell, (i / SheetColumns) * cell), t.size());
                painter.drawImage(thumbRects[std::size_t(i)].topLeft(), t);
            }
        }
        if (!WritePrivateFile(building + QLatin1Char('/') + sheetName, EncodePng(sheet)))
            return failFiles();
    }
    SyncFolder(building);
    if (::rename(QFile::encodeName(building).constData(), QFile::encodeName(absolute(folder)).constData()) != 0)
        return failFiles();
    SyncFolder(absolute(QLatin1String(ComparisonFolder)));
    SyncFolder(absolute(QLatin1String(PhotographFolder)));

    // 3. The rows, in one transaction.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    auto failRows = [&](const QSqlQuery* q) -> std::optional<qint64> {
        const QString why = q ? q->lastError().text() : db.lastError().text();
        db.rollback();
        RemoveTree(absolute(folder));
        m_error = _("The comparison cannot be written into the history: %1").arg(why);
        return std::nullopt;
    };
    if (!db.transaction())
        return failRows(nullptr);
    QSqlQuery q(db);
    const QString now = DateText(QDateTime::currentDateTimeUtc());
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO regions (name, created) VALUES (?, ?)"));
    q.addBindValue(region);
    q.addBindValue(now);
    if (!q.exec())
        return failRows(&q);
    q.prepare(QStringLiteral("SELECT id FROM regions WHERE name = ?"));
    q.addBindValue(region);
    if (!q.exec() || !q.next())
        return failRows(&q);
    const qint64 regionId = q.value(0).toLongLong();
    for (const Photo& p : photos) {
        q.prepare(QStringLiteral("INSERT OR IGNORE INTO photographs (hash, file, bytes) VALUES (?, ?, ?)"));
        q.addBindValue(p.hash);
        q.addBindValue(p.file);
        q.addBindValue(p.bytes);
        if (!q.exec())
            return failRows(&q);
    }
    double baselinePpm = 0, followupPpm = 0;
    PhotographScales(in, baselinePpm, followupPpm);

    // The tracks the baseline moles continue: the region's latest comparison whose follow-up
    // photograph is this baseline photograph.
    std::vector<qint64> track(in.moles.size(), 0);
    q.prepare(QStringLiteral("SELECT id, followup_photo_ppm FROM comparisons WHERE region_id = ? AND followup_hash = ? "
                             "ORDER BY id DESC LIMIT 1"));
    q.addBindValue(regionId);
    q.addBindValue(photos[0].hash);
    if (!q.exec())
        return failRows(&q);
    if (q.next()) {
        const qint64 previous = q.value(0).toLongLong();
        const double ppm = q.value(1).toDouble() > 0 ? q.value(1).toDouble() : baselinePpm;
        const double limitPx = SameMoleDistanceMm * ppm;
        struct Earlier {
            QPointF at;
            qint64 track;
        };
        std::vector<Earlier> earlier;
        q.prepare(QStringLiteral("SELECT photo_x, photo_y, track_id FROM moles WHERE comparison_id = ? AND side = 1"));
        q.addBindValue(previous);
        if (!q.exec())
            return failRows(&q);
        while (q.next())
            earlier.push_back({QPointF(q.value(0).toDouble(), q.value(1).toDouble()), q.value(2).toLongLong()});
        // Closest pairs first, each mole used once.
        struct Candidate {
            double distance;
            std::size_t now, before;
        };
        std::vector<Candidate> candidates;
        for (std::size_t i = 0; i < in.moles.size(); ++i) {
            if (in.moles[i].followup)
                continue;
            for (std::size_t j = 0; j < earlier.size(); ++j) {
                const QPointF d = in.moles[i].photoCentre - earlier[j].at;
                const double distance = std::hypot(d.x(), d.y());
                if (distance <= limitPx)
                    candidates.push_back({distance, i, j});
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
        std::vector<bool> usedBefore(earlier.size(), false);
        for (const Candidate& c : candidates)
            if (!track[c.now] && !usedBefore[c.before]) {
                track[c.now] = earlier[c.before].track;
                usedBefore[c.before] = true;
            }
    }
    auto newTrack = [&]() -> qint64 {
        q.prepare(QStringLiteral("INSERT INTO tracks (region_id) VALUES (?)"));
        q.addBindValue(regionId);
        return q.exec() ? q.lastInsertId().toLongLong() : 0;
    };
    // Baseline moles first, then their partners take the same track.
    std::map<int, std::size_t> baselineById;
    for (std::size_t i = 0; i < in.moles.size(); ++i)
        if (!in.moles[i].followup) {
            if (!track[i] && !(track[i] = newTrack()))
                return failRows(&q);
            baselineById[in.moles[i].id] = i;
        }
    std::vector<bool> partnered(in.moles.size(), false);
    for (std::size_t i = 0; i < in.moles.size(); ++i)
        if (in.moles[i].followup && in.moles[i].partner) {
            const auto partner = baselineById.find(*in.moles[i].partner);
            if (partner != baselineById.end() && !partnered[partner->second]) {
                track[i] = track[partner->second];
                partnered[i] = partnered[partner->second] = true;
            }
        }
    // The two crops show the same skin pixel for pixel: a follow-up mole the analysis left
    // without partner that lies within the same distance of a baseline mole left without one
    // is that mole, changed (a grown mole the pairing took for a new one and a vanished one).
    {
        const double limitPx = SameMoleDistanceMm * in.pixelsPerMm;
        struct Candidate {
            double distance;
            std::size_t followup, baseline;
        };
        std::vector<Candidate> candidates;
        for (std::size_t f = 0; f < in.moles.size(); ++f) {
            if (!in.moles[f].followup || partnered[f])
                continue;
            for (std::size_t b = 0; b < in.moles.size(); ++b) {
                if (in.moles[b].followup || partnered[b])
                    continue;
                const QPointF d = in.moles[f].cropCentre - in.moles[b].cropCentre;
                const double distance = std::hypot(d.x(), d.y());
                if (distance <= limitPx)
                    candidates.push_back({distance, f, b});
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
        for (const Candidate& c : candidates)
            if (!partnered[c.followup] && !partnered[c.baseline]) {
                track[c.followup] = track[c.baseline];
                partnered[c.followup] = partnered[c.baseline] = true;
            }
    }
    for (std::size_t i = 0; i < in.moles.size(); ++i)
        if (in.moles[i].followup && !track[i] && !(track[i] = newTrack()))
            return failRows(&q);

    int counts[2] = {0, 0};
    for (const HistoryMoleInput& m : in.moles)
        ++counts[m.followup ? 1 : 0];
    q.prepare(QStringLiteral(
        "INSERT INTO comparisons (region_id, folder, baseline_hash, followup_hash, baseline_date, followup_date, "
        "baseline_angle, followup_angle, baseline_scale, followup_scale, baseline_photo_ppm, followup_photo_ppm, "
        "pixels_per_mm, saved_at, crop_baseline, crop_followup, crops_json, results_json, record, baseline_moles, "
        "followup_moles, conspicuous_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& v : {QVariant(regionId), QVariant(folder), QVariant(photos[0].hash), QVariant(photos[1].hash),
                              QVariant(DateText(in.baseline.captured)), QVariant(DateText(in.followup.captured)),
                              QVariant(in.baseline.angle), QVariant(in.followup.angle), QVariant(in.baseline.scaleFactor),
                              QVariant(in.followup.scaleFactor), QVariant(baselinePpm), QVariant(followupPpm),
                              QVariant(in.pixelsPerMm), QVariant(now), QVariant(folder + QStringLiteral("/baseline_crop.png")),
                              QVariant(folder + QStringLiteral("/followup_crop.png")),
                              QVariant(QString::fromUtf8(QJsonDocument(in.crops).toJson(QJsonDocument::Compact))),
                              QVariant(QString::fromUtf8(QJsonDocument(in.results).toJson(QJsonDocument::Compact))),
                              QVariant(in.record), QVariant(counts[0]), QVariant(counts[1]),
                              QVariant(CountConspicuous(in.results))})
        q.addBindValue(v);
    if (!q.exec())
        return failRows(&q);
    const qint64 comparisonId = q.lastInsertId().toLongLong();
    q.prepare(QStringLiteral(
        "INSERT INTO moles (comparison_id, side, result_id, partner, crop_x, crop_y, photo_x, photo_y, area_mm2, "
        "diameter_mm, contrast, state, score_suspicious, thumbnail, thumb_x, thumb_y, thumb_w, thumb_h, track_id, "
        "conspicuous) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (std::size_t i = 0; i < in.moles.size(); ++i) {
        const HistoryMoleInput& m = in.moles[i];
        q.addBindValue(comparisonId);
        q.addBindValue(m.followup ? 1 : 0);
        q.addBindValue(m.id);
        q.addBindValue(m.partner ? QVariant(*m.partner) : QVariant());
        q.addBindValue(m.cropCentre.x());
        q.addBindValue(m.cropCentre.y());
        q.addBindValue(m.photoCentre.x());
        q.addBindValue(m.photoCentre.y());
        q.addBindValue(m.areaMm2);
        q.addBindValue(m.diameterMm);
        q.addBindValue(m.contrast);
        q.addBindValue(m.state);
        q.addBindValue(m.scoreSuspicious ? QVariant(*m.scoreSuspicious) : QVariant());
        const QRect& r = thumbRects[i];
        q.addBindValue(r.isEmpty() ? QString() : folder + QLatin1Char('/') + sheetName);
        q.addBindValue(r.x());
        q.addBindValue(r.y());
        q.addBindValue(r.width());
        q.addBindValue(r.height());
        q.addBindValue(track[i]);
        q.addBindValue(m.state == 2 ? 1 : 0);
        if (!q.exec())
            return failRows(&q);
    }
    if (!db.commit())
        return failRows(nullptr);
    return comparisonId;
}

std::vector<HistoryRegion> MoleHistory::regions() const
{
    std::vector<HistoryRegion> out;
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id, name FROM regions ORDER BY name COLLATE NOCASE, id")))
        return out;
    std::map<qint64, std::size_t> index;
    while (q.next()) {
        index[q.value(0).toLongLong()] = out.size();
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), {}});
    }
    if (!q.exec(QStringLiteral("SELECT id, region_id, baseline_date, followup_date, saved_at, followup_moles, "
                               "conspicuous_count FROM comparisons ORDER BY followup_date, id")))
        return out;
    while (q.next()) {
        const auto it = index.find(q.value(1).toLongLong());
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
        o.state = q.value(8).toInt();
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
            entry.mark = !entry.baseline ? MoleTrackVisit::Mark::New
                         : !entry.followup ? MoleTrackVisit::Mark::Vanished
                                           : MoleTrackVisit::Mark::None;
            t.visits.push_back(entry);
        }
        out.push_back(std::move(t));
    }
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
    QSqlQuery q(db);
    QStringList folders;
    auto fail = [&]() {
        m_error = _("The history cannot be changed: %1").arg(q.lastError().text());
        db.rollback();
        return false;
    };
    if (!db.transaction())
        return fail();
    for (qint64 id : ids) {
        q.prepare(QStringLiteral("SELECT folder FROM comparisons WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec())
            return fail();
        if (q.next())
            folders << q.value(0).toString();
        for (const char* sql : {"DELETE FROM moles WHERE comparison_id = ?", "DELETE FROM comparisons WHERE id = ?"}) {
            q.prepare(QString::fromLatin1(sql));
            q.addBindValue(id);
            if (!q.exec())
                return fail();
        }
    }
    for (const char* sql : {"DELETE FROM tracks WHERE id NOT IN (SELECT track_id FROM moles)",
                            "DELETE FROM photographs WHERE hash NOT IN (SELECT baseline_hash FROM comparisons UNION "
                            "SELECT followup_hash FROM comparisons)"})
        if (!q.exec(QString::fromLatin1(sql)))
            return fail();
    if (regionId) {
        q.prepare(QStringLiteral("DELETE FROM regions WHERE id = ?"));
        q.addBindValue(*regionId);
        if (!q.exec())
            return fail();
    }
    if (!db.commit())
        return fail();
    // Rows first, files after: no row ever points at a removed file.
    collectGarbage();
    return true;
}

bool MoleHistory::deleteVisit(qint64 comparisonId)
{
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
            return removeComparisons(ids, r.id);
        }
    m_error = _("The history has no region \"%1\".").arg(region);
    return false;
}

bool MoleHistory::exportRegion(const QString& region, const QString& target)
{
    m_error.clear();
    const std::vector<HistoryRegion> all = regions();
    const auto r = std::find_if(all.begin(), all.end(), [&](const HistoryRegion& x) { return x.name == region.simplified(); });
    if (r == all.end()) {
        m_error = _("The history has no region \"%1\".").arg(region);
        return false;
    }
    auto fail = [&](const QString& path) {
        m_error = _("The export cannot be written into %1.").arg(path);
        return false;
    };
    if (!MakePrivateFolder(target) || !MakePrivateFolder(target + QStringLiteral("/photographs")))
        return fail(target);
    std::map<qint64, StoredComparison> stored;
    // Each photograph once, named by the date it first appears with and the start of its hash.
    std::map<QString, QString> exportedName;
    auto photoName = [&](const QString& file, const QDateTime& date) {
        auto it = exportedName.find(file);
        if (it == exportedName.end()) {
            const QFileInfo info(file);
            it = exportedName.emplace(file, date.toString(QStringLiteral("yyyy-MM-dd_HHmmss_")) + info.completeBaseName().left(12)
                                                + QLatin1Char('.') + info.suffix()).first;
        }
        return it->second;
    };
    for (std::size_t i = 0; i < r->visits.size(); ++i) {
        const std::optional<StoredComparison> c = comparison(r->visits[i].comparisonId);
        if (!c)
            return fail(target);
        const QString visitFolder = target + QStringLiteral("/visit-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!MakePrivateFolder(visitFolder)
            || !WritePrivateFile(visitFolder + QStringLiteral("/results.json"), QJsonDocument(c->results).toJson())
            || !WritePrivateFile(visitFolder + QStringLiteral("/crops.json"), QJsonDocument(c->crops).toJson()))
            return fail(visitFolder);
        for (const auto& [file, date] : {std::pair{c->baselinePhotograph, c->baselineDate}, std::pair{c->followupPhotograph, c->followupDate}}) {
            const bool first = exportedName.find(file) == exportedName.end();
            const QString name = photoName(file, date);
            if (first && !CopyPrivateFile(file, target + QStringLiteral("/photographs/") + name))
                return fail(target + QStringLiteral("/photographs/") + name);
        }
        stored.emplace(c->id, *c);
    }
    QString csv = QStringLiteral(
        "region,visit,baseline_date,followup_date,mole,mark,followup_x_px,followup_y_px,followup_diameter_mm,"
        "followup_area_mm2,followup_contrast,followup_state,baseline_x_px,baseline_y_px,baseline_diameter_mm,"
        "baseline_area_mm2,baseline_contrast,baseline_state,baseline_photograph,followup_photograph,growth_since_first_mm,"
        "timeline\n");
    struct Row {
        int visit;
        qint64 track;
        QString text;
    };
    std::vector<Row> rows;
    for (const MoleTrack& t : tracks(region)) {
        for (const MoleTrackVisit& v : t.visits) {
            const StoredComparison& c = stored.at(v.comparisonId);
            QStringList f{CsvField(r->name), QString::number(v.visitIndex + 1), DateText(v.baselineDate),
                          DateText(v.followupDate), QString::number(t.id),
                          v.mark == MoleTrackVisit::Mark::New        ? QStringLiteral("new")
                          : v.mark == MoleTrackVisit::Mark::Vanished ? QStringLiteral("vanished")
                                                                     : QString()};
            for (const std::optional<MoleObservation>* o : {&v.followup, &v.baseline}) {
                if (*o)
                    f << Number((*o)->photoCentre.x(), 2) << Number((*o)->photoCentre.y(), 2) << Number((*o)->diameterMm, 3)
                      << Number((*o)->areaMm2, 3) << Number((*o)->contrast, 2) << QString::number((*o)->state);
                else
                    f << QString() << QString() << QString() << QString() << QString() << QString();
            }
            f << CsvField(photoName(c.baselinePhotograph, c.baselineDate))
              << CsvField(photoName(c.followupPhotograph, c.followupDate));
            // The mole's time line up to this visit (history/TimelineVerdict.h).
            const TimelineVerdict timeline = JudgeTimeline(TrackPoints(t, v.visitIndex));
            f << (timeline.assessed ? Number(timeline.growthSinceFirstMm(), 3) : QString())
              << (timeline.assessed ? QString::fromLatin1(timeline.check ? "Check" : "Ok") : QString());
            rows.push_back({v.visitIndex, t.id, f.join(QLatin1Char(',')) + QLatin1Char('\n')});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.visit != b.visit ? a.visit < b.visit : a.track < b.track;
    });
    for (const Row& row : rows)
        csv += row.text;
    if (!WritePrivateFile(target + QStringLiteral("/moles.csv"), csv.toUtf8()))
        return fail(target + QStringLiteral("/moles.csv"));
    return true;
}

QStringList MoleHistory::verify() const
{
    QStringList problems;
    if (!m_open)
        return {_("The history is not open.")};
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    auto missing = [&](const QString& relative) {
        const QFileInfo info(absolute(relative));
        if (!info.isFile() || info.isSymLink())
            problems << _("The history lacks the file %1.").arg(relative);
    };
    if (q.exec(QStringLiteral("SELECT file, bytes FROM photographs")))
        while (q.next()) {
            missing(q.value(0).toString());
            if (QFileInfo(absolute(q.value(0).toString())).size() != q.value(1).toLongLong())
                problems << _("The photograph %1 of the history has the wrong size.").arg(q.value(0).toString());
        }
    if (q.exec(QStringLiteral("SELECT c.id, c.crop_baseline, c.crop_followup, c.baseline_moles, c.followup_moles, "
                              "(SELECT COUNT(*) FROM moles m WHERE m.comparison_id = c.id AND m.side = 0), "
                              "(SELECT COUNT(*) FROM moles m WHERE m.comparison_id = c.id AND m.side = 1) FROM comparisons c")))
        while (q.next()) {
            missing(q.value(1).toString());
            missing(q.value(2).toString());
            if (q.value(3).toInt() != q.value(5).toInt() || q.value(4).toInt() != q.value(6).toInt())
                problems << _("The comparison %1 of the history lacks some of its moles.").arg(q.value(0).toLongLong());
        }
    if (q.exec(QStringLiteral("SELECT DISTINCT thumbnail FROM moles WHERE thumbnail <> ''")))
        while (q.next())
            missing(q.value(0).toString());
    return problems;
}

} // namespace varnel
