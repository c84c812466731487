/*
 * Scores how each follow-up mole changed against its baseline partner, sets the moles' states,
 * colours and visibility, and builds and orders the result rows. AssessAll comes first. It resets
 * the states through PreliminaryStates, writes each follow-up mole's score into that mole and into
 * its partner, derives the slider range, and creates one row per follow-up mole and per unpaired
 * baseline mole. UpdateStates and ResultOrder only read the ScoreSuspicious values stored that
 * way. The moles' NaevusState, ScoreSuspicious, Visible and Pair fields are the state these
 * functions share.
 */
#include "analysis/NaevusPair.h"

#include "analysis/NaevusImage.h"
#include "platform/core/Translate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t Black = 0x000000, Green = 0x00FF00, Red = 0x0000FF, Blue = 0xFF0000;

// Positive when the mole is darker than its skin. A mole lighter than its skin gives a negative
// contrast.
double Contrast(const TNaevus* n) { return n->BrightnessSkin - n->Brightness; }
// Diameter of the circle with the same area: an area of pi mm² gives sqrt(4 pi / pi) = 2 mm.
double EquivalentDiameter(const TNaevus* n) { return std::sqrt(4.0 * n->AreaInMM() / M_PI); }

// Every state set earlier, including 2, is overwritten here. Paired baseline moles get state 1
// only through their follow-up partner in the first loop.
void PreliminaryStates(TNaevusImage& imageL, TNaevusImage& imageR)
{
    for (int i = 0; i < imageR.Count(); ++i) {
        TNaevus* n = imageR.Get(i);
        if (n->Partner) {
            n->NaevusState = 1;
            n->Partner->NaevusState = 1;
        } else {
            n->NaevusState = 3;
        }
    }
    for (int i = 0; i < imageL.Count(); ++i)
        if (!imageL.Get(i)->Partner)
            imageL.Get(i)->NaevusState = 3;
}

} // namespace

// The row registers itself in each non-null mole's Pair field.
TNaevusPair::TNaevusPair(TNaevus* naevusL, TNaevus* naevusR) : NaevusL(naevusL), NaevusR(naevusR)
{
    if (!NaevusL && !NaevusR)
        Outcome = varnel::CoreResult::Failed(_("Internal error #19: Both instances of Naevus are Null."));
    for (TNaevus* n : {NaevusL, NaevusR})
        if (n)
            n->Pair = this;
}

// Pair is cleared only while it still points at this row, so a row that has since taken over the
// mole keeps its link.
TNaevusPair::~TNaevusPair()
{
    for (TNaevus* n : {NaevusL, NaevusR})
        if (n && n->Pair == this)
            n->Pair = nullptr;
}

bool TNaevusPair::IsSuspicious() const
{
    return (NaevusL && NaevusL->IsConspicuous()) || (NaevusR && NaevusR->IsConspicuous());
}

// The -1e100 sentinel sorts last in ResultOrder, and AnalysisResultsJson writes it as null.
double TNaevusPair::ScoreSuspicious() const
{
    if (NaevusR)
        return NaevusR->ScoreSuspicious;
    return NaevusL ? NaevusL->ScoreSuspicious : -1e100;
}

// Worked example without a partner: cn = 40, area pi mm² (dn = 2), so m = 30 and w ≈ -0.0996. Then
// dnc ≈ 1.900, dpc = max(-0.0996, 0) = 0 < 1.5 and g = 4. The score is 1.900 + 4 - 2.5 ≈ 3.40.
TChangeMeasures ChangeMeasures(const TNaevus* n, const TNaevus* p, double skinToneShift)
{
    TChangeMeasures c;
    c.cn = Contrast(n);
    c.dn = EquivalentDiameter(n);
    double m = c.cn - 10.0;
    if (p) {
        // Example: skin 180 and 150 with shift 10 give skinN = 190 and skinP = 140, so cn is
        // multiplied by about 0.737. If either level is not positive, cn stays unscaled, so the
        // ratio can never divide by zero or flip sign.
        const double skinN = n->BrightnessSkin + skinToneShift, skinP = p->BrightnessSkin - skinToneShift;
        if (skinN > 0.0 && skinP > 0.0)
            c.cn *= skinP / skinN;
        c.cp = Contrast(p);
        c.dp = EquivalentDiameter(p);
        m = (c.cn + c.cp) / 2.0;
    }
    // w = -2 at m = 0 and tends to 0 as m grows: m = 40 gives w ≈ -0.037. A lighter-than-skin pair
    // (m < 0) gives w below -2.
    c.w = (1.0 - std::exp(-0.1 * m)) * 2.0 - 2.0;
    c.dpc = std::max(c.dp + c.w, 0.0);
    c.dnc = std::max(c.dn + c.w, 0.0);
    // A mole cut by the picture's edge shows only its part inside: its size says nothing about
    // growth, so such a pair is judged by its darkening alone.
    if (p && (n->CutByEdge || p->CutByEdge))
        c.dnc = c.dpc = std::min(c.dnc, c.dpc);
    // Without a partner cp is 0, so the whole contrast counts as darkening.
    c.g = 0.1 * std::max(c.cn - c.cp, 0.0);
    // Equal moles with a partner, cn = cp = 40 and dn = dp = 3, give dnc = dpc ≈ 2.963 and g = 0.
    // The score is then -1.0.
    c.Score = c.dpc < 1.5 ? c.dnc + c.g - 2.5 : c.dnc + c.g - c.dpc - 1.0;
    return c;
}

double ConspicuityScore(const TNaevus* n, const TNaevus* p, double skinToneShift)
{
    return ChangeMeasures(n, p, skinToneShift).Score;
}

TAssessment AssessAll(TNaevusImage& imageL, TNaevusImage& imageR, double skinToneShift)
{
    TAssessment out;
    PreliminaryStates(imageL, imageR);
    // Starting at -1 and 1 keeps SliderRange at least ceil(100) + 1 = 101. A widest score of ±2.5
    // gives 251.
    double lo = -1.0, hi = 1.0;
    for (int i = 0; i < imageR.Count(); ++i) {
        TNaevus* n = imageR.Get(i);
        // Only follow-up moles are scored here. An unpaired baseline mole's ScoreSuspicious is not
        // written by this loop.
        const double s = ConspicuityScore(n, n->Partner, skinToneShift);
        n->ScoreSuspicious = s;
        if (n->Partner)
            n->Partner->ScoreSuspicious = s;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    out.SliderRange = static_cast<int>(std::ceil(std::max(std::abs(lo), std::abs(hi)) * 100.0)) + 1;
    // The baseline side of these rows is null for new moles. Unpaired baseline moles follow as
    // rows with no follow-up mole.
    for (int i = 0; i < imageR.Count(); ++i)
        out.Pairs.push_back(std::make_unique<TNaevusPair>(imageR.Get(i)->Partner, imageR.Get(i)));
    for (int i = 0; i < imageL.Count(); ++i)
        if (!imageL.Get(i)->Partner)
            out.Pairs.push_back(std::make_unique<TNaevusPair>(imageL.Get(i), nullptr));
    for (const auto& row : out.Pairs)
        out.Outcome.Take(row->Outcome);
    return out;
}

void UpdateStates(TNaevusImage& imageL, TNaevusImage& imageR, bool changedOnly)
{
    PreliminaryStates(imageL, imageR);
    for (int i = 0; i < imageR.Count(); ++i) {
        TNaevus* n = imageR.Get(i);
        // The limit is read from the follow-up image. A score equal to it, such as 0.5 at limit
        // 0.5, counts as conspicuous.
        const bool conspicuous = n->ScoreSuspicious >= imageR.ConspicuityLimit;
        for (TNaevus* m : {n, n->Partner}) {
            if (!m)
                continue;
            if (conspicuous)
                m->NaevusState = 2;
            // Both moles of a pair get the same visibility. Unpaired baseline moles are never
            // reached, so their Visible stays as it was.
            m->Visible = conspicuous || !changedOnly;
        }
    }
}

std::uint32_t StateColour(const TNaevus* naevus)
{
    switch (naevus->NaevusState) {
    case 1:
        return Green;
    case 2:
        return Red;
    case 3:
        // State 3 is blue only for a mole whose owner is named "NIL". A mole without an owner, or
        // with any other owner, is red.
        return naevus->Owner && naevus->Owner->Name == QStringLiteral("NIL") ? Blue : Red;
    default:
        return Black;
    }
}

// The returned pointers do not own the rows and stay valid only while `pairs` holds them.
// stable_sort keeps rows of equal score in creation order.
std::vector<TNaevusPair*> ResultOrder(const std::vector<std::unique_ptr<TNaevusPair>>& pairs)
{
    std::vector<TNaevusPair*> rows;
    rows.reserve(pairs.size());
    for (const auto& p : pairs)
        rows.push_back(p.get());
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TNaevusPair* a, const TNaevusPair* b) { return a->ScoreSuspicious() > b->ScoreSuspicious(); });
    return rows;
}
