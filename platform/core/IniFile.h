#pragma once
// A small INI document that keeps sections and keys in the order they were first written.
//
// Format: "[Section]" header lines and "key=value" lines, "\n" line ends, UTF-8. Section and
// key names compare without regard to letter case; values are kept as text exactly.
// save() replaces the file whole: it writes a fresh, exclusively created file in the same
// folder and renames it over the path, so a link planted at the path is replaced, never
// followed, and a reader never sees half a file.
#include <QString>
#include <QStringList>
#include <vector>

namespace varnel {

class IniFile {
public:
    // Reads `path`; a missing, unreadable or linked file gives an empty document.
    bool load(const QString& path);
    // Writes the whole document to `path` (see above). False on any failure; the old file
    // then stays as it was.
    bool save(const QString& path) const;

    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);

    QStringList sections() const;
    QStringList keys(const QString& section) const;

    QString toText() const;
    void parse(const QString& text);

private:
    struct Entry { QString key; QString value; };
    struct Section { QString name; std::vector<Entry> entries; };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;
    std::vector<Section> m_sections;
};

// Floating-point text of the run record: the shortest form with up to 15 significant digits,
// '.' as the decimal separator ("0.1", "2", "1e-05").
QString FormatFloat(double v);

// Reads a whole small file without following a link at its path. Empty on failure.
QByteArray ReadFileNoFollow(const QString& path, bool* ok = nullptr);
// Replaces `path` whole with `data` (exclusive temporary file in the same folder, then rename).
bool WriteFileReplacing(const QString& path, const QByteArray& data);

} // namespace varnel
