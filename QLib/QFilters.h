#pragma once
// Filters and grey-level statistics of the image library: rank (percentile) filters, the box
// mean, the central-difference gradient, lookup tables and histograms.
//
// Numeric contract (every filter honours the mask: unless all = true only pixels with l set
// contribute to a window and only such pixels receive a result):
//  - Window of (x, y) with radius r: columns x-r..x+r and rows y-r..y+r clipped to the ROI.
//    Windows shrink at the borders; never extended. r <= 0 filters nothing.
//  - Percentile p: clamped to 0..1; rank G = trunc((N-1)*p) among the N contributing values,
//    counted from 0 at the smallest; the result is that exact order statistic. p = 0.5 gives
//    the lower median for even N, 0 the minimum, 1 the maximum. A pixel that receives a result
//    gets l = 1; the colour filter ranks red, green and blue separately and leaves g alone.
//    FilterPercentile (worker threads) and FilterPercentileSingle (calling thread) give the
//    same result pixel for pixel.
//  - FilterMean: separable. Row pass, then column pass over the row-pass result; each pass
//    averages the masked (or all) values of its 1-D window and writes where the pixel is masked
//    (or all). Grey and colour bytes store trunc(sum/count + 0.5) after each pass; doubles store
//    sum/count. Sums run: the first visited pixel of a line builds its window sum, each later
//    pixel subtracts the column/row that left and adds the one that entered (same order of
//    floating-point operations on every call).
//  - Gradient: larger of |g[x-1][y]-g[x+1][y]| and |g[x][y-1]-g[x][y+1]| over the neighbour
//    pairs that lie inside the ROI and in the mask (or all); a pixel with no such pair leaves
//    the mask.
//  - SubtractWithOffsetG: g = clamp(offset + g - other.g, 0, 255) where both masks are set (or
//    all), l = 0 elsewhere.
//  - Percentile(p): h = Histogram, t = trunc((N-1)*p); the result is one more than the lowest
//    level at which the cumulative count reaches t, at most 255 (so t = 0 gives 1, a constant
//    region of grey v gives v + 1 for p = 0.5).
//  - EqualizeHistogram: StretchG(0, 255); N = CountL(false); LUT[i] = min(255,
//    trunc(c[i]*255/N)) with c the cumulative histogram; then ApplyLUT (mask ignored).
//  - IntegralImage: I[x][y] = sum of g over columns 0..x and rows 0..y (mask ignored), exact
//    in doubles. BoxSum adds the four corners of a box that must lie inside the ROI.
//
// Worker threads: GetThreadCount is the number of processors in the calling thread's affinity
// mask (1 when it cannot be read), capped at MaxThreadCount. Rows are split as
// b[k] = maxY*k div n. While the workers run, the calling thread waits in slices of 50 ms and
// between slices runs the progress calls the first worker posted (progress index 0) and lets
// the application process its pending events. After 4000 slices (200 s) it shows the filter's
// message, asks every worker to stop, waits up to 500 ms more and gives up; rows a worker did
// not reach keep their unfiltered values.
#include "QLib/QROID.h"
#include "QLib/QROIRGB.h"
#include "QLib/QROIU.h"

#include <QString>

#include <atomic>
#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Upper limit of GetThreadCount. A cap keeps a many-core machine from starting more workers
// than can usefully share one image.
inline constexpr int MaxThreadCount = 64;

// A worker thread of a threaded filter. Created idle; Start runs Execute on its own thread.
// Destroying a worker that still runs waits for it.
class TQWorkerThread {
public:
    TQWorkerThread() = default;
    TQWorkerThread(const TQWorkerThread&) = delete;
    TQWorkerThread& operator=(const TQWorkerThread&) = delete;
    virtual ~TQWorkerThread();

    void Start();
    // Waits until the worker's thread has ended (nothing when it never started).
    void Join();
    // Asks the worker to stop at its next check.
    void Terminate() { fTerminated.store(true, std::memory_order_relaxed); }
    bool Finished() const;
    // Rethrows, on the caller's thread, an exception Execute let escape (call after the worker
    // finished).
    void RethrowError() const;
    bool Terminated() const { return fTerminated.load(std::memory_order_relaxed); }
    // Queues f to run on the thread that waits in WaitForThreads (calls keep their order).
    void Synchronize(std::function<void()> f);

protected:
    virtual void Execute() = 0;

private:
    friend bool WaitForWorkers(int, TQWorkerThread* const*, const QString&, int);
    std::thread fThread;
    std::atomic<bool> fTerminated{false};
    std::exception_ptr fError;
    bool fFinished = false;                       // guarded by the shared worker mutex
    std::vector<std::function<void()>> fPending;  // guarded by the shared worker mutex
};

// Processors available to this process (affinity mask), 1..MaxThreadCount.
int QLibGetThreadCount();
// Waits for n started workers in slices of 50 ms for at most maxSlices slices, running their
// posted calls and the application's pending events between slices. True when all finished in
// time; otherwise shows message, asks them to stop, waits up to 500 ms more and returns false.
bool WaitForWorkers(int n, TQWorkerThread* const* workers, const QString& message, int maxSlices = 4000);

// The threaded percentile filter with an explicit worker count (FilterPercentile uses
// GetThreadCount; threads < 1 counts as 1). Workers sweep their rows in vertical stripes of
// stripeColumns output columns (0: chosen so that a stripe's histograms stay in cache); the
// result does not depend on either.
bool QLibFilterPercentile(TQROIU& roi, int radius, double p, bool all, int threads, int stripeColumns = 0);
bool QLibFilterPercentile(TQROIRGB& roi, int radius, double p, bool all, int threads, int stripeColumns = 0);

// The read-only copy of an ROI that percentile workers rank: row-major, one word per pixel
// (the colour 0x00RRGGBB, or the grey value in the low byte), bit 24 set where the pixel counts
// (mask set, or all).
struct TQPercentileSource {
    int maxX = 0;
    int maxY = 0;
    std::vector<std::uint32_t> Words;
};

// Rows of one percentile worker; Source is read only, Target written only in its rows.
class TQThreadTQROIUFilterPercentile : public TQWorkerThread {
public:
    const TQPercentileSource* Source = nullptr;
    TQROIU* Target = nullptr;
    int RowStart = 0;
    int RowEnd = 0;
    int Radius = 0;
    double Percentile = 0.5;
    bool All = false;
    bool IsFirst = false;
    int CheckEvery = 20;
    int Stripe = 1;  // output columns per sweep

protected:
    void Execute() override;
};

class TQThreadTQROIRGBFilterPercentile : public TQWorkerThread {
public:
    const TQPercentileSource* Source = nullptr;
    TQROIRGB* Target = nullptr;
    int RowStart = 0;
    int RowEnd = 0;
    int Radius = 0;
    double Percentile = 0.5;
    bool All = false;
    bool IsFirst = false;
    int CheckEvery = 20;
    int Stripe = 1;  // output columns per sweep

protected:
    void Execute() override;
};
