#pragma once
// Connected regions of a mask, their borders and shape measures.
//
// Region pixels are those with l exactly 1; any other value (0, 2..255) is background for
// labelling. conn 0 = 4-neighbourhood, any other value = 8-neighbourhood. Neighbours are
// visited in the order (+1,0), (-1,0), (0,+1), (0,-1), (+1,+1), (+1,-1), (-1,+1), (-1,-1) as
// (dx, dy); the 4-neighbourhood uses the first four.
//
// LabelRegions: regions are numbered 1, 2, ... by the column, then the row, of their first
//   pixel (columns outer, rows inner). Two passes over the block in storage order: provisional
//   labels joined by union-find, then the final labels. Label -1 = not a region pixel.
//   Count is one more than the number of regions; bounding boxes are indexed by label
//   (index 0 unused). Linear in the ROI size. Progress on QStatus index 0 over the columns.
// SplitRegions: one new ROI per label, in label order, covering the region's bounding box at
//   X0 = box corner + source origin; grey, colour and value sources give ROIs of their own
//   class, the mask overload plain masks. Mask: l = source l inside
//   the region, 0 elsewhere in the box. Grey, colour and value ROIs: l = 1 inside the region,
//   0 elsewhere, and the values (g, and the colour of a colour ROI) copied for the whole box,
//   other regions' pixels included. An empty mask gives an empty list.
// FillHoles: background pieces that do not reach the bounding box of the value-1 pixels
//   become 1 (conn applies to the background). Nothing happens when that box is empty or one
//   pixel wide or high.
// KeepLargestRegion: clears the mask and puts back the region with the most pixels (the first
//   in label order wins a tie); false, mask cleared, when there is none.
// ExtractBorder: clears edge, then appends every pixel with l != 0 on the ROI's rim or with a
//   4-neighbour l = 0, columns outer, rows inner, as (x, y) at the mask's origin in the list's
//   colour. Always true.
// ShapeMeasures (bit quads, Gray/Pratt): over all 2x2 windows of the mask padded by 0,
//   Q1 one set pixel, Q2 two adjacent, Q3 three, Q4 four, QD two diagonal;
//   area = 0.25*Q1 + 0.5*Q2 + 0.875*Q3 + Q4 + 0.75*QD,
//   perimeter = Q2 + 0.7071067*(Q1 + Q3 + 2*QD),
//   compactness = perimeter^2 * 0.07957747154594767 / area (1 for an ideal disc).
//   Any l != 0 counts as set. An empty mask leaves all three at -1.0 and returns false.
#include "QLib/QLibMatrix.h"

#include <memory>
#include <vector>

class TQROIL;
class TQROIU;
class TQROID;
class TQEdge;
class TQListROIL;
class TQListROIU;
template <class T>
class TQListTemplate;

struct TQRegionLabels {
    TQMatrix<int> Label;  // [x][y]: -1 background, 1 .. Count-1 the regions
    int Count = 0;        // number of regions + 1
    std::vector<int> MinX, MaxX, MinY, MaxY;
};

// True when at least one region was found.
bool LabelRegions(const TQROIL& roi, int conn, TQRegionLabels& labels);

// The overload is chosen by the static type: a colour ROI splits as a grey one (with its
// colours), a grey ROI seen as a TQROIL splits as a mask.
std::unique_ptr<TQListROIL> SplitRegions(const TQROIL& roi, int conn);
std::unique_ptr<TQListROIU> SplitRegions(const TQROIU& roi, int conn);
std::unique_ptr<TQListTemplate<TQROID>> SplitRegions(const TQROID& roi, int conn);

void FillHoles(TQROIL& roi, int conn);
bool KeepLargestRegion(TQROIL& roi, int conn);
bool ExtractBorder(const TQROIL& mask, TQEdge& edge);
bool ShapeMeasures(const TQROIL& roi, double& area, double& perimeter, double& compactness);
