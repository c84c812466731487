// The mole search: candidate blobs at working resolution, window segmentation at full
// resolution, and the targeted search for a missing partner.
#include "analysis/NaevusImage.h"

#include "QLib/QRegions.h"
#include "QLib/QLibResample.h"
#include "platform/core/Translate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

constexpr double WorkingResolution = 4.0; // pixels per mm of the candidate search
constexpr double BlobThreshold = 6.0;     // ring mean minus centre mean, grey levels
constexpr int Scales[] = {2, 4, 8, 16, 32, 64};

// The grey channel of `image` resampled by f (new size trunc(maxX*f + 0.5), at least 1; the
// bilinear rule of the library's Resize), every mask bit set. Reading the image directly
// spares a full-resolution copy; the values are those a resized copy would hold.
TQROIU ReducedGrey(const TQROIU& image, double f)
{
    const int W = std::max(1, static_cast<int>(image.maxX * f + 0.5));
    const int H = std::max(1, static_cast<int>(image.maxY * f + 0.5));
    TQROIU work(W, H);
    work.X0 = image.X0;
    work.Y0 = image.Y0;
    if (W == image.maxX && H == image.maxY) {
        // Resampling to the same size maps every pixel onto itself.
        work.g.CopyFrom(image.g);
    } else {
        const TQResampleAxis ax(image.maxX, W, QInterpolationBilinear), ay(image.maxY, H, QInterpolationBilinear);
        ForEachResampleTarget(ax, ay, false,
                              [&](int i, int j, int x0, int x1, double wa, double wb, int y0, int y1, double va, double vb) {
                                  work.g[i][j] = static_cast<unsigned char>(static_cast<long long>(
                                      QBilinearAt(image.g, x0, x1, y0, y1, wa, wb, va, vb)));
                              });
    }
    work.FillL(1);
    return work;
}

// One scale of the blob search on the integral image I (W x H, column-major). Writes the
// response (maximum seen) into response.g, sets response.l at the hits, and appends the kept
// blobs to the candidates in the order the labelling finds them.
class ScalePass {
public:
    ScalePass(const TQROID& integral, TQROID& response, int a, int c)
        : I(integral.g.Data()), W(integral.maxX), H(integral.maxY), response(response), a(a), c(c),
          Ai(double(2 * a + 1) * (2 * a + 1)), Ao(double(2 * c + 1) * (2 * c + 1)), Ar(Ao - Ai)
    {
    }

    void Run(std::vector<unsigned char>& state, TQRegionLabels& labels, TNaeviCandidates& out)
    {
        const int s = std::max(1, c / 2);
        std::fill(state.begin(), state.end(), 0);
        // Coarse grid, then every marked pixel not yet evaluated.
        for (int x = c; x < W - c; x += s)
            for (int y = c; y < H - c; y += s) {
                state[Index(x, y)] |= Evaluated;
                if (!Evaluate(x, y))
                    continue;
                for (int i = std::max(0, x - s); i <= std::min(W - 1, x + s); ++i) {
                    unsigned char* col = state.data() + Index(i, 0);
                    for (int j = std::max(0, y - s); j <= std::min(H - 1, y + s); ++j)
                        col[j] |= Refine;
                }
            }
        for (int x = c; x < W - c; ++x) {
            const unsigned char* col = state.data() + Index(x, 0);
            for (int y = c; y < H - c; ++y)
                if (col[y] == Refine)
                    Evaluate(x, y);
        }

        // The frame joins every blob that touches it into one region too large to keep.
        response.SetBorderL(1, c);
        if (response.CountL(false) == W * H)
            return;
        // SplitRegions of the response, without the copy of the frame region (the whole
        // picture) that would be thrown away at once: the regions come in label order, each a
        // box of the response with its own pixels set.
        if (!LabelRegions(response, 1, labels))
            return;
        // The frame is one region (its corner pixel is always part of it); on a picture less
        // than 2(2c + 1) working pixels wide and high the size rule alone would keep it, and
        // the whole picture would become a candidate.
        const int frame = labels.Label[0][0];
        const int limit = 2 * (2 * c + 1);
        for (int n = 1; n < labels.Count; ++n) {
            if (n == frame)
                continue;
            const int bx = labels.MinX[static_cast<std::size_t>(n)], by = labels.MinY[static_cast<std::size_t>(n)];
            const int w = labels.MaxX[static_cast<std::size_t>(n)] - bx + 1;
            const int h = labels.MaxY[static_cast<std::size_t>(n)] - by + 1;
            if (w > limit || h > limit)
                continue;
            auto candidate = std::make_unique<TNaeviCandidate>(w, h);
            candidate->X0 = bx + response.X0;
            candidate->Y0 = by + response.Y0;
            int area = 0;
            for (int x = 0; x < w; ++x) {
                const int* lab = labels.Label[bx + x] + by;
                unsigned char* dst = candidate->l[x];
                for (int y = 0; y < h; ++y) {
                    dst[y] = lab[y] == n ? 1 : 0;
                    area += dst[y];
                }
                std::memcpy(candidate->g[x], response.g[bx + x] + by, static_cast<std::size_t>(h) * sizeof(double));
            }
            candidate->Area = area;
            out.Add(std::move(candidate));
        }
    }

private:
    static constexpr unsigned char Evaluated = 1, Refine = 2;

    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(x) * H + y; }

    // Sum of the box with corners (x0, y0) and (x1, y1), inclusive, inside the image.
    double Box(int x0, int y0, int x1, int y1) const
    {
        double sum = I[Index(x1, y1)];
        if (x0 > 0)
            sum -= I[Index(x0 - 1, y1)];
        if (y0 > 0)
            sum -= I[Index(x1, y0 - 1)];
        if (x0 > 0 && y0 > 0)
            sum += I[Index(x0 - 1, y0 - 1)];
        return sum;
    }

    bool Evaluate(int x, int y)
    {
        const double So = Box(x - c, y - c, x + c, y + c);
        const double Si = Box(x - a, y - a, x + a, y + a);
        const double r = (So - Si) / Ar - Si / Ai;
        double& v = response.g[x][y];
        if (r > v)
            v = r;
        if (r > BlobThreshold) {
            response.l[x][y] = 1;
            return true;
        }
        return false;
    }

    const double* I;
    const int W, H;
    TQROID& response;
    const int a, c;
    const double Ai, Ao, Ar;
};

// Connected regions of a mask for the window segmentation, with buffers kept from one window
// to the next (the windows of one picture come in every size, and fresh label matrices and
// region copies for each would cost more than the labelling itself).
//
// Region pixels are those with l exactly 1, as for the library's LabelRegions; seeds are found
// columns outer, rows inner, so region n is the n-th to start in that scan and the numbering,
// boxes and sizes are those of LabelRegions / SplitRegions.
class TRegionScan {
public:
    // Labels the regions of `mask` (8- or 4-neighbourhood). Label[x * maxY + y] is 0 outside
    // every region, else the region's number 1 .. Count.
    int Run(const TQROIL& mask, bool eight)
    {
        W = mask.maxX;
        H = mask.maxY;
        const std::size_t n = static_cast<std::size_t>(W) * H;
        Label.assign(n, 0);
        Size.assign(1, 0);
        MinX.assign(1, 0);
        MaxX.assign(1, 0);
        MinY.assign(1, 0);
        MaxY.assign(1, 0);
        const unsigned char* l = mask.l.Data();
        int count = 0;
        for (std::size_t seed = 0; seed < n; ++seed) {
            if (l[seed] != 1 || Label[seed] != 0)
                continue;
            ++count;
            Flood(l, seed, count, eight);
        }
        Count = count;
        return count;
    }

    // The region with the most pixels (the first of equals), 0 when there is none.
    int Largest() const
    {
        int best = 0;
        for (int k = 1; k <= Count; ++k)
            if (best == 0 || Size[static_cast<std::size_t>(k)] > Size[static_cast<std::size_t>(best)])
                best = k;
        return best;
    }

    int W = 0, H = 0, Count = 0;
    std::vector<int> Label;
    std::vector<int> Size, MinX, MaxX, MinY, MaxY;

private:
    void Flood(const unsigned char* l, std::size_t seed, int label, bool eight)
    {
        static constexpr int DX[8] = {+1, -1, 0, 0, +1, +1, -1, -1};
        static constexpr int DY[8] = {0, 0, +1, -1, +1, -1, +1, -1};
        const int neighbours = eight ? 8 : 4;
        long offset[8];
        for (int d = 0; d < 8; ++d)
            offset[d] = long(DX[d]) * H + DY[d];
        Queue.clear();
        Label[seed] = label;
        Queue.push_back({static_cast<int>(seed / static_cast<std::size_t>(H)), static_cast<int>(seed % static_cast<std::size_t>(H))});
        int size = 0, x0 = W, x1 = -1, y0 = H, y1 = -1;
        for (std::size_t head = 0; head < Queue.size(); ++head) {
            const auto [x, y] = Queue[head];
            ++size;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            const long at = long(x) * H + y;
            // Only pixels on the rim pay for the bounds test.
            const bool rim = x < 1 || x >= W - 1 || y < 1 || y >= H - 1;
            for (int d = 0; d < neighbours; ++d) {
                if (rim) {
                    const int nx = x + DX[d], ny = y + DY[d];
                    if (nx < 0 || nx >= W || ny < 0 || ny >= H)
                        continue;
                }
                const long m = at + offset[d];
                if (l[m] == 1 && Label[static_cast<std::size_t>(m)] == 0) {
                    Label[static_cast<std::size_t>(m)] = label;
                    Queue.push_back({x + DX[d], y + DY[d]});
                }
            }
        }
        Size.push_back(size);
        MinX.push_back(x0);
        MaxX.push_back(x1);
        MinY.push_back(y0);
        MaxY.push_back(y1);
    }

    std::vector<std::pair<int, int>> Queue;
};

// KeepLargestRegion(mask, 8-neighbourhood): only the region with the most pixels stays set.
void KeepLargest(TQROIL& mask, TRegionScan& scan)
{
    scan.Run(mask, true);
    const int best = scan.Largest();
    unsigned char* l = mask.l.Data();
    for (std::size_t k = 0, n = scan.Label.size(); k < n; ++k)
        l[k] = best != 0 && scan.Label[k] == best ? 1 : 0;
}

// Fills the holes of a column-major bw x bh box (1 set, 0 unset): every unset cell that is not
// 4-connected through unset cells to the box's edge becomes 1.
void FillHolesInBox(std::vector<unsigned char>& state, int bw, int bh, std::vector<int>& queue)
{
    // 0 unset and not yet reached, 1 set, 2 unset and reached from the edge.
    queue.clear();
    auto reach = [&](int x, int y) {
        unsigned char& s = state[static_cast<std::size_t>(x) * bh + y];
        if (s == 0) {
            s = 2;
            queue.push_back(x * bh + y);
        }
    };
    for (int x = 0; x < bw; ++x) {
        reach(x, 0);
        reach(x, bh - 1);
    }
    for (int y = 0; y < bh; ++y) {
        reach(0, y);
        reach(bw - 1, y);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int x = queue[head] / bh, y = queue[head] % bh;
        if (x + 1 < bw)
            reach(x + 1, y);
        if (x > 0)
            reach(x - 1, y);
        if (y + 1 < bh)
            reach(x, y + 1);
        if (y > 0)
            reach(x, y - 1);
    }
    for (unsigned char& s : state)
        s = s == 2 ? 0 : 1;
}

// FillHoles(mask, 4-neighbourhood): within the box of the set pixels, every unset pixel that is
// not 4-connected through unset pixels to the box edge becomes set. Nothing when the box is
// empty or one pixel wide or high.
void FillHoles4(TQROIL& mask, std::vector<int>& queue)
{
    int x0, x1, y0, y1;
    if (!mask.BoundingBox(x0, x1, y0, y1, 1))
        return;
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    std::vector<unsigned char> state(static_cast<std::size_t>(bw) * bh);
    for (int x = 0; x < bw; ++x) {
        const unsigned char* l = mask.l[x0 + x] + y0;
        unsigned char* s = state.data() + static_cast<std::size_t>(x) * bh;
        for (int y = 0; y < bh; ++y)
            s[y] = l[y] == 1 ? 1 : 0;
    }
    FillHolesInBox(state, bw, bh, queue);
    for (int x = 0; x < bw; ++x) {
        unsigned char* l = mask.l[x0 + x] + y0;
        const unsigned char* s = state.data() + static_cast<std::size_t>(x) * bh;
        for (int y = 0; y < bh; ++y)
            if (s[y])
                l[y] = 1;
    }
}

// Mean of the middle half of the values in `hist` (n values in all): a level as robust as the
// median against a few strays, yet continuous, so a fraction of a grey level of exposure or
// noise moves it by as little.
double InterquartileMean(const std::array<long long, 256>& hist, long long n)
{
    if (n <= 0)
        return -1.0;
    const double lo = 0.25 * static_cast<double>(n), hi = 0.75 * static_cast<double>(n);
    double sum = 0.0, weight = 0.0, below = 0.0;
    for (int v = 0; v < 256; ++v) {
        const double c = static_cast<double>(hist[static_cast<std::size_t>(v)]);
        if (c == 0.0)
            continue;
        const double take = std::max(0.0, std::min(below + c, hi) - std::max(below, lo));
        sum += take * v;
        weight += take;
        below += c;
    }
    return weight > 0.0 ? sum / weight : -1.0;
}

// Chessboard distance of every pixel of a W x H window (column-major) to the nearest set pixel
// of `mask`, capped at `cap`.
void DistanceToMask(const std::vector<unsigned char>& mask, int W, int H, int cap, std::vector<int>& dist)
{
    dist.assign(mask.size(), cap);
    auto at = [H](int x, int y) { return static_cast<std::size_t>(x) * H + y; };
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            int& d = dist[at(x, y)];
            if (mask[at(x, y)]) {
                d = 0;
                continue;
            }
            if (x > 0) {
                d = std::min(d, dist[at(x - 1, y)] + 1);
                if (y > 0)
                    d = std::min(d, dist[at(x - 1, y - 1)] + 1);
                if (y + 1 < H)
                    d = std::min(d, dist[at(x - 1, y + 1)] + 1);
            }
            if (y > 0)
                d = std::min(d, dist[at(x, y - 1)] + 1);
        }
    for (int x = W - 1; x >= 0; --x)
        for (int y = H - 1; y >= 0; --y) {
            int& d = dist[at(x, y)];
            if (x + 1 < W) {
                d = std::min(d, dist[at(x + 1, y)] + 1);
                if (y > 0)
                    d = std::min(d, dist[at(x + 1, y - 1)] + 1);
                if (y + 1 < H)
                    d = std::min(d, dist[at(x + 1, y + 1)] + 1);
            }
            if (y + 1 < H)
                d = std::min(d, dist[at(x, y + 1)] + 1);
        }
}

// The grey levels of the free pixels of a window, as RefineOutline takes them.
std::array<long long, 256> FreeGreyLevels(const TQROIU& grey, const TQROIL& free)
{
    std::array<long long, 256> hist{};
    const unsigned char* g = grey.g.Data();
    const unsigned char* f = free.l.Data();
    for (std::size_t k = 0, n = static_cast<std::size_t>(grey.maxX) * grey.maxY; k < n; ++k)
        if (f[k])
            ++hist[g[k]];
    return hist;
}

// One mole, one outline. The window's split level lies halfway between the skin above the
// search threshold and the median of the largest dark blob below it; where that threshold comes
// close to the skin, the blob takes in skin noise and the split creeps towards the skin, and
// the outline then depends on where the candidate's threshold fell, on a few per cent of
// exposure and on how the picture was resampled. The outline is therefore brought to the level
// halfway between the mole's own pixels and the skin round it (both as interquartile means),
// measured again on the new outline until the level settles: the same picture gives the same
// outline whatever the threshold it started from, and a change of brightness or contrast, which
// moves both levels alike, leaves it where it was.
//
// `freeHist` holds the grey levels of every free pixel of the window (FreeGreyLevels); the skin
// is those at or above `mid` that lie further than the guard from the outline.
bool RefineOutline(const TQROIU& grey, const TQROIL& free, const std::array<long long, 256>& freeHist,
                   std::unique_ptr<TQROIL>& regionPtr, double ppmm, double& mid, bool mayTouchWindow)
{
    const TQROIL& region = *regionPtr;
    const int W = grey.maxX, H = grey.maxY;
    const std::size_t n = static_cast<std::size_t>(W) * H;
    auto at = [H](int x, int y) { return static_cast<std::size_t>(x) * H + y; };
    const int ox = region.X0 - grey.X0, oy = region.Y0 - grey.Y0;
    // The outline as a window-sized mask and its box; every step below touches only the box
    // (grown by the guard) and the blobs that meet it, so a window's many small blobs do not
    // each cost a pass over the whole window per round. The buffers are kept from call to
    // call: `cur` is all zero between calls, and a blob stamp is never used twice.
    static thread_local std::vector<unsigned char> cur;
    static thread_local std::vector<unsigned> stamp;
    static thread_local std::vector<int> blobOf;
    static thread_local unsigned lastStamp = 0;
    if (cur.size() < n) {
        cur.resize(n, 0);
        stamp.resize(n, 0);
        blobOf.resize(n, 0);
    }
    long long area = 0;
    int cx0 = W, cx1 = -1, cy0 = H, cy1 = -1;
    for (int x = 0; x < region.maxX; ++x)
        for (int y = 0; y < region.maxY; ++y)
            if (region.l[x][y]) {
                cur[at(x + ox, y + oy)] = 1;
                ++area;
                cx0 = std::min(cx0, x + ox);
                cx1 = std::max(cx1, x + ox);
                cy0 = std::min(cy0, y + oy);
                cy1 = std::max(cy1, y + oy);
            }
    if (area == 0)
        return false;
    // The soft edge of a mole reaches about half a millimetre beyond its outline: the skin
    // level is taken beyond it.
    const int guard = std::max(2, static_cast<int>(std::lround(0.6 * ppmm)));
    const unsigned char* g = grey.g.Data();
    const unsigned char* f = free.l.Data();
    std::vector<unsigned char> near;
    std::vector<int> dist;
    struct Blob {
        std::size_t first;
        long long size, overlap;
        int x0, x1, y0, y1;
        bool large;
    };
    static thread_local std::vector<int> blobParent;
    static thread_local std::vector<int> holeQueue;
    std::vector<Blob> blobs;
    std::vector<std::size_t> queue;
    std::vector<unsigned char> next;
    bool changed = false;
    double tmid = -1e300;
    for (int round = 0; round < 6; ++round) {
        // The box within which pixels lie at most the guard from the outline.
        const int bx0 = std::max(0, cx0 - guard), bx1 = std::min(W - 1, cx1 + guard);
        const int by0 = std::max(0, cy0 - guard), by1 = std::min(H - 1, cy1 + guard);
        const int bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
        near.assign(static_cast<std::size_t>(bw) * bh, 0);
        for (int x = 0; x < bw; ++x)
            for (int y = 0; y < bh; ++y)
                near[static_cast<std::size_t>(x) * bh + y] = cur[at(bx0 + x, by0 + y)];
        DistanceToMask(near, bw, bh, guard + 1, dist);
        std::array<long long, 256> skinHist{}, moleHist{};
        long long skinN = 0, moleN = 0;
        for (int v = 0; v < 256; ++v)
            if (v >= mid)
                skinHist[static_cast<std::size_t>(v)] = freeHist[static_cast<std::size_t>(v)];
        for (int x = 0; x < bw; ++x)
            for (int y = 0; y < bh; ++y) {
                const std::size_t k = at(bx0 + x, by0 + y);
                if (cur[k])
                    ++moleHist[g[k]];
                if (dist[static_cast<std::size_t>(x) * bh + y] <= guard && f[k] && g[k] >= mid)
                    --skinHist[g[k]];
            }
        for (int v = 0; v < 256; ++v) {
            skinN += skinHist[static_cast<std::size_t>(v)];
            moleN += moleHist[static_cast<std::size_t>(v)];
        }
        if (skinN < 8)
            break;
        const double t = 0.5 * (InterquartileMean(skinHist, skinN) + InterquartileMean(moleHist, moleN));
        if (std::abs(t - tmid) < 1e-3)
            break;
        tmid = t;
        // Grey levels are whole numbers: below t is below its ceiling.
        const double level = std::ceil(t);
        // The 8-connected blobs of pixels below the new level that meet the outline, and of
        // them the one that holds most of it (of equals the one whose first pixel comes first
        // in storage order, as a labelling of the whole window would number them). A blob of
        // more than `limit` pixels ends the refinement whenever it holds most of the outline,
        // so its flood may stop there: it then counts as "large" with at least the overlap
        // found so far. A flood that meets a stopped one belongs to the same blob. Where the
        // stopped floods leave it open whether a large blob or a whole one holds most of the
        // outline, every blob is flooded whole.
        const long long limit = 2 * area + 16;
        std::vector<int>& parent = blobParent;
        auto root = [&parent](int r) {
            while (parent[static_cast<std::size_t>(r)] != r)
                r = parent[static_cast<std::size_t>(r)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(r)])];
            return r;
        };
        unsigned mark = 0;
        // Returns the blob that holds most of the outline, -1 for none, -2 for a large one and
        // -3 where the stopped floods cannot tell.
        auto findBest = [&](long long cap) {
            blobs.clear();
            parent.clear();
            // A fresh stamp marks the pixels flooded this time (restarting at zero would take a
            // wrap-around of 2^32 floods).
            if (++lastStamp == 0) {
                std::fill(stamp.begin(), stamp.end(), 0u);
                lastStamp = 1;
            }
            mark = lastStamp;
            for (int x = cx0; x <= cx1; ++x)
                for (int y = cy0; y <= cy1; ++y) {
                    const std::size_t seed = at(x, y);
                    if (!cur[seed] || g[seed] >= level || stamp[seed] == mark)
                        continue;
                    Blob b{seed, 0, 0, x, x, y, y, false};
                    const int id = static_cast<int>(blobs.size());
                    parent.push_back(id);
                    queue.clear();
                    auto take = [&](std::size_t k, int px, int py) {
                        stamp[k] = mark;
                        blobOf[k] = id;
                        ++b.size;
                        b.overlap += cur[k];
                        b.first = std::min(b.first, k);
                        b.x0 = std::min(b.x0, px);
                        b.x1 = std::max(b.x1, px);
                        b.y0 = std::min(b.y0, py);
                        b.y1 = std::max(b.y1, py);
                        queue.push_back(k);
                    };
                    take(seed, x, y);
                    for (std::size_t head = 0; head < queue.size() && !b.large; ++head) {
                        const std::size_t k = queue[head];
                        const int px = static_cast<int>(k / static_cast<std::size_t>(H));
                        const int py = static_cast<int>(k % static_cast<std::size_t>(H));
                        for (int dx = -1; dx <= 1 && !b.large; ++dx)
                            for (int dy = -1; dy <= 1 && !b.large; ++dy) {
                                const int nx = px + dx, ny = py + dy;
                                if ((dx == 0 && dy == 0) || nx < 0 || nx >= W || ny < 0 || ny >= H)
                                    continue;
                                const std::size_t m = at(nx, ny);
                                if (g[m] >= level)
                                    continue;
                                if (stamp[m] != mark) {
                                    take(m, nx, ny);
                                    b.large = b.size > cap;
                                } else if (blobOf[m] != id) {
                                    // Only a stopped flood leaves part of its blob unstamped.
                                    parent[static_cast<std::size_t>(id)] = root(blobOf[m]);
                                    b.large = true;
                                }
                            }
                    }
                    blobs.push_back(b);
                }
            // Whole blobs: the best of them. Large ones: their overlaps summed per blob met.
            int best = -1;
            long long largeSum = 0, largeMax = -1;
            std::size_t largeMaxFirst = 0;
            std::vector<long long> largeOverlap(blobs.size(), 0);
            std::vector<std::size_t> largeFirst(blobs.size(), std::numeric_limits<std::size_t>::max());
            for (int r = 0; r < static_cast<int>(blobs.size()); ++r) {
                const Blob& b = blobs[static_cast<std::size_t>(r)];
                if (b.large) {
                    const auto top = static_cast<std::size_t>(root(r));
                    largeOverlap[top] += b.overlap;
                    largeFirst[top] = std::min(largeFirst[top], b.first);
                    largeSum += b.overlap;
                    continue;
                }
                const Blob* cb = best < 0 ? nullptr : &blobs[static_cast<std::size_t>(best)];
                if (!cb || b.overlap > cb->overlap || (b.overlap == cb->overlap && b.first < cb->first))
                    best = r;
            }
            if (largeSum == 0)
                return best;
            for (std::size_t r = 0; r < blobs.size(); ++r)
                if (largeOverlap[r] > largeMax || (largeOverlap[r] == largeMax && largeFirst[r] < largeMaxFirst)) {
                    largeMax = largeOverlap[r];
                    largeMaxFirst = largeFirst[r];
                }
            if (best < 0)
                return -2;
            const Blob& w = blobs[static_cast<std::size_t>(best)];
            // A large blob holds at least what was found of it, and at most all that was.
            if (largeMax > w.overlap || (largeMax == w.overlap && largeMaxFirst < w.first))
                return -2;
            if (largeSum < w.overlap)
                return best;
            return -3;
        };
        int best = findBest(limit);
        if (best == -3)
            best = findBest(std::numeric_limits<long long>::max());
        if (best < 0)
            break;
        const Blob& b = blobs[static_cast<std::size_t>(best)];
        // The blob with its holes filled (4-connected, within its box).
        const int nw = b.x1 - b.x0 + 1, nh = b.y1 - b.y0 + 1;
        next.assign(static_cast<std::size_t>(nw) * nh, 0);
        for (int x = 0; x < nw; ++x)
            for (int y = 0; y < nh; ++y) {
                const std::size_t k = at(b.x0 + x, b.y0 + y);
                next[static_cast<std::size_t>(x) * nh + y] = stamp[k] == mark && blobOf[k] == best ? 1 : 0;
            }
        FillHolesInBox(next, nw, nh, holeQueue);
        long long nextArea = 0;
        for (unsigned char s : next)
            nextArea += s;
        // A level that lets the mole run into its neighbours or out of the window is no
        // outline of it: the last one stays.
        if (nextArea > 2 * area + 16 || (!mayTouchWindow && (b.x0 < 2 || b.y0 < 2 || b.x1 > W - 3 || b.y1 > H - 3)))
            break;
        // The same outline again: it has settled (and keeps the level it was found at).
        bool same = nextArea == area && b.x0 == cx0 && b.x1 == cx1 && b.y0 == cy0 && b.y1 == cy1;
        for (int x = 0; x < nw && same; ++x)
            for (int y = 0; y < nh && same; ++y)
                same = (cur[at(b.x0 + x, b.y0 + y)] != 0) == (next[static_cast<std::size_t>(x) * nh + y] != 0);
        if (same)
            break;
        for (int x = cx0; x <= cx1; ++x)
            std::memset(cur.data() + at(x, cy0), 0, static_cast<std::size_t>(cy1 - cy0 + 1));
        for (int x = 0; x < nw; ++x)
            for (int y = 0; y < nh; ++y)
                cur[at(b.x0 + x, b.y0 + y)] = next[static_cast<std::size_t>(x) * nh + y];
        cx0 = b.x0;
        cx1 = b.x1;
        cy0 = b.y0;
        cy1 = b.y1;
        area = nextArea;
        mid = level;
        changed = true;
    }
    std::unique_ptr<TQROIL> refined;
    if (changed) {
        refined = std::make_unique<TQROIL>(cx1 - cx0 + 1, cy1 - cy0 + 1);
        refined->X0 = grey.X0 + cx0;
        refined->Y0 = grey.Y0 + cy0;
        for (int x = cx0; x <= cx1; ++x)
            for (int y = cy0; y <= cy1; ++y)
                refined->l[x - cx0][y - cy0] = cur[at(x, y)];
    }
    for (int x = cx0; x <= cx1; ++x)
        std::memset(cur.data() + at(x, cy0), 0, static_cast<std::size_t>(cy1 - cy0 + 1));
    if (refined)
        regionPtr = std::move(refined);
    return true;
}

} // namespace

// ---- candidates ----------------------------------------------------------------------------

std::unique_ptr<TNaeviCandidates> TNaevusImage::FindCandidates(double& scaleBack)
{
    if (!Image)
        throw std::logic_error("FindCandidates: no image loaded");
    if (!(FPpMM > 0))
        throw std::logic_error("FindCandidates: no pixel scale");
    double f = WorkingResolution / FPpMM;
    if (f >= 1)
        f = 1;
    TQROIU work = ReducedGrey(*Image, f);
    scaleBack = static_cast<double>(Image->maxX) / work.maxX;
    const std::unique_ptr<TQROID> integral = work.IntegralImage();
    TQROID response(work.maxX, work.maxY);
    response.X0 = work.X0;
    response.Y0 = work.Y0;
    std::vector<unsigned char> state(static_cast<std::size_t>(work.maxX) * work.maxY);
    TQRegionLabels labels;
    auto result = std::make_unique<TNaeviCandidates>();
    for (int c : Scales) {
        response.g.Fill(-255.0);
        response.FillL(0);
        ScalePass(*integral, response, c / 2, c).Run(state, labels, *result);
    }
    return result;
}

TNaeviWindow TNaevusImage::CandidateWindow(int x, int y, int w, int h, double k, int maxX, int maxY)
{
    auto R = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    const int left = std::max(0, R((x - w - 1) * k));
    const int top = std::max(0, R((y - h - 1) * k));
    const int right = std::min(maxX, R((x + 2 * w + 2) * k));
    const int bottom = std::min(maxY, R((y + 2 * h + 2) * k));
    return {left, top, right - left, bottom - top};
}

TNaeviWindow TNaevusImage::CentralWindow(const TNaeviWindow& w)
{
    return {static_cast<int>(w.Left + w.Width / 6.0), static_cast<int>(w.Top + w.Height / 6.0),
            static_cast<int>(w.Width * 0.6666666666666666), static_cast<int>(w.Height * 0.6666666666666666)};
}

// ---- detection -----------------------------------------------------------------------------

QString TNaevusImage::DetectionFailedMessage()
{
    return _("Fatal error #1680: Please close program and try again.");
}

varnel::CoreResult TNaevusImage::DetectNaevi()
{
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    LastTimings = {};
    bool ok = true;
    try {
        Detect();
    } catch (...) {
        ok = false;
    }
    LastTimings.TotalMs = MsSince(start);
    // The process's processor time: with another detection running beside this one it counts
    // both.
    LastTimings.CpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    return ok ? varnel::CoreResult{} : varnel::CoreResult::Failed(DetectionFailedMessage());
}

void TNaevusImage::ReportProgress(int done, int count)
{
    if (OnProgress) {
        OnProgress(done, count);
        return;
    }
    if (ProgressBar) {
        if (done == 0)
            ProgressBar->SetRange(0, count);
        ProgressBar->SetPosition(done);
    }
    // Only the program's events, at the library's pace (no bar of QStatus is meant).
    QStatus.StepProgress(-1, done);
}

void TNaevusImage::ShowAccepted(TNaevus& naevus)
{
    if (!HasPreview() && !HasNaevusPreview())
        return;
    if (!Post) {
        if (HasNaevusPreview()) {
            NaevusPreview->ClearBitmap();
            naevus.DrawColour();
            NaevusPreview->Repaint();
            QStatus.ProcessPendingEvents();
        }
        naevus.DrawPreviewCircle(0xFFFFFF, 0);
        naevus.DrawContour(0x00FF00, 0, 0);
        return;
    }
    // On a worker the previews are the waiting thread's: what they show is copied here and
    // drawn there, since the mole may be gone by then.
    std::shared_ptr<TQROIRGB> colour;
    std::shared_ptr<TQEdge> edge;
    if (HasNaevusPreview() && naevus.Colour) {
        colour = std::make_shared<TQROIRGB>(*naevus.Colour);
        colour->FillL(1);
        colour->X0 = colour->Y0 = 0;
        edge = naevus.Contour(0, 0);
    }
    const int x = static_cast<int>(naevus.CMInPixel->x), y = static_cast<int>(naevus.CMInPixel->y);
    const int r = static_cast<int>(5.0 * naevus.FPpMM);
    Post([this, colour, edge, x, y, r] {
        if (HasNaevusPreview() && colour) {
            NaevusPreview->ClearBitmap();
            colour->SetImage(NaevusPreview.get());
            colour->DrawToImage(false);
            NaevusPreview->Repaint();
            edge->SetImage(NaevusPreview.get());
            edge->SetColor(0x00FF00);
            edge->DrawToImage(false);
        }
        if (HasPreview())
            Preview->DrawCircleAndRepaint(x, y, r, 0xFFFFFF);
    });
}

void TNaevusImage::Detect()
{
    if (!Naevi)
        Naevi = std::make_unique<TNaevi>(this);
    if (!NaeviDeselected)
        NaeviDeselected = std::make_unique<TNaevi>(this);

    auto t0 = Clock::now();
    double k = 1.0;
    const std::unique_ptr<TNaeviCandidates> candidates = FindCandidates(k);
    LastTimings.CandidatesMs = MsSince(t0);
    t0 = Clock::now();

    const int count = candidates->Count();
    LastTimings.Candidates = count;
    ReportProgress(0, count);
    if (!FreeMask) {
        FreeMask = std::make_unique<TQROIU>(Image->maxX, Image->maxY);
        FreeMask->X0 = Image->X0;
        FreeMask->Y0 = Image->Y0;
        FreeMask->g.Fill(0);
        FreeMask->FillL(1);
    }

    int oldAccepted = Naevi->Count(), oldDeselected = NaeviDeselected->Count();
    for (int i = 0; i < count; ++i) {
        ReportProgress(i, count);
        const auto* candidate = static_cast<const TNaeviCandidate*>(candidates->Get(i));
        const TNaeviWindow window = CandidateWindow(candidate->X0, candidate->Y0, candidate->maxX, candidate->maxY, k,
                                                    Image->maxX, Image->maxY);
        const int target = static_cast<int>(k * k * candidate->Area);
        auto segment = [&](const TNaeviWindow& w) -> std::unique_ptr<TNaevi> {
            // A window squeezed to nothing at the image edge holds no mole.
            if (w.Width <= 0 || w.Height <= 0)
                return std::make_unique<TNaevi>(this);
            TNaeviROI roi(this);
            roi.SetWindow(Image.get(), Image.get(), FreeMask.get(), w.Left, w.Top, w.Width, w.Height);
            return roi.SegmentForArea(FPpMM, target);
        };
        std::unique_ptr<TNaevi> found = segment(window);
        if (found->Count() == 0)
            found = segment(CentralWindow(window));

        for (int j = found->Count() - 1; j >= 0; --j) {
            TNaevus* naevus = found->Get(j);
            if (naevus->ScoreNaevusFind > AcceptanceThreshold) {
                try {
                    ShowAccepted(*naevus);
                } catch (...) {
                    // A preview that cannot be drawn does not cost the mole.
                }
                naevus->Accepted = true;
                Naevi->MoveFrom(*found, j);
            } else {
                NaeviDeselected->MoveFrom(*found, j);
            }
        }
        Naevi->MarkTaken(*FreeMask, 0, oldAccepted);
        NaeviDeselected->MarkTaken(*FreeMask, 0, oldDeselected);
        oldAccepted = Naevi->Count();
        oldDeselected = NaeviDeselected->Count();
    }
    DetectAtEdge(k);
    FinishDetection();
    LastTimings.SegmentationMs = MsSince(t0) - LastTimings.MeasurementMs;
}

// The blob search leaves out a frame as wide as its scale, and drops every blob touching it:
// a mole of a few millimetres whose centre lies well inside the picture but whose rim comes
// within a millimetre or two of its edge is found at no scale. The picture is therefore
// searched once more, mirrored beyond its edges, and the blobs near the edge that no mole has
// claimed yet are segmented as above; a mole that the edge cuts is kept, marked as cut by the
// edge, rather than dropped.
void TNaevusImage::DetectAtEdge(double k)
{
    double f = WorkingResolution / FPpMM;
    if (f >= 1)
        f = 1;
    const TQROIU work = ReducedGrey(*Image, f);
    constexpr int Pad = 32; // room for the largest scale searched, and its frame
    const int W = work.maxX, H = work.maxY;
    TQROIU padded(W + 2 * Pad, H + 2 * Pad);
    // Mirrored at the edge: skin stays skin, and a mole cut by the edge becomes one whole blob
    // (with its mirror image) that no longer reaches the frame.
    auto mirror = [](int v, int n) {
        v = v < 0 ? -v - 1 : v;
        v = v >= n ? 2 * n - 1 - v : v;
        return std::clamp(v, 0, n - 1);
    };
    for (int x = 0; x < padded.maxX; ++x)
        for (int y = 0; y < padded.maxY; ++y)
            padded.g[x][y] = work.g[mirror(x - Pad, W)][mirror(y - Pad, H)];
    padded.FillL(1);
    const std::unique_ptr<TQROID> integral = padded.IntegralImage();
    TQROID response(padded.maxX, padded.maxY);
    std::vector<unsigned char> state(static_cast<std::size_t>(padded.maxX) * padded.maxY);
    TQRegionLabels labels;
    TNaeviCandidates candidates;
    for (int c : {4, 8, 16}) {
        response.g.Fill(-255.0);
        response.FillL(0);
        const int before = candidates.Count();
        ScalePass(*integral, response, c / 2, c).Run(state, labels, candidates);
        // Only blobs near the edge, where the first search could not look.
        for (int i = candidates.Count() - 1; i >= before; --i) {
            const TQROID* b = candidates.Get(i);
            const int x0 = b->X0 - Pad, y0 = b->Y0 - Pad, x1 = x0 + b->maxX, y1 = y0 + b->maxY;
            const int band = 2 * c;
            const bool nearEdge = x0 < band || y0 < band || x1 > W - band || y1 > H - band;
            if (!nearEdge || x1 <= 0 || y1 <= 0 || x0 >= W || y0 >= H)
                candidates.Delete(i);
        }
    }
    int oldAccepted = Naevi->Count(), oldDeselected = NaeviDeselected->Count();
    for (int i = 0; i < candidates.Count(); ++i) {
        const auto* candidate = static_cast<const TNaeviCandidate*>(candidates.Get(i));
        const int cx = std::clamp(candidate->X0 - Pad + candidate->maxX / 2, 0, W - 1);
        const int cy = std::clamp(candidate->Y0 - Pad + candidate->maxY / 2, 0, H - 1);
        const int fx = std::min(Image->maxX - 1, static_cast<int>(cx * k)), fy = std::min(Image->maxY - 1, static_cast<int>(cy * k));
        if (FreeMask->l[fx][fy] == 0)
            continue; // a mole of the first search lies there
        const TNaeviWindow window = CandidateWindow(candidate->X0 - Pad, candidate->Y0 - Pad, candidate->maxX,
                                                    candidate->maxY, k, Image->maxX, Image->maxY);
        if (window.Width <= 0 || window.Height <= 0)
            continue;
        TNaeviROI roi(this);
        roi.KeepAtImageBorder = true;
        roi.SetWindow(Image.get(), Image.get(), FreeMask.get(), window.Left, window.Top, window.Width, window.Height);
        std::unique_ptr<TNaevi> found = roi.SegmentForArea(FPpMM, static_cast<int>(k * k * candidate->Area));
        for (int j = found->Count() - 1; j >= 0; --j) {
            TNaevus* naevus = found->Get(j);
            if (naevus->ScoreNaevusFind > AcceptanceThreshold) {
                naevus->Accepted = true;
                Naevi->MoveFrom(*found, j);
            } else {
                NaeviDeselected->MoveFrom(*found, j);
            }
        }
        Naevi->MarkTaken(*FreeMask, 0, oldAccepted);
        NaeviDeselected->MarkTaken(*FreeMask, 0, oldDeselected);
        oldAccepted = Naevi->Count();
        oldDeselected = NaeviDeselected->Count();
    }
}

// ---- segmentation --------------------------------------------------------------------------

std::unique_ptr<TNaevi> TNaeviROI::SegmentForArea(double ppmm, int area)
{
    const double share = static_cast<double>(area) / (static_cast<double>(Grey->maxX) * Grey->maxY);
    return Segment(ppmm, Grey->Percentile(share, true));
}

std::unique_ptr<TNaevi> TNaeviROI::Segment(double ppmm, int threshold)
{
    TQROIU& grey = *Grey;
    const std::size_t n = grey.l.Count();
    unsigned char* l = grey.l.Data();
    const unsigned char* g = grey.g.Data();

    // The skin estimate: free pixels brighter than the threshold.
    for (std::size_t k = 0; k < n; ++k)
        l[k] = l[k] != 0 && g[k] > threshold ? 1 : 0;
    const int skin = grey.Median(false);
    // Everything else, and of that the largest dark region.
    grey.InvertL();
    static thread_local TRegionScan scan;
    static thread_local std::vector<int> queue;
    KeepLargest(grey, scan);
    const int dark = grey.Median(false);
    const int mid = (skin + dark) / 2;
    for (std::size_t k = 0; k < n; ++k)
        l[k] = g[k] < mid ? 1 : 0;
    SkinGrey->XorL(&grey);
    FillHoles4(grey, queue);
    // SplitRegions(grey, 8-neighbourhood): one mask per region, in label order.
    scan.Run(grey, true);
    std::vector<std::unique_ptr<TQROIL>> regions;
    for (int r = 1; r <= scan.Count; ++r) {
        const auto k = static_cast<std::size_t>(r);
        const int bx = scan.MinX[k], by = scan.MinY[k];
        const int bw = scan.MaxX[k] - bx + 1, bh = scan.MaxY[k] - by + 1;
        auto region = std::make_unique<TQROIL>(bw, bh);
        region->X0 = bx + grey.X0;
        region->Y0 = by + grey.Y0;
        for (int x = 0; x < bw; ++x) {
            const int* lab = scan.Label.data() + static_cast<std::size_t>(bx + x) * grey.maxY + by;
            unsigned char* dst = region->l[x];
            for (int y = 0; y < bh; ++y)
                dst[y] = lab[y] == r ? 1 : 0;
        }
        regions.push_back(std::move(region));
    }

    const int minimumArea = static_cast<int>(0.3 * ppmm * ppmm);
    const TQROIRGB& window = *Colour;
    auto result = std::make_unique<TNaevi>(Owner);
    const std::array<long long, 256> freeHist = FreeGreyLevels(grey, *Free);
    for (auto& region : regions) {
        if (region->CountL(false) < minimumArea)
            continue;
        double level = mid;
        if (!RefineOutline(grey, *Free, freeHist, region, ppmm, level, KeepAtImageBorder) || region->CountL(false) < minimumArea)
            continue;
        // Too close to the window edge: only part of the mole may be inside. Where the window
        // edge is the picture's edge and the search is for moles there, the mole is kept and
        // marked as cut by the edge.
        const bool offLeft = region->X0 < window.X0 + 2, offTop = region->Y0 < window.Y0 + 2;
        const bool offRight = region->X0 + region->maxX >= window.X0 + window.maxX - 1;
        const bool offBottom = region->Y0 + region->maxY >= window.Y0 + window.maxY - 1;
        bool cut = false;
        if (offLeft || offTop || offRight || offBottom) {
            const TQROIRGB* image = Owner ? Owner->Image.get() : nullptr;
            const bool atPicture = KeepAtImageBorder && image
                                   && (!offLeft || window.X0 == image->X0) && (!offTop || window.Y0 == image->Y0)
                                   && (!offRight || window.X0 + window.maxX == image->X0 + image->maxX)
                                   && (!offBottom || window.Y0 + window.maxY == image->Y0 + image->maxY);
            if (!atPicture)
                continue;
            cut = (offLeft && region->X0 == window.X0) || (offTop && region->Y0 == window.Y0)
                  || (offRight && region->X0 + region->maxX == window.X0 + window.maxX)
                  || (offBottom && region->Y0 + region->maxY == window.Y0 + window.maxY);
        }
        // A region too ragged or long for a mole (Form above 4) is rejected by the measurement
        // whatever else it shows; its shape is known now, before its window is cut. It still
        // uses up the serial number its naevus would have had.
        double area, perimeter, form;
        if (!ShapeMeasures(*region, area, perimeter, form) || form > 4.0) {
            if (Owner)
                Owner->TakeID();
            continue;
        }
        const int x = region->X0, y = region->Y0, w = region->maxX, h = region->maxY;
        const int left = std::max(window.X0, x - w - 1);
        const int right = std::min(window.X0 + window.maxX, x + 2 * w + 2);
        const int top = std::max(window.Y0, y - h - 1);
        const int bottom = std::min(window.Y0 + window.maxY, y + 2 * h + 2);

        auto naevus = std::make_unique<TNaevus>(Owner, ppmm);
        naevus->Threshold = static_cast<int>(level);
        naevus->CutByEdge = cut;
        {
            // SetWindow(colour2, SkinGrey, free2, ...) with colour2 = the colours with the
            // region as mask and free2 = the skin plus the region, cut to the mole's window only:
            // nothing outside it is ever read.
            const int ox = left - window.X0, oy = top - window.Y0, w2 = right - left, h2 = bottom - top;
            auto skin2 = std::make_unique<TQROIU>(SkinGrey.get(), ox, oy, w2, h2);
            {
                // The skin round the outline: the free pixels at or above its own level, so the
                // skin level follows the outline, not the window's first split.
                for (int x = 0; x < w2; ++x)
                    for (int y = 0; y < h2; ++y)
                        skin2->l[x][y] = Free->l[x + ox][y + oy] != 0 && grey.g[x + ox][y + oy] >= level ? 1 : 0;
                for (int x = 0; x < region->maxX; ++x)
                    for (int y = 0; y < region->maxY; ++y) {
                        const int sx = region->X0 - left + x, sy = region->Y0 - top + y;
                        if (region->l[x][y] && sx >= 0 && sy >= 0 && sx < w2 && sy < h2)
                            skin2->l[sx][sy] = 0;
                    }
            }
            auto free2 = std::make_unique<TQROIL>(static_cast<const TQROIL&>(*skin2));
            auto colour2 = std::make_unique<TQROIRGB>(&window, ox, oy, w2, h2);
            for (TQROIL* roi : {static_cast<TQROIL*>(skin2.get()), free2.get(), static_cast<TQROIL*>(colour2.get())}) {
                roi->X0 = left;
                roi->Y0 = top;
            }
            free2->CopyOverlap(region.get(), false);
            colour2->FillL(0);
            colour2->CopyOverlap(region.get(), false);
            naevus->AdoptWindow(std::move(colour2), std::move(skin2), std::move(free2));
        }
        const auto t0 = std::chrono::steady_clock::now();
        const bool isMole = naevus->Measure();
        if (Owner)
            Owner->LastTimings.MeasurementMs += MsSince(t0);
        if (isMole)
            result->Add(std::move(naevus));
    }
    return result;
}

// ---- the partner search --------------------------------------------------------------------

void TNaevusImage::SearchPartner(int dx, int dy, TNaevus* naevus)
{
    if (!naevus || !naevus->Colour || !Image)
        return;
    if (!Naevi)
        Naevi = std::make_unique<TNaevi>(this);
    if (!NaeviDeselected)
        NaeviDeselected = std::make_unique<TNaevi>(this);
    if (!FreeMask) {
        FreeMask = std::make_unique<TQROIU>(Image->maxX, Image->maxY);
        FreeMask->X0 = Image->X0;
        FreeMask->Y0 = Image->Y0;
        FreeMask->g.Fill(0);
        FreeMask->FillL(1);
    }
    const TQROIRGB& c = *naevus->Colour;
    const int left = std::max(c.X0 + dx, 0);
    const int top = std::max(c.Y0 + dy, 0);
    const int right = std::min(c.X0 + dx + c.maxX, Image->maxX - 1);
    const int bottom = std::min(c.Y0 + dy + c.maxY, Image->maxY - 1);
    if (right <= left || bottom <= top)
        return;

    TNaeviROI roi(this);
    roi.SetWindow(Image.get(), Image.get(), FreeMask.get(), left, top, right - left, bottom - top);
    std::unique_ptr<TNaevi> found = roi.Segment(FPpMM, naevus->Threshold);
    found->RemoveOverlapping();
    for (int i = found->Count() - 1; i >= 0; --i) {
        bool overlaps = false;
        for (const TNaevi* list : {Naevi.get(), NaeviDeselected.get()})
            for (int j = 0; j < list->Count() && !overlaps; ++j)
                overlaps = found->Get(i)->Overlaps(list->Get(j));
        if (overlaps)
            found->Delete(i);
    }

    // Where the partner should be: the naevus's centre moved into this image.
    const double px = naevus->CMInPixel->x + dx, py = naevus->CMInPixel->y + dy;
    int chosen = -1;
    double best = 1e100;
    for (int i = 0; i < found->Count(); ++i) {
        const double d = Distance(found->Get(i)->CMInPixel->x, found->Get(i)->CMInPixel->y, px, py);
        if (d < best) {
            best = d;
            chosen = i;
        }
    }
    if (chosen < 0)
        return;
    TNaevus* partner = found->Get(chosen);
    partner->Partner = naevus;
    naevus->Partner = partner;
    partner->Accepted = true;
    Naevi->MoveFrom(*found, chosen);
}
