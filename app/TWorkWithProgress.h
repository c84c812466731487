#pragma once
// Long picture work of a wizard step without a frozen window.
//
// RunWithProgress(parent, label, work) runs `work` on a worker thread and meanwhile keeps the
// application's event loop turning (repaints, timers; user input waits until the step is done,
// as it would behind a busy window). When the work takes longer than half a second a modal
// progress dialog with `label` and a busy bar appears until it ends. `work` must not touch
// widgets. An exception thrown by `work` is thrown again in the calling thread.
#include <QString>
#include <functional>

class QWidget;

namespace varnel {

void RunWithProgress(QWidget* parent, const QString& label, const std::function<void()>& work);

// Pictures from this many pixels on are worked on this way; smaller ones take a few
// milliseconds and are done directly.
inline constexpr long long ProgressPixels = 8'000'000;

} // namespace varnel
