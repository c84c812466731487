/*
 * Keeps the one run-record object in a file-local pointer. Construction deletes the file at its
 * path and registers the object. Destruction unregisters it only while it is still the registered
 * one. Every write rebuilds the file through IniFile.
 */
#include "app/TSettings.h"

#include "platform/core/AppPaths.h"
#include "platform/core/IniFile.h"

#include <QFile>
#include <unistd.h>

namespace varnel {
namespace {
TSettings* g_instance = nullptr;
}

QString TSettings::DefaultPath()
{
    const QString dir = AppPaths::tempDir();
    if (dir.isEmpty())
        return QString();
    return dir + QStringLiteral("/VarnelSettings.ini");
}

TSettings::TSettings(const QString& path)
    : m_path(path)
{
    // unlink() removes a link itself, never its target; a missing file is no error.
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    // A later object replaces an earlier one as the instance; the earlier one's destructor then
    // leaves the pointer alone.
    g_instance = this;
}

TSettings::~TSettings()
{
    // Clearing unconditionally would make Instance() null while a newer object still exists.
    if (g_instance == this)
        g_instance = nullptr;
}

TSettings* TSettings::Instance()
{
    return g_instance;
}

void TSettings::Write(const QString& section, const QString& key, const QString& value)
{
    if (m_path.isEmpty())
        return;
    IniFile ini;
    ini.load(m_path);
    ini.setValue(section, key, value);
    ini.save(m_path);
}

void WriteSetting(const QString& section, const QString& key, const QString& value)
{
    if (TSettings* s = TSettings::Instance())
        s->Write(section, key, value);
}

} // namespace varnel
