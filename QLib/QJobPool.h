#pragma once
// TQJobPool: the one way the headless core spreads work over the processors.
//
//   TQJobPool pool;                          // 0 threads: one per processor (QLibGetThreadCount)
//   std::vector<Buffers> perWorker(pool.Workers(count));
//   pool.Run(count, [&](int job, int worker) {
//       ... job 0 .. count-1, worker 0 .. Workers(count)-1: buffers of its own, reused job to job ...
//       pool.Post([=] { bar->SetPosition(job); });   // runs on the calling thread
//   });
//
// Contract:
//  - Run(count, job) calls job(k, w) exactly once for every k in 0 .. count-1, on
//    min(threads, count) worker threads started for this call (none for count <= 0); jobs are
//    handed out in increasing k, each worker taking the next one when it has finished its last.
//    w is the worker's index; one worker never runs two jobs at once, so anything kept per w
//    is touched by one thread at a time. Run returns when every worker has ended.
//  - While the workers run, the calling thread waits in slices of at most 50 ms. After every slice,
//    and as soon as a worker posts, it runs the posted calls in the order they were posted, then
//    the idle call (by default: the application processes its pending events, QStatus). Posted
//    calls and the idle call are never run on a worker; whatever they touch (progress bars,
//    previews, QStatus) stays on the calling thread.
//  - The first exception a job lets escape stops the handing out of further jobs (running ones
//    finish; they can ask Stopping()) and is rethrown by Run on the calling thread once every
//    worker has ended. Calls posted before are still run.
//  - With a time limit set (SetTimeLimit), a run still going after that many slices shows the
//    message (QStatus.ShowMessage), asks the jobs to stop (Stopping() becomes true) and no further
//    job is started; Run then waits for the running ones and returns false. Otherwise Run
//    returns true.
//  - Every pool has its own lock and condition: pools on different threads, or one inside a job
//    of another, do not wait for each other.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class TQJobPool {
public:
    using Job = std::function<void(int job, int worker)>;

    // threads <= 0: one per processor.
    explicit TQJobPool(int threads = 0);
    TQJobPool(const TQJobPool&) = delete;
    TQJobPool& operator=(const TQJobPool&) = delete;

    // Workers a run of count jobs starts: min(threads, count), at least 1.
    int Workers(int count) const;
    int Threads() const { return fThreads; }

    bool Run(int count, const Job& job);

    // first() and second() at once on a pool of two, the calling thread only waiting (no idle
    // call, so it may be any thread); the first exception either lets escape is rethrown here.
    static void RunPair(const std::function<void()>& first, const std::function<void()>& second);

    // From a job: queue f for the calling thread.
    void Post(std::function<void()> f);
    // From a job: true once a job failed or the time limit ran out.
    bool Stopping() const { return fStop.load(std::memory_order_relaxed); }

    // Replaces what the calling thread does after each slice's posted calls (nullptr: nothing).
    void SetIdle(std::function<void()> idle) { fIdle = std::move(idle); }
    // slices <= 0: no limit (the default).
    void SetTimeLimit(int slices, const QString& message)
    {
        fMaxSlices = slices;
        fTimeoutMessage = message;
    }

private:
    void RunPosted();

    int fThreads = 1;
    std::function<void()> fIdle;
    int fMaxSlices = 0;
    QString fTimeoutMessage;

    std::mutex fMutex;
    std::condition_variable fWake;
    std::vector<std::function<void()>> fPosted;  // guarded by fMutex
    int fRunning = 0;                            // guarded by fMutex
    std::exception_ptr fError;                   // guarded by fMutex
    std::atomic<int> fNext{0};
    std::atomic<bool> fStop{false};
};
