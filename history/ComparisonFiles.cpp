/*
 * Saves one comparison into the history folder: the crops, the thumbnail sheet and the manifest
 * are written into a temporary folder beside the final one, which commit renames into place, so
 * the final name appears only once every file is written. The two photographs go separately into a
 * shared photograph folder under the SHA-256 of their content, so a photograph used by several
 * comparisons is stored once. writeCrops creates the temporary folder, so it must run before
 * writeThumbnails and commit. A failed folder write goes through failFolder, which deletes the
 * temporary folder and sets m_error; removeOwnPhotographs and discard undo the rest.
 */
#include "history/ComparisonFiles.h"

#include "QLib/QJobPool.h"
#include "history/ComparisonManifest.h"
#include "history/PrivateFiles.h"
#include "platform/core/Translate.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace varnel {

namespace {

constexpr const char* SheetName = "thumbnails.png";
// Thumbnails a row on the sheet.
constexpr int SheetColumns = 16;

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
    // Kept only as one to five lowercase letters or digits, e.g. "IMG.JPG" keeps "jpg"; no suffix
    // or "jpeg~" gives "img".
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    return plain.match(suffix).hasMatch() ? suffix : QStringLiteral("img");
}

} // namespace

QByteArray EncodeHistoryPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80);
    return writer.write(image) ? bytes : QByteArray();
}

ComparisonFiles::ComparisonFiles(QString historyFolder) : m_history(std::move(historyFolder))
{
    // m_folder is relative, m_building absolute in the same parent under TemporaryPrefix, so
    // commit's rename stays in one folder.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_folder = QLatin1String(ComparisonFolder) + QLatin1Char('/') + name;
    m_building = absolute(QLatin1String(ComparisonFolder) + QLatin1Char('/') + QLatin1String(TemporaryPrefix) + name);
}

QString ComparisonFiles::absolute(const QString& relative) const
{
    return m_history + QLatin1Char('/') + relative;
}

QString ComparisonFiles::CropName(bool followup)
{
    return followup ? QStringLiteral("followup_crop.png") : QStringLiteral("baseline_crop.png");
}

bool ComparisonFiles::storePhotographs(const HistoryComparisonInput& in)
{
    const HistoryPhotograph* sides[2] = {&in.baseline, &in.followup};
    for (int s = 0; s < 2; ++s) {
        StoredPhotograph& p = m_photos[s];
        const QString source = sides[s]->file;
        p.hash = HashFile(source);
        if (p.hash.isEmpty()) {
            m_error = _("The photograph %1 cannot be read; the comparison was not saved.").arg(source);
            return false;
        }
        // Named by content, so a photograph saved twice is stored once.
        p.file = QLatin1String(PhotographFolder) + QLatin1Char('/') + p.hash + QLatin1Char('.')
            + PhotographExtension(source);
        p.bytes = QFileInfo(source).size();
        const QFileInfo stored(absolute(p.file));
        // An existing regular file of the same size is reused; copied marks only the files this
        // object wrote.
        if (!(stored.isFile() && !stored.isSymLink() && stored.size() == p.bytes)) {
            if (!CopyPrivateFile(source, absolute(p.file))) {
                m_error = _("The photograph %1 cannot be copied into the history folder %2 (is the disk full?); the "
                            "comparison was not saved.")
                              .arg(source, m_history);
                return false;
            }
            p.copied = true;
        }
    }
    return true;
}

void ComparisonFiles::removeOwnPhotographs(const std::function<bool(const QString&)>& named)
{
    // Deletes only files this object copied, and only where named returns false.
    for (const StoredPhotograph& p : m_photos)
        if (p.copied && !named(p.file))
            QFile::remove(absolute(p.file));
}

bool ComparisonFiles::failFolder()
{
    // Removes only the temporary folder; photographs stay.
    RemoveTree(m_building);
    m_error = _("The files of the comparison cannot be written into the history folder %1 (is the disk full?); the "
                "comparison was not saved.")
                  .arg(m_history);
    return false;
}

bool ComparisonFiles::writeCrops(const HistoryComparisonInput& in)
{
    if (!MakePrivateFolder(m_building))
        return failFolder();
    const QString* cropFiles[2] = {&in.cropBaselineFile, &in.cropFollowupFile};
    const QImage* cropImages[2] = {&in.cropBaseline, &in.cropFollowup};
    // Encoding a large crop is the slowest step of a save: both at once on the core's job pool,
    // unless the caller brought them encoded.
    QByteArray encoded[2] = {in.cropBaselinePng, in.cropFollowupPng};
    auto encode = [&](int s) {
        // Encoded only with no crop file, no ready bytes and a non-null image; otherwise the slot
        // stays as it came.
        if (cropFiles[s]->isEmpty() && encoded[s].isEmpty() && !cropImages[s]->isNull())
            encoded[s] = EncodeHistoryPng(*cropImages[s]);
    };
    try {
        TQJobPool::RunPair([&] { encode(0); }, [&] { encode(1); });
    } catch (...) {
        return failFolder();
    }
    for (int s = 0; s < 2; ++s) {
        const QString target = m_building + QLatin1Char('/') + CropName(s == 1);
        // A given file is copied as is; otherwise the bytes must be non-empty.
        const bool ok = !cropFiles[s]->isEmpty() ? CopyPrivateFile(*cropFiles[s], target)
                                                 : (!encoded[s].isEmpty() && WritePrivateFile(target, encoded[s]));
        if (!ok)
            return failFolder();
    }
    return true;
}

std::optional<ThumbnailSheet> ComparisonFiles::writeThumbnails(const std::vector<HistoryMoleInput>& moles)
{
    ThumbnailSheet sheet;
    sheet.rects.resize(moles.size());
    int cell = 0;
    // The cell is the largest side of any thumbnail: 40 x 30 and 25 x 50 give 50.
    for (const HistoryMoleInput& m : moles)
        cell = std::max({cell, m.thumbnail.width(), m.thumbnail.height()});
    if (cell == 0)
        return sheet;
    const int n = int(moles.size());
    // 20 moles give 16 cells across and 2 rows; 3 moles give 3 across and 1 row.
    QImage picture(
        std::min(n, SheetColumns) * cell, ((n + SheetColumns - 1) / SheetColumns) * cell, QImage::Format_RGB888);
    picture.fill(QColor(128, 128, 128));
    {
        QPainter painter(&picture);
        for (int i = 0; i < n; ++i) {
            const QImage& t = moles[std::size_t(i)].thumbnail;
            if (t.isNull())
                continue;
            // At its cell's corner with its own size: i = 17 goes to column 1, row 1; null
            // thumbnails keep a default rect.
            sheet.rects[std::size_t(i)] = QRect(QPoint((i % SheetColumns) * cell, (i / SheetColumns) * cell), t.size());
            painter.drawImage(sheet.rects[std::size_t(i)].topLeft(), t);
        }
    }
    sheet.name = QLatin1String(SheetName);
    if (!WritePrivateFile(m_building + QLatin1Char('/') + sheet.name, EncodeHistoryPng(picture))) {
        failFolder();
        return std::nullopt;
    }
    return sheet;
}

bool ComparisonFiles::commit(const QJsonObject& manifest)
{
    if (!WritePrivateFile(
            m_building + QLatin1Char('/') + QLatin1String(ManifestName), QJsonDocument(manifest).toJson()))
        return failFolder();
    // Synced before the rename so the files are on disk when the final name appears; the parents
    // after, so the rename and photograph copies persist.
    SyncFolder(m_building);
    if (::rename(QFile::encodeName(m_building).constData(), QFile::encodeName(absolute(m_folder)).constData()) != 0)
        return failFolder();
    SyncFolder(absolute(QLatin1String(ComparisonFolder)));
    SyncFolder(absolute(QLatin1String(PhotographFolder)));
    return true;
}

void ComparisonFiles::discard()
{
    RemoveTree(m_building);
    // Both names go, so it works before and after commit; photographs stay.
    RemoveTree(absolute(m_folder));
}

} // namespace varnel
