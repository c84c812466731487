/*
 * Runs a batch of numbered jobs on worker threads while the calling thread waits in 50 ms slices,
 * runs the calls the workers posted and then the idle call, and applies an optional slice limit.
 * Workers take job indices from the shared atomic counter fNext. fStop ends the handing out after
 * a failure, a timeout or the end of the run. fRunning, fPosted and fError are shared under
 * fMutex, and fWake wakes the waiting thread. Run resets this shared state when it starts, so a
 * pool serves one run at a time.
 */
#include "QLib/QJobPool.h"

#include "QLib/QFilters.h"
#include "QLib/QStatus.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
constexpr auto Slice = std::chrono::milliseconds(50);
} // namespace

// A non-positive count asks QLibGetThreadCount, and an explicit count is capped at MaxThreadCount,
// so 100 gives 64.
TQJobPool::TQJobPool(int threads)
    : fThreads(threads > 0 ? std::min(threads, MaxThreadCount) : QLibGetThreadCount()),
      fIdle([] { QStatus.ProcessPendingEvents(); })
{
}

int TQJobPool::Workers(int count) const
{
    // Never more workers than jobs, and never fewer than one: 8 threads and 3 jobs give 3, and 0
    // jobs still give 1.
    return std::max(1, std::min(fThreads, count));
}

void TQJobPool::Post(std::function<void()> f)
{
    {
        std::lock_guard lock(fMutex);
        fPosted.push_back(std::move(f));
    }
    fWake.notify_all();
}

void TQJobPool::RunPosted()
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(fMutex);
        // The swap happens under the lock and the calls run outside it, so workers can keep
        // posting while the calls run.
        calls.swap(fPosted);
    }
    for (auto& c : calls)
        c();
}

bool TQJobPool::Run(int count, const Job& job)
{
    if (count <= 0)
        return true;
    const int workers = Workers(count);
    // These are reset before any thread starts, so every worker sees a fresh counter and a cleared
    // stop flag.
    fNext.store(0);
    fStop.store(false);
    {
        std::lock_guard lock(fMutex);
        fError = nullptr;
        fRunning = workers;
        fPosted.clear();
    }
    // Each fetch_add gives one index to exactly one worker, in increasing order. The loop ends
    // once the counter passes count or a stop is asked. The flag that marks a pool worker is
    // restored afterwards, so this thread keeps the value it had before.
    auto body = [this, count, &job](int w) {
        const bool wasWorker = QLibOnPoolWorker();
        QLibSetOnPoolWorker(true);
        try {
            for (int k = fNext.fetch_add(1); k < count && !Stopping(); k = fNext.fetch_add(1))
                job(k, w);
        } catch (...) {
            // The stop flag is set before the error is recorded, so the other workers stop taking
            // jobs; only the first exception is kept.
            fStop.store(true);
            std::lock_guard lock(fMutex);
            if (!fError)
                fError = std::current_exception();
        }
        QLibSetOnPoolWorker(wasWorker);
        {
            std::lock_guard lock(fMutex);
            // The count drops under the lock and notify follows, so the waiting predicate sees the
            // change.
            --fRunning;
        }
        fWake.notify_all();
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    // However the calling thread leaves (an idle call throwing, say), no worker outlives the run.
    struct Joiner {
        std::vector<std::thread>& Threads;
        std::atomic<bool>& Stop;
        ~Joiner()
        {
            // Setting fStop first makes running workers leave their loop after their current job,
            // so the joins can finish.
            Stop.store(true);
            for (std::thread& t : Threads)
                if (t.joinable())
                    t.join();
        }
    } joiner{threads, fStop};
    for (int w = 0; w < workers; ++w) {
        try {
            threads.emplace_back(body, w);
        } catch (...) {
            // No thread to be had: the jobs left run on the ones started, or here.
            std::lock_guard lock(fMutex);
            // Workers w to workers-1 never ran and will never decrement fRunning, so they are
            // taken off here. The started workers still take every remaining index from fNext.
            fRunning -= workers - w;
            break;
        }
    }
    // With no thread at all, the calling thread runs the loop itself as worker 0, and its own
    // decrement brings fRunning to 0.
    if (threads.empty()) {
        {
            std::lock_guard lock(fMutex);
            fRunning = 1;
        }
        body(0);
    }

    bool inTime = true;
    const auto deadline = std::chrono::steady_clock::now() + fMaxSlices * Slice;
    for (;;) {
        bool finished;
        {
            std::unique_lock lock(fMutex);
            // The wait wakes when every worker has ended, when a post arrives, or after 50 ms,
            // whichever comes first.
            fWake.wait_for(lock, Slice, [this] { return fRunning == 0 || !fPosted.empty(); });
            finished = fRunning == 0;
        }
        // Posted calls and the idle call also run on the final pass, so an update posted just
        // before the end is still shown.
        RunPosted();
        if (fIdle)
            fIdle();
        if (finished)
            break;
        // The message is shown once. After that Run will return false, and the loop keeps waiting
        // for the running jobs to end.
        if (fMaxSlices > 0 && inTime && std::chrono::steady_clock::now() >= deadline) {
            inTime = false;
            QStatus.ShowMessage(fTimeoutMessage);
            fStop.store(true);
        }
    }
    for (std::thread& t : threads)
        t.join();
    // This runs the calls posted between the last wait and the end of the workers.
    RunPosted();
    std::exception_ptr error;
    {
        std::lock_guard lock(fMutex);
        error = fError;
    }
    // The exception is rethrown only after every join, so no worker still uses job once Run has
    // left.
    if (error)
        std::rethrow_exception(error);
    return inTime;
}

void TQJobPool::RunPair(const std::function<void()>& first, const std::function<void()>& second)
{
    TQJobPool pool(2);
    pool.SetIdle(nullptr);
    // Job 0 runs first and job 1 runs second; with two workers each runs on its own thread unless
    // a thread cannot be created.
    pool.Run(2, [&](int job, int) {
        if (job == 0)
            first();
        else
            second();
    });
}
