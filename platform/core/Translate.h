#pragma once
// The translation layer: GNU gettext with the text domain "VarnelH".
//
// Every text a person sees goes through _() at the moment it is shown. English is the
// identity (the msgids are the English texts). A language code such as "DE" selects the
// catalogue folder "de" below the locale folder; "EN" or an empty code selects English.
#include <QString>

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

} // namespace varnel

// Translates one text (UTF-8 msgid) into the current language.
QString _(const char* msgid);
// Marks a text for extraction without translating it now.
#define N_(text) text
