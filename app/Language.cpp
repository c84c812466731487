#include "app/Language.h"

#include "platform/core/AppPaths.h"
#include "platform/core/IniFile.h"

namespace varnel {

QString ReadLanguageCode(const QString& langIni)
{
    IniFile ini;
    if (langIni.isEmpty() || !ini.load(langIni))
        return QString();
    // Help folders are named in capitals; "de" in the file means the same language.
    return ini.value(QStringLiteral("Settings"), QStringLiteral("Lang"), QStringLiteral("EN")).trimmed().toUpper();
}

QString HelpPagePath(const QString& languageCode, const QString& pageFile)
{
    return AppPaths::dataPath(QStringLiteral("help/") + languageCode + QLatin1Char('/') + pageFile);
}

} // namespace varnel
