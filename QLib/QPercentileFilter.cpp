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
#include "QLib/QFilters.h"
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

template <int C, class Count>
class ColumnHistograms {
public:
    ColumnHistograms(int maxX) : fMaxX(maxX), fN(static_cast<std::size_t>(maxX), 0)
    {
        fCoarse.assign(static_cast<std::size_t>(C) * maxX * 16, 0);
        fFine.assign(static_cast<std::size_t>(C) * 16 * maxX * 16, 0);
    }

    template <int Sign>
    void Update(int x, const int* v)
    {
        fN[static_cast<std::size_t>(x)] += Sign;
        for (int c = 0; c < C; ++c) {
            const int b = v[c] >> 4;
            Coarse(c, x)[b] += Sign;
            Fine(c, b, x)[v[c] & 15] += Sign;
        }
    }

    int N(int x) const { return fN[static_cast<std::size_t>(x)]; }
    Count* Coarse(int c, int x) { return &fCoarse[(static_cast<std::size_t>(c) * fMaxX + x) * 16]; }
    Count* Fine(int c, int b, int x) { return &fFine[((static_cast<std::size_t>(c) * 16 + b) * fMaxX + x) * 16]; }

private:
    int fMaxX;
    std::vector<int> fN;
    std::vector<Count> fCoarse;
    std::vector<Count> fFine;
};

template <class Count>
inline void AddBins(std::uint32_t* h, const Count* a)
{
    for (int i = 0; i < 16; ++i)
        h[i] += a[i];
}

template <class Count>
inline void SlideBins(std::uint32_t* h, const Count* in, const Count* out)
{
    for (int i = 0; i < 16; ++i)
        h[i] += static_cast<std::uint32_t>(in[i]) - static_cast<std::uint32_t>(out[i]);
}

template <class Count>
inline void SubBins(std::uint32_t* h, const Count* a)
{
    for (int i = 0; i < 16; ++i)
        h[i] -= a[i];
}

template <class Count, class Src, class Dst, class RowHook>
void ColumnRows(const Src& src, const Dst& dst, const Mask& lm, int maxX, int maxY, int rowStart,
                int rowEnd, int r, double p, bool all, RowHook&& hook)
{
    constexpr int C = Src::C;
    ColumnHistograms<C, Count> cols(maxX);
    int v[C], out[C];
    auto row = [&]<int Sign>(int y) {
        for (int x = 0; x < maxX; ++x)
            if (all || lm[x][y] != 0) {
                src.Values(x, y, v);
                cols.template Update<Sign>(x, v);
            }
    };
    for (int y = std::max(0, rowStart - r), ye = std::min(maxY - 1, rowStart + r); y <= ye; ++y)
        row.template operator()<+1>(y);

    std::uint32_t coarse[C][16];
    std::uint32_t fine[C][256];
    int fineAt[C][16];
    for (int y = rowStart; y < rowEnd; ++y) {
        if (y > rowStart) {
            if (y - r - 1 >= 0)
                row.template operator()<-1>(y - r - 1);
            if (y + r < maxY)
                row.template operator()<+1>(y + r);
        }
        if (!hook(y))
            return;
        std::memset(coarse, 0, sizeof(coarse));
        for (auto& f : fineAt)
            std::fill(std::begin(f), std::end(f), INT_MIN);
        int n = 0;
        for (int x = 0, xe = std::min(maxX - 1, r); x <= xe; ++x) {
            n += cols.N(x);
            for (int c = 0; c < C; ++c)
                AddBins(coarse[c], cols.Coarse(c, x));
        }
        for (int x = 0; x < maxX; ++x) {
            if (x > 0) {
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
            if (n == 0 || !(all || lm[x][y] != 0))
                continue;
            const int G = Rank(n, p);
            const int lo = std::max(0, x - r), hi = std::min(maxX - 1, x + r);
            for (int c = 0; c < C; ++c) {
                int below = 0, b = 0;
                while (below + static_cast<int>(coarse[c][b]) <= G)
                    below += static_cast<int>(coarse[c][b++]);
                std::uint32_t* seg = &fine[c][b * 16];
                int& at = fineAt[c][b];
                if (at == INT_MIN || 2 * (x - at) >= hi - lo + 1) {
                    std::memset(seg, 0, 16 * sizeof(std::uint32_t));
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
                out[c] = b * 16 + i;
            }
            dst.Put(x, y, out);
        }
    }
}

template <class Src, class Dst, class RowHook>
void FastRows(const Src& src, const Dst& dst, const Mask& lm, int maxX, int maxY, int rowStart,
              int rowEnd, int r, double p, bool all, RowHook&& hook)
{
    // A column counts at most min(2r+1, maxY) pixels.
    if (std::min(2L * r + 1, static_cast<long>(maxY)) <= 65535)
        ColumnRows<std::uint16_t>(src, dst, lm, maxX, maxY, rowStart, rowEnd, r, p, all, hook);
    else
        ColumnRows<std::uint32_t>(src, dst, lm, maxX, maxY, rowStart, rowEnd, r, p, all, hook);
}

// ---- the threaded filter frame -----------------------------------------------------------------

template <class Worker, class Roi>
bool RunWorkers(Roi& roi, int r, double p, bool all, int threads, const QString& message)
{
    p = ClampPercentile(p);
    r = ClampRadius(r, roi);
    if (r <= 0)
        return true;
    const Roi source(roi);
    const int n = std::max(1, threads);
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<TQWorkerThread*> handles;
    for (int k = 0; k < n; ++k) {
        auto w = std::make_unique<Worker>();
        w->Source = &source;
        w->Target = &roi;
        w->RowStart = static_cast<int>(static_cast<long long>(roi.maxY) * k / n);
        w->RowEnd = static_cast<int>(static_cast<long long>(roi.maxY) * (k + 1) / n);
        w->Radius = r;
        w->Percentile = p;
        w->All = all;
        w->IsFirst = k == 0;
        w->CheckEvery = std::max(1, QStatus.CheckEvery);
        handles.push_back(w.get());
        workers.push_back(std::move(w));
    }
    for (auto& w : workers)
        w->Start();
    WaitForWorkers(n, handles.data(), message);
    workers.clear();
    return true;
}


template <class Worker, class Pixels, class Target>
void WorkerBody(Worker& w, const Pixels& pixels, const Target& target)
{
    if (w.Radius <= 0 || w.RowStart >= w.RowEnd)
        return;
    if (w.IsFirst) {
        const int a = w.RowStart, b = w.RowEnd;
        w.Synchronize([a, b] { QStatus.BeginProgress(0, a, b, a); });
    }
    auto hook = [&w](int y) {
        if (w.Terminated())
            return false;
        if (w.IsFirst && (y - w.RowStart) % w.CheckEvery == 0)
            w.Synchronize([y] { QStatus.StepProgress(0, y); });
        return true;
    };
    FastRows(pixels, target, w.Source->l, w.Source->maxX, w.Source->maxY, w.RowStart, w.RowEnd, w.Radius,
             w.Percentile, w.All, hook);
}

} // namespace

void TQThreadTQROIUFilterPercentile::Execute()
{
    WorkerBody(*this, GreyPixels{Source->g}, GreyTarget{Target->g, Target->l});
}

void TQThreadTQROIRGBFilterPercentile::Execute()
{
    WorkerBody(*this, ColourPixels{Source->RGB32}, ColourTarget{Target->RGB32, Target->l});
}

bool QLibFilterPercentile(TQROIU& roi, int radius, double p, bool all, int threads)
{
    return RunWorkers<TQThreadTQROIUFilterPercentile>(roi, radius, p, all, threads,
                                                      _("Internal error: Timeout of Threads - FilterPercentile TQROIU"));
}

bool QLibFilterPercentile(TQROIRGB& roi, int radius, double p, bool all, int threads)
{
    return RunWorkers<TQThreadTQROIRGBFilterPercentile>(
        roi, radius, p, all, threads, _("Internal error: Timeout of Threads - FilterPercentile TQROIRGB"));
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
