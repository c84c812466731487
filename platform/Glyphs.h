#pragma once
// The program's small pictures, painted at run time so they stay sharp at any scale:
// the button glyphs of the page panels and the program icon.
#include <QIcon>

namespace varnel::Glyphs {

QIcon Help();
QIcon Info();
QIcon Back();
QIcon Next();
QIcon Restart();
QIcon Print();
QIcon SuggestMarkers(); // three marked spots joined as a triangle
QIcon ChangedOnly();
QIcon Program();

} // namespace varnel::Glyphs
