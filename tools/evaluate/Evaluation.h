#pragma once
// Scoring one analysis against the photograph generator's truth.
//
// Inputs are the three JSON files of one generated pair: truth.json (generator), crops.json and
// results.json (replay). Every true mole centre is carried into crop pixels first:
//   follow-up: scale_factor_followup * (x, y) - (left, top)
//   baseline:  trafo(scale_factor_baseline * (x, y)) - (left, top)
// (the baseline crop is cut from the baseline warped into the follow-up's picture). Positions
// outside the crop are out of the analysis and take no part in any figure.
//
// Figures (a detection "hits" a true mole when its centre lies within MatchRadiusMm of the true
// centre in the same image, or, for a detection marked cut_by_edge, anywhere on the true mole's
// disc, whose centre may lie outside the crop; each detection hits at most the nearest true
// mole):
//   detection sensitivity: true mole ends of at least MinDiameterMm found / all such ends;
//   detection precision:   accepted naevi within MatchRadiusMm of some true mole end (any size)
//                          / all accepted naevi;
//   pairing:               true moles present in both crops (unchanged, grown, darkened) of at
//                          least MinDiameterMm, both ends found and paired with each other
//                          / all such moles with both ends found;
//   change flags:          over true moles with a follow-up end found: expected "Check" for
//                          grown, darkened, new, "Ok" for unchanged; sensitivity = changed moles
//                          flagged / changed moles found, PPV = flagged changed / all flagged
//                          rows that hit a true mole (follow-up end);
//   area error:            |area_mm2 - pi d^2 / 4| / (pi d^2 / 4) for found ends of moles of at
//                          least MinAreaDiameterMm, reported as the median;
//   field error:           at every true mole of at least MinDiameterMm present in both crops
//                          whose follow-up end was found (paired or not): how far the
//                          analysis's displacement there (translation_mm of that naevus) is
//                          from the true one (true baseline centre minus true follow-up
//                          centre), in mm; median and worst;
//   diameter error:        |d - d_true| / d_true for found ends of moles of at least
//                          MinDiameterMm lying wholly in the crop, d = the naevus's equivalent
//                          diameter, d_true that of the end's area_px in its photograph's
//                          millimetres (the non-rigid stretch of the follow-up included);
//                          median and worst;
//   edge moles:            ends of at least MinDiameterMm not wholly in the crop whose centre
//                          lies at least EdgeInsetMm inside it: found / all; those whose rim
//                          is inside the crop add to the diameter error of the edge; those cut
//                          by the crop's edge count as marked when the naevus says cut_by_edge;
//   unchanged:             unchanged moles with both ends found and paired: shown "Check" at
//                          limit 0, and the largest relative diameter difference of the two ends;
//   split:                 moles of at least MinDiameterMm present in both crops with both ends
//                          found, neither paired: the
//                          result shows them as a new and a vanished mole (counted apart for
//                          grown and darkened moles).
// A true mole marked "under_card" (the scale card hides it in a photograph; the analysis leaves
// it out of both pictures) counts in none of these figures, but a naevus on it is no false
// detection.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace evaluate {

inline constexpr double MatchRadiusMm = 1.0;
inline constexpr double MinDiameterMm = 2.0;
inline constexpr double MinAreaDiameterMm = 3.0;
inline constexpr double FieldErrorNoteMm = 1.0;  // field errors above this are listed as misses
inline constexpr double EdgeInsetMm = 2.0;       // an edge mole's centre lies this far inside the crop
inline constexpr double DiameterNoteShare = 0.03; // diameter errors above this are listed as misses

// One found end's diameter against the truth, for the list of the worst (--list-diameters).
struct DiameterRow {
    QString label;             // "seed 8: followup mole 5" (the seed added by the caller)
    double trueMm = 0, measuredMm = 0;
    double Signed() const { return measuredMm / trueMm - 1; }
};

struct Counts {
    int truthEnds = 0, foundEnds = 0;         // sensitivity
    int accepted = 0, acceptedTrue = 0;       // precision
    int pairable = 0, paired = 0;             // pairing
    int changed = 0, changedFlagged = 0;      // flag sensitivity
    int flagged = 0, flaggedChanged = 0;      // flag PPV
    std::vector<double> areaErrors;           // relative, one per found end
    std::vector<double> fieldErrors;          // mm, one per mole in both crops with follow-up found
    int split = 0, splitChanged = 0;          // shown as new plus vanished (changed: grown, darkened)
    std::vector<double> diameterErrors;       // relative, one per found end wholly in the crop
    std::vector<DiameterRow> diameters;       // the same ends, named, with their sign
    int edgeEnds = 0, edgeFound = 0;          // ends near the crop's edge, centre inside
    std::vector<double> edgeDiameterErrors;   // relative, found edge ends whose rim is inside
    int cutEnds = 0, cutMarked = 0;           // found ends cut by the crop's edge; marked so
    int unchangedPaired = 0, unchangedChecked = 0;
    std::vector<double> unchangedDiameterDiffs; // |d_followup / d_baseline - 1| per unchanged pair
    // Not added up: this analysis's measured equivalent diameters by true mole id, for the
    // same-photograph figure of a chain.
    std::map<int, double> baselineDiameter, followupDiameter;
    std::vector<double> samePhotoDiffs;       // |a - b| / mean of one photograph measured twice
    QStringList misses;                        // one line per lost mole, false detection or wrong flag

    void Add(const Counts& other);
    double Sensitivity() const;
    double Precision() const;
    double Pairing() const;
    double FlagSensitivity() const;
    double FlagPpv() const;
    double MedianAreaError() const;
    double MedianFieldErrorMm() const;
    double WorstFieldErrorMm() const;
    double MedianDiameterError() const;
    double WorstDiameterError() const;
    double MedianSignedDiameterError() const; // below 0: outlines inside the true ones
    double EdgeSensitivity() const;
    double WorstSamePhotoDiff() const;
    QJsonObject ToJson() const;
};

// Scores one pair. False with `error` set when a file lacks what is needed.
bool Score(const QJsonObject& truth, const QJsonObject& crops, const QJsonObject& results, Counts& out,
           QString* error);

// The same photograph measured twice: as the follow-up of one comparison (`earlier`) and as the
// baseline of the next (`later`). Adds |a - b| / ((a + b) / 2) for every mole measured in both
// to later.samePhotoDiffs, and a miss line for differences above 2 %.
void CompareSamePhotograph(const Counts& earlier, Counts& later);

} // namespace evaluate
