#pragma once
// Shows the headless core's messages and failed results as message boxes through the dialog
// service.
//
// Call InstallCoreMessageBridge() once at start-up, after the Qt application exists. Each core
// message then goes to DialogService::instance() at the moment it is shown, so a test that
// installs a ScriptedDialogService sees the core's messages as ordinary requests.

#include "platform/core/CoreResult.h"

class QWidget;

namespace varnel {

// Shows every failure text of a core result, first to last, as a message box of the dialog
// service over `parent` (an error box unless told otherwise); nothing for a result that succeeded.
void ShowCoreErrors(QWidget* parent, const CoreResult& result, bool warning = false);

void InstallCoreMessageBridge();

// Lets the image library's long steps keep the windows alive: its progress object then
// processes pending window events at its fixed points (at most every MinIntervalMs).
void InstallCoreEventPump();

} // namespace varnel
