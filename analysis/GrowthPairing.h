#pragma once
// Pairing after growth: the last step of the matching.
//
// The pairing by predicted position (TNMLocal, radius 5 mm) and the partner search both look
// where the displacement field puts a mole's old place. Where the field is off, or where a mole
// grew so that its detected centre moved, a mole that is still there can be left unpaired in both
// photographs; the result would then show it as a new mole plus a vanished one, which is plainly
// wrong for a mole that changed and must be compared with its old self.
//
// PairAfterGrowth(imageL, imageR, radiusMm), after TNMLocal and SearchPartner, on the accepted
// moles of both images (positions in mm, CMInMM_X/Y):
//  1. Prediction of each unpaired follow-up mole f: the moles of the NeighbourPairs pairs whose
//     follow-up moles lie nearest to f (ties in list order) show how the skin around f moved:
//     p(f) = f + the componentwise lower median of (baseline - follow-up) over them. With fewer
//     than MinNeighbourPairs pairs the field's own prediction is used: p(f) = f + f.Translation.
//  2. Candidates: f and an unpaired baseline mole b are candidates of each other when
//     |p(f) - b| <= radiusMm (equal counts).
//  3. f and b become partners (links both ways, tempint = 1) when b is f's only candidate and f
//     is b's only candidate. Anything ambiguous stays as it was.
// Returns the number of pairs formed. Nothing else changes: no mole is added, accepted or
// deselected, and moles that were paired keep their partners.
class TNaevusImage;

inline constexpr int NeighbourPairs = 4;
inline constexpr int MinNeighbourPairs = 2;

int PairAfterGrowth(TNaevusImage& imageL, TNaevusImage& imageR, double radiusMm);
