#pragma once
// Progress reporting of the image library's long loops.
//
// The library stays headless: a progress bar and "let the application process its pending
// events" are reached through the two small interfaces below, which the GUI implements. With
// nothing registered the calls cost a clock read and do nothing else.
//
// Index assignments used by the library: 0 the single-thread percentile filter and region
// labelling, 1 the mean filters, 2 resizing of value ROIs, 3 loading colour ROIs from bitmaps.
// Long loops call StepProgress every CheckEvery-th iteration of their outer loop.
// QStatus belongs to the thread that runs the program's events. On the worker threads of a
// TQJobPool (QJobPool.h) its progress and event calls do nothing: a job posts its progress to
// the waiting thread instead, so library code may run inside a job unchanged.
#include <QString>

#include <array>
#include <chrono>

// True on a TQJobPool worker thread (set by the pool for the thread's lifetime).
bool QLibOnPoolWorker();
void QLibSetOnPoolWorker(bool on);

class TQProgressBar {
public:
    virtual ~TQProgressBar() = default;
    virtual void SetRange(int min, int max) = 0;
    virtual void SetPosition(int position) = 0;
};

class TQEventPump {
public:
    virtual ~TQEventPump() = default;
    // Processes the application's pending events (repaints, progress bars moving).
    virtual void ProcessPendingEvents() = 0;
};

class TQMessageSink {
public:
    virtual ~TQMessageSink() = default;
    // Shows a message to the user (a message box in the GUI) and returns when it is closed.
    virtual void ShowMessage(const QString& text) = 0;
};

class TQStatus {
public:
    static constexpr int BarCount = 100;

    constexpr TQStatus() = default;

    // Registers (or with nullptr removes) the bar shown under index; indices outside 0..99 are ignored.
    void SetProgressBar(int index, TQProgressBar* bar);
    TQProgressBar* ProgressBar(int index) const;
    // The application's event pump; nullptr for none (headless runs).
    void SetEventPump(TQEventPump* pump) { Pump = pump; }
    // Where the library's messages go; nullptr writes them to stderr.
    void SetMessageSink(TQMessageSink* sink) { Sink = sink; }
    void ShowMessage(const QString& text);

    // Sets range [min, max] and position of the bar at index, if one is registered.
    void BeginProgress(int index, int position, int max, int min);
    // Sets the bar position (if registered) and, when more than MinIntervalMs have passed since
    // the events were last processed here (the first call always qualifies), processes them.
    void StepProgress(int index, int position);

    std::array<TQProgressBar*, BarCount> Bars{};
    int MinIntervalMs = 200;
    int CheckEvery = 20;

private:
    TQEventPump* Pump = nullptr;
    TQMessageSink* Sink = nullptr;
    bool HasPumped = false;
    std::chrono::steady_clock::time_point LastPump{};

public:
    // Lets the application process its pending events now (no rate limit); nothing when no
    // pump is registered.
    void ProcessPendingEvents()
    {
        if (Pump && !QLibOnPoolWorker())
            Pump->ProcessPendingEvents();
    }
};

// The library's single progress object; it lives for the whole program.
extern constinit TQStatus QStatus;
