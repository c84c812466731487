#pragma once
// Which body region a photograph shows, told from its moles alone.
//
// A person who comes back for the next visit of a region brings a new photograph of the same
// skin. Its moles form the same constellation as those of the region's last photograph, seen
// at another turn, distance and position; the matcher of the marker suggestion
// (workflow/MarkerSuggestion.h) pairs such constellations. Each region's last photograph is
// matched against the new one, and a region is named only when all of these hold:
//  - both photographs show at least MinMoles moles, the matcher pairs at least
//    RecognitionMinMatches of them, and these are at least RecognitionMinShare of the moles of
//    the photograph with fewer;
//  - the map between the two is plausible for one body region (CheckMap: no mirror, scale
//    0.5 .. 2, little shear) and the paired moles meet it closely (median distance at most
//    RecognitionMaxResidual of the matcher's tolerance);
//  - no other region comes near: the next region's pairs are at most RecognitionMargin of
//    the named region's.
// A wrong region would file a visit under another body part, while a missed one only costs the
// person a click on Continue, so every rule leans towards naming none. On generated bodies the
// same skin pairs nearly every mole at a median distance of about 0.01 tolerances, while
// another body's moles pair 3 to 8 of 16 to 38 at 0.05 to 0.5: the limits lie between.
#include "platform/core/CoreResult.h"
#include "workflow/MarkerSuggestion.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

namespace varnel {

inline constexpr int RecognitionMinMatches = 8;
inline constexpr double RecognitionMinShare = 0.5;
inline constexpr double RecognitionMaxResidual = 0.35;
inline constexpr double RecognitionMargin = 0.6;

// A region that may be recognised, with its last photograph.
struct RegionCandidate {
    QString region;
    QString photograph;   // the file of the region's last photograph
    QDateTime lastVisit;  // when that photograph was taken
};

// How well one region's last photograph matches.
struct RegionScore {
    int moles = 0;        // moles found in the region's last photograph
    int matched = 0;      // pairs of the matcher
    double residual = 0;  // median distance of a paired mole to the map, in tolerances
    bool plausible = false;  // the first two rules hold
};

struct RegionRecognition {
    std::optional<std::size_t> region;  // index into the candidates, when one is named
    int moles = 0;                      // moles found in the new photograph
    std::vector<RegionScore> scores;    // one per candidate
};

// The score of a region whose last photograph shows `last` against a photograph showing `moles`.
RegionScore ScoreRegion(const std::vector<SuggestionMole>& moles, const std::vector<SuggestionMole>& last);
// The decision over the scores (the third rule).
std::optional<std::size_t> ChooseRegion(const std::vector<RegionScore>& scores);

// The moles of a photograph as the recognition sees them (the marker suggestion's detection at
// the scale estimated from the picture's size). A failed detection adds its text to `outcome`.
std::vector<SuggestionMole> RecognitionMoles(const QImage& picture, CoreResult* outcome = nullptr);

// Recognises the region of `photograph` among the candidates. A candidate's photograph that
// cannot be read scores nothing.
RegionRecognition RecogniseRegion(const QImage& photograph, const std::vector<RegionCandidate>& candidates,
                                  CoreResult* outcome = nullptr);

} // namespace varnel
