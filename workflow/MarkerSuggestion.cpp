#include "workflow/MarkerSuggestion.h"

#include "analysis/NaevusImage.h"
#include "platform/core/Translate.h"
#include "registration/Trafo.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>

namespace varnel {

namespace {

using Point = std::complex<double>;

Point At(const SuggestionMole& m) { return {m.x, m.y}; }

// Neighbours per mole whose pairs propose a similarity: enough that a missed or new mole
// near a mole still leaves a shared neighbour, few enough to keep the proposals cheap.
constexpr int Neighbours = 6;
// The detection may find many more moles on real skin than the matching needs; the largest
// ones are found most reliably in both photographs.
constexpr std::size_t MaxMatchedMoles = 80;
// Scale between the pictures that a proposal may have (the check allows 0.5 .. 2).
constexpr double MinProposalScale = 0.4, MaxProposalScale = 2.5;
// A mole that kept its size looks this much larger or smaller at most after the map's scale
// (detection on the reduced copy measures small moles coarsely).
constexpr double MaxAreaRatio = 3.0;
constexpr double UnchangedAreaRatio = 1.6;

// x' = c x + t in complex numbers: rotation and scale in c, shift in t.
struct Similarity {
    Point c{1.0, 0.0};
    Point t{0.0, 0.0};
    Point operator()(Point p) const { return c * p + t; }
};

Point Apply(const AffineMap& m, Point p)
{
    return {m[0] * p.real() + m[1] * p.imag() + m[2], m[3] * p.real() + m[4] * p.imag() + m[5]};
}

// Nearest-point look-up in buckets of the matching tolerance: only the 3 x 3 cells around a
// point can hold a partner within the tolerance.
class PointGrid {
public:
    PointGrid(const std::vector<SuggestionMole>& points, double cell)
        : m_points(points), m_cell(cell)
    {
        double maxX = 0.0, maxY = 0.0;
        m_x0 = m_y0 = std::numeric_limits<double>::max();
        for (const SuggestionMole& p : points) {
            m_x0 = std::min(m_x0, p.x);
            m_y0 = std::min(m_y0, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        m_cols = int((maxX - m_x0) / cell) + 1;
        m_rows = int((maxY - m_y0) / cell) + 1;
        m_cells.resize(std::size_t(m_cols) * std::size_t(m_rows));
        for (std::size_t i = 0; i < points.size(); ++i)
            m_cells[index(cellX(points[i].x), cellY(points[i].y))].push_back(int(i));
    }

    // The nearest point within `cell` of p, or -1.
    int Nearest(Point p, double& distance) const
    {
        if (!std::isfinite(p.real()) || !std::isfinite(p.imag()))
            return -1;
        const double fx = (p.real() - m_x0) / m_cell, fy = (p.imag() - m_y0) / m_cell;
        if (fx < -1.0 || fy < -1.0 || fx > m_cols || fy > m_rows)
            return -1;
        const int cx = int(std::floor(fx)), cy = int(std::floor(fy));
        int best = -1;
        double bestD = m_cell;
        for (int y = std::max(0, cy - 1); y <= std::min(m_rows - 1, cy + 1); ++y)
            for (int x = std::max(0, cx - 1); x <= std::min(m_cols - 1, cx + 1); ++x)
                for (int i : m_cells[index(x, y)]) {
                    const double d = std::abs(At(m_points[std::size_t(i)]) - p);
                    if (d <= bestD) {
                        bestD = d;
                        best = i;
                    }
                }
        distance = bestD;
        return best;
    }

private:
    int cellX(double x) const { return std::clamp(int((x - m_x0) / m_cell), 0, m_cols - 1); }
    int cellY(double y) const { return std::clamp(int((y - m_y0) / m_cell), 0, m_rows - 1); }
    std::size_t index(int x, int y) const { return std::size_t(y) * std::size_t(m_cols) + std::size_t(x); }

    const std::vector<SuggestionMole>& m_points;
    double m_cell;
    double m_x0 = 0.0, m_y0 = 0.0;
    int m_cols = 1, m_rows = 1;
    std::vector<std::vector<int>> m_cells;
};

// For every mole, its nearest neighbours, nearest first.
std::vector<std::vector<int>> NearestNeighbours(const std::vector<SuggestionMole>& moles, int k)
{
    std::vector<std::vector<int>> result(moles.size());
    std::vector<int> order(moles.size());
    for (std::size_t i = 0; i < moles.size(); ++i) {
        std::iota(order.begin(), order.end(), 0);
        const Point p = At(moles[i]);
        auto dist = [&](int j) { return std::norm(At(moles[std::size_t(j)]) - p); };
        std::sort(order.begin(), order.end(), [&](int a, int b) { return dist(a) < dist(b) || (dist(a) == dist(b) && a < b); });
        for (int j : order) {
            if (std::size_t(j) == i)
                continue;
            if (int(result[i].size()) == k)
                break;
            result[i].push_back(j);
        }
    }
    return result;
}

double MedianNeighbourDistance(const std::vector<SuggestionMole>& moles, const std::vector<std::vector<int>>& nn)
{
    std::vector<double> d;
    for (std::size_t i = 0; i < moles.size(); ++i)
        if (!nn[i].empty())
            d.push_back(std::abs(At(moles[std::size_t(nn[i][0])]) - At(moles[i])));
    if (d.empty())
        return 0.0;
    std::nth_element(d.begin(), d.begin() + std::ptrdiff_t(d.size() / 2), d.end());
    return d[d.size() / 2];
}

// The largest moles first, at most MaxMatchedMoles, with their indices in `from`.
std::vector<SuggestionMole> Strongest(const std::vector<SuggestionMole>& from, std::vector<int>& indices)
{
    indices.resize(from.size());
    std::iota(indices.begin(), indices.end(), 0);
    std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) { return from[std::size_t(a)].area > from[std::size_t(b)].area; });
    if (indices.size() > MaxMatchedMoles)
        indices.resize(MaxMatchedMoles);
    std::vector<SuggestionMole> out;
    for (int i : indices)
        out.push_back(from[std::size_t(i)]);
    return out;
}

// Pairs baseline moles with follow-up moles through `map`: each baseline mole with the nearest
// follow-up mole within the tolerance, each follow-up mole used once (by its nearest claimant).
template <typename Map>
void Collect(const std::vector<SuggestionMole>& a, const PointGrid& grid, std::size_t countB, const Map& map,
             std::vector<std::array<int, 2>>& pairs, std::vector<double>& residuals)
{
    std::vector<int> owner(countB, -1);
    std::vector<double> ownerD(countB, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        double d = 0.0;
        const int j = grid.Nearest(map(At(a[i])), d);
        if (j < 0)
            continue;
        if (owner[std::size_t(j)] < 0 || d < ownerD[std::size_t(j)]) {
            owner[std::size_t(j)] = int(i);
            ownerD[std::size_t(j)] = d;
        }
    }
    pairs.clear();
    residuals.clear();
    for (std::size_t j = 0; j < countB; ++j)
        if (owner[j] >= 0) {
            pairs.push_back({owner[j], int(j)});
            residuals.push_back(ownerD[j]);
        }
}

AffineMap ToMap(const cv::Mat& m)
{
    return {m.at<double>(0, 0), m.at<double>(0, 1), m.at<double>(0, 2),
            m.at<double>(1, 0), m.at<double>(1, 1), m.at<double>(1, 2)};
}

AffineMap ToMap(const Similarity& s)
{
    return {s.c.real(), -s.c.imag(), s.t.real(), s.c.imag(), s.c.real(), s.t.imag()};
}

double Cross(Point a, Point b, Point c)
{
    const Point u = b - a, v = c - a;
    return u.real() * v.imag() - u.imag() * v.real();
}

QPoint RoundPoint(Point p)
{
    // Halves to even, like every other picture point of the lesion page.
    return {int(std::nearbyint(p.real())), int(std::nearbyint(p.imag()))};
}

} // namespace

double EstimatedPixelsPerMM(QSize size)
{
    return std::max(size.width(), size.height()) / EstimatedSideMM;
}

std::vector<SuggestionMole> DetectSuggestionMoles(const QImage& picture, double pixelsPerMM, CoreResult* outcome)
{
    std::vector<SuggestionMole> moles;
    if (picture.isNull() || !(pixelsPerMM > 0.0))
        return moles;
    const int w = picture.width(), h = picture.height();
    const double r = std::min({1.0, WorkingPixelsPerMM / pixelsPerMM, double(MaxWorkingSide) / std::max(w, h)});
    QImage work = picture.convertToFormat(QImage::Format_RGB888);
    if (r < 1.0) {
        const cv::Mat src(h, w, CV_8UC3, const_cast<uchar*>(work.constBits()), std::size_t(work.bytesPerLine()));
        cv::Mat dst;
        // Area averaging keeps small dark moles dark instead of skipping their pixels.
        cv::resize(src, dst, cv::Size(std::max(1, int(std::lround(w * r))), std::max(1, int(std::lround(h * r)))), 0, 0,
                   cv::INTER_AREA);
        work = QImage(dst.data, dst.cols, dst.rows, int(dst.step), QImage::Format_RGB888).copy();
    }
    const double fx = double(w) / work.width(), fy = double(h) / work.height();

    TNaevusImage naevi(QStringLiteral("NIL"));
    if (!naevi.LoadImage(&work, nullptr, nullptr, nullptr, nullptr))
        return moles;
    naevi.Reset();
    naevi.SetPixelsPerMM(pixelsPerMM * std::sqrt(1.0 / (fx * fy)));
    const CoreResult detected = naevi.DetectNaevi();
    if (!detected.ok) {
        if (outcome)
            outcome->Take(detected);
        return moles;
    }
    for (int i = 0; i < naevi.Count(); ++i) {
        const TNaevus* n = naevi.Get(i);
        // Pixel centres: working pixel u covers picture pixels u*f - 0.5 .. (u+1)*f - 0.5.
        moles.push_back({(n->CMInPixel->x + 0.5) * fx - 0.5, (n->CMInPixel->y + 0.5) * fy - 0.5, n->AreaInPixel * fx * fy});
    }
    return moles;
}

MoleMatch MatchMoles(const std::vector<SuggestionMole>& baselineAll, const std::vector<SuggestionMole>& followupAll)
{
    MoleMatch match;
    std::vector<int> indexA, indexB;
    const std::vector<SuggestionMole> a = Strongest(baselineAll, indexA);
    const std::vector<SuggestionMole> b = Strongest(followupAll, indexB);
    if (a.size() < 3 || b.size() < 3)
        return match;

    const auto nnA = NearestNeighbours(a, Neighbours);
    const auto nnB = NearestNeighbours(b, Neighbours);
    // Within a fifth of the usual spacing a mapped mole can only meet its own partner, while
    // skin that bent between the photographs still moves it less than that.
    const double tolerance = std::max(4.0, 0.2 * MedianNeighbourDistance(b, nnB));
    match.tolerance = tolerance;
    const PointGrid grid(b, tolerance);

    // The follow-up's neighbour pairs in both directions.
    std::vector<std::array<int, 2>> edgesB;
    for (std::size_t k = 0; k < b.size(); ++k)
        for (int l : nnB[k]) {
            edgesB.push_back({int(k), l});
            edgesB.push_back({l, int(k)});
        }
    std::sort(edgesB.begin(), edgesB.end());
    edgesB.erase(std::unique(edgesB.begin(), edgesB.end()), edgesB.end());

    Similarity best;
    int bestCount = 0;
    double bestSum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int j : nnA[i]) {
            const Point pa = At(a[i]), qa = At(a[std::size_t(j)]);
            const double lenA = std::abs(qa - pa);
            if (!(lenA > 0.0))
                continue;
            for (const auto& e : edgesB) {
                const SuggestionMole& k = b[std::size_t(e[0])];
                const SuggestionMole& l = b[std::size_t(e[1])];
                const Point pb = At(k), qb = At(l);
                const double s = std::abs(qb - pb) / lenA;
                if (s < MinProposalScale || s > MaxProposalScale)
                    continue;
                const double s2 = s * s;
                const double ri = k.area / (a[i].area * s2), rj = l.area / (a[std::size_t(j)].area * s2);
                if (!(ri < MaxAreaRatio && ri > 1.0 / MaxAreaRatio && rj < MaxAreaRatio && rj > 1.0 / MaxAreaRatio))
                    continue;
                Similarity sim;
                sim.c = (qb - pb) / (qa - pa);
                sim.t = pb - sim.c * pa;
                int count = 0;
                double sum = 0.0;
                for (std::size_t m = 0; m < a.size(); ++m) {
                    // No chance to beat the best any more.
                    if (count + int(a.size() - m) < bestCount)
                        break;
                    double d = 0.0;
                    if (grid.Nearest(sim(At(a[m])), d) >= 0) {
                        ++count;
                        sum += d;
                    }
                }
                if (count > bestCount || (count == bestCount && count > 0 && sum < bestSum)) {
                    best = sim;
                    bestCount = count;
                    bestSum = sum;
                }
            }
        }
    }
    if (bestCount < 3)
        return match;

    // The similarity only found the partners; skin seen at a slant is better served by an
    // affine map, fitted robustly over all of them.
    std::vector<std::array<int, 2>> pairs;
    std::vector<double> residuals;
    Collect(a, grid, b.size(), best, pairs, residuals);
    AffineMap map = ToMap(best);
    for (int round = 0; round < 2 && pairs.size() >= 3; ++round) {
        std::vector<cv::Point2d> src, dst;
        for (const auto& p : pairs) {
            src.emplace_back(a[std::size_t(p[0])].x, a[std::size_t(p[0])].y);
            dst.emplace_back(b[std::size_t(p[1])].x, b[std::size_t(p[1])].y);
        }
        const cv::Mat m = cv::estimateAffine2D(src, dst, cv::noArray(), cv::RANSAC, tolerance, 2000, 0.995, 10);
        if (m.empty())
            break;
        map = ToMap(m);
        Collect(a, grid, b.size(), [&map](Point p) { return Apply(map, p); }, pairs, residuals);
    }

    match.map = map;
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        match.pairs.push_back({indexA[std::size_t(pairs[n][0])], indexB[std::size_t(pairs[n][1])]});
        match.residuals.push_back(residuals[n]);
    }
    const std::size_t smaller = std::min(a.size(), b.size());
    match.ok = int(match.pairs.size()) >= MinMatches && 3 * match.pairs.size() >= smaller;
    return match;
}

FitDoubt CheckMap(const AffineMap& m)
{
    const double det = m[0] * m[4] - m[1] * m[3];
    if (!std::isfinite(det))
        return FitDoubt::NotSimilar;
    if (det <= 0.0)
        return FitDoubt::Mirror;
    const double scale = std::sqrt(det);
    if (scale < 0.5 || scale > 2.0)
        return FitDoubt::Scale;
    // Columns c1 = (m0, m3), c2 = (m1, m4); for s R [[1, k], [0, 1]] this is |k|.
    const double shear = std::abs(m[0] * m[1] + m[3] * m[4]) / det;
    if (shear > 0.2)
        return FitDoubt::Shear;
    return FitDoubt::None;
}

FitDoubt CheckMarkerFit(const LesionMarkers& markers, const PairLayout& layout)
{
    for (const LesionMarker& m : markers)
        if (m.caption.isEmpty())
            return FitDoubt::None;  // no markers, nothing to fit
    const LesionMarkers defaults = DefaultMarkers(layout);
    for (std::size_t i = 0; i < 3; ++i)
        if (markers[i].p0 == defaults[i].p0 && markers[i].p1 == defaults[i].p1)
            return FitDoubt::DefaultPlace;

    TTrafo t;
    if (!FitMarkers(t, markers, layout.offset))
        return FitDoubt::None;
    const FitDoubt doubt = CheckMap({t.a11, t.a12, t.tx, t.a21, t.a22, t.ty});
    if (doubt != FitDoubt::None)
        return doubt;

    // Least-squares similarity w = c z + t through the three pairs, about their centroids.
    std::array<Point, 3> z, w;
    for (std::size_t i = 0; i < 3; ++i) {
        z[i] = Point(markers[i].p0.x(), markers[i].p0.y());
        w[i] = Point(markers[i].p1.x() - layout.offset, markers[i].p1.y());
    }
    const Point zc = (z[0] + z[1] + z[2]) / 3.0, wc = (w[0] + w[1] + w[2]) / 3.0;
    Point num{0.0, 0.0};
    double den = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        num += std::conj(z[i] - zc) * (w[i] - wc);
        den += std::norm(z[i] - zc);
    }
    const Point c = num / den;
    double worst = 0.0, size = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        worst = std::max(worst, std::abs(c * (z[i] - zc) + wc - w[i]));
        size = std::max(size, std::abs(w[i] - w[(i + 1) % 3]));
    }
    return worst > 0.05 * size ? FitDoubt::NotSimilar : FitDoubt::None;
}

MarkerSuggestion SuggestMarkersFromMoles(const std::vector<SuggestionMole>& baseline,
                                         const std::vector<SuggestionMole>& followup, const PairLayout& layout)
{
    MarkerSuggestion s;
    s.molesBaseline = int(baseline.size());
    s.molesFollowup = int(followup.size());
    if (s.molesBaseline < MinMoles || s.molesFollowup < MinMoles) {
        s.result = SuggestionResult::TooFewMoles;
        return s;
    }
    const MoleMatch match = MatchMoles(baseline, followup);
    s.matched = int(match.pairs.size());
    s.map = match.map;
    s.result = SuggestionResult::NoConsistentFit;
    if (!match.ok || CheckMap(match.map) != FitDoubt::None)
        return s;

    // Markers belong on moles whose centres both photographs agree on: close to the map, of
    // unchanged size (a grown mole's centre may have moved) and clear of the picture's edge.
    const double det = match.map[0] * match.map[4] - match.map[1] * match.map[3];
    auto inside = [](const SuggestionMole& m, QSize size) {
        const double margin = 3.0 * std::sqrt(m.area / M_PI);
        return m.x >= margin && m.y >= margin && m.x <= size.width() - 1 - margin && m.y <= size.height() - 1 - margin;
    };
    std::vector<std::size_t> good;
    for (std::size_t n = 0; n < match.pairs.size(); ++n) {
        const SuggestionMole& ma = baseline[std::size_t(match.pairs[n][0])];
        const SuggestionMole& mb = followup[std::size_t(match.pairs[n][1])];
        const double ratio = mb.area / (ma.area * det);
        if (match.residuals[n] <= 0.5 * match.tolerance && ratio < UnchangedAreaRatio && ratio > 1.0 / UnchangedAreaRatio
            && inside(ma, layout.scaledL) && inside(mb, layout.scaledR))
            good.push_back(n);
    }
    if (good.size() < 3) {
        good.resize(match.pairs.size());
        std::iota(good.begin(), good.end(), std::size_t(0));
    }
    // Of those, the larger half: small dark spots are as often freckles or pores as moles, and
    // a large mole is what the person would have picked and can check at a glance.
    std::stable_sort(good.begin(), good.end(), [&](std::size_t x, std::size_t y) {
        return baseline[std::size_t(match.pairs[x][0])].area > baseline[std::size_t(match.pairs[y][0])].area;
    });
    good.resize(std::max<std::size_t>(std::min<std::size_t>(3, good.size()), (good.size() + 1) / 2));

    auto pointA = [&](std::size_t n) { return At(baseline[std::size_t(match.pairs[n][0])]); };
    auto pointB = [&](std::size_t n) { return At(followup[std::size_t(match.pairs[n][1])]); };
    std::array<std::size_t, 3> tri{};
    double largest = 0.0;
    for (std::size_t i = 0; i < good.size(); ++i)
        for (std::size_t j = i + 1; j < good.size(); ++j)
            for (std::size_t k = j + 1; k < good.size(); ++k) {
                const double area = std::abs(Cross(pointA(good[i]), pointA(good[j]), pointA(good[k])));
                if (area > largest) {
                    largest = area;
                    tri = {good[i], good[j], good[k]};
                }
            }
    if (!(largest > 0.0))
        return s;

    // A, B and C take the corners nearest to their default places.
    const LesionMarkers defaults = DefaultMarkers(layout);
    std::array<int, 3> perm{0, 1, 2}, bestPerm = perm;
    double bestCost = std::numeric_limits<double>::max();
    do {
        double cost = 0.0;
        for (std::size_t m = 0; m < 3; ++m)
            cost += std::abs(pointA(tri[std::size_t(perm[m])]) - Point(defaults[m].p0.x(), defaults[m].p0.y()));
        if (cost < bestCost) {
            bestCost = cost;
            bestPerm = perm;
        }
    } while (std::next_permutation(perm.begin(), perm.end()));

    for (std::size_t m = 0; m < 3; ++m) {
        const std::size_t n = tri[std::size_t(bestPerm[m])];
        LesionMarker& marker = s.markers[m];
        marker.caption = defaults[m].caption;
        marker.p0 = ClampMarkerEnd(layout, 0, RoundPoint(pointA(n))).toPoint();
        marker.p1 = ClampMarkerEnd(layout, 1, RoundPoint(pointB(n)) + QPoint(layout.offset, 0)).toPoint();
    }
    TTrafo check;
    if (!FitMarkers(check, s.markers, layout.offset))
        return s;  // the three best moles lie nearly on a line: no use as markers
    s.result = SuggestionResult::Placed;
    return s;
}

bool MoleOnCard(const SuggestionMole& mole, const QPolygonF& card)
{
    if (card.size() < 3)
        return false;
    // The centre and eight points of the rim, as the analysis leaves moles under a card out.
    const double r = mole.area > 0.0 ? std::sqrt(mole.area / M_PI) : 0.0;
    for (int k = 0; k <= 8; ++k) {
        const double a = k * M_PI / 4;
        const QPointF p = k == 8 ? QPointF(mole.x, mole.y) : QPointF(mole.x + r * std::cos(a), mole.y + r * std::sin(a));
        if (card.containsPoint(p, Qt::OddEvenFill))
            return true;
    }
    return false;
}

MarkerSuggestion SuggestMarkers(const LesionPictures& pictures, const std::array<QPolygonF, 2>& cards)
{
    if (pictures.combined.isNull() || pictures.pictureL.isNull() || pictures.pictureR.isNull())
        return {};
    const PairLayout& l = pictures.layout;
    // The resampled photograph lies on black; only the photograph itself is searched.
    auto drawn = [](const QImage& picture, QSize size) {
        return size.isEmpty() || size == picture.size() ? picture : picture.copy(QRect(QPoint(0, 0), size));
    };
    const QImage left = drawn(pictures.pictureL, l.scaledL);
    const QImage right = drawn(pictures.pictureR, l.scaledR);
    // One after the other: the detection reports progress through the library's single status
    // object, which belongs to the calling thread.
    CoreResult detection;
    std::vector<SuggestionMole> a = DetectSuggestionMoles(left, EstimatedPixelsPerMM(left.size()), &detection);
    std::vector<SuggestionMole> b = DetectSuggestionMoles(right, EstimatedPixelsPerMM(right.size()), &detection);
    for (int side = 0; side < 2; ++side) {
        std::vector<SuggestionMole>& moles = side == 0 ? a : b;
        const QPolygonF& card = cards[std::size_t(side)];
        moles.erase(std::remove_if(moles.begin(), moles.end(), [&](const SuggestionMole& m) { return MoleOnCard(m, card); }),
                    moles.end());
    }
    MarkerSuggestion s = SuggestMarkersFromMoles(a, b, l);
    s.detection = detection;
    return s;
}

QString SuggestionMessage(const MarkerSuggestion& s)
{
    switch (s.result) {
    case SuggestionResult::Placed:
        return _("Markers placed on three matching moles (%1 moles matched). Please check them before going on.")
            .arg(s.matched);
    case SuggestionResult::NoPictures:
        return _("No markers suggested: both photographs are needed.");
    case SuggestionResult::TooFewMoles:
        return _("No markers suggested: too few moles were found in the photographs.");
    case SuggestionResult::NoConsistentFit:
        break;
    }
    return _("No markers suggested: the moles of the two photographs do not match consistently.");
}

} // namespace varnel
