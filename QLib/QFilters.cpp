// Box mean, gradient, offsets, lookup tables and grey-level statistics (numbers in QFilters.h).
// The kernels are plain loops over columns; the whole file is built for full loop vectorisation.
#pragma GCC optimize("O3")
#include "QLib/QFilters.h"
#include "QLib/QStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr const char* UPath = "QLib/QROIU";

// ---- separable box mean ------------------------------------------------------------------------
// Planes are column-major maxX x maxY blocks, like the ROI matrices. A pass reads `in`, writes
// `out` at the pixels that own a result (mask set, or all) and leaves every other pixel alone;
// `m` is the mask deciding which values count. Every owning pixel counts itself, so its count
// is never 0.

template <bool All>
inline bool Counts(const unsigned char* m, std::size_t k)
{
    return All || m[k] != 0;
}

// Row pass of a partial mask, in place: the window runs along x. The columns are walked in order with one
// running sum per row; a row's sum is built from scratch at its first owning pixel and slid
// afterwards, which is exactly the per-row walk (same additions in the same order). Columns
// that are already overwritten but still inside a window are kept, original, in a ring.
template <bool All, class T, class Acc, class Quotient, class Progress>
void MeanRowPass(T* plane, const unsigned char* m, int maxX, int maxY, int r, Quotient q, Progress&& progress)
{
    const auto H = static_cast<std::size_t>(maxY);
    const int ringColumns = std::min(r + 2, maxX);
    std::vector<T> ring(static_cast<std::size_t>(ringColumns) * H);
    auto original = [&](int x) -> const T* {
        return ring.data() + static_cast<std::size_t>(x % ringColumns) * H;
    };
    std::vector<Acc> sum(H, Acc{});
    std::vector<int> cnt(H, 0);
    std::vector<unsigned char> built(H, 0);
    int unbuilt = maxY;
    for (int x = 0; x < maxX; ++x) {
        progress(x);
        const std::size_t c = static_cast<std::size_t>(x) * H;
        if (x > 0) {
            const int xo = x - r - 1, xi = x + r;
            if (xo >= 0) {
                const T* v = original(xo);
                const unsigned char* mo = m + static_cast<std::size_t>(xo) * H;
                for (std::size_t y = 0; y < H; ++y) {
                    const bool k = Counts<All>(mo, y);
                    sum[y] -= k ? static_cast<Acc>(v[y]) : Acc{};
                    cnt[y] -= k ? 1 : 0;
                }
            }
            if (xi < maxX) {
                const T* v = plane + static_cast<std::size_t>(xi) * H;
                const unsigned char* mi = m + static_cast<std::size_t>(xi) * H;
                for (std::size_t y = 0; y < H; ++y) {
                    const bool k = Counts<All>(mi, y);
                    sum[y] += k ? static_cast<Acc>(v[y]) : Acc{};
                    cnt[y] += k ? 1 : 0;
                }
            }
        }
        if (unbuilt > 0) {
            const int lo = std::max(0, x - r), hi = std::min(maxX - 1, x + r);
            for (std::size_t y = 0; y < H; ++y) {
                if (built[y] || !Counts<All>(m, c + y))
                    continue;
                Acc s{};
                int n = 0;
                for (int xx = lo; xx <= hi; ++xx) {
                    const std::size_t k = static_cast<std::size_t>(xx) * H + y;
                    if (Counts<All>(m, k)) {
                        s += static_cast<Acc>(xx < x ? original(xx)[y] : plane[k]);
                        ++n;
                    }
                }
                sum[y] = s;
                cnt[y] = n;
                built[y] = 1;
                --unbuilt;
            }
        }
        T* col = plane + c;
        std::copy(col, col + H, ring.data() + static_cast<std::size_t>(x % ringColumns) * H);
        for (std::size_t y = 0; y < H; ++y)
            if (Counts<All>(m, c + y))
                col[y] = q(sum[y], cnt[y]);
    }
}

// Column pass of a partial mask, in place: the window runs along y within one column. Four columns are walked
// side by side so that their running sums advance independently.
template <bool All, class T, class Acc, class Quotient>
void MeanColumnPass(T* plane, const unsigned char* m, int maxX, int maxY, int r, Quotient q)
{
    struct Column {
        const T* v;
        const unsigned char* m;
        T* o;
        Acc sum;
        int cnt;
        bool built;
    };
    const auto H = static_cast<std::size_t>(maxY);
    constexpr int Lanes = 4;
    std::vector<T> copy(static_cast<std::size_t>(Lanes) * H);
    for (int x0 = 0; x0 < maxX; x0 += Lanes) {
        const int lanes = std::min(Lanes, maxX - x0);
        Column col[Lanes];
        for (int k = 0; k < lanes; ++k) {
            T* p = plane + static_cast<std::size_t>(x0 + k) * H;
            std::copy(p, p + H, copy.data() + static_cast<std::size_t>(k) * H);
            col[k] = {copy.data() + static_cast<std::size_t>(k) * H, m + static_cast<std::size_t>(x0 + k) * H, p, Acc{}, 0,
                      false};
        }
        for (int y = 0; y < maxY; ++y)
            for (int k = 0; k < lanes; ++k) {
                Column& s = col[k];
                const bool own = Counts<All>(s.m, static_cast<std::size_t>(y));
                if (!s.built) {
                    if (!own)
                        continue;
                    for (int yy = std::max(0, y - r), ye = std::min(maxY - 1, y + r); yy <= ye; ++yy)
                        if (Counts<All>(s.m, static_cast<std::size_t>(yy))) {
                            s.sum += static_cast<Acc>(s.v[yy]);
                            ++s.cnt;
                        }
                    s.built = true;
                } else {
                    const int yo = y - r - 1, yi = y + r;
                    if (yo >= 0 && Counts<All>(s.m, static_cast<std::size_t>(yo))) {
                        s.sum -= static_cast<Acc>(s.v[yo]);
                        --s.cnt;
                    }
                    if (yi < maxY && Counts<All>(s.m, static_cast<std::size_t>(yi))) {
                        s.sum += static_cast<Acc>(s.v[yi]);
                        ++s.cnt;
                    }
                }
                if (own)
                    s.o[y] = q(s.sum, s.cnt);
            }
    }
}

// Both passes at once for a plane where every pixel counts and owns its result. The columns are
// walked in storage order with one running row sum per row (as the row pass does); every eight
// finished row-pass columns are interleaved in a small buffer that stays in cache, and their
// column pass runs there as one vector of eight running sums before they are written back. So
// the plane is read and written once instead of twice, and the additions, subtractions and
// quotients are exactly those of the two separate passes, in the same order.
template <class T, class Acc, class Quotient, class Progress>
void MeanPlaneAll(T* plane, int maxX, int maxY, int r, Quotient q, Progress&& progress)
{
    constexpr int Wide = 8;
    const auto H = static_cast<std::size_t>(maxY);
    // Originals of the columns a later row window still subtracts.
    const int ringColumns = std::min(r + 2, maxX);
    std::vector<T> ring(static_cast<std::size_t>(ringColumns) * H);
    std::vector<T> rows(static_cast<std::size_t>(Wide) * H, T{});
    std::vector<Acc> sum(H, Acc{});
    const int hiX = std::min(maxX - 1, r);
    for (int xx = 0; xx <= hiX; ++xx) {
        const T* v = plane + static_cast<std::size_t>(xx) * H;
        for (std::size_t y = 0; y < H; ++y)
            sum[y] += static_cast<Acc>(v[y]);
    }
    int nx = hiX + 1;
    const int hiY = std::min(maxY - 1, r);
    for (int x0 = 0; x0 < maxX; x0 += Wide) {
        const int lanes = std::min(Wide, maxX - x0);
        for (int k = 0; k < lanes; ++k) {
            const int x = x0 + k;
            progress(x);
            if (x > 0) {
                const int xo = x - r - 1, xi = x + r;
                if (xo >= 0) {
                    const T* v = ring.data() + static_cast<std::size_t>(xo % ringColumns) * H;
                    for (std::size_t y = 0; y < H; ++y)
                        sum[y] -= static_cast<Acc>(v[y]);
                    --nx;
                }
                if (xi < maxX) {
                    const T* v = plane + static_cast<std::size_t>(xi) * H;
                    for (std::size_t y = 0; y < H; ++y)
                        sum[y] += static_cast<Acc>(v[y]);
                    ++nx;
                }
            }
            const T* col = plane + static_cast<std::size_t>(x) * H;
            std::copy(col, col + H, ring.data() + static_cast<std::size_t>(x % ringColumns) * H);
            T* dst = rows.data() + k;
            for (std::size_t y = 0; y < H; ++y)
                dst[y * Wide] = q(sum[y], nx);
        }
        // Column pass of the group; lanes beyond the picture's last column run on stale values
        // and are never written.
        Acc cs[Wide] = {};
        for (int y = 0; y <= hiY; ++y)
            for (int k = 0; k < Wide; ++k)
                cs[k] += static_cast<Acc>(rows[static_cast<std::size_t>(y) * Wide + k]);
        int ny = hiY + 1;
        T* out[Wide];
        for (int k = 0; k < Wide; ++k)
            out[k] = plane + static_cast<std::size_t>(x0 + std::min(k, lanes - 1)) * H;
        for (int y = 0; y < maxY; ++y) {
            if (y > 0) {
                const int yo = y - r - 1, yi = y + r;
                if (yo >= 0) {
                    for (int k = 0; k < Wide; ++k)
                        cs[k] -= static_cast<Acc>(rows[static_cast<std::size_t>(yo) * Wide + k]);
                    --ny;
                }
                if (yi < maxY) {
                    for (int k = 0; k < Wide; ++k)
                        cs[k] += static_cast<Acc>(rows[static_cast<std::size_t>(yi) * Wide + k]);
                    ++ny;
                }
            }
            if (lanes == Wide) {
                for (int k = 0; k < Wide; ++k)
                    out[k][y] = q(cs[k], ny);
            } else {
                for (int k = 0; k < lanes; ++k)
                    out[k][y] = q(cs[k], ny);
            }
        }
    }
}

// Both passes over one plane (in place), with the row pass reporting progress on index 1.
template <class T, class Acc, class Quotient>
void MeanPlane(T* plane, const unsigned char* m, bool all, int maxX, int maxY, int r, Quotient q)
{
    const int every = std::max(1, QStatus.CheckEvery);
    auto progress = [every](int x) {
        if (x % every == 0)
            QStatus.StepProgress(1, x);
    };
    QStatus.BeginProgress(1, 0, maxX, 0);
    // A full mask counts and owns every pixel, with every row and column starting at its first
    // pixel: exactly the all = true walk, which runs as plain vector loops.
    const std::size_t count = static_cast<std::size_t>(maxX) * static_cast<std::size_t>(maxY);
    if (all || std::memchr(m, 0, count) == nullptr) {
        MeanPlaneAll<T, Acc>(plane, maxX, maxY, r, q, progress);
    } else {
        MeanRowPass<false, T, Acc>(plane, m, maxX, maxY, r, q, progress);
        MeanColumnPass<false, T, Acc>(plane, m, maxX, maxY, r, q);
    }
}

// Every pixel that received a mean joins the mask with value 1.
void MarkWritten(TQROIL& roi, bool all)
{
    if (all) {
        roi.FillL(1);
        return;
    }
    unsigned char* m = roi.l.Data();
    for (std::size_t k = 0, n = roi.l.Count(); k < n; ++k)
        m[k] = static_cast<unsigned char>(m[k] != 0);
}

unsigned char RoundedByteMean(long long sum, int cnt)
{
    return static_cast<unsigned char>(static_cast<long long>(static_cast<double>(sum) / cnt + 0.5));
}

int ClampMeanRadius(int r, const TQROIL& roi)
{
    return std::min(r, std::max(roi.maxX, roi.maxY));
}

// ---- gradient --------------------------------------------------------------------------------

template <class T>
void GradientOf(TQMatrix<T>& g, TQMatrix<unsigned char>& l, int maxX, int maxY, bool all)
{
    const TQMatrix<T> cg(g);
    const TQMatrix<unsigned char> cl(l);
    auto in = [&](int x, int y) { return all || cl[x][y] != 0; };
    for (int x = 0; x < maxX; ++x)
        for (int y = 0; y < maxY; ++y) {
            if (!in(x, y))
                continue;
            bool any = false;
            T v{};
            if (x > 0 && x < maxX - 1 && in(x - 1, y) && in(x + 1, y)) {
                v = cg[x - 1][y] > cg[x + 1][y] ? cg[x - 1][y] - cg[x + 1][y] : cg[x + 1][y] - cg[x - 1][y];
                any = true;
            }
            if (y > 0 && y < maxY - 1 && in(x, y - 1) && in(x, y + 1)) {
                const T d = cg[x][y - 1] > cg[x][y + 1] ? cg[x][y - 1] - cg[x][y + 1] : cg[x][y + 1] - cg[x][y - 1];
                v = any ? std::max(v, d) : d;
                any = true;
            }
            if (any)
                g[x][y] = v;
            else
                l[x][y] = 0;
        }
}

} // namespace

// ---- TQROIU ----------------------------------------------------------------------------------------

bool TQROIU::FilterMean(int radius, bool all)
{
    if (radius <= 0)
        return false;
    radius = ClampMeanRadius(radius, *this);
    MeanPlane<unsigned char, long long>(g.Data(), l.Data(), all, maxX, maxY, radius, RoundedByteMean);
    MarkWritten(*this, all);
    return true;
}

void TQROIU::Gradient(bool all)
{
    GradientOf(g, l, maxX, maxY, all);
}

void TQROIU::SubtractWithOffsetG(const TQROIU* other, int offset, bool all)
{
    Combine(other, all, UPath, [&](int x, int y) {
        g[x][y] = static_cast<unsigned char>(std::clamp(offset + g[x][y] - other->g[x][y], 0, 255));
    });
}

void TQROIU::FlattenBackground(int radius, bool useMean, bool all)
{
    TQROIU background(*this);
    background.FilterMedian(radius, all);
    int offset = 128;
    if (useMean) {
        double mean = 0.0;
        background.MeanG(mean, all);
        offset = static_cast<int>(mean);
    }
    SubtractWithOffsetG(&background, offset, all);
}

void TQROIU::ApplyLUT()
{
    unsigned char* p = g.Data();
    for (std::size_t k = 0, n = g.Count(); k < n; ++k)
        p[k] = LUT[p[k]];
}

void TQROIU::EqualizeHistogram(bool all)
{
    StretchG(0, 255);
    const long long n = CountL(false);
    if (n <= 0)
        return;
    const std::array<int, 256> h = Histogram(all);
    long long c = 0;
    for (int i = 0; i < 256; ++i) {
        c += h[static_cast<std::size_t>(i)];
        // With all = true the histogram may count more pixels than the mask holds; the table
        // saturates instead of wrapping around.
        LUT[static_cast<std::size_t>(i)] = static_cast<unsigned char>(std::min(255LL, c * 255 / n));
    }
    ApplyLUT();
}

std::array<int, 256> TQROIU::Histogram(bool all) const
{
    std::array<int, 256> h{};
    ForEachPixel(all, [&](int x, int y) { ++h[g[x][y]]; });
    return h;
}

bool TQROIU::MeanG(double& mean, bool all) const
{
    long long sum = 0, n = 0;
    ForEachPixel(all, [&](int x, int y) {
        sum += g[x][y];
        ++n;
    });
    mean = n > 0 ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
    return n > 0;
}

bool TQROIU::MeanStdDevG(double& mean, double& sd, bool all) const
{
    sd = -1.0;
    if (!MeanG(mean, all))
        return false;
    double sq = 0.0;
    long long n = 0;
    ForEachPixel(all, [&](int x, int y) {
        const double d = g[x][y] - mean;
        sq += d * d;
        ++n;
    });
    if (n > 1)
        sd = std::sqrt(sq / static_cast<double>(n - 1));
    return sd >= 0.0;
}

int TQROIU::Percentile(double p, bool all) const
{
    const std::array<int, 256> h = Histogram(all);
    long long n = 0;
    for (int c : h)
        n += c;
    const long long t = static_cast<long long>(static_cast<double>(n - 1) * p);
    long long sum = 0;
    int level = 0;
    for (;;) {
        sum += h[static_cast<std::size_t>(level)];
        ++level;
        if (sum >= t || level == 255)
            return level;
    }
}

std::unique_ptr<TQROID> TQROIU::IntegralImage() const
{
    auto I = std::make_unique<TQROID>(maxX, maxY);
    I->FillL(0);
    for (int x = 0; x < maxX; ++x) {
        double column = 0.0;
        const double* left = x > 0 ? I->g[x - 1] : nullptr;
        double* out = I->g[x];
        for (int y = 0; y < maxY; ++y) {
            column += g[x][y];
            out[y] = column + (left ? left[y] : 0.0);
        }
    }
    return I;
}

bool TQROIU::BoxSum(const TQROID* integral, int x0, int y0, int w, int h, double& sum) const
{
    QLIB_ASSERT(x0 >= 0 && y0 >= 0 && w >= 0 && h >= 0 && x0 + w <= integral->maxX && y0 + h <= integral->maxY, UPath);
    sum = 0.0;
    if (w == 0 || h == 0)
        return true;
    const auto& I = integral->g;
    const int x1 = x0 + w - 1, y1 = y0 + h - 1;
    sum = I[x1][y1];
    if (x0 > 0)
        sum -= I[x0 - 1][y1];
    if (y0 > 0)
        sum -= I[x1][y0 - 1];
    if (x0 > 0 && y0 > 0)
        sum += I[x0 - 1][y0 - 1];
    return true;
}

// ---- TQROIRGB --------------------------------------------------------------------------------------

bool TQROIRGB::FilterMean(int radius, bool all)
{
    if (radius <= 0)
        return false;
    radius = ClampMeanRadius(radius, *this);
    const std::size_t count = RGB32.Count();
    std::vector<unsigned char> plane(count);
    std::uint32_t* words = RGB32.Data();
    for (int shift : {16, 8, 0}) {
        for (std::size_t k = 0; k < count; ++k)
            plane[k] = static_cast<unsigned char>((words[k] >> shift) & 255u);
        MeanPlane<unsigned char, long long>(plane.data(), l.Data(), all, maxX, maxY, radius, RoundedByteMean);
        const std::uint32_t keep = ~(255u << shift);
        for (std::size_t k = 0; k < count; ++k)
            words[k] = (words[k] & keep) | (static_cast<std::uint32_t>(plane[k]) << shift);
    }
    MarkWritten(*this, all);
    return true;
}

void TQROIRGB::FlattenBackground(int radius, bool useMean, bool all)
{
    TQROIRGB background(*this);
    background.FilterMedian(radius, all);
    int dR = 128, dG = 128, dB = 128;
    if (useMean) {
        double R = 0.0, G = 0.0, B = 0.0;
        background.MeanRGB(R, G, B, all);
        dR = static_cast<int>(R);
        dG = static_cast<int>(G);
        dB = static_cast<int>(B);
    }
    SubtractWithOffset(&background, dR, dG, dB, all);
}

void TQROIRGB::ApplyLUT()
{
    TQROIU::ApplyLUT();
    std::uint32_t* p = RGB32.Data();
    for (std::size_t k = 0, n = RGB32.Count(); k < n; ++k)
        p[k] = Pack(LUT[static_cast<std::size_t>(Red(p[k]))], LUT[static_cast<std::size_t>(Green(p[k]))],
                    LUT[static_cast<std::size_t>(Blue(p[k]))]);
}

// ---- TQROID ----------------------------------------------------------------------------------------

bool TQROID::FilterMean(int radius, bool all)
{
    if (radius <= 0)
        return false;
    radius = ClampMeanRadius(radius, *this);
    MeanPlane<double, double>(g.Data(), l.Data(), all, maxX, maxY, radius,
                              [](double sum, int cnt) { return sum / cnt; });
    MarkWritten(*this, all);
    return true;
}

void TQROID::Gradient(bool all)
{
    GradientOf(g, l, maxX, maxY, all);
}
