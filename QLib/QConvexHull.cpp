/*
 * Builds the filled convex hull of an ROI mask. ConvexHull collects the mask pixels that border
 * background, and TConvexHullGrahamScan splits them by the Left–Right line and builds each half
 * with a stack. ConvexHull then draws the resulting closed chain into a copy of the ROI and lets
 * FillHoles fill the inside.
 */
#include "QLib/QConvexHull.h"

#include "QLib/QLibGeometry.h"
#include "QLib/QROIL.h"
#include "QLib/QRegions.h"

#include <algorithm>
#include <cmath>

TConvexHullGrahamScan::TConvexHullGrahamScan(std::vector<TQIntPair> points)
    : Count(int(points.size())), RawPoints(std::move(points))
{
}

long long TConvexHullGrahamScan::Cross(const TQIntPair& p0, const TQIntPair& p1, const TQIntPair& p2)
{
    // The operands are widened before subtracting and multiplying so that differences of large
    // coordinates cannot overflow int.
    return (static_cast<long long>(p2.second) - p1.second) * (static_cast<long long>(p0.first) - p1.first)
         - (static_cast<long long>(p2.first) - p1.first) * (static_cast<long long>(p0.second) - p1.second);
}

std::vector<TQIntPair> TConvexHullGrahamScan::HalfHull(const std::vector<TQIntPair>& side, int factor) const
{
    std::vector<TQIntPair> out;
    out.reserve(side.size() + 2);
    out.push_back(Left);
    auto push = [&](const TQIntPair& p) {
        out.push_back(p);
        while (out.size() >= 3) {
            const TQIntPair& a = out[out.size() - 3];
            const TQIntPair& m = out[out.size() - 2];
            const TQIntPair& c = out[out.size() - 1];
            // Cross(a, c, m) gives the side of the line a to c on which m lies. Collinear points
            // give 0 and are removed.
            if (factor * Cross(a, c, m) > 0)
                break;
            // Removes the middle point and checks the new last triple again, so one push can
            // remove several points.
            out.erase(out.end() - 2);
        }
    };
    for (const TQIntPair& p : side)
        push(p);
    push(Right);
    return out;
}

std::vector<TQIntPair> TConvexHullGrahamScan::GetHull()
{
    if (RawPoints.empty())
        return {};
    // std::pair sorts by first, then by second.
    std::sort(RawPoints.begin(), RawPoints.end());
    Left = RawPoints.front();
    RawPoints.erase(RawPoints.begin());
    // The two-sided split needs two points; a single point is its own hull.
    if (RawPoints.empty())
        return {Left};
    Right = RawPoints.back();
    RawPoints.pop_back();

    NegativeSide.clear();
    OtherSide.clear();
    for (const TQIntPair& p : RawPoints)
        (Cross(Left, Right, p) < 0 ? NegativeSide : OtherSide).push_back(p);

    HullOther = HalfHull(OtherSide, +1);
    HullNegative = HalfHull(NegativeSide, -1);

    std::vector<TQIntPair> hull(HullOther);
    // Reversing the negative half makes the chain return from Right to Left.
    hull.insert(hull.end(), HullNegative.rbegin(), HullNegative.rend());
    return hull;
}

std::unique_ptr<TQROIL> ConvexHull(const TQROIL& roi)
{
    const int W = roi.maxX, H = roi.maxY;
    std::vector<TQIntPair> border;
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y) {
            if (roi.l[x][y] == 0)
                continue;
            // Only pixels beside background inside the ROI can be hull corners.
            if ((x > 0 && roi.l[x - 1][y] == 0) || (x < W - 1 && roi.l[x + 1][y] == 0)
                || (y > 0 && roi.l[x][y - 1] == 0) || (y < H - 1 && roi.l[x][y + 1] == 0))
                border.emplace_back(x, y);
        }
    }
    const std::vector<TQIntPair> hull = TConvexHullGrahamScan(std::move(border)).GetHull();

    auto out = std::make_unique<TQROIL>(roi);
    if (hull.empty())
        return out;
    // A one-point hull draws nothing before the fill.
    if (hull.size() > 1) {
        TQLine line;
        for (std::size_t k = 1; k < hull.size(); ++k) {
            const TQIntPair& a = hull[k - 1];
            const TQIntPair& b = hull[k];
            // Both endpoints are set directly, because a rounded sample could miss them.
            out->l[a.first][a.second] = 1;
            out->l[b.first][b.second] = 1;
            line.SetLine(a.first, a.second, b.first, b.second);
            // For a length of 2.0, t takes 0, 0.9, 1.8 and 2.7; 2.7 is clamped to 2.0, and the
            // loop stops at 3.6 > 2.9.
            for (double t = 0.0; t <= line.Length + 0.9; t += 0.9) {
                // The last step may pass the end by up to 0.9 pixel; it is held at the end so
                // the outline never leaves the hull.
                double px, py;
                line.PointAt(std::min(t, line.Length), px, py);
                // nearbyint rounds halves to even in the default rounding mode.
                const int ix = std::clamp(static_cast<int>(std::nearbyint(px)), 0, W - 1);
                const int iy = std::clamp(static_cast<int>(std::nearbyint(py)), 0, H - 1);
                out->l[ix][iy] = 1;
            }
        }
    }
    FillHoles(*out, 0);
    return out;
}
