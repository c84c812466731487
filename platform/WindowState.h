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
// window (sizes that are not positive numbers keep the current size). A placement that lies
// wholly on the available area of one screen (the desktop less panels and docks) is kept as
// it is; any other is placed wholly on the screen it overlaps most (else the window's own
// screen): a sizeable window larger than that area is cut to it, and the window is moved
// the least distance that brings it inside. "wsMaximized" then maximises it.
// A window-state file above 1 MB is not read and is replaced whole at the next save; the first
// restore from such a file in a run hands back its warning in `outcome` (when given) for the
// window to show. Every other failure is swallowed: the window then keeps its current placement.
#include "platform/core/CoreResult.h"

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace varnel {

QString WindowStateFilePath();

void SaveWindowState(QWidget* window, const QString& name);
// True when the file held a placement for this window and it was applied.
bool RestoreWindowState(QWidget* window, const QString& name, bool sizeable = true, CoreResult* outcome = nullptr);

// The same with an explicit file (tests, tools).
void SaveWindowState(QWidget* window, const QString& name, const QString& file);
bool RestoreWindowState(QWidget* window, const QString& name, bool sizeable, const QString& file,
                        CoreResult* outcome = nullptr);

// Where a window wanted at `wanted` (position and size) goes, given the available area of each
// screen (the first is the fallback when the placement touches none). With mayResize false
// the size is kept, and a window larger than the area lies at its top-left corner.
QRect FitOnScreens(QRect wanted, const QList<QRect>& available, bool mayResize = true);

} // namespace varnel
