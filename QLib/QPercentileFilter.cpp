// Percentile (rank) filters of grey and colour ROIs.
//
// Two kernels compute the same exact order statistic of the same clipped, masked windows:
//  - the running-histogram kernel of FilterPercentileSingle: one 256-bin histogram per channel,
//    slid by one column per pixel (O(r) per pixel), its rank level moved step by step;
//  - the per-column kernel of the worker threads (O(1) per pixel): every column keeps the
//    histogram of its masked source pixels in the window rows, updated by one row in and one
//    row out per output row; the window histogram is the sum of 2r+1 column histograms, kept as
//    16 coarse bins (exact at every pixel) and 16 x 16 fine bins, each fine block brought up to
//    date only when the rank falls into it.
// The kernels are plain loops over columns; the whole file is built for full loop vectorisation.
#pragma GCC optimize("O3")
#include "QLib/QFilters.h"
#include "QLib/QJobPool.h"
#include "QLib/QStatus.h"
#include "platform/core/Translate.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Rank G = trunc((N-1)*p); the same expression in both kernels keeps them identical.
inline int Rank(int n, double p)
{
    return static_cast<int>(static_cast<double>(n - 1) * p);
}

double ClampPercentile(double p)
{
    if (!(p >= 0.0))
        return 0.0;
    return p > 1.0 ? 1.0 : p;
}

// Windows never reach past the ROI, so a larger radius changes nothing (and could overflow).
int ClampRadius(int r, const TQROIL& roi)
{
    return std::min(r, std::max(roi.maxX, roi.maxY));
}

using Mask = TQMatrix<unsigned char>;

struct GreyPixels {
    static constexpr int C = 1;
    const TQMatrix<unsigned char>& g;
    void Values(int x, int y, int* v) const { v[0] = g[x][y]; }
};

struct ColourPixels {
    static constexpr int C = 3;
    const TQMatrix<std::uint32_t>& rgb;
    void Values(int x, int y, int* v) const
    {
        const std::uint32_t w = rgb[x][y];
        v[0] = static_cast<int>((w >> 16) & 255);
        v[1] = static_cast<int>((w >> 8) & 255);
        v[2] = static_cast<int>(w & 255);
    }
};

struct GreyTarget {
    TQMatrix<unsigned char>& g;
    TQMatrix<unsigned char>& l;
    void Put(int x, int y, const int* v) const
    {
        g[x][y] = static_cast<unsigned char>(v[0]);
        l[x][y] = 1;
    }
};

struct ColourTarget {
    TQMatrix<std::uint32_t>& rgb;
    TQMatrix<unsigned char>& l;
    void Put(int x, int y, const int* v) const
    {
        rgb[x][y] = TQROIRGB::Pack(v[0], v[1], v[2]);
        l[x][y] = 1;
    }
};

// ---- running-histogram kernel ------------------------------------------------------------------

struct LevelHistogram {
    int h[256];
    int Level;
    int Below;

    void Clear()
    {
        std::memset(h, 0, sizeof(h));
        Level = 0;
        Below = 0;
    }
    void Add(int v)
    {
        ++h[v];
        if (v < Level)
            ++Below;
    }
    void Remove(int v)
    {
        --h[v];
        if (v < Level)
            --Below;
    }
    // Moves Level to the G-th smallest value (0 <= G < N).
    int MoveTo(int G)
    {
        if (G < Below) {
            while (Below > G && Level > 0) {
                --Level;
                Below -= h[Level];
            }
        } else {
            while (Level < 255 && Below + h[Level] <= G) {
                Below += h[Level];
                ++Level;
            }
        }
        return Level;
    }
};

template <class Src, class Dst, class RowHook>
void PlainRows(const Src& src, const Dst& dst, const Mask& lm, int maxX, int maxY, int rowStart,
               int rowEnd, int r, double p, bool all, RowHook&& hook)
{
    constexpr int C = Src::C;
    LevelHistogram hist[C];
    int v[C], out[C];
    for (int y = rowStart; y < rowEnd; ++y) {
        if (!hook(y))
            return;
        const int y0 = std::max(0, y - r), y1 = std::min(maxY - 1, y + r);
        int n = 0;
        auto column = [&](int x, int sign) {
            const unsigned char* lc = lm[x];
            for (int yy = y0; yy <= y1; ++yy) {
                if (!all && lc[yy] == 0)
                    continue;
                src.Values(x, yy, v);
                for (int c = 0; c < C; ++c)
                    sign > 0 ? hist[c].Add(v[c]) : hist[c].Remove(v[c]);
                n += sign;
            }
        };
        bool built = false;
        for (int x = 0; x < maxX; ++x) {
            const bool own = all || lm[x][y] != 0;
            if (!built) {
                if (!own)
                    continue;
                for (auto& h : hist)
                    h.Clear();
                n = 0;
                for (int xx = std::max(0, x - r), xe = std::min(maxX - 1, x + r); xx <= xe; ++xx)
                    column(xx, +1);
                built = true;
            } else {
                if (x - r - 1 >= 0)
                    column(x - r - 1, -1);
                if (x + r < maxX)
                    column(x + r, +1);
            }
            if (n > 0 && own) {
                const int G = Rank(n, p);
                for (int c = 0; c < C; ++c)
                    out[c] = hist[c].MoveTo(G);
                dst.Put(x, y, out);
            }
        }
    }
}

// ---- per-column kernel ---------------------------------------------------------------------------

constexpr std::uint32_t CountsBit = QPercentileCounts;

template <int C>
inline void Channels(std::uint32_t w, int* v)
{
    if constexpr (C == 1) {
        v[0] = static_cast<int>(w & 255);
    } else {
        v[0] = static_cast<int>((w >> 16) & 255);
        v[1] = static_cast<int>((w >> 8) & 255);
        v[2] = static_cast<int>(w & 255);
    }
}

template <int C>
inline std::uint32_t Word(const int* v)
{
    if constexpr (C == 1)
        return static_cast<std::uint32_t>(v[0]);
    else
        return TQROIRGB::Pack(v[0], v[1], v[2]);
}

// Histograms of the counted source pixels of the columns [c0, c1) over the current window
// rows: 16 coarse bins (value div 16) and, per coarse bin, 16 fine bins. Fine bins are stored
// coarse bin by coarse bin so that one coarse bin's fine bins of neighbouring columns are adjacent.
template <int C, class Count>
class ColumnHistograms {
public:
    // Empties the histograms and places them on the columns [c0, c1); the storage of the
    // widest placement is kept.
    void Reset(int c0, int c1)
    {
        fC0 = c0;
        fWidth = c1 - c0;
        fN.assign(static_cast<std::size_t>(fWidth), 0);
        fCoarse.assign(static_cast<std::size_t>(C) * fWidth * 16, 0);
        fFine.assign(static_cast<std::size_t>(C) * 16 * fWidth * 16, 0);
    }

    // Adds (Sign +1) or removes (-1) one source row (row points at column 0 of the image).
    template <int Sign>
    void UpdateRow(const std::uint32_t* row)
    {
        int v[C];
        row += fC0;
        for (int i = 0; i < fWidth; ++i) {
            const std::uint32_t w = row[i];
            if (!(w & CountsBit))
                continue;
            Channels<C>(w, v);
            fN[static_cast<std::size_t>(i)] += Sign;
            for (int c = 0; c < C; ++c) {
                const int b = v[c] >> 4;
                Count& k = fCoarse[(static_cast<std::size_t>(c) * fWidth + i) * 16 + b];
                k = static_cast<Count>(k + Sign);
                Count& f = fFine[((static_cast<std::size_t>(c) * 16 + b) * fWidth + i) * 16 + (v[c] & 15)];
                f = static_cast<Count>(f + Sign);
            }
        }
    }

    // By image column x (c0 <= x < c1).
    int N(int x) const { return fN[static_cast<std::size_t>(x - fC0)]; }
    const Count* Coarse(int c, int x) const
    {
        return &fCoarse[(static_cast<std::size_t>(c) * fWidth + (x - fC0)) * 16];
    }
    const Count* Fine(int c, int b, int x) const
    {
        return &fFine[((static_cast<std::size_t>(c) * 16 + b) * fWidth + (x - fC0)) * 16];
    }

private:
    int fC0 = 0;
    int fWidth = 0;
    std::vector<int> fN;
    std::vector<Count> fCoarse;
    std::vector<Count> fFine;
};

// Window bins += column bins. Window counts may be 16-bit (the window then holds at most
// 65535 pixels): the arithmetic wraps, but every stored count is exact.
template <class W, class Count>
inline void AddBins(W* h, const Count* a)
{
    for (int i = 0; i < 16; ++i)
        h[i] = static_cast<W>(h[i] + a[i]);
}

template <class W, class Count>
inline void SubBins(W* h, const Count* a)
{
    for (int i = 0; i < 16; ++i)
        h[i] = static_cast<W>(h[i] - a[i]);
}

template <class W, class Count>
inline void SlideBins(W* h, const Count* in, const Count* out)
{
    for (int i = 0; i < 16; ++i)
        h[i] = static_cast<W>(h[i] + static_cast<W>(in[i]) - static_cast<W>(out[i]));
}

// Output columns per stripe: the column histograms of a stripe and its margins (2r columns)
// should stay in the second-level cache while its rows are swept.
int StripeColumns(int C, int r, int maxX, int maxY, int requested)
{
    if (requested > 0)
        return std::min(requested, maxX);
    const int countBytes = std::min(2LL * r + 1, static_cast<long long>(maxY)) <= 65535 ? 2 : 4;
    const int budget = (768 * 1024) / (C * 272 * countBytes);
    return std::min(maxX, std::max({budget - 2 * r, 2 * r, 64}));
}

// Rows [rowStart, rowEnd) of the source ranked into `flush`, stripe by stripe of columns;
// flush receives blocks of rows of one stripe (row-major words of the full width, CountsBit
// marking the pixels that received a result). hook(y, done) is called once per row and stripe,
// done counting the rows finished so far; it returns false to stop.
template <int C, class Count, class W, class Flush, class RowHook>
void ColumnRows(const TQPercentileSource& src, int rowStart, int rowEnd, int r, double p, int stripe,
                Flush&& flush, RowHook&& hook)
{
    const int maxX = src.maxX, maxY = src.maxY;
    auto row = [&](int y) { return src.Words.data() + static_cast<std::size_t>(y) * maxX; };
    stripe = std::clamp(stripe, 1, maxX);

    constexpr int BlockRows = 16;
    std::vector<std::uint32_t> block(static_cast<std::size_t>(BlockRows) * maxX);
    W coarse[C][16];
    W fine[C][256];
    int fineAt[C][16];
    int v[C];
    long long done = 0;
    ColumnHistograms<C, Count> cols;
    for (int s0 = 0; s0 < maxX; s0 += stripe) {
        const int s1 = std::min(maxX, s0 + stripe);
        cols.Reset(std::max(0, s0 - r), std::min(maxX, s1 + r));
        for (int y = std::max(0, rowStart - r), ye = std::min(maxY - 1, rowStart + r); y <= ye; ++y)
            cols.template UpdateRow<+1>(row(y));
        int blockStart = rowStart;
        for (int y = rowStart; y < rowEnd; ++y) {
            if (y > rowStart) {
                if (y - r - 1 >= 0)
                    cols.template UpdateRow<-1>(row(y - r - 1));
                if (y + r < maxY)
                    cols.template UpdateRow<+1>(row(y + r));
            }
            if (!hook(y, done++)) {
                flush(blockStart, y, s0, s1, block.data());
                return;
            }
            const std::uint32_t* own = row(y);
            std::uint32_t* out = block.data() + static_cast<std::size_t>(y - blockStart) * maxX;
            std::memset(coarse, 0, sizeof(coarse));
            for (auto& f : fineAt)
                std::fill(std::begin(f), std::end(f), INT_MIN);
            int n = 0;
            for (int x = std::max(0, s0 - r), xe = std::min(maxX - 1, s0 + r); x <= xe; ++x) {
                n += cols.N(x);
                for (int c = 0; c < C; ++c)
                    AddBins(coarse[c], cols.Coarse(c, x));
            }
            for (int x = s0; x < s1; ++x) {
                if (x > s0) {
                    const int xo = x - r - 1, xi = x + r;
                    if (xo >= 0 && xi < maxX) {
                        n += cols.N(xi) - cols.N(xo);
                        for (int c = 0; c < C; ++c)
                            SlideBins(coarse[c], cols.Coarse(c, xi), cols.Coarse(c, xo));
                    } else if (xo >= 0) {
                        n -= cols.N(xo);
                        for (int c = 0; c < C; ++c)
                            SubBins(coarse[c], cols.Coarse(c, xo));
                    } else if (xi < maxX) {
                        n += cols.N(xi);
                        for (int c = 0; c < C; ++c)
                            AddBins(coarse[c], cols.Coarse(c, xi));
                    }
                }
                // A counted pixel counts itself, so n > 0 here.
                if (!(own[x] & CountsBit)) {
                    out[x] = 0;
                    continue;
                }
                const int G = Rank(n, p);
                const int lo = std::max(0, x - r), hi = std::min(maxX - 1, x + r);
                for (int c = 0; c < C; ++c) {
                    int below = 0, b = 0;
                    while (below + static_cast<int>(coarse[c][b]) <= G)
                        below += static_cast<int>(coarse[c][b++]);
                    W* seg = &fine[c][b * 16];
                    int& at = fineAt[c][b];
                    if (at == INT_MIN || 2 * (x - at) >= hi - lo + 1) {
                        std::memset(seg, 0, 16 * sizeof(W));
                        for (int xx = lo; xx <= hi; ++xx)
                            AddBins(seg, cols.Fine(c, b, xx));
                    } else {
                        for (int xp = at + 1; xp <= x; ++xp) {
                            if (xp - r - 1 >= 0)
                                SubBins(seg, cols.Fine(c, b, xp - r - 1));
                            if (xp + r < maxX)
                                AddBins(seg, cols.Fine(c, b, xp + r));
                        }
                    }
                    at = x;
                    int i = 0;
                    while (below + static_cast<int>(seg[i]) <= G)
                        below += static_cast<int>(seg[i++]);
                    v[c] = b * 16 + i;
                }
                out[x] = Word<C>(v) | CountsBit;
            }
            if (y + 1 - blockStart == BlockRows || y + 1 == rowEnd) {
                flush(blockStart, y + 1, s0, s1, block.data());
                blockStart = y + 1;
            }
        }
    }
}

template <int C, class Flush, class RowHook>
void FastRows(const TQPercentileSource& src, int rowStart, int rowEnd, int r, double p, int stripe, Flush&& flush,
              RowHook&& hook)
{
    // A column counts at most min(2r+1, maxY) pixels, a window min(2r+1, maxX) times that.
    const long long rows = std::min(2LL * r + 1, static_cast<long long>(src.maxY));
    const long long window = rows * std::min(2LL * r + 1, static_cast<long long>(src.maxX));
    if (window <= 65535)
        ColumnRows<C, std::uint16_t, std::uint16_t>(src, rowStart, rowEnd, r, p, stripe, flush, hook);
    else if (rows <= 65535)
        ColumnRows<C, std::uint16_t, std::uint32_t>(src, rowStart, rowEnd, r, p, stripe, flush, hook);
    else
        ColumnRows<C, std::uint32_t, std::uint32_t>(src, rowStart, rowEnd, r, p, stripe, flush, hook);
}

// The row-major source words: value(x, y) (colour word or grey byte), CountsBit where counted.
template <class Value>
void FillSource(TQPercentileSource& s, const TQROIL& roi, bool all, Value&& value)
{
    s.maxX = roi.maxX;
    s.maxY = roi.maxY;
    s.Words.assign(static_cast<std::size_t>(roi.maxX) * static_cast<std::size_t>(roi.maxY), 0);
    constexpr int Tile = 64;
    for (int x0 = 0; x0 < roi.maxX; x0 += Tile)
        for (int y0 = 0; y0 < roi.maxY; y0 += Tile)
            for (int x = x0, xe = std::min(roi.maxX, x0 + Tile); x < xe; ++x) {
                const unsigned char* lc = roi.l[x];
                for (int y = y0, ye = std::min(roi.maxY, y0 + Tile); y < ye; ++y)
                    s.Words[static_cast<std::size_t>(y) * roi.maxX + x] =
                        value(x, y) | ((all || lc[y] != 0) ? CountsBit : 0u);
            }
}

// Writes the marked words of rows [y0, y1), columns [x0, x1) into the target (value, l = 1).
template <class Put>
void FlushBlock(const std::uint32_t* block, int maxX, int y0, int y1, int x0, int x1, Put&& put)
{
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t w = block[static_cast<std::size_t>(y - y0) * maxX + x];
            if (w & CountsBit)
                put(x, y, w & 0xFFFFFFu);
        }
}

// ---- the threaded filter frame -----------------------------------------------------------------

// One job per band of rows: band k covers rows maxY*k div n .. maxY*(k+1) div n. The first band
// reports the progress, handed to the waiting thread. flush(y0, y1, x0, x1, block) receives the
// finished blocks of rows of one stripe.
template <int C, class Flush>
bool RunSource(const TQPercentileSource& source, int r, double p, int threads, int stripe, const QString& message,
               Flush&& flush)
{
    const int n = std::max(1, threads);
    const int every = std::max(1, QStatus.CheckEvery);
    const int width = StripeColumns(C, r, source.maxX, source.maxY, stripe);
    TQJobPool pool(n);
    pool.SetTimeLimit(4000, message);
    auto band = [&](int k, int) {
        const int rowStart = static_cast<int>(static_cast<long long>(source.maxY) * k / n);
        const int rowEnd = static_cast<int>(static_cast<long long>(source.maxY) * (k + 1) / n);
        if (rowStart >= rowEnd || width <= 0)
            return;
        const bool first = k == 0;
        if (first)
            pool.Post([rowStart, rowEnd] { QStatus.BeginProgress(0, rowStart, rowEnd, rowStart); });
        // Rows are swept once per stripe; progress runs over all sweeps, scaled to the rows.
        const int stripes = (source.maxX + width - 1) / width;
        auto hook = [&, first, rowStart, stripes](int, long long done) {
            if (pool.Stopping())
                return false;
            if (first && done % every == 0) {
                const int y = rowStart + static_cast<int>(done / stripes);
                pool.Post([y] { QStatus.StepProgress(0, y); });
            }
            return true;
        };
        FastRows<C>(source, rowStart, rowEnd, r, p, width, flush, hook);
    };
    // n bands, all at once: each worker takes one.
    pool.Run(n, band);
    return true;
}

template <int C, class Roi, class Value, class Put>
bool RunBands(Roi& roi, int r, double p, bool all, int threads, int stripe, const QString& message, Value&& value,
              Put&& put)
{
    p = ClampPercentile(p);
    r = ClampRadius(r, roi);
    if (r <= 0)
        return true;
    TQPercentileSource source;
    FillSource(source, roi, all, value);
    return RunSource<C>(source, r, p, threads, stripe, message,
                        [&](int y0, int y1, int x0, int x1, const std::uint32_t* block) {
                            FlushBlock(block, source.maxX, y0, y1, x0, x1, put);
                        });
}

} // namespace

bool QLibFilterPercentile(TQROIU& roi, int radius, double p, bool all, int threads, int stripeColumns)
{
    return RunBands<1>(roi, radius, p, all, threads, stripeColumns,
                       _("Internal error: Timeout of Threads - FilterPercentile TQROIU"),
                       [&roi](int x, int y) { return std::uint32_t(roi.g[x][y]); },
                       [&roi](int x, int y, std::uint32_t w) {
                           roi.g[x][y] = static_cast<unsigned char>(w);
                           roi.l[x][y] = 1;
                       });
}

bool QLibFilterPercentile(TQROIRGB& roi, int radius, double p, bool all, int threads, int stripeColumns)
{
    return RunBands<3>(roi, radius, p, all, threads, stripeColumns,
                       _("Internal error: Timeout of Threads - FilterPercentile TQROIRGB"),
                       [&roi](int x, int y) { return roi.RGB32[x][y] & 0xFFFFFFu; },
                       [&roi](int x, int y, std::uint32_t w) {
                           roi.RGB32[x][y] = w;
                           roi.l[x][y] = 1;
                       });
}

bool QLibFilterPercentileRows(const TQPercentileSource& source, std::uint32_t* target, int radius, double p,
                              int threads)
{
    p = ClampPercentile(p);
    radius = std::min(radius, std::max(source.maxX, source.maxY));
    if (radius <= 0 || source.maxX <= 0 || source.maxY <= 0)
        return true;
    const std::size_t maxX = static_cast<std::size_t>(source.maxX);
    return RunSource<3>(source, radius, p, threads, 0, _("Internal error: Timeout of Threads - FilterPercentile TQROIRGB"),
                        [&](int y0, int y1, int x0, int x1, const std::uint32_t* block) {
                            for (int y = y0; y < y1; ++y) {
                                const std::uint32_t* in = block + static_cast<std::size_t>(y - y0) * maxX;
                                std::uint32_t* out = target + static_cast<std::size_t>(y) * maxX;
                                for (int x = x0; x < x1; ++x)
                                    if (in[x] & CountsBit)
                                        out[x] = in[x] & 0xFFFFFFu;
                            }
                        });
}

bool TQROIU::FilterPercentile(int radius, double p, bool all)
{
    return QLibFilterPercentile(*this, radius, p, all, GetThreadCount());
}

bool TQROIRGB::FilterPercentile(int radius, double p, bool all)
{
    return QLibFilterPercentile(*this, radius, p, all, GetThreadCount());
}

namespace {
template <class Roi, class Pixels, class Target>
bool SingleThread(Roi& roi, const Roi& source, int r, double p, bool all, const Pixels& pixels, const Target& target)
{
    QStatus.BeginProgress(0, 0, roi.maxY, 0);
    PlainRows(pixels, target, source.l, roi.maxX, roi.maxY, 0, roi.maxY, r, p, all, [](int y) {
        QStatus.StepProgress(0, y);
        return true;
    });
    return true;
}
} // namespace

bool TQROIU::FilterPercentileSingle(int radius, double p, bool all)
{
    p = ClampPercentile(p);
    radius = ClampRadius(radius, *this);
    if (radius <= 0)
        return true;
    const TQROIU source(*this);
    return SingleThread(*this, source, radius, p, all, GreyPixels{source.g}, GreyTarget{g, l});
}

bool TQROIRGB::FilterPercentileSingle(int radius, double p, bool all)
{
    p = ClampPercentile(p);
    radius = ClampRadius(radius, *this);
    if (radius <= 0)
        return true;
    const TQROIRGB source(*this);
    return SingleThread(*this, source, radius, p, all, ColourPixels{source.RGB32}, ColourTarget{RGB32, l});
}
