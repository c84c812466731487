#include "QLib/QStatus.h"

#include "platform/core/CoreMessages.h"

#include <cstdio>

constinit TQStatus QStatus;

namespace {
thread_local bool tOnPoolWorker = false;
} // namespace

bool QLibOnPoolWorker()
{
    return tOnPoolWorker;
}

void QLibSetOnPoolWorker(bool on)
{
    tOnPoolWorker = on;
}

void TQStatus::SetProgressBar(int index, TQProgressBar* bar)
{
    if (index >= 0 && index < BarCount)
        Bars[static_cast<std::size_t>(index)] = bar;
}

TQProgressBar* TQStatus::ProgressBar(int index) const
{
    return index >= 0 && index < BarCount ? Bars[static_cast<std::size_t>(index)] : nullptr;
}

void TQStatus::BeginProgress(int index, int position, int max, int min)
{
    if (tOnPoolWorker)
        return;
    if (TQProgressBar* bar = ProgressBar(index)) {
        bar->SetRange(min, max);
        bar->SetPosition(position);
    }
}

void TQStatus::StepProgress(int index, int position)
{
    if (tOnPoolWorker)
        return;
    if (TQProgressBar* bar = ProgressBar(index))
        bar->SetPosition(position);
    const auto now = std::chrono::steady_clock::now();
    if (HasPumped && now - LastPump <= std::chrono::milliseconds(MinIntervalMs))
        return;
    HasPumped = true;
    LastPump = now;
    if (Pump)
        Pump->ProcessPendingEvents();
}

void TQStatus::ShowMessage(const QString& text)
{
    if (Sink) {
        Sink->ShowMessage(text);
        return;
    }
    // Without a sink of its own the library speaks through the core's one channel, which
    // writes to standard error in headless runs and shows a message box in the program.
    varnel::CoreMessages().show(text, varnel::CoreMessageSink::Kind::Error);
}
