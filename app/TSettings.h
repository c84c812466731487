#pragma once
// The run record: "VarnelSettings.ini" in the temporary folder.
//
// One TSettings object exists per program run. It is created first thing in main(), before any
// window, and its construction deletes the record of the previous run. Every wizard page writes
// what the user chose and what was computed with Write(section, key, value); the program never
// reads the record back. Each write loads the file, sets one value and replaces the whole file
// (IniFile: sections stay in first-write order, a link at the path is replaced, never
// followed). Section names are the object names of the writers ("FormMain",
// "FrameMoleMapping", ...), plus "General". Writes report nothing to the user.
#include <QString>

namespace varnel {

class TSettings {
public:
    // Path of the record: the temporary folder + "/VarnelSettings.ini"; empty when there is no
    // safe temporary folder (every write is then skipped).
    static QString DefaultPath();

    // Registers this object as the one instance and deletes the file at `path`.
    explicit TSettings(const QString& path = DefaultPath());
    ~TSettings();
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    // The object created in main() (or by a test); null when none exists.
    static TSettings* Instance();

    void Write(const QString& section, const QString& key, const QString& value);
    QString Path() const { return m_path; }

private:
    QString m_path;
};

// Writes through TSettings::Instance(); does nothing when no settings object exists (a page
// tested on its own).
void WriteSetting(const QString& section, const QString& key, const QString& value);

} // namespace varnel
