#pragma once
// Placement of windows across runs: the window-state file.
//
// File: <user config folder>/Halvor/<program file name without extension>/<product name>.ini
// (the folder is created when missing). Section = the window's name ("FormMain",
// "FormShowHtml", "FormPrintPreview"); keys = the name followed by WindowState ("wsMaximized"
// or "wsNormal"), Top, Left, Height, Width (decimal pixels).
//
// Save: a maximised window writes only its state key, so the file keeps its last normal
// placement; otherwise "wsNormal" and Top, Left, Height, Width.
// Restore: position from the file (current values as defaults); size too for a sizeable
// window; then at least half of the window is kept on the desktop:
//   top  < -(h/2)          -> top  = -(h/2)
//   top + h > deskH + h/2  -> top  = deskH - h/2       (the same for left with widths;
//                                                        halves truncated toward zero)
// and "wsMaximized" maximises it. Sizes that are not positive numbers keep the current size;
// a size larger than the desktop is cut to the desktop. Every failure is swallowed: the window
// then keeps its current placement.
#include <QRect>
#include <QString>

class QWidget;

namespace varnel {

QString WindowStateFilePath();

void SaveWindowState(QWidget* window, const QString& name);
// True when the file held a placement for this window and it was applied.
bool RestoreWindowState(QWidget* window, const QString& name, bool sizeable = true);

// The same with an explicit file (tests, tools).
void SaveWindowState(QWidget* window, const QString& name, const QString& file);
bool RestoreWindowState(QWidget* window, const QString& name, bool sizeable, const QString& file);

// The half-on-desktop rule for a wanted placement (position and size) on a desktop whose
// top-left corner is `desktop.topLeft()`.
QRect KeepHalfOnDesktop(QRect wanted, QRect desktop);

} // namespace varnel
