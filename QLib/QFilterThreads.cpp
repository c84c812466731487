#include "QLib/QFilters.h"
#include "QLib/QStatus.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
// One mutex and one condition for all workers: they touch it only to post a progress call and
// once when they finish, so sharing costs nothing measurable and lets one wait cover them all.
std::mutex& WorkerMutex()
{
    static std::mutex m;
    return m;
}
std::condition_variable& WorkerCondition()
{
    static std::condition_variable c;
    return c;
}

constexpr auto Slice = std::chrono::milliseconds(50);
constexpr auto Grace = std::chrono::milliseconds(500);
} // namespace

TQWorkerThread::~TQWorkerThread()
{
    Join();
}

void TQWorkerThread::Join()
{
    if (fThread.joinable())
        fThread.join();
}

void TQWorkerThread::Start()
{
    fThread = std::thread([this] {
        try {
            Execute();
        } catch (...) {
            // Handed to the waiting thread: an exception must not end the program here.
            fError = std::current_exception();
        }
        {
            std::lock_guard lock(WorkerMutex());
            fFinished = true;
        }
        WorkerCondition().notify_all();
    });
}

void TQWorkerThread::RethrowError() const
{
    if (fError)
        std::rethrow_exception(fError);
}

bool TQWorkerThread::Finished() const
{
    std::lock_guard lock(WorkerMutex());
    return fFinished;
}

void TQWorkerThread::Synchronize(std::function<void()> f)
{
    std::lock_guard lock(WorkerMutex());
    fPending.push_back(std::move(f));
}

int QLibGetThreadCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::clamp(CPU_COUNT(&set), 1, MaxThreadCount);
}

bool WaitForWorkers(int n, TQWorkerThread* const* workers, const QString& message, int maxSlices)
{
    // Runs the posted calls on this thread, outside the lock (they may take long: repaints).
    auto runPending = [&] {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard lock(WorkerMutex());
            for (int k = 0; k < n; ++k) {
                auto& p = workers[k]->fPending;
                std::move(p.begin(), p.end(), std::back_inserter(calls));
                p.clear();
            }
        }
        for (auto& c : calls)
            c();
    };
    auto waitAll = [&](std::chrono::milliseconds d) {
        std::unique_lock lock(WorkerMutex());
        return WorkerCondition().wait_for(lock, d, [&] {
            for (int k = 0; k < n; ++k)
                if (!workers[k]->fFinished)
                    return false;
            return true;
        });
    };

    for (int slice = 0; slice < maxSlices; ++slice) {
        const bool done = waitAll(Slice);
        runPending();
        QStatus.ProcessPendingEvents();
        if (done)
            return true;
    }
    QStatus.ShowMessage(message);
    QStatus.ProcessPendingEvents();
    for (int k = 0; k < n; ++k)
        workers[k]->Terminate();
    QStatus.ProcessPendingEvents();
    waitAll(Grace);
    runPending();
    QStatus.ProcessPendingEvents();
    return false;
}

int TQObject::GetThreadCount()
{
    return QLibGetThreadCount();
}

bool TQObject::WaitForThreads(int n, TQWorkerThread* const* workers, const QString& message)
{
    return WaitForWorkers(n, workers, message);
}
