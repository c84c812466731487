#include "platform/core/Translate.h"

#include "platform/core/AppPaths.h"
#include "BuildInfo.h"

#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

extern "C" int _nl_msg_cat_cntr; // glibc: bumping it drops gettext's cached translations

namespace varnel {
namespace {
QString g_language = QStringLiteral("EN");

QString findLocaleDir()
{
    const QString beside = AppPaths::programDir() + QStringLiteral("/locale");
    if (QFileInfo(beside).isDir())
        return beside;
    const QString installed = QDir::cleanPath(AppPaths::programDir() + QLatin1Char('/') + QString::fromUtf8(build::LocaleDirFromProgram));
    if (QFileInfo(installed + QStringLiteral("/de/LC_MESSAGES")).isDir())
        return installed;
    return QString::fromUtf8(build::LocaleInstallDir);
}

// gettext ignores LANGUAGE while the message locale is "C" or "POSIX"; C.UTF-8 is always
// present on glibc and lets LANGUAGE choose the catalogue.
void ensureMessageLocale()
{
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    if (!current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0) {
        if (!std::setlocale(LC_MESSAGES, "C.UTF-8"))
            std::setlocale(LC_MESSAGES, "C.utf8");
    }
}
} // namespace

void InitTranslation()
{
    std::setlocale(LC_ALL, "");
    ensureMessageLocale();
    const QByteArray dir = QDir::toNativeSeparators(findLocaleDir()).toLocal8Bit();
    bindtextdomain(TextDomain, dir.constData());
    bind_textdomain_codeset(TextDomain, "UTF-8");
    textdomain(TextDomain);
    // Until a language is chosen the program speaks English, whatever the environment says.
    setenv("LANGUAGE", "en", 1);
    ++_nl_msg_cat_cntr;
}

void SetLanguage(const QString& code)
{
    const QString upper = code.trimmed().toUpper();
    if (upper.isEmpty())
        return;
    g_language = upper;
    ensureMessageLocale();
    setenv("LANGUAGE", upper.toLower().toLocal8Bit().constData(), 1);
    ++_nl_msg_cat_cntr;
}

QString TranslationFolder()
{
    return findLocaleDir();
}

QString CurrentLanguage()
{
    return g_language;
}

} // namespace varnel

QString _(const char* msgid)
{
    if (!msgid || !*msgid)
        return QString();
    return QString::fromUtf8(dgettext(varnel::TextDomain, msgid));
}
