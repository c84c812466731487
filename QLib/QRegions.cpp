#include "QLib/QRegions.h"

#include "QLib/QListTemplate.h"
#include "QLib/QROID.h"
#include "QLib/QROIL.h"
#include "QLib/QROIRGB.h"
#include "QLib/QROIU.h"
#include "QLib/QStatus.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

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


// Provisional labels joined by union-find. Every set's root is its smallest provisional label:
// labels are handed out in scan order, so that is the label of the set's first pixel.
class Equivalences {
public:
    explicit Equivalences(std::vector<int>& parent) : fParent(parent) { fParent.assign(1, 0); }
    int Add()
    {
        const int n = int(fParent.size());
        fParent.push_back(n);
        return n;
    }
    int Find(int a)
    {
        while (fParent[std::size_t(a)] != a) {
            // Path halving keeps the trees flat without a second walk.
            const int up = fParent[std::size_t(fParent[std::size_t(a)])];
            fParent[std::size_t(a)] = up;
            a = up;
        }
        return a;
    }
    int Join(int a, int b)
    {
        a = Find(a);
        b = Find(b);
        if (a < b) {
            fParent[std::size_t(b)] = a;
            return a;
        }
        fParent[std::size_t(a)] = b;
        return b;
    }

private:
    std::vector<int>& fParent;
};

// First pass over the column-major block in storage order (columns outer, rows inner): each
// region pixel takes a provisional label from its neighbours already passed, (x, y-1) and
// (x-1, y), with 8 also (x-1, y-1) and (x-1, y+1), joining the labels it connects. lab holds 0
// for a region pixel not yet labelled and -1 for the background.
template <int Neighbours>
void ProvisionalLabels(int* lab, int W, int H, Equivalences& eq)
{
    QStatus.BeginProgress(0, 0, W, 0);
    for (int x = 0; x < W; ++x) {
        if (x % QStatus.CheckEvery == 0)
            QStatus.StepProgress(0, x);
        int* col = lab + long(x) * H;
        const int* prev = x > 0 ? col - H : nullptr;
        for (int y = 0; y < H; ++y) {
            if (col[y] < 0)
                continue;
            const int left = y > 0 ? col[y - 1] : -1;
            const int up = prev ? prev[y] : -1;
            int label;
            if constexpr (Neighbours == 4) {
                if (up > 0)
                    label = left > 0 && left != up ? eq.Join(up, left) : up;
                else
                    label = left > 0 ? left : eq.Add();
            } else {
                // (x-1, y) touches each of the others, so when it is set they are joined already.
                const int upLeft = prev && y > 0 ? prev[y - 1] : -1;
                const int upRight = prev && y + 1 < H ? prev[y + 1] : -1;
                if (up > 0)
                    label = up;
                else if (upRight > 0) {
                    if (upLeft > 0 && upLeft != upRight)
                        label = eq.Join(upRight, upLeft);
                    else if (left > 0 && left != upRight)
                        label = eq.Join(upRight, left);
                    else
                        label = upRight;
                } else if (upLeft > 0)
                    label = upLeft;
                else if (left > 0)
                    label = left;
                else
                    label = eq.Add();
            }
            col[y] = label;
        }
    }
    QStatus.StepProgress(0, W);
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

    std::vector<int> parent;
    Equivalences eq(parent);
    if (conn == 0)
        ProvisionalLabels<4>(lab, W, H, eq);
    else
        ProvisionalLabels<8>(lab, W, H, eq);

    // Final labels in the order of the roots, that is of each region's first pixel. A label's
    // parent is never larger than the label, so one ascending walk resolves every chain.
    const int provisional = int(parent.size());
    int count = 1;
    for (int p = 1; p < provisional; ++p)
        parent[std::size_t(p)] = parent[std::size_t(p)] == p ? count++ : parent[std::size_t(parent[std::size_t(p)])];
    labels.Count = count;
    labels.MinX.resize(std::size_t(count), W);
    labels.MaxX.resize(std::size_t(count), -1);
    labels.MinY.resize(std::size_t(count), H);
    labels.MaxY.resize(std::size_t(count), -1);
    int* minX = labels.MinX.data();
    int* maxX = labels.MaxX.data();
    int* minY = labels.MinY.data();
    int* maxY = labels.MaxY.data();
    for (int x = 0; x < W; ++x) {
        int* col = lab + long(x) * H;
        for (int y = 0; y < H; ++y) {
            if (col[y] < 0)
                continue;
            const int n = parent[std::size_t(col[y])];
            col[y] = n;
            minX[n] = std::min(minX[n], x);
            maxX[n] = x;  // columns come in ascending order
            minY[n] = std::min(minY[n], y);
            maxY[n] = std::max(maxY[n], y);
        }
    }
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
