#pragma once
// The translation layer: GNU gettext with the text domain "VarnelH".
//
// Every text a person sees goes through _() at the moment it is shown. English is the
// identity (the msgids are the English texts). A language code such as "DE" selects the
// catalogue folder "de" below the locale folder; "EN" or an empty code selects English.
#include <QString>
#include <QStringList>

namespace varnel {

inline constexpr const char* TextDomain = "VarnelH";

// Binds the text domain to the catalogue folder found beside the program (build tree) or
// in the installed locale folder. Call once at start-up, before any text is translated.
void InitTranslation();

// Switches every later _() to the language of `code` ("EN", "DE", ...). Works under a plain
// "C" environment too.
void SetLanguage(const QString& code);

// The folder of the catalogues InitTranslation binds (beside the program, else installed).
QString TranslationFolder();

// The current language code, upper case ("EN" until SetLanguage says otherwise).
QString CurrentLanguage();

// The language variables of the environment the program was started with, as InitTranslation
// found them before it pinned LANGUAGE (later calls read the environment as it is then).
struct LanguageEnvironment {
    QString language;    // LANGUAGE: a colon-separated list of languages, most wanted first
    QString lcAll;       // LC_ALL
    QString lcMessages;  // LC_MESSAGES
    QString lang;        // LANG
};
LanguageEnvironment SystemLanguageEnvironment();

// The language the environment asks for, as a code of `available` (upper case; "EN" is always
// available): the first entry of LANGUAGE that is available; when LANGUAGE is empty, the first
// of LC_ALL, LC_MESSAGES and LANG that is set decides ("de_AT.UTF-8@euro" asks for "DE"); "C",
// "POSIX", nothing set, or a language without a catalogue give "EN".
QString LanguageFromEnvironment(const LanguageEnvironment& env, const QStringList& available);

// The codes with a catalogue in TranslationFolder(), and "EN".
QStringList AvailableLanguages();

} // namespace varnel

// Translates one text (UTF-8 msgid) into the current language.
QString _(const char* msgid);
// Marks a text for extraction without translating it now.
#define N_(text) text
