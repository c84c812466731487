#pragma once
// Matched cells of the displacement field that disagree with their neighbours.
//
// A cell whose template holds a mole that appeared, grew or vanished between the photographs can
// lock onto another mole, or onto the changed one's old place, with a high score. Fold correction
// does not catch it: it never looks at the nodes on the image's border, and a node shifted by
// less than a cell folds nothing. A mole near such a node is then predicted millimetres off and
// loses its partner. Skin moves smoothly, so a node that disagrees with the nodes around it
// matched something else.
//
// RejectFieldOutliers(grid, dx, dy, quality, pixelsPerMM), on the grid nodes as matched (before
// fold correction and densification; a node is present when the masks of dx and dy are set):
//  1. Every present node is predicted from the present nodes around it, in a way that a field
//     changing linearly across the grid predicts exactly, on the border too:
//       - between two opposite neighbours, for each of the 4 axes (horizontal, vertical, both
//         diagonals): (v(n + d) + v(n - d)) / 2;
//       - on from two nodes in a row, for each of the 8 directions: 2 v(n + d) - v(n + 2d).
//     With at least 3 predictions, mx and my are the lower medians of their x and y values, and
//     the node is an outlier when |dx - mx| > limit or |dy - my| > limit, limit =
//     max(OutlierLimitMm * pixelsPerMM, OutlierLimitMinPx) pixels (skin between cells 2 cm apart
//     bends far less than that off a straight line). A node with fewer than 2 predictions from
//     between opposite neighbours (corners, most border nodes) is predicted from farther away
//     only, where the field left by the affine fit bends most: twice the limit holds there.
//     Every node is judged on the values as they were at the start of the round. A far-off node
//     spoils the predictions of the nodes around it, so of the outliers a round clears only
//     those that are at least as far off (relative to what each is allowed) as every node
//     around them; the others are judged again next round without it. Clearing sets the values
//     to 0 and the masks of dx, dy and quality clear, as if the match had been a tie:
//     densification then fills the node from its neighbours, weighted by score.
//  2. Rounds repeat, judging the nodes that are left, while a round clears something and at
//     most OutlierRounds times.
//  3. When more than half of the present nodes are outliers in the first round, there is no
//     majority to trust and the field is left as matched; at most half are ever cleared.
// Returns the number of nodes cleared. A field in which no node disagrees is left exactly as it
// was, bit for bit. The grid's node for cell (i, j) is (SegmentX(i).Center(), SegmentY(j).Center()).
#include "registration/Displacement.h"

inline constexpr double OutlierLimitMm = 0.75;
inline constexpr double OutlierLimitMinPx = 2.0;
inline constexpr int OutlierRounds = 10;

int RejectFieldOutliers(const TCoverage2D& grid, TQROID& dx, TQROID& dy, TQROID& quality, double pixelsPerMM);
