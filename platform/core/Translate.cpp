/*
 * Sets up gettext for the program and switches its language at run time through the LANGUAGE
 * variable. InitTranslation must run first: it keeps a snapshot of the start-up language
 * variables, binds the text domain to a catalogue folder and pins English. SetLanguage then
 * rewrites LANGUAGE and invalidates gettext's cache. LanguageFromEnvironment works on that
 * snapshot to choose a starting language among AvailableLanguages.
 */
#include "platform/core/Translate.h"

#include "platform/core/AppPaths.h"
#include "BuildInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

extern "C" int _nl_msg_cat_cntr; // glibc: bumping it drops gettext's cached translations

namespace varnel {
namespace {
// Changed only by SetLanguage; InitTranslation pins English in gettext but leaves this value
// alone.
QString g_language = QStringLiteral("EN");
// Set by the first InitTranslation, so a later call does not snapshot the "en" that
// InitTranslation itself wrote into LANGUAGE.
bool g_environmentKept = false;
LanguageEnvironment g_environment;

LanguageEnvironment ReadEnvironment()
{
    return {qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
            qEnvironmentVariable("LANG")};
}

// "de_AT.UTF-8@euro" -> "DE"; "C" and "POSIX" -> "EN".
QString CodeOfLocale(const QString& locale)
{
    // For example, "sv.UTF-8" is cut at the dot and gives "SV". An empty or blank entry stays
    // empty, and callers treat that as no language.
    QString code = locale.trimmed();
    const qsizetype cut = code.indexOf(QRegularExpression(QStringLiteral("[_.@]")));
    if (cut >= 0)
        code.truncate(cut);
    code = code.toUpper();
    if (code == QLatin1String("C") || code == QLatin1String("POSIX"))
        return QStringLiteral("EN");
    return code;
}

QString findLocaleDir()
{
    // Tried in order: a locale folder beside the program, then the build-relative folder, then the
    // compiled-in install folder. The last is returned without any check.
    const QString beside = AppPaths::programDir() + QStringLiteral("/locale");
    if (QFileInfo(beside).isDir())
        return beside;
    const QString installed = QDir::cleanPath(AppPaths::programDir() + QLatin1Char('/') + QString::fromUtf8(build::LocaleDirFromProgram));
    // The relative candidate counts only when it holds a de/LC_MESSAGES folder.
    if (QFileInfo(installed + QStringLiteral("/de/LC_MESSAGES")).isDir())
        return installed;
    return QString::fromUtf8(build::LocaleInstallDir);
}

// gettext ignores LANGUAGE while the message locale is "C" or "POSIX"; C.UTF-8 is always
// present on glibc and lets LANGUAGE choose the catalogue.
void ensureMessageLocale()
{
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    // A query with nullptr changes nothing; a null answer is treated like "C".
    if (!current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0) {
        // When C.UTF-8 is refused, the spelling "C.utf8" is tried; if both fail the message locale
        // stays as it was.
        if (!std::setlocale(LC_MESSAGES, "C.UTF-8"))
            std::setlocale(LC_MESSAGES, "C.utf8");
    }
}
} // namespace

void InitTranslation()
{
    if (!g_environmentKept) {
        g_environment = ReadEnvironment();
        g_environmentKept = true;
    }
    // Adopts the environment's locale for every category first; only the message category is
    // adjusted afterwards.
    std::setlocale(LC_ALL, "");
    ensureMessageLocale();
    const QByteArray dir = QDir::toNativeSeparators(findLocaleDir()).toLocal8Bit();
    bindtextdomain(TextDomain, dir.constData());
    bind_textdomain_codeset(TextDomain, "UTF-8");
    textdomain(TextDomain);
    // Until a language is chosen the program speaks English, whatever the environment says.
    setenv("LANGUAGE", "en", 1);
    // Without this bump, texts gettext already looked up would keep coming back in the earlier
    // language.
    ++_nl_msg_cat_cntr;
}

void SetLanguage(const QString& code)
{
    const QString upper = code.trimmed().toUpper();
    // A blank code is ignored and the language stays. "de" is stored as "DE" and sets LANGUAGE to
    // "de".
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

LanguageEnvironment SystemLanguageEnvironment()
{
    // Before InitTranslation has run, this reads the live environment instead.
    return g_environmentKept ? g_environment : ReadEnvironment();
}

QString LanguageFromEnvironment(const LanguageEnvironment& env, const QStringList& available)
{
    // "EN" counts as available even when the list lacks it.
    const auto has = [&available](const QString& code) {
        return code == QLatin1String("EN") || available.contains(code);
    };
    const QString list = env.language.trimmed();
    // A non-empty LANGUAGE decides alone. With "fr:de" and {"DE"} available, FR is skipped and DE
    // returned. If no entry matches the answer is EN, and LC_ALL, LC_MESSAGES and LANG are not
    // consulted.
    if (!list.isEmpty()) {
        for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString code = CodeOfLocale(entry);
            if (!code.isEmpty() && has(code))
                return code;
        }
        return QStringLiteral("EN");
    }
    // Only the first non-blank variable counts. LC_ALL="C" with LANG="de_DE" gives EN, not DE.
    for (const QString* v : {&env.lcAll, &env.lcMessages, &env.lang}) {
        if (v->trimmed().isEmpty())
            continue;
        const QString code = CodeOfLocale(*v);
        return !code.isEmpty() && has(code) ? code : QStringLiteral("EN");
    }
    return QStringLiteral("EN");
}

QStringList AvailableLanguages()
{
    QStringList codes{QStringLiteral("EN")};
    const QDir dir(findLocaleDir());
    // Subfolders come sorted by name, and each counts only if its LC_MESSAGES holds the domain's
    // .mo file; "de" becomes "DE".
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(dir.filePath(sub + QStringLiteral("/LC_MESSAGES/") + QString::fromUtf8(TextDomain) + QStringLiteral(".mo"))).isFile())
            codes << sub.toUpper();
    // An "en" catalogue folder would otherwise repeat the "EN" already at the front.
    codes.removeDuplicates();
    return codes;
}

} // namespace varnel

QString _(const char* msgid)
{
    // A null or empty msgid gives an empty string without asking gettext, which would answer an
    // empty msgid with the catalogue's header entry.
    if (!msgid || !*msgid)
        return QString();
    return QString::fromUtf8(dgettext(varnel::TextDomain, msgid));
}
