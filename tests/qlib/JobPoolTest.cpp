/*
 * Tests TQJobPool, whose Run(count, job) calls job(k, w) for each index k on a worker numbered w
 * and returns whether the run finished in time. The tests cover several behaviours. Calls made
 * with Post run on the thread that called Run, before Run returns. That thread pumps events while
 * it waits, while QStatus calls made on workers reach neither the bar nor the pump. An exception
 * or a time limit stops further jobs, and pools nest inside jobs. The recording doubles are
 * attached to the global QStatus and detached before they go out of scope.
 */
#include "QLib/QJobPool.h"
#include "QLib/QStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct CountingPump : TQEventPump {
    std::atomic<int> calls{0};
    void ProcessPendingEvents() override { ++calls; }
};

struct RecordingSink : TQMessageSink {
    std::vector<QString> messages;
    void ShowMessage(const QString& text) override { messages.push_back(text); }
};

struct RecordingBar : TQProgressBar {
    std::vector<int> positions;
    std::vector<std::thread::id> threads;
    void SetRange(int, int) override {}
    void SetPosition(int p) override
    {
        positions.push_back(p);
        threads.push_back(std::this_thread::get_id());
    }
};

// For each pool size and job count, every index must run exactly once. No worker number may serve
// two jobs at once. Worker numbers stay below min(threads, count), with 1 as the floor for zero
// jobs.
TEST(JobPool, EveryJobRunsOnceOnAtMostTheBoundedWorkers)
{
    for (int threads : {1, 2, 3, 7}) {
        for (int count : {0, 1, 2, 5, 100}) {
            TQJobPool pool(threads);
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::vector<std::atomic<int>> busy(static_cast<std::size_t>(pool.Workers(count)));
            std::atomic<int> overlap{0}, maxWorker{-1};
            EXPECT_TRUE(pool.Run(count, [&](int k, int w) {
                ++runs[static_cast<std::size_t>(k)];
                if (busy[static_cast<std::size_t>(w)]++ != 0)
                    ++overlap;  // one worker index never runs two jobs at once
                // Raises maxWorker to w with compare-exchange; a failure reloads m, and the loop
                // ends once maxWorker is at least w.
                for (int m = maxWorker; w > m && !maxWorker.compare_exchange_weak(m, w);) {
                }
                busy[static_cast<std::size_t>(w)]--;
            }));
            for (auto& r : runs)
                EXPECT_EQ(r, 1) << threads << " threads, " << count << " jobs";
            EXPECT_EQ(overlap, 0);
            EXPECT_LT(maxWorker, std::max(1, std::min(threads, count)));
        }
    }
}

TEST(JobPool, PostedCallsRunInOrderOnTheCallingThreadBeforeRunReturns)
{
    TQJobPool pool(3);
    RecordingBar bar;
    // All 40 posted calls must run on the test thread before Run returns.
    pool.Run(40, [&](int k, int) { pool.Post([&bar, k] { bar.SetPosition(k); }); });
    ASSERT_EQ(bar.positions.size(), 40u);
    for (auto id : bar.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // Posted from one worker, calls keep their order.
    TQJobPool single(1);
    bar.positions.clear();
    single.Run(10, [&](int k, int) { single.Post([&bar, k] { bar.SetPosition(k); }); });
    EXPECT_EQ(bar.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The job keeps spinning until pump.calls is non-zero. Its own ProcessPendingEvents must not
// count, so Run has to pump events while it waits or the test never finishes. QLibOnPoolWorker is
// true only inside the job.
TEST(JobPool, ProcessesEventsWhileWaitingAndTheLibraryStaysQuietOnWorkers)
{
    CountingPump pump;
    RecordingBar bar;
    QStatus.SetEventPump(&pump);
    QStatus.SetProgressBar(7, &bar);
    TQJobPool pool(2);
    pool.Run(1, [&](int, int) {
        // A library loop inside a job neither moves the bar nor pumps events from here.
        QStatus.BeginProgress(7, 0, 10, 0);
        QStatus.StepProgress(7, 5);
        QStatus.ProcessPendingEvents();
        EXPECT_TRUE(QLibOnPoolWorker());
        while (pump.calls == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    QStatus.SetEventPump(nullptr);
    QStatus.SetProgressBar(7, nullptr);
    EXPECT_GE(pump.calls, 1);
    EXPECT_TRUE(bar.positions.empty());
    EXPECT_FALSE(QLibOnPoolWorker());
}

// Job 3 throws. Run passes the exception to the caller and starts no further jobs, so fewer than
// 1000 start; the same pool then runs 5 jobs normally.
TEST(JobPool, AnExceptionStopsTheJobsAndReachesTheCaller)
{
    TQJobPool pool(2);
    std::atomic<int> started{0};
    EXPECT_THROW(pool.Run(1000,
                          [&](int k, int) {
                              ++started;
                              if (k == 3)
                                  throw std::runtime_error("no memory for histograms");
                              std::this_thread::sleep_for(std::chrono::microseconds(200));
                          }),
                 std::runtime_error);
    EXPECT_LT(started, 1000);
    // The pool serves the next run as new.
    std::atomic<int> again{0};
    EXPECT_TRUE(pool.Run(5, [&](int, int) { ++again; }));
    EXPECT_EQ(again, 5);
}

// Jobs spin until Stopping() turns true. When the limit passes, Run shows the message once through
// the sink, signals stop and returns false. Only the two jobs already running on the two workers
// ever start.
TEST(JobPool, TimeoutShowsTheMessageAndStopsTheJobs)
{
    RecordingSink sink;
    QStatus.SetMessageSink(&sink);
    TQJobPool pool(2);
    pool.SetTimeLimit(1, "Internal error: Timeout of Threads - FilterPercentile TQROIU");
    std::atomic<int> sawStop{0}, started{0};
    const bool inTime = pool.Run(10, [&](int, int) {
        ++started;
        while (!pool.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++sawStop;
    });
    QStatus.SetMessageSink(nullptr);
    EXPECT_FALSE(inTime);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "Internal error: Timeout of Threads - FilterPercentile TQROIU");
    EXPECT_EQ(started, 2);  // the two running jobs were told; no further job started
    EXPECT_EQ(sawStop, 2);
}

// Each outer job builds its own pool and waits only for its 10 jobs, giving 2 * 10 = 20.
TEST(JobPool, PoolsInsideJobsWaitOnlyForTheirOwnWorkers)
{
    TQJobPool outer(2);
    std::atomic<int> inner{0};
    outer.Run(2, [&](int, int) {
        TQJobPool pool(2);
        pool.Run(10, [&](int, int) { ++inner; });
    });
    EXPECT_EQ(inner, 20);
}

} // namespace
