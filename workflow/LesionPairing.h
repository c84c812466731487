#pragma once
// The headless part of the lesion page: joining the two photographs into one combined picture,
// and the bookkeeping of the three markers A, B and C that pair a lesion in the baseline half
// with the same lesion in the follow-up half. The page only shows and edits; command-line runs
// use the same functions.
//
// Contract:
//   - Layout (reference rule, f, offset = cx + 8): see workflow/PairGeometry.h.
//   - Combined picture: 24 bits per pixel (QImage::Format_RGB888), (2*cx + 8) x cy, black;
//     the baseline's cx x cy picture at (0, 0), the follow-up's at (offset, 0).
//   - The resampled photograph is scaled by area averaging (every target pixel is the mean of
//     the source area it covers) to the integer parts of w*f x h*f and lies at the top-left
//     corner of a black cx x cy picture. Equal sizes are joined without resampling.
//   - Marker points are integer combined-picture coordinates. A baseline end keeps
//     0 <= x <= offset - 9 (the last column of its half), a follow-up end offset <= x <= width;
//     both keep 0 <= y <= height. Out-of-range values are clamped, never rejected.
//   - Default markers (cx = half width, cy = height, integer division):
//       A (cx/4, cy/4)    B (3*cx/4, cy/2)    C (cx/2, 3*cy/4), each follow-up end + offset.
#include "workflow/PairGeometry.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <array>
#include <utility>
#include <vector>

class TTrafo;

namespace varnel {

// The combined picture and the two equal-sized pictures the region page works on.
struct LesionPictures {
    PairLayout layout;
    QImage combined;   // (2*cx + 8) x cy
    QImage pictureL;   // cx x cy; the baseline itself when it was not resampled
    QImage pictureR;   // cx x cy; the follow-up itself when it was not resampled
};

// Builds the pictures from the two photographs as shown on the first page. False, with `out`
// untouched, when either photograph is missing. Without `withCombined` the combined picture
// stays null (the replay needs only the two pictures and the layout).
bool CombinePictures(const QImage& baseline, const QImage& followup, LesionPictures& out, bool withCombined = true);

// Area-averaging resampling of `picture` to `size` (24 bits per pixel), the stretch used for
// the photograph that is not the reference. A null picture or an empty size gives a null image.
QImage ResampleArea(const QImage& picture, QSize size);

// One marker: point 0 lies in the baseline half, point 1 in the follow-up half.
struct LesionMarker {
    QString caption;  // "A", "B" or "C"
    QPoint p0;
    QPoint p1;
};
using LesionMarkers = std::array<LesionMarker, 3>;

// The three markers in the order A, B, C at their default places.
LesionMarkers DefaultMarkers(const PairLayout& layout);

// The last column a baseline end may take: offset - 9.
int BaselineMaxX(const PairLayout& layout);

// A marker end (0 baseline, 1 follow-up) moved into its own half of the combined picture.
QPointF ClampMarkerEnd(const PairLayout& layout, int end, const QPointF& p);

// Constrains a marker being dragged: `from` are the points when the drag started, `to` the
// proposed points. A dragged end alone is clamped into its half; when both ends move together
// the common shift is limited so that neither end leaves its half, the marker stops whole.
void ConstrainMarkerDrag(const PairLayout& layout, const QPointF from[2], QPointF to[2], bool moved0, bool moved1);

// Fits `trafo` from the pairs A, B, C: baseline (x0, y0) to follow-up (x1 - offset, y1), with
// the transformation's own message switched off. On false `trafo` keeps its coefficients.
bool FitMarkers(TTrafo& trafo, const LesionMarkers& markers, int offset);

} // namespace varnel
