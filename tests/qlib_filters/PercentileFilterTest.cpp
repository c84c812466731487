// Rank filters: worked values, the sorted-window reference, the threaded kernel against the
// single-thread one, worker count, row split, progress and the waiting thread.
#include "FilterReference.h"

#include "QLib/QStatus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

using namespace filtertest;

namespace {

// Builds a w x h grey ROI whose mask is set to mask everywhere and whose values are read from the
// list row by row from the top. The list must hold at least w*h values, because the iterator is
// never checked against its end. Values are stored as g[x][y], column first.
TQROIU Grey(int w, int h, std::initializer_list<int> rowsTopDown, int mask = 1)
{
    TQROIU roi(w, h);
    roi.FillL(static_cast<unsigned char>(mask));
    auto it = rowsTopDown.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            roi.g[x][y] = static_cast<unsigned char>(*it++);
    return roi;
}

enum class Kernel { Threaded, Single };

// Runs the chosen kernel with radius r, percentile p and the all flag, and returns its result.
// This lets each TEST_P body check both kernels on the same input.
bool Filter(TQROIU& roi, Kernel k, int r, double p, bool all)
{
    return k == Kernel::Threaded ? roi.FilterPercentile(r, p, all) : roi.FilterPercentileSingle(r, p, all);
}

class BothKernels : public ::testing::TestWithParam<Kernel> {};

TEST_P(BothKernels, MedianOfOneToNine)
{
    // Values 1..9 in scrambled order; the corner window holds 3, 9, 7, 1 -> lower median 3.
    TQROIU roi = Grey(3, 3, {3, 9, 5, 7, 1, 8, 2, 6, 4});
    // With radius 1 the centre window covers all nine pixels, so the median there is the fifth of
    // 1..9, which is 5.
    ASSERT_TRUE(Filter(roi, GetParam(), 1, 0.5, true));
    EXPECT_EQ(roi.g[1][1], 5);
    EXPECT_EQ(roi.g[0][0], 3);
    EXPECT_EQ(roi.g[2][2], 4);  // 1, 8, 6, 4 -> 4
}

TEST_P(BothKernels, RadiusZeroChangesNothing)
{
    std::mt19937 rng(7);
    auto roi = RandomRoi<TQROIU>(9, 5, Mask::Random, Values::Uniform, rng);
    const TQROIU before(roi);
    // A zero radius and a negative radius must both return true and leave values and mask
    // unchanged.
    EXPECT_TRUE(Filter(roi, GetParam(), 0, 0.0, false));
    EXPECT_TRUE(Filter(roi, GetParam(), -3, 0.0, true));
    ExpectSameRoi(roi, before, "radius <= 0");
}

TEST_P(BothKernels, LoneMaskedPixelKeepsItsValueUnderEveryPercentile)
{
    for (double p : {0.0, 0.3, 0.5, 1.0}) {
        // The generator is reseeded inside the loop, so every percentile sees the same ROI. With
        // all false the lone pixel's window holds only itself, so any p must return its own value,
        // and the unmasked pixels must stay as they are.
        std::mt19937 rng(11);
        auto roi = RandomRoi<TQROIU>(7, 6, Mask::Empty, Values::Uniform, rng);
        roi.l[3][2] = 1;
        const TQROIU before(roi);
        Filter(roi, GetParam(), 2, p, false);
        ExpectSameRoi(roi, before, "p " + std::to_string(p));
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, BothKernels, ::testing::Values(Kernel::Threaded, Kernel::Single));

TEST(FilterPercentile, MinimumMaximumAndColourChannelsSeparately)
{
    // Radius 1 on a 2 x 1 ROI puts both pixels in every window, so minimum and maximum are taken
    // per channel. The minimum of pixel 1 takes red 10 and blue 30 from pixel 0 but keeps its own
    // green 100; the maximum of pixel 0 does the reverse.
    TQROIRGB roi(2, 1);
    roi.FillL(1);
    roi.RGB32[0][0] = TQROIRGB::Pack(10, 200, 30);
    roi.RGB32[1][0] = TQROIRGB::Pack(20, 100, 40);
    roi.g[0][0] = 77;
    roi.g[1][0] = 88;
    TQROIRGB lo(roi), hi(roi);
    lo.FilterMinimum(1, true);
    hi.FilterMaximum(1, true);
    EXPECT_EQ(lo.RGB32[1][0], TQROIRGB::Pack(10, 100, 30));
    EXPECT_EQ(hi.RGB32[0][0], TQROIRGB::Pack(20, 200, 40));
    EXPECT_EQ(lo.g[0][0], 77);  // the grey channel is not filtered
    EXPECT_EQ(lo.g[1][0], 88);
}

TEST(FilterPercentile, PercentileOutsideZeroToOneIsClamped)
{
    TQROIU roi = Grey(3, 1, {5, 9, 7});
    TQROIU above(roi), below(roi);
    // Each window covers all three values. p = 7 must act as 1 and give 9, and p = -2 must act as
    // 0 and give 5, one on each kernel.
    above.FilterPercentileSingle(1, 7.0, true);
    below.FilterPercentile(1, -2.0, true);
    EXPECT_EQ(above.g[1][0], 9);
    EXPECT_EQ(below.g[1][0], 5);
}

// ---- reference comparison ------------------------------------------------------------------

struct Case {
    // Image size, window radius and percentile for one comparison. The radii 40 and 25 are wider
    // than their images.
    int w, h, r;
    double p;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> c{
        {1, 1, 1, 0.5},   {2, 3, 1, 0.0},   {5, 5, 2, 1.0},    {7, 4, 3, 0.5},   {16, 9, 1, 0.77},
        {33, 17, 4, 0.5}, {33, 17, 40, 0.2}, {97, 23, 10, 0.5}, {61, 31, 6, 0.9}, {150, 13, 25, 0.5},
    };
    return c;
}

template <class Roi>
void CompareWithReference()
{
    std::mt19937 rng(20240);
    // One generator feeds every combination, so each gets different but reproducible data. For
    // each case, mask kind, value kind and all flag, the single kernel and every listed
    // worker/stripe pair must match the reference exactly.
    for (const Case& c : Cases())
        for (Mask mask : qlibtest::Masks())
            for (Values kind : {Values::Uniform, Values::Narrow})
                for (bool all : {false, true}) {
                    const Roi src = RandomRoi<Roi>(c.w, c.h, mask, kind, rng);
                    const Roi want = ReferencePercentile(src, c.r, c.p, all);
                    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " r" +
                                             std::to_string(c.r) + " p" + std::to_string(c.p) + " mask" +
                                             std::to_string(int(mask)) + " all" + std::to_string(all);
                    Roi single(src);
                    single.FilterPercentileSingle(c.r, c.p, all);
                    ExpectSameRoi(single, want, "single " + what);
                    // Pairs of worker count and stripe passed to QLibFilterPercentile. With the 1
                    // x 1 case this includes five workers on a single row.
                    for (auto [threads, stripe] : {std::pair{1, 0}, {2, 0}, {3, 7}, {5, 1}, {2, 16}}) {
                        Roi threaded(src);
                        QLibFilterPercentile(threaded, c.r, c.p, all, threads, stripe);
                        ExpectSameRoi(threaded, want,
                                      "threads " + std::to_string(threads) + " stripe " + std::to_string(stripe) + " " + what);
                    }
                }
}

TEST(FilterPercentile, GreyEqualsSortedWindowsForEveryKernel) { CompareWithReference<TQROIU>(); }
TEST(FilterPercentile, ColourEqualsSortedWindowsForEveryKernel) { CompareWithReference<TQROIRGB>(); }

TEST(FilterPercentile, RandomisedThreadedEqualsSingleThread)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> side(1, 120), radius(0, 60), threads(1, 7), stripe(0, 40);
    std::uniform_real_distribution<double> pct(0.0, 1.0);
    // Sixty random runs with width 1..120, height 1..61, radius 0..60, 1..7 workers and stripe
    // 0..40. Every fifth run uses p 0.5, every third sets all, every fourth uses a full mask and
    // odd runs use narrow values. The threaded result is compared with the single kernel here.
    for (int run = 0; run < 60; ++run) {
        const int w = side(rng), h = side(rng) / 2 + 1, r = radius(rng), n = threads(rng);
        const double p = run % 5 == 0 ? 0.5 : pct(rng);
        const bool all = run % 3 == 0;
        const auto src = RandomRoi<TQROIRGB>(w, h, run % 4 == 0 ? Mask::Full : Mask::Random,
                                             run % 2 ? Values::Narrow : Values::Uniform, rng);
        TQROIRGB single(src), threaded(src);
        single.FilterPercentileSingle(r, p, all);
        QLibFilterPercentile(threaded, r, p, all, n, stripe(rng));
        ExpectSameRoi(threaded, single, "run " + std::to_string(run));
    }
}

// ---- worker count, row split, progress and waiting -----------------------------------------

class AffinityGuard {
public:
    // Saves the calling thread's CPU affinity mask (pid 0) and restores it on destruction.
    // Narrowing it to one processor therefore cannot outlast the test, even when an assertion
    // returns early.
    AffinityGuard() { sched_getaffinity(0, sizeof(fSaved), &fSaved); }
    ~AffinityGuard() { sched_setaffinity(0, sizeof(fSaved), &fSaved); }
    const cpu_set_t& Saved() const { return fSaved; }

private:
    cpu_set_t fSaved;
};

TEST(ThreadCount, IsTheAffinityMaskAndOneProcessorEqualsSingleThread)
{
    AffinityGuard guard;
    // The worker count must be the number of processors allowed by the affinity mask, capped at
    // MaxThreadCount.
    EXPECT_EQ(TQObject::GetThreadCount(), std::min(CPU_COUNT(&guard.Saved()), MaxThreadCount));

    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the lowest-numbered processor in the saved mask.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &guard.Saved())) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(TQObject::GetThreadCount(), 1);
    std::mt19937 rng(5);
    for (Mask mask : {Mask::Full, Mask::Random}) {
        const auto src = RandomRoi<TQROIRGB>(41, 27, mask, Values::Uniform, rng);
        TQROIRGB threaded(src), single(src);
        // With one processor, FilterMedian must give exactly what the single kernel gives at p
        // 0.5.
        threaded.FilterMedian(5, false);
        single.FilterPercentileSingle(5, 0.5, false);
        ExpectSameRoi(threaded, single, "one processor");
    }
}

// Progress bar that records every range and position it receives, and the thread each call came
// from.
struct RecordingBar : TQProgressBar {
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    std::vector<std::thread::id> threads;
    void SetRange(int min, int max) override
    {
        ranges.emplace_back(min, max);
        threads.push_back(std::this_thread::get_id());
    }
    void SetPosition(int position) override
    {
        positions.push_back(position);
        threads.push_back(std::this_thread::get_id());
    }
};

TEST(FilterPercentile, FirstWorkerReportsItsRowsOnTheCallingThread)
{
    RecordingBar bar;
    // The bar is installed in slot 0 and removed before any assertion. A failing ASSERT therefore
    // cannot leave QStatus pointing at this local bar after it is gone.
    QStatus.SetProgressBar(0, &bar);
    std::mt19937 rng(3);
    auto roi = RandomRoi<TQROIU>(30, 47, Mask::Full, Values::Uniform, rng);
    QLibFilterPercentile(roi, 2, 0.5, true, 3);
    QStatus.SetProgressBar(0, nullptr);
    // Rows split as maxY*k div n: worker 0 owns rows [0, 15).
    ASSERT_EQ(bar.ranges.size(), 1u);
    // 47 rows over 3 workers: 47*1 div 3 = 15. Worker 0 owns rows 0..14 and is the only one to set
    // a range.
    EXPECT_EQ(bar.ranges[0], std::make_pair(0, 15));
    EXPECT_EQ(bar.positions, (std::vector<int>{0, 0}));  // BeginProgress, then row 0 (CheckEvery 20)
    // Every progress call must come from the thread that called the filter.
    for (auto id : bar.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

} // namespace
