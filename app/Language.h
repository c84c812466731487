#pragma once
// The user-interface language: "Lang.ini" beside the program, section Settings, key Lang.
#include <QString>

namespace varnel {

// The language code of `langIni`, upper case ("DE"); "EN" when the file has no Lang key;
// empty when the file is missing or unreadable or Lang is empty (the program then stays in
// "EN" without switching the translation layer).
QString ReadLanguageCode(const QString& langIni);

// Full path of a help page: the program's folder, "help/", the code, "/", the page file.
QString HelpPagePath(const QString& languageCode, const QString& pageFile);

} // namespace varnel
