#pragma once
// Suggested lesion markers and the check of a marker fit, without any window.
//
// Suggestion ("Suggest markers" on the lesion page, varnel-home --suggest-markers):
//  1. The moles of both pictures of the lesion page are found by the mole detection on a copy
//     reduced to at most WorkingPixelsPerMM and MaxWorkingSide pixels; their centres are carried
//     back to picture pixels. The scale of a picture is estimated from its size: its long side
//     is taken to show about EstimatedSideMM of skin.
//  2. Corresponding moles are found by their mutual geometry: every pair of a mole and one of its
//     nearest neighbours in the baseline, against every such pair in the follow-up, proposes a
//     similarity (rotation, scale, shift; both are invariant to how the person turned or zoomed
//     the camera); the proposal that carries most baseline moles onto follow-up moles wins.
//     Its matches are refitted by a robust affine fit (RANSAC).
//  3. A, B and C go on three matched moles that fit well, kept their size and span the largest
//     triangle; the names follow the default places (A upper left, B right, C below).
// Nothing is suggested when a picture has fewer than MinMoles moles, or the matches are too few
// or their map is implausible for two photographs of one body region (see CheckMarkerFit).
//
// Fit check ("Next" on the lesion page): the markers are doubted when one of them still stands
// at its default place, or the affine map through A, B and C scales by less than 0.5 or more
// than 2 (square root of the determinant), mirrors, shears by more than 20 % (|c1 . c2| / det
// for the matrix columns c1, c2: the shear k of [[1, k], [0, 1]]), or the best similarity
// through the three pairs misses a point by more than 5 % of the follow-up triangle's longest
// side.
#include "workflow/LesionPairing.h"
#include "platform/core/CoreResult.h"

#include <QImage>
#include <QPolygonF>
#include <QString>
#include <array>
#include <vector>

namespace varnel {

// One mole as the suggestion sees it, in picture pixels (x right, y down, pixel centres).
struct SuggestionMole {
    double x = 0.0;
    double y = 0.0;
    double area = 0.0;  // pixels
};

// x' = m[0] x + m[1] y + m[2];  y' = m[3] x + m[4] y + m[5]
using AffineMap = std::array<double, 6>;

inline constexpr double EstimatedSideMM = 250.0;
inline constexpr double WorkingPixelsPerMM = 4.0;
inline constexpr int MaxWorkingSide = 1500;
inline constexpr int MinMoles = 5;
inline constexpr int MinMatches = 5;

// Pixels per millimetre of a picture of this size when its long side shows EstimatedSideMM.
double EstimatedPixelsPerMM(QSize size);

// The moles the detection accepts in `picture` (at `pixelsPerMM`), found on the reduced copy.
// A failed detection gives none and adds its text to `outcome` when given.
std::vector<SuggestionMole> DetectSuggestionMoles(const QImage& picture, double pixelsPerMM,
                                                  CoreResult* outcome = nullptr);

// Corresponding moles of two sets and the map between them.
struct MoleMatch {
    bool ok = false;                          // at least MinMatches consistent pairs
    AffineMap map{1, 0, 0, 0, 1, 0};          // baseline -> follow-up
    std::vector<std::array<int, 2>> pairs;    // (baseline index, follow-up index), consistent with map
    std::vector<double> residuals;            // distance of each mapped baseline mole to its partner
    double tolerance = 0.0;                   // pixels within which a mapped mole meets its partner
};
MoleMatch MatchMoles(const std::vector<SuggestionMole>& baseline, const std::vector<SuggestionMole>& followup);

// Why a fit is doubted; None when it looks like two photographs of one body region.
enum class FitDoubt { None, DefaultPlace, Scale, Mirror, Shear, NotSimilar };
// The doubt about a map alone (scale, mirror, shear).
FitDoubt CheckMap(const AffineMap& map);
// The doubt about the markers on the lesion page (layout of their combined picture). Flat
// triangles are not judged here (None): the transformation's own check refuses them.
FitDoubt CheckMarkerFit(const LesionMarkers& markers, const PairLayout& layout);

enum class SuggestionResult { Placed, NoPictures, TooFewMoles, NoConsistentFit };

struct MarkerSuggestion {
    SuggestionResult result = SuggestionResult::NoPictures;
    LesionMarkers markers{};        // combined-picture points, valid when Placed
    int molesBaseline = 0;
    int molesFollowup = 0;
    int matched = 0;
    AffineMap map{1, 0, 0, 0, 1, 0}; // baseline picture -> follow-up picture
    CoreResult detection;            // a failed detection's text (the caller shows it)
};

// The suggestion for the pictures of the lesion page. `cards` are the scale cards' outlines in
// the baseline's and the follow-up's picture pixels (empty: none): a mole found on a card (its
// printed marker) or under it (its centre or rim on the card) is no candidate, for the card
// lies elsewhere on the skin in each photograph and hides or cuts what is under it.
MarkerSuggestion SuggestMarkers(const LesionPictures& pictures, const std::array<QPolygonF, 2>& cards = {});
// Whether the mole's centre or rim (the circle of its area) lies on `card`; false for an empty card.
bool MoleOnCard(const SuggestionMole& mole, const QPolygonF& card);
// The same from the moles already found (picture pixels of each half).
MarkerSuggestion SuggestMarkersFromMoles(const std::vector<SuggestionMole>& baseline,
                                         const std::vector<SuggestionMole>& followup, const PairLayout& layout);

// What the status bar says about a suggestion, translated.
QString SuggestionMessage(const MarkerSuggestion& suggestion);

} // namespace varnel
