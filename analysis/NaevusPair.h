#pragma once
// The result of the analysis: change scores, states and result rows.
//
// ConspicuityScore(n, p), lengths in mm, grey levels 0..255 (n the follow-up mole, p its
// partner or null):
//   cn = skin - mole brightness of n (not floored); dn = sqrt(4 area / pi);
//   with p: cp, dp likewise and m = (cn + cp) / 2; without: cp = dp = 0, m = cn - 10;
//   w = -2 exp(-0.1 m), written (1 - exp(-0.1 m)) * 2 - 2 (contrast correction of the diameters);
//   dp' = max(dp + w, 0); dn' = max(dn + w, 0); g = 0.1 max(cn - cp, 0) (darkening);
//   dp' < 1.5: score = dn' + g - 2.5 (new or formerly tiny mole),
//   otherwise: score = dn' + g - dp' - 1.0 (growth beyond 1 mm).
// A mole is conspicuous when its score >= the conspicuity limit of its run (equal counts).
//
// Exposure: two photographs weeks apart rarely have the same exposure. A photograph k times
// brighter shows every contrast k times larger (grey levels scale with the light, gamma keeps a
// factor a factor), which the skin-tone step cannot undo: it shifts the colours by an offset. So
// with a partner, cn is first taken at the partner's skin level:
//   sn = n.BrightnessSkin + shift, sp = p.BrightnessSkin - shift (each mole's surrounding skin as
//   its photograph showed it before the skin-tone step moved the baseline's grey levels up by
//   `shift` and the follow-up's down by it); cn = cn * (sp / sn) when both are positive.
// An unchanged mole in a brighter or darker follow-up then scores as in an equal one, a mole that
// darkened against its own skin still counts, and with equal skin levels (sp = sn) every number
// is the one of the formula above exactly.
//
// States (NaevusState) and their colours, platform colour values 0x00BBGGRR:
//   0 not assessed: black; 1 paired, unremarkable: green 0x00FF00; 2 conspicuous: red 0x0000FF;
//   3 without partner: blue 0xFF0000 in the baseline (a mole no longer found), red in the
//   follow-up (a new mole).
#include "platform/core/CoreResult.h"

#include <cstdint>
#include <memory>
#include <vector>

class TNaevus;
class TNaevusImage;

// One row of the two result lists: a baseline mole, a follow-up mole, or both. The moles point
// back to their row through TNaevus::Pair while the row lives.
class TNaevusPair {
public:
    // Both null is a programming error: the row stays empty and Outcome carries "Internal
    // error #19: Both instances of Naevus are Null." (AssessAll gathers it).
    TNaevusPair(TNaevus* naevusL, TNaevus* naevusR);
    ~TNaevusPair();
    TNaevusPair(const TNaevusPair&) = delete;
    TNaevusPair& operator=(const TNaevusPair&) = delete;

    // Either mole is conspicuous at the current limit.
    bool IsSuspicious() const;
    // The row's sort key: the follow-up mole's score, else the baseline mole's (-1e100 unset).
    double ScoreSuspicious() const;

    TNaevus* NaevusL = nullptr;
    TNaevus* NaevusR = nullptr;
    varnel::CoreResult Outcome;
};

// The quantities of the change score of one follow-up mole n and its partner p (or null), named
// as in the formula above; the words of the results (ChangeWords.h) read them too.
struct TChangeMeasures {
    double cn = 0.0, cp = 0.0;    // contrasts (cn at the partner's skin level)
    double dn = 0.0, dp = 0.0;    // equivalent diameters in mm (dp 0 without a partner)
    double w = 0.0;               // contrast correction of the diameters
    double dnc = 0.0, dpc = 0.0;  // corrected diameters dn', dp'
    double g = 0.0;               // darkening term
    double Score = 0.0;
};

// skinToneShift: grey levels the skin-tone step added to the baseline and took from the follow-up.
TChangeMeasures ChangeMeasures(const TNaevus* n, const TNaevus* p, double skinToneShift = 0.0);
double ConspicuityScore(const TNaevus* n, const TNaevus* p, double skinToneShift = 0.0);

// What AssessAll leaves besides the moles' scores and states.
struct TAssessment {
    // The conspicuity slider runs from -SliderRange to SliderRange (at least 101), position 0.
    int SliderRange = 101;
    // In creation order: every accepted follow-up mole with its partner (or none), then every
    // accepted baseline mole without partner.
    std::vector<std::unique_ptr<TNaevusPair>> Pairs;
    // The rows' faults, in order.
    varnel::CoreResult Outcome;
};

// Preliminary states, change scores (written into both moles of a pair), the slider range and
// the rows, for the accepted moles of the two images.
TAssessment AssessAll(TNaevusImage& imageL, TNaevusImage& imageR, double skinToneShift = 0.0);

// After every change of the limit: states again, then every follow-up mole at or above the
// limit and its partner become conspicuous (state 2) and visible; the others are visible unless
// changedOnly. Baseline moles without partner keep their visibility.
void UpdateStates(TNaevusImage& imageL, TNaevusImage& imageR, bool changedOnly);

std::uint32_t StateColour(const TNaevus* naevus);

// The rows in the order the result lists show them: by score descending, rows of equal score in
// creation order (both lists therefore agree row by row).
std::vector<TNaevusPair*> ResultOrder(const std::vector<std::unique_ptr<TNaevusPair>>& pairs);
