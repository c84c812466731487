#pragma once
// The files one save of a comparison writes into the history folder (history/MoleHistory.h
// describes the folder): the two photographs, once each, named by their content
// ("photographs/<sha256>.<ext>"), and the comparison's own folder with its crops, the sheet of
// its moles' thumbnails and its manifest. No database: the save asks the store which files
// rows still name.
//
// The comparison's folder is built under a temporary name (".tmp-<uuid>") and renamed to
// "comparisons/<uuid>" by commit() once complete, so a folder with its own name is always
// whole. Every file is written whole (history/PrivateFiles.h). discard() removes the folder,
// built or committed, and removeOwnPhotographs() the photographs this save copied, so a save
// that fails leaves the history folder as it found it.
#include "history/HistoryTypes.h"

#include <QJsonObject>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

namespace varnel {

// The history folder's own names, shared by the save and by the clean-up that removes only
// what a killed save left under them.
inline constexpr const char* PhotographFolder = "photographs";
inline constexpr const char* ComparisonFolder = "comparisons";
inline constexpr const char* TemporaryPrefix = ".tmp-";

// The PNG bytes the history stores for a picture (crops, thumbnail sheets): lossless, at the
// fast zlib level the replay uses for its crops (a quarter larger, four times faster); empty
// when encoding failed. Thread-safe.
QByteArray EncodeHistoryPng(const QImage& image);

// One photograph stored for a save.
struct StoredPhotograph {
    QString hash; // SHA-256 of its content, hex
    QString file; // "photographs/<hash>.<ext>", relative to the history folder
    qint64 bytes = 0;
    bool copied = false; // copied by this save (it was not there already)
};

// Where each mole's thumbnail lies on the comparison's sheet.
struct ThumbnailSheet {
    QString name; // the sheet's file in the comparison's folder; empty without any thumbnail
    std::vector<QRect> rects; // index for index with the moles; empty for a mole without thumbnail
};

class ComparisonFiles {
public:
    // `historyFolder` is absolute. Names the comparison's folder; writes nothing yet.
    explicit ComparisonFiles(QString historyFolder);
    ~ComparisonFiles() = default;
    ComparisonFiles(const ComparisonFiles&) = delete;
    ComparisonFiles& operator=(const ComparisonFiles&) = delete;

    // Stores both photographs of `in`; one already stored whole by its content is not copied
    // again. False with error() set (the photographs copied so far stay for
    // removeOwnPhotographs()).
    bool storePhotographs(const HistoryComparisonInput& in);
    const StoredPhotograph& photograph(int side) const { return m_photos[side == 0 ? 0 : 1]; }
    // Removes the photographs this save copied unless `named` says a row names the file.
    void removeOwnPhotographs(const std::function<bool(const QString& file)>& named);

    // Makes the folder under its temporary name and writes the crops (a file copied, PNG bytes
    // brought along, or the picture encoded, both at once) and the thumbnail sheet (16 a row, in
    // the order of the moles). False with error() set.
    bool writeCrops(const HistoryComparisonInput& in);
    std::optional<ThumbnailSheet> writeThumbnails(const std::vector<HistoryMoleInput>& moles);
    // Writes the manifest and gives the folder its name. False with error() set.
    bool commit(const QJsonObject& manifest);
    // Removes the comparison's folder, under either name.
    void discard();

    // The comparison's folder relative to the history folder ("comparisons/<uuid>"), and the
    // names of its crops.
    QString folder() const { return m_folder; }
    static QString CropName(bool followup);
    QString error() const { return m_error; }

private:
    bool failFolder();
    QString absolute(const QString& relative) const;

    QString m_history;
    QString m_folder; // relative, the name once committed
    QString m_building; // absolute, the temporary name
    StoredPhotograph m_photos[2];
    QString m_error;
};

} // namespace varnel
