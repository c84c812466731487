/*
 * Converts a saved comparison between its three forms: NewManifest builds the manifest from a
 * save's input and the parts the save produced, ReadManifest loads it back from a folder, and
 * ManifestFromRows rebuilds the same JSON shape from the database rows. IndexComparison goes the
 * other way, turning one manifest into rows inside the caller's transaction. A TrackRenumbering
 * map, shared across its calls, keeps renumbered tracks consistent across every comparison of a
 * region. The manifest names crops and thumbnails by their bare name in the folder, while rows
 * hold them relative to the history folder; NameIn and inFolder convert between the two.
 */
#include "history/ComparisonManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace varnel {

namespace {

// Turns a row's path such as "comparisons/<uuid>/crop.png" back into the manifest's bare name
// "crop.png"; an empty path stays empty, so a file that is not there stays absent.
QString NameIn(const QString& relative)
{
    return relative.isEmpty() ? QString() : QFileInfo(relative).fileName();
}

// Keeps SQL NULL apart from zero, for example a missing suspicion score, by giving JSON null; any
// other value is written as a double.
QJsonValue Nullable(const QVariant& v)
{
    return v.isNull() ? QJsonValue() : QJsonValue(v.toDouble());
}

// The inverse for binding. A JSON null or a missing key gives a null QVariant, which binds as SQL
// NULL. Otherwise the value is an integer (toInteger) or a double, as `integer` chooses.
QVariant FromNullable(const QJsonValue& v, bool integer)
{
    if (v.isNull() || v.isUndefined())
        return QVariant();
    return integer ? QVariant(v.toInteger()) : QVariant(v.toDouble());
}

// The stored file of a photograph a damaged index no longer names: photographs/<hash>.<ext>.
QString FindPhotograph(QSqlDatabase& db, const QString& hash)
{
    // The photographs folder is looked for beside the database file. The glob "<hash>.*" accepts
    // any extension; when several files match, the first listed is taken, and when none does the
    // result is empty.
    const QString library = QFileInfo(db.databaseName()).absolutePath();
    const QStringList found = QDir(library + QStringLiteral("/photographs")).entryList({hash + QStringLiteral(".*")}, QDir::Files);
    return found.isEmpty() ? QString() : QStringLiteral("photographs/") + found.first();
}

// Counts the entries of results' "pairs" whose "conspicuous" is true; a missing or non-array
// "pairs" counts as 0.
int CountConspicuous(const QJsonObject& results)
{
    int n = 0;
    for (const QJsonValue& p : results.value(QStringLiteral("pairs")).toArray())
        n += p.toObject().value(QStringLiteral("conspicuous")).toBool() ? 1 : 0;
    return n;
}

} // namespace

QString HistoryDateText(const QDateTime& dt)
{
    // Converting to UTC first writes every stored time in the same zone, so the texts compare in
    // time order; for example, 14:00 at +02:00 becomes "…T12:00:00.000Z".
    return dt.isValid() ? dt.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QJsonObject NewManifest(const HistoryComparisonInput& in, const ManifestParts& parts)
{
    // Index 0 is the baseline and 1 the follow-up, the side numbering used in every manifest and
    // row.
    int counts[2] = {0, 0};
    for (const HistoryMoleInput& m : in.moles)
        ++counts[m.followup ? 1 : 0];
    const HistoryPhotograph* sides[2] = {&in.baseline, &in.followup};
    auto photograph = [&](int s) {
        // Both parts.photographs pointers must be set before this is called, because they are
        // dereferenced without a check.
        const StoredPhotograph& p = *parts.photographs[s];
        return QJsonObject{{"hash", p.hash},
                           {"file", p.file},
                           {"bytes", p.bytes},
                           {"date", HistoryDateText(sides[s]->captured)},
                           {"angle", sides[s]->angle},
                           {"scale", sides[s]->scaleFactor},
                           {"photo_ppm", parts.photoPpm[s]}};
    };
    QJsonArray moleRows;
    for (std::size_t i = 0; i < in.moles.size(); ++i) {
        const HistoryMoleInput& m = in.moles[i];
        // The sheet may have fewer rects than there are moles. A missing rect becomes QRect(),
        // which is empty, so that mole gets thumbnail "" and thumb [0, 0, 0, 0]. parts.tracks has
        // no such leeway: at(i) throws std::out_of_range when it is shorter than the moles.
        const QRect r = i < parts.sheet.rects.size() ? parts.sheet.rects[i] : QRect();
        moleRows.append(QJsonObject{{"side", m.followup ? 1 : 0},
                                    {"result_id", m.id},
                                    {"partner", m.partner ? QJsonValue(*m.partner) : QJsonValue()},
                                    {"crop_x", m.cropCentre.x()},
                                    {"crop_y", m.cropCentre.y()},
                                    {"photo_x", m.photoCentre.x()},
                                    {"photo_y", m.photoCentre.y()},
                                    {"area_mm2", m.areaMm2},
                                    {"diameter_mm", m.diameterMm},
                                    {"contrast", m.contrast},
                                    {"state", MoleStateNumber(m.state)},
                                    {"score_suspicious", m.scoreSuspicious ? QJsonValue(*m.scoreSuspicious) : QJsonValue()},
                                    {"conspicuous", m.state == MoleState::Conspicuous ? 1 : 0},
                                    {"track", parts.tracks.at(i)},
                                    {"thumbnail", r.isEmpty() ? QString() : parts.sheet.name},
                                    {"thumb", QJsonArray{r.x(), r.y(), r.width(), r.height()}}});
    }
    // conspicuity_limit and skin_tone only duplicate values inside results and crops for a reader
    // of the file. The record's bytes go in as base64 because JSON cannot hold raw binary.
    return QJsonObject{{"format", "varnel-home comparison"},
                       {"version", 1},
                       {"id", parts.id},
                       {"region", parts.region},
                       {"saved_at", HistoryDateText(parts.savedAt)},
                       {"pixels_per_mm", in.pixelsPerMm},
                       {"crop_baseline", ComparisonFiles::CropName(false)},
                       {"crop_followup", ComparisonFiles::CropName(true)},
                       {"baseline", photograph(0)},
                       {"followup", photograph(1)},
                       {"conspicuity_limit", in.results.value(QStringLiteral("limit"))},
                       {"skin_tone", in.crops.value(QStringLiteral("skin_tone"))},
                       {"crops", in.crops},
                       {"results", in.results},
                       {"record", QString::fromLatin1(in.record.toBase64())},
                       {"baseline_moles", counts[0]},
                       {"followup_moles", counts[1]},
                       {"conspicuous_count", CountConspicuous(in.results)},
                       {"moles", moleRows}};
}

QJsonObject ReadManifest(const QString& folder)
{
    QFile f(folder + QLatin1Char('/') + QLatin1String(ManifestName));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    // Reads at most 64 MiB (64 << 20 bytes). A longer file is cut, fails to parse and yields an
    // empty object, and so does any JSON whose "format" is not this one.
    const QJsonObject m = QJsonDocument::fromJson(f.read(64 << 20)).object();
    return m.value(QStringLiteral("format")).toString() == QLatin1String("varnel-home comparison") ? m : QJsonObject();
}

QJsonObject ManifestFromRows(QSqlDatabase& db, qint64 id)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The LEFT JOINs keep the comparison even when its photographs row is gone. The file column
    // then reads empty, and the photograph lambda falls back to FindPhotograph.
    q.prepare(QStringLiteral(
        "SELECT r.name, c.saved_at, c.pixels_per_mm, c.crop_baseline, c.crop_followup, c.baseline_hash, pb.file, pb.bytes, "
        "c.baseline_date, c.baseline_angle, c.baseline_scale, c.baseline_photo_ppm, c.followup_hash, pf.file, pf.bytes, "
        "c.followup_date, c.followup_angle, c.followup_scale, c.followup_photo_ppm, c.crops_json, c.results_json, c.record, "
        "c.baseline_moles, c.followup_moles, c.conspicuous_count FROM comparisons c JOIN regions r ON r.id = c.region_id "
        "LEFT JOIN photographs pb ON pb.hash = c.baseline_hash LEFT JOIN photographs pf ON pf.hash = c.followup_hash "
        "WHERE c.id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QJsonObject();
    // Reads seven consecutive columns starting at `at`: hash, file, bytes, date, angle, scale and
    // photo_ppm. This is columns 5 to 11 for the baseline and 12 to 18 for the follow-up, so the
    // SELECT's column order must stay in step with these offsets.
    auto photograph = [&](int at) {
        const QString hash = q.value(at).toString();
        const QString file = q.value(at + 1).toString();
        return QJsonObject{{"hash", hash},
                           {"file", file.isEmpty() ? FindPhotograph(db, hash) : file},
                           {"bytes", q.value(at + 2).toLongLong()},
                           {"date", q.value(at + 3).toString()},
                           {"angle", q.value(at + 4).toInt()},
                           {"scale", q.value(at + 5).toDouble()},
                           {"photo_ppm", q.value(at + 6).toDouble()}};
    };
    // Text that is not a JSON object gives an empty object, so a damaged crops_json or
    // results_json still yields a manifest.
    const QJsonObject crops = QJsonDocument::fromJson(q.value(19).toString().toUtf8()).object();
    const QJsonObject results = QJsonDocument::fromJson(q.value(20).toString().toUtf8()).object();
    QJsonObject m{{"format", "varnel-home comparison"},
                  {"version", 1},
                  {"id", id},
                  {"region", q.value(0).toString()},
                  {"saved_at", q.value(1).toString()},
                  {"pixels_per_mm", q.value(2).toDouble()},
                  {"crop_baseline", NameIn(q.value(3).toString())},
                  {"crop_followup", NameIn(q.value(4).toString())},
                  {"baseline", photograph(5)},
                  {"followup", photograph(12)},
                  {"conspicuity_limit", results.value(QStringLiteral("limit"))},
                  {"skin_tone", crops.value(QStringLiteral("skin_tone"))},
                  {"crops", crops},
                  {"results", results},
                  {"record", QString::fromLatin1(q.value(21).toByteArray().toBase64())},
                  {"baseline_moles", q.value(22).toInt()},
                  {"followup_moles", q.value(23).toInt()},
                  {"conspicuous_count", q.value(24).toInt()}};
    // A file of the first version has no "conspicuous" column; its state says the same. The
    // moles are read without their index, which in a damaged file may be what is broken.
    const bool flagColumn = q.exec(QStringLiteral("SELECT conspicuous FROM moles LIMIT 0"));
    // The column expression is put into the text before prepare because a column name cannot be
    // bound. ORDER BY id returns the moles in the order they were inserted, which is the order of
    // the manifest they were indexed from.
    q.prepare(QStringLiteral("SELECT side, result_id, partner, crop_x, crop_y, photo_x, photo_y, area_mm2, diameter_mm, "
                             "contrast, state, score_suspicious, %1, track_id, thumbnail, thumb_x, thumb_y, thumb_w, thumb_h "
                             "FROM moles NOT INDEXED WHERE comparison_id = ? ORDER BY id")
                  .arg(flagColumn ? QStringLiteral("conspicuous") : QStringLiteral("state = 2")));
    q.addBindValue(id);
    // A failed mole query empties the whole result instead of giving a manifest without moles.
    if (!q.exec())
        return QJsonObject();
    QJsonArray moles;
    while (q.next())
        moles.append(QJsonObject{{"side", q.value(0).toInt()},
                                 {"result_id", q.value(1).toInt()},
                                 {"partner", q.value(2).isNull() ? QJsonValue() : QJsonValue(q.value(2).toInt())},
                                 {"crop_x", q.value(3).toDouble()},
                                 {"crop_y", q.value(4).toDouble()},
                                 {"photo_x", q.value(5).toDouble()},
                                 {"photo_y", q.value(6).toDouble()},
                                 {"area_mm2", q.value(7).toDouble()},
                                 {"diameter_mm", q.value(8).toDouble()},
                                 {"contrast", q.value(9).toDouble()},
                                 {"state", q.value(10).toInt()},
                                 {"score_suspicious", Nullable(q.value(11))},
                                 {"conspicuous", q.value(12).toInt()},
                                 {"track", q.value(13).toLongLong()},
                                 {"thumbnail", NameIn(q.value(14).toString())},
                                 {"thumb", QJsonArray{q.value(15).toInt(), q.value(16).toInt(), q.value(17).toInt(),
                                                      q.value(18).toInt()}}});
    m.insert(QStringLiteral("moles"), moles);
    return m;
}

// Indexing is idempotent per folder: a folder already indexed returns its existing id and changes
// nothing.
std::optional<qint64> IndexComparison(QSqlDatabase& db, const QJsonObject& m, const QString& folder,
                                      TrackRenumbering& tracks, QString& error)
{
    QSqlQuery q(db);
    auto fail = [&]() -> std::optional<qint64> {
        error = q.lastError().text();
        return std::nullopt;
    };
    // simplified() trims the name and collapses its inner whitespace, so "  left   arm " is stored
    // as "left arm". A manifest lacking a region or either hash is refused before anything is
    // written.
    const QString region = m.value(QStringLiteral("region")).toString().simplified();
    const QJsonObject sides[2] = {m.value(QStringLiteral("baseline")).toObject(), m.value(QStringLiteral("followup")).toObject()};
    if (region.isEmpty() || sides[0].value(QStringLiteral("hash")).toString().isEmpty()
        || sides[1].value(QStringLiteral("hash")).toString().isEmpty()) {
        error = QStringLiteral("incomplete manifest");
        return std::nullopt;
    }
    q.prepare(QStringLiteral("SELECT id FROM comparisons WHERE folder = ?"));
    q.addBindValue(folder);
    if (!q.exec())
        return fail();
    if (q.next())
        return q.value(0).toLongLong();  // indexed already

    const QString savedAt = m.value(QStringLiteral("saved_at")).toString();
    // savedAt becomes the region's creation time only when this insert adds the region; an
    // existing region keeps its own. Its id is then read back by name in either case.
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO regions (name, created) VALUES (?, ?)"));
    q.addBindValue(region);
    q.addBindValue(savedAt);
    if (!q.exec())
        return fail();
    q.prepare(QStringLiteral("SELECT id FROM regions WHERE name = ?"));
    q.addBindValue(region);
    if (!q.exec() || !q.next())
        return fail();
    const qint64 regionId = q.value(0).toLongLong();
    for (const QJsonObject& p : sides) {
        // A photograph whose hash is already in the table keeps its existing row, so two
        // comparisons sharing a photograph share one row.
        q.prepare(QStringLiteral("INSERT OR IGNORE INTO photographs (hash, file, bytes) VALUES (?, ?, ?)"));
        q.addBindValue(p.value(QStringLiteral("hash")).toString());
        q.addBindValue(p.value(QStringLiteral("file")).toString());
        q.addBindValue(p.value(QStringLiteral("bytes")).toInteger());
        if (!q.exec())
            return fail();
    }

    // The comparison keeps its number unless another one holds it.
    const qint64 wanted = m.value(QStringLiteral("id")).toInteger();
    // A wanted id that is zero or negative, or that another comparison already holds, is dropped.
    // A null is bound in its place and the real id is read back with lastInsertId.
    bool free = wanted > 0;
    if (free) {
        q.prepare(QStringLiteral("SELECT 1 FROM comparisons WHERE id = ?"));
        q.addBindValue(wanted);
        if (!q.exec())
            return fail();
        free = !q.next();
    }
    q.prepare(QStringLiteral(
        "INSERT INTO comparisons (id, region_id, folder, baseline_hash, followup_hash, baseline_date, followup_date, "
        "baseline_angle, followup_angle, baseline_scale, followup_scale, baseline_photo_ppm, followup_photo_ppm, "
        "pixels_per_mm, saved_at, crop_baseline, crop_followup, crops_json, results_json, record, baseline_moles, "
        "followup_moles, conspicuous_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Turns the manifest's bare name into a path relative to the history folder, such as
    // "comparisons/<uuid>/crop.png"; an empty name stays empty.
    auto inFolder = [&](const char* key) {
        const QString name = m.value(QLatin1String(key)).toString();
        return name.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
    };
    // The record is decoded from base64. When it is empty, a null of QByteArray type is bound so
    // the column gets NULL with a blob type.
    const QByteArray record = QByteArray::fromBase64(m.value(QStringLiteral("record")).toString().toLatin1());
    // The values must follow the order of the column list above one for one. A missing scale
    // defaults to 1, not 0.
    for (const QVariant& v :
         {free ? QVariant(wanted) : QVariant(), QVariant(regionId), QVariant(folder), QVariant(sides[0].value("hash").toString()),
          QVariant(sides[1].value("hash").toString()), QVariant(sides[0].value("date").toString()),
          QVariant(sides[1].value("date").toString()), QVariant(sides[0].value("angle").toInt()),
          QVariant(sides[1].value("angle").toInt()), QVariant(sides[0].value("scale").toDouble(1)),
          QVariant(sides[1].value("scale").toDouble(1)), QVariant(sides[0].value("photo_ppm").toDouble()),
          QVariant(sides[1].value("photo_ppm").toDouble()), QVariant(m.value("pixels_per_mm").toDouble()), QVariant(savedAt),
          QVariant(inFolder("crop_baseline")), QVariant(inFolder("crop_followup")),
          QVariant(QString::fromUtf8(QJsonDocument(m.value("crops").toObject()).toJson(QJsonDocument::Compact))),
          QVariant(QString::fromUtf8(QJsonDocument(m.value("results").toObject()).toJson(QJsonDocument::Compact))),
          record.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(record),
          QVariant(m.value("baseline_moles").toInt()), QVariant(m.value("followup_moles").toInt()),
          QVariant(m.value("conspicuous_count").toInt())})
        q.addBindValue(v);
    if (!q.exec())
        return fail();
    const qint64 comparisonId = q.lastInsertId().toLongLong();

    // A track keeps its number too; one that another region holds in this index gets a new one,
    // the same for every comparison of the region that names it.
    auto trackId = [&](qint64 stored) -> qint64 {
        const auto key = std::make_pair(region, stored);
        if (const auto it = tracks.find(key); it != tracks.end())
            return it->second;
        q.prepare(QStringLiteral("SELECT region_id FROM tracks WHERE id = ?"));
        q.addBindValue(stored);
        // A failed lookup returns 0, and the caller then reports q's error.
        if (!q.exec())
            return 0;
        qint64 id = 0;
        // A stored id that is free is inserted under that same id. A stored id of zero or less
        // skips the lookup and is inserted with a null id, so the database gives it one.
        if (stored > 0 && q.next()) {
            if (q.value(0).toLongLong() == regionId)
                id = stored;
        } else {
            q.prepare(QStringLiteral("INSERT INTO tracks (id, region_id) VALUES (?, ?)"));
            q.addBindValue(stored > 0 ? QVariant(stored) : QVariant());
            q.addBindValue(regionId);
            id = q.exec() ? q.lastInsertId().toLongLong() : 0;
        }
        // This runs both when the stored id belongs to another region and when inserting it under
        // its own number failed. Either way the track gets a fresh number in this region.
        if (!id) {
            q.prepare(QStringLiteral("INSERT INTO tracks (region_id) VALUES (?)"));
            q.addBindValue(regionId);
            id = q.exec() ? q.lastInsertId().toLongLong() : 0;
        }
        if (id)
            tracks[key] = id;
        return id;
    };
    // The mole insert uses its own query object so it stays prepared across the loop, while
    // trackId keeps re-preparing q.
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO moles (comparison_id, side, result_id, partner, crop_x, crop_y, photo_x, photo_y, area_mm2, "
        "diameter_mm, contrast, state, score_suspicious, thumbnail, thumb_x, thumb_y, thumb_w, thumb_h, track_id, "
        "conspicuous) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QJsonValue& value : m.value(QStringLiteral("moles")).toArray()) {
        const QJsonObject o = value.toObject();
        const qint64 track = trackId(o.value(QStringLiteral("track")).toInteger());
        // fail() reports q's last error, which here is the track query that failed. Rows inserted
        // earlier in this call are left for the caller's transaction to roll back.
        if (!track)
            return fail();
        const QJsonArray r = o.value(QStringLiteral("thumb")).toArray();
        // A thumbnail counts only with both a name and a four-number rect; otherwise the path is
        // empty and the rect is all zeros.
        const bool hasThumb = !o.value(QStringLiteral("thumbnail")).toString().isEmpty() && r.size() == 4;
        for (const QVariant& v :
             {QVariant(comparisonId), QVariant(o.value("side").toInt()), QVariant(o.value("result_id").toInt()),
              FromNullable(o.value("partner"), true), QVariant(o.value("crop_x").toDouble()),
              QVariant(o.value("crop_y").toDouble()), QVariant(o.value("photo_x").toDouble()),
              QVariant(o.value("photo_y").toDouble()), QVariant(o.value("area_mm2").toDouble()),
              QVariant(o.value("diameter_mm").toDouble()), QVariant(o.value("contrast").toDouble()),
              QVariant(o.value("state").toInt()), FromNullable(o.value("score_suspicious"), false),
              QVariant(hasThumb ? folder + QLatin1Char('/') + o.value("thumbnail").toString() : QString()),
              QVariant(hasThumb ? r[0].toInt() : 0), QVariant(hasThumb ? r[1].toInt() : 0), QVariant(hasThumb ? r[2].toInt() : 0),
              QVariant(hasThumb ? r[3].toInt() : 0), QVariant(track), QVariant(o.value("conspicuous").toInt())})
            insert.addBindValue(v);
        if (!insert.exec()) {
            // The error comes from insert, not from q, whose error belongs to the last track
            // query.
            error = insert.lastError().text();
            return std::nullopt;
        }
    }
    return comparisonId;
}

} // namespace varnel
