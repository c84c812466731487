#include "QLib/QRegions.h"

#include "QLib/QListTemplate.h"
#include "QLib/QROID.h"
#include "QLib/QROIL.h"
#include "QLib/QROIRGB.h"
#include "QLib/QROIU.h"
#include "QLib/QStatus.h"

#include <algorithm>
#include <cstring>

namespace {

struct QueuePoint {
    int x, y;
};

// First-in first-out queue of points in a ring that doubles when full. A breadth-first fill
// only holds its frontier, so the ring stays small and in cache even for huge regions.
class PointQueue {
public:
    PointQueue() : ring_(1024) {}
    bool empty() const { return head_ == tail_; }
    void push(QueuePoint p)
    {
        if (tail_ - head_ == ring_.size())
            grow();
        ring_[tail_++ & (ring_.size() - 1)] = p;
    }
    QueuePoint pop() { return ring_[head_++ & (ring_.size() - 1)]; }

private:
    void grow()
    {
        std::vector<QueuePoint> bigger(ring_.size() * 2);
        for (std::size_t i = head_; i != tail_; ++i)
            bigger[i - head_] = ring_[i & (ring_.size() - 1)];
        tail_ -= head_;
        head_ = 0;
        ring_.swap(bigger);
    }

    std::vector<QueuePoint> ring_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

// (dx, dy) in visiting order; the 4-neighbourhood is the first four.
constexpr int NeighbourDX[8] = {+1, -1, 0, 0, +1, +1, -1, -1};
constexpr int NeighbourDY[8] = {0, 0, +1, -1, +1, -1, +1, -1};

// One new ROI per region, made by make(w, h), covering the region's box: l from keep(source
// l) inside the region, 0 elsewhere; values copied by copyValues(item, box corner).
template <class Item, class List, class Make, class Keep, class CopyValues>
std::unique_ptr<List> Split(const TQROIL& roi, int conn, Make make, Keep keep, CopyValues copyValues)
{
    auto list = std::make_unique<List>();
    TQRegionLabels labels;
    if (!LabelRegions(roi, conn, labels))
        return list;
    for (int n = 1; n < labels.Count; ++n) {
        const int bx = labels.MinX[n], by = labels.MinY[n];
        const int w = labels.MaxX[n] - bx + 1, h = labels.MaxY[n] - by + 1;
        std::unique_ptr<Item> item = make(w, h);
        item->X0 = bx + roi.X0;
        item->Y0 = by + roi.Y0;
        for (int x = 0; x < w; ++x) {
            const int* lab = labels.Label[bx + x] + by;
            const unsigned char* src = roi.l[bx + x] + by;
            unsigned char* dst = item->l[x];
            for (int y = 0; y < h; ++y)
                dst[y] = lab[y] == n ? keep(src[y]) : 0;
        }
        copyValues(*item, bx, by);
        list->Add(std::move(item));
    }
    return list;
}

// A new ROI of roi's own class (a colour ROI stays colour).
template <class Item>
std::unique_ptr<Item> SameClass(const Item& roi, int w, int h)
{
    std::unique_ptr<TQROIL> made = roi.NewSameClass(w, h);
    return std::unique_ptr<Item>(static_cast<Item*>(made.release()));
}

template <class T>
void CopyBox(TQMatrix<T>& dst, const TQMatrix<T>& src, int bx, int by, int w, int h)
{
    for (int x = 0; x < w; ++x)
        std::memcpy(dst[x], src[bx + x] + by, static_cast<std::size_t>(h) * sizeof(T));
}


// The flood fill for one connectivity (4 or 8), unrolled by the compiler. Also extends each
// region's bounding box as its pixels leave the queue.
template <int Neighbours>
int Flood(int* lab, int W, int H, TQRegionLabels& labels)
{
    const long N = long(W) * long(H);
    long offset[8];
    for (int k = 0; k < 8; ++k)
        offset[k] = long(NeighbourDX[k]) * H + NeighbourDY[k];

    QStatus.BeginProgress(0, 0, W, 0);
    PointQueue queue;
    long seed = 0;
    int count = 0;
    int reportedColumn = -1;
    for (;;) {
        ++count;
        while (seed < N && lab[seed] != 0)
            ++seed;
        if (seed >= N)
            break;
        const int sx = int(seed / H);
        if (sx - reportedColumn >= QStatus.CheckEvery) {
            QStatus.StepProgress(0, sx);
            reportedColumn = sx;
        }
        lab[seed] = count;
        queue.push({sx, int(seed % H)});
        int minX = W, maxX = -1, minY = H, maxY = -1;
        while (!queue.empty()) {
            const QueuePoint p = queue.pop();
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            const long at = long(p.x) * H + p.y;
            if (p.x < 1 || p.x >= W - 1 || p.y < 1 || p.y >= H - 1) {
                // Only rim pixels pay for the bounds test.
                for (int k = 0; k < Neighbours; ++k) {
                    const int nx = p.x + NeighbourDX[k], ny = p.y + NeighbourDY[k];
                    if (nx < 0 || nx >= W || ny < 0 || ny >= H)
                        continue;
                    int& v = lab[at + offset[k]];
                    if (v == 0) {
                        v = count;
                        queue.push({nx, ny});
                    }
                }
            } else {
                for (int k = 0; k < Neighbours; ++k) {
                    int& v = lab[at + offset[k]];
                    if (v == 0) {
                        v = count;
                        queue.push({p.x + NeighbourDX[k], p.y + NeighbourDY[k]});
                    }
                }
            }
        }
        labels.MinX.push_back(minX);
        labels.MaxX.push_back(maxX);
        labels.MinY.push_back(minY);
        labels.MaxY.push_back(maxY);
    }
    QStatus.StepProgress(0, W);
    return count;
}

} // namespace

bool LabelRegions(const TQROIL& roi, int conn, TQRegionLabels& labels)
{
    const int W = roi.maxX, H = roi.maxY;
    // Index 0 is unused; the boxes of labels 1, 2, ... follow as the regions are found.
    labels.Count = 1;
    labels.MinX.assign(1, W);
    labels.MaxX.assign(1, -1);
    labels.MinY.assign(1, H);
    labels.MaxY.assign(1, -1);
    if (W <= 0 || H <= 0 || !roi.l) {
        labels.Label.Free();
        return false;
    }

    // A caller labelling masks of one size over and over keeps its matrix.
    if (!labels.Label || labels.Label.MaxX() != W || labels.Label.MaxY() != H)
        labels.Label.Create(W, H);
    int* lab = labels.Label.Data();
    const unsigned char* mask = roi.l.Data();
    const long N = long(W) * long(H);
    for (long i = 0; i < N; ++i)
        lab[i] = mask[i] == 1 ? 0 : -1;

    labels.Count = conn == 0 ? Flood<4>(lab, W, H, labels) : Flood<8>(lab, W, H, labels);
    return labels.Count > 1;
}

std::unique_ptr<TQListROIL> SplitRegions(const TQROIL& roi, int conn)
{
    // Masks only, whatever roi's class: the values of a grey ROI seen as a mask are not copied,
    // so its class must not be kept. Region pixels hold 1 anyway.
    return Split<TQROIL, TQListROIL>(
        roi, conn, [](int w, int h) { return std::make_unique<TQROIL>(w, h); },
        [](unsigned char v) { return v; }, [](TQROIL&, int, int) {});
}

std::unique_ptr<TQListROIU> SplitRegions(const TQROIU& roi, int conn)
{
    const auto* colour = dynamic_cast<const TQROIRGB*>(&roi);
    return Split<TQROIU, TQListROIU>(
        roi, conn, [&](int w, int h) { return SameClass<TQROIU>(roi, w, h); },
        [](unsigned char) -> unsigned char { return 1; },
        [&](TQROIU& item, int bx, int by) {
            CopyBox(item.g, roi.g, bx, by, item.maxX, item.maxY);
            // A colour region keeps its colours, not only its grey channel.
            if (colour)
                CopyBox(static_cast<TQROIRGB&>(item).RGB32, colour->RGB32, bx, by, item.maxX, item.maxY);
        });
}

std::unique_ptr<TQListTemplate<TQROID>> SplitRegions(const TQROID& roi, int conn)
{
    return Split<TQROID, TQListTemplate<TQROID>>(
        roi, conn, [&](int w, int h) { return SameClass<TQROID>(roi, w, h); },
        [](unsigned char) -> unsigned char { return 1; },
        [&](TQROID& item, int bx, int by) { CopyBox(item.g, roi.g, bx, by, item.maxX, item.maxY); });
}

void FillHoles(TQROIL& roi, int conn)
{
    int minX, maxX, minY, maxY;
    if (!roi.BoundingBox(minX, maxX, minY, maxY, 1))
        return;
    TQROIL cut(&roi, minX, minY, maxX - minX + 1, maxY - minY + 1);
    // An empty frame makes the whole outside one background piece.
    cut.AddBorder(1);
    cut.SetBorderL(0, 1);

    TQROIL background(cut);
    background.InvertL();
    std::unique_ptr<TQListROIL> pieces = SplitRegions(background, conn);
    for (int k = 0; k < pieces->Count(); ++k) {
        if (pieces->Get(k)->X0 == cut.X0 && pieces->Get(k)->Y0 == cut.Y0) {
            pieces->Delete(k);
            break;
        }
    }
    pieces->MergeInto(&background);

    cut.OrL(&background);
    cut.RemoveBorder();
    cut.X0 = roi.X0 + minX;
    cut.Y0 = roi.Y0 + minY;
    roi.CopyOverlap(&cut, true);
}

bool KeepLargestRegion(TQROIL& roi, int conn)
{
    std::unique_ptr<TQListROIL> regions = SplitRegions(roi, conn);
    int best = -1;
    int bestCount = -1;
    for (int k = 0; k < regions->Count(); ++k) {
        const int c = regions->Get(k)->CountL(false);
        if (c > bestCount) {
            best = k;
            bestCount = c;
        }
    }
    roi.FillL(0);
    if (best < 0)
        return false;
    roi.PasteRegion(regions->Get(best));
    return true;
}

bool ExtractBorder(const TQROIL& mask, TQEdge& edge)
{
    edge.Clear();
    const int W = mask.maxX, H = mask.maxY;
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y) {
            if (mask.l[x][y] == 0)
                continue;
            const bool rim = x == 0 || x == W - 1 || y == 0 || y == H - 1;
            if (rim || mask.l[x + 1][y] == 0 || mask.l[x - 1][y] == 0 || mask.l[x][y + 1] == 0
                || mask.l[x][y - 1] == 0)
                edge.AddPoint(x, y, mask.X0, mask.Y0);
        }
    }
    return true;
}

bool ShapeMeasures(const TQROIL& roi, double& area, double& perimeter, double& compactness)
{
    area = perimeter = compactness = -1.0;
    const int W = roi.maxX, H = roi.maxY;
    if (W <= 0 || H <= 0 || !roi.l)
        return false;

    // Pattern code 3a + b + c + 3d of the window a = [x][y], b = [x+1][y], c = [x][y+1],
    // d = [x+1][y+1], over the mask padded with one empty column and row on every side.
    long counts[9] = {};
    std::vector<unsigned char> left(std::size_t(H) + 2, 0), right(std::size_t(H) + 2, 0);
    for (int x = -1; x < W; ++x) {
        std::swap(left, right);
        // right = padded column x + 1 (entry y + 1 holds row y); left is column x.
        std::fill(right.begin(), right.end(), 0);
        if (x + 1 < W)
            for (int y = 0; y < H; ++y)
                right[std::size_t(y) + 1] = roi.l[x + 1][y] != 0;
        for (int y = 0; y <= H; ++y) {
            const int code = 3 * left[std::size_t(y)] + right[std::size_t(y)] + left[std::size_t(y) + 1]
                           + 3 * right[std::size_t(y) + 1];
            ++counts[code];
        }
    }
    const double q1 = double(counts[1] + counts[3]);
    const double q2 = double(counts[4]);
    const double q3 = double(counts[5] + counts[7]);
    const double q4 = double(counts[8]);
    const double qd = double(counts[2] + counts[6]);
    const double a = 0.25 * q1 + 0.5 * q2 + 0.875 * q3 + q4 + 0.75 * qd;
    const double p = q2 + 0.7071067 * (q1 + q3 + 2.0 * qd);
    if (a > 0.0 && p > 0.0) {
        area = a;
        perimeter = p;
        compactness = p * p * 0.07957747154594767 / a;
    }
    return a > 0.0;
}
