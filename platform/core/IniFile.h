#pragma once
// A small INI document that keeps sections and keys in the order they were first written.
//
// Format: "[Section]" header lines and "key=value" lines, UTF-8. Lines may end in "\n",
// "\r\n" or a lone "\r"; toText() writes "\n". Section and key names compare without regard
// to letter case; values are kept as text exactly. A line whose key is empty once blanks are
// trimmed carries no key and is skipped, as are lines before the first section.
// Lookups are hashed, so reading a file of n keys takes time in proportion to n.
//
// load() reads through a link (reading is harmless), but only a regular file, and only up to
// MaximumFileSize: the program's INI files hold a few dozen keys, and a larger one is refused
// rather than parsed. save() replaces the file whole: it writes a fresh, exclusively created
// file in the same folder and renames it over the path, so a link planted at the path is
// replaced, never followed, and a reader never sees half a file.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

namespace varnel {

enum class FileReadStatus {
    Ok,
    Unreadable, // missing, not a regular file, or an error while reading
    TooLarge,   // longer than the limit asked for
};

class IniFile {
public:
    // 1 MiB: far above any file the program writes (a run record has about 40 keys).
    static constexpr qint64 MaximumFileSize = qint64(1) << 20;

    // Reads `path`. False, with an empty document, when the file cannot be read or is larger
    // than MaximumFileSize; `status` tells which.
    bool load(const QString& path, FileReadStatus* status = nullptr);
    // Writes the whole document to `path` (see above). False on any failure; the old file
    // then stays as it was.
    bool save(const QString& path) const;

    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    bool containsSection(const QString& section) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);

    QStringList sections() const;
    QStringList keys(const QString& section) const;

    QString toText() const;
    void parse(const QString& text);

private:
    struct Entry { QString key; QString value; };
    struct Section { QString name; std::vector<Entry> entries; };
    // One table for the keys of all sections: a hash per section would cost an allocation
    // per section, and a file may hold many sections of one key each.
    struct KeyRef {
        std::size_t section;
        QString foldedKey;
        bool operator==(const KeyRef&) const = default;
        friend size_t qHash(const KeyRef& k, size_t seed = 0) { return qHashMulti(seed, k.section, k.foldedKey); }
    };
    std::size_t findSection(const QString& section) const; // npos when missing
    std::size_t findOrAdd(const QString& section);
    void set(std::size_t section, const QString& key, const QString& value);
    const Entry* findEntry(const QString& section, const QString& key) const;
    static constexpr std::size_t npos = std::size_t(-1);
    std::vector<Section> m_sections;
    QHash<QString, std::size_t> m_sectionIndex; // folded section name -> m_sections position
    QHash<KeyRef, std::size_t> m_keyIndex;      // -> position in that section's entries
};

// Floating-point text of the run record: the shortest form with up to 15 significant digits,
// '.' as the decimal separator ("0.1", "2", "1e-05").
QString FormatFloat(double v);

// Reads a whole regular file of at most `maxBytes` bytes, through a link if there is one.
// A FIFO or device at the path is refused without blocking. Empty on failure.
QByteArray ReadRegularFile(const QString& path, qint64 maxBytes, FileReadStatus* status = nullptr);
// Replaces `path` whole with `data` (exclusive temporary file in the same folder, then rename).
bool WriteFileReplacing(const QString& path, const QByteArray& data);

// Writes all of data to the open descriptor (a write interrupted by a signal is repeated);
// false on any error. The descriptor stays open.
bool WriteAll(int fd, const QByteArray& data);

} // namespace varnel
