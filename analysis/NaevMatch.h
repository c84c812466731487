#pragma once
// Pairing the moles of the follow-up photograph with those of the baseline.
//
// TNMLocal::PairNaevi(radiusMm), on a matcher made for the follow-up image:
//  1. every accepted follow-up mole f_i predicts its baseline position in mm as its centre plus
//     its Translation (written beforehand from the displacement field);
//  2. the baseline's acceptance is lowered to odds 1.2 for this run (paired moles always stay);
//  3. tempint = 0 on every accepted mole of both images; existing Partner links stay;
//  4. cost_k = squared distance in mm^2 between prediction k mod d and baseline mole k div d
//     (d follow-up and e baseline moles, k = 0 .. d*e-1);
//  5. (cost, k) is sorted with the program's quicksort, which fixes the order of equal costs;
//  6. walking from the smallest cost while cost <= radiusMm^2 (equal still counts), a pair is
//     formed when neither mole has a partner yet: links both ways, tempint = 1 on both;
//  7. StoreState; 8. the baseline's acceptance goes back to 1.5: moles between 1.2 and 1.5
//     stay accepted only when they were paired.
// Greedy nearest-first, not an optimal assignment.
#include "QLib/QLibGeometry.h"
#include "platform/core/CoreResult.h"

#include <map>
#include <memory>

class TNaevus;
class TNaevusImage;

// One mole's matching state, as StoreState keeps it and RestoreState puts it back.
struct TNaevusMatchingProps {
    TQPointDouble MatchPoint;
    TQPointDouble Translation;
    int tempint = 0;
    TNaevus* Partner = nullptr;
    bool Accepted = false;
};

class TNaevMatch {
public:
    // The partner image is the image's Partner at this moment; without one, Outcome carries
    // "Internal error #29: No corresponding Image" (for the caller to show) and running the
    // matcher pairs nothing.
    explicit TNaevMatch(TNaevusImage* image);
    virtual ~TNaevMatch() = default;
    TNaevMatch(const TNaevMatch&) = delete;
    TNaevMatch& operator=(const TNaevMatch&) = delete;

    // Called at the end of every matching run; keeps nothing here.
    virtual void StoreState() {}
    // Clears the matching data of both images and forgets the snapshots.
    virtual void ResetMatching();
    // Puts every snapshot back into its mole and moves the moles into the lists their flags say.
    virtual void RestoreState();
    virtual void PairNaevi(double radiusMm) = 0;

    TNaevusImage* OwnImage = nullptr;
    TNaevusImage* PartnerImage = nullptr;
    varnel::CoreResult Outcome;
    std::map<TNaevus*, std::unique_ptr<TNaevusMatchingProps>> States;
};

class TNMLocal : public TNaevMatch {
public:
    using TNaevMatch::TNaevMatch;
    void PairNaevi(double radiusMm) override;
};
