#pragma once
// The scale card: a small printed card with a square fiducial marker of known side, laid or held
// beside the skin when photographing, so the photograph itself tells its pixels per millimetre.
// No widgets: the card's PDF is printed by report/ScaleCardPdf.h, the pages show what this finds.
//
// ---- Numeric contract -------------------------------------------------------------------------
// Card layout, in millimetres of the printed card, origin at its top-left corner, x right, y down:
//   card            90 x 50, white, thin grey outline (cut line)
//   marker          30 x 30 at (5, 5): ArUco dictionary DICT_4X4_50, id 17, 6 x 6 cells of 5 mm
//                   (one black border cell around 4 x 4 data cells); white quiet zone >= 5 mm
//   grey patch      20 x 20 at (42, 5), neutral grey 50 % (sRGB 128, 128, 128)
//   white patch     20 x 20 at (65, 5), paper white inside a thin grey outline
//   ruler           0 .. 80 mm along y = 40 from x = 5: a tick every mm (2 mm long), every 5 mm
//                   (3 mm), every 10 mm (4.5 mm, numbered 0 .. 8 cm below)
// A printer that scales the page scales every part alike: the finder works from the marker side
// the person measured on their print (markerSideMm), the layout in marker units.
//
// FindScaleCard(photo, markerSideMm):
//   input     any QImage (converted to 24-bit RGB when it is not); markerSideMm in 5 .. 200
//   search    on a copy reduced by an integer factor f = ceil(longer side / 1600) (area
//             averaging), markers of id 17 only, at least about 32 reduced pixels a side; then
//             refined at full resolution: each of the marker's four edges is fitted as a line
//             through its sub-pixel edge points (the mid-level crossing between the black border
//             and the white quiet zone, sampled across the edge), two passes, and the corners are
//             the lines' intersections
//   accept    the outer border must be dark against a brighter quiet zone (contrast >= 40 grey
//             levels); otherwise, or without a marker, found = false
//   scale     H = the homography from marker millimetres to photograph pixels; J = its Jacobian
//             at the marker's centre, singular values s1 >= s2:
//               pixelsPerMm  = s1, the scale at the marker's centre along the direction the
//                              tilt does not shorten (what a photograph taken straight on from
//                              the same distance shows everywhere)
//               obliquityDeg = acos(s2 / s1) in 0 .. 90
//               trusted      = obliquityDeg <= MaxTrustedObliquityDeg (40)
//   accuracy  on clean photographs with the marker at 4 .. 20 px/mm, any turn, tilt <= 30 deg:
//             pixelsPerMm within 1 % median, 2 % worst (tests/scalecard)
//   card      the card's outline (90 x 50 mm around the marker, in marker units) mapped through H,
//             and its bounding box within the photograph grown by 2 % of the card's extent
//   cost      one reduced copy, one marker search on it, a few hundred samples at full size:
//             under 0.3 s for 24 megapixels (bench/bench_scalecard.cpp)
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>

#include <array>
#include <vector>

namespace varnel {

namespace scalecard {
inline constexpr double CardWidthMm = 90.0;
inline constexpr double CardHeightMm = 50.0;
inline constexpr double MarkerSideMm = 30.0;     // the side as designed, printed at 100 %
inline constexpr double MarkerLeftMm = 5.0;
inline constexpr double MarkerTopMm = 5.0;
inline constexpr int MarkerCells = 6;            // 4 x 4 data cells and one border cell each side
inline constexpr int MarkerId = 17;              // of DICT_4X4_50
inline constexpr double PatchSideMm = 20.0;
inline constexpr double GreyPatchLeftMm = 42.0;
inline constexpr double WhitePatchLeftMm = 65.0;
inline constexpr double PatchTopMm = 5.0;
inline constexpr int GreyLevel = 128;
inline constexpr double RulerLeftMm = 5.0;
inline constexpr double RulerYMm = 40.0;
inline constexpr int RulerLengthMm = 80;
inline constexpr double MaxTrustedObliquityDeg = 40.0;
// The marker sides a person may confirm for their print (a printer scales by a few per cent).
inline constexpr double MinMarkerSideMm = 5.0;
inline constexpr double MaxMarkerSideMm = 200.0;
} // namespace scalecard

// The marker's cells, row by row from the top, as printed: true for black.
std::array<std::array<bool, scalecard::MarkerCells>, scalecard::MarkerCells> ScaleCardMarkerCells();

struct ScaleCardFind {
    bool found = false;
    bool trusted = false;          // found and not strongly oblique
    double pixelsPerMm = 0.0;
    double obliquityDeg = 0.0;
    // The marker's corners in photograph pixels, in the printed order: top-left, top-right,
    // bottom-right, bottom-left of the marker as it stands on the card.
    std::array<QPointF, 4> corners{};
    QPolygonF card;                // the card's outline in photograph pixels
    QRect cardBounds;              // the part of the photograph the card covers, with a margin
};

ScaleCardFind FindScaleCard(const QImage& photo, double markerSideMm = scalecard::MarkerSideMm);

// The pixels per millimetre the card gives the pictures of the region page, from the card's scale
// in a photograph and the factor by which that photograph was resampled for the pictures.
inline double CardScaleInPicture(const ScaleCardFind& find, double pictureFactor)
{
    return find.pixelsPerMm * pictureFactor;
}

} // namespace varnel
