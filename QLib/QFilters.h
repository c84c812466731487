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
// mask (1 when it cannot be read), capped at MaxThreadCount. The threaded percentile filter
// splits the rows as b[k] = maxY*k div n, one band per worker of a TQJobPool (QJobPool.h): the
// calling thread waits, runs the progress the first band reports (progress index 0) and lets
// the application process its pending events. After 4000 slices of 50 ms (200 s) it shows the
// filter's message and asks every band to stop; rows a band did not reach keep their
// unfiltered values.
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

// Processors available to this process (affinity mask), 1..MaxThreadCount.
int QLibGetThreadCount();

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
// Bit 24 of a source word: the pixel counts.
inline constexpr std::uint32_t QPercentileCounts = 1u << 24;

// The threaded colour percentile filter on a row-major picture: source as above (colour words),
// target maxX * maxY words row by row. Every counted pixel's target word becomes its filtered
// colour 0x00RRGGBB; the other words are left as they are. The windows, ranks and progress are
// those of QLibFilterPercentile on an ROI of the same colours and mask, so the colours are the
// same pixel for pixel; the picture is neither transposed nor copied into an ROI.
bool QLibFilterPercentileRows(const TQPercentileSource& source, std::uint32_t* target, int radius, double p,
                              int threads);


