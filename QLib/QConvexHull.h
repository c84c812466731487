#pragma once
// Convex hull of integer points, and the filled hull of an ROI's mask.
//
// TConvexHullGrahamScan::GetHull (monotone chain by coordinates):
//   - points are (x, y), x the column, y the row; sorted ascending by x, then y (duplicates
//     stay). Left = first, Right = last point in that order;
//   - cross(p0, p1, p2) = (p2.y - p1.y)*(p0.x - p1.x) - (p2.x - p1.x)*(p0.y - p1.y), exact in
//     64-bit integers; cross(Left, Right, p) < 0 puts p on the negative side, >= 0 (points on
//     the line too) on the other side;
//   - each half hull runs Left .. Right and drops every middle point m of a last triple
//     (a, m, c) unless factor*cross(a, c, m) > 0 (factor +1 for the other side, -1 for the
//     negative side), so points on a hull edge are dropped;
//   - the result is the other-side half followed by the negative half reversed: a closed
//     chain starting and ending with Left, with Right twice in the middle. Walk consecutive
//     pairs. No points give an empty hull; one point gives just that point.
//
// ConvexHull(roi) -> new mask-only ROI of the same size, origin and mask, with the hull
//   outline drawn and filled: the points are the set pixels (l != 0) that have a 4-neighbour
//   inside the ROI with l = 0, collected columns outer, rows inner. Each hull edge is walked
//   from its start in steps of 0.9 pixels while t <= length + 0.9, t held at the length (the
//   last step stops at the end point instead of passing it), every position rounded to the
//   nearest pixel (ties to even) and clamped into the ROI; then FillHoles(conn 0) fills
//   the outline. A mask without any such point (empty, or covering the whole ROI) comes back
//   as an unchanged copy. The source is not changed.
#include <memory>
#include <utility>
#include <vector>

class TQROIL;

using TQIntPair = std::pair<int, int>;

class TConvexHullGrahamScan {
public:
    explicit TConvexHullGrahamScan(std::vector<TQIntPair> points);

    // The hull as a closed chain (see above). Sorts and consumes RawPoints: call once.
    std::vector<TQIntPair> GetHull();

    // z component of (p0 - p1) x (p2 - p1).
    static long long Cross(const TQIntPair& p0, const TQIntPair& p1, const TQIntPair& p2);

    int Count = 0;
    std::vector<TQIntPair> RawPoints;
    TQIntPair Left{0, 0};
    TQIntPair Right{0, 0};
    std::vector<TQIntPair> NegativeSide;
    std::vector<TQIntPair> OtherSide;
    std::vector<TQIntPair> HullOther;
    std::vector<TQIntPair> HullNegative;

private:
    std::vector<TQIntPair> HalfHull(const std::vector<TQIntPair>& side, int factor) const;
};

// The filled convex hull of roi's mask as a new mask-only ROI (see above).
std::unique_ptr<TQROIL> ConvexHull(const TQROIL& roi);
