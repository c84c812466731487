/*
 * Base matcher holding both images and a snapshot map; TNMLocal pairs follow-up moles with
 * baseline moles greedily by predicted distance. PairNaevi needs each mole's Translation written
 * beforehand. It widens the baseline's acceptance so that weaker baseline moles can pair, then
 * restores it, so weak moles left unpaired drop out again.
 */
#include "analysis/NaevMatch.h"

#include "analysis/NaevusImage.h"
#include "analysis/QuickSort.h"
#include "platform/core/Translate.h"

#include <vector>

namespace {
constexpr double WidenedAcceptance = 1.2;
} // namespace

// The partner image is read once, here; a later change of image->Partner does not reach this
// matcher.
TNaevMatch::TNaevMatch(TNaevusImage* image) : OwnImage(image), PartnerImage(image ? image->Partner : nullptr)
{
    if (!PartnerImage)
        Outcome = varnel::CoreResult::Failed(_("Internal error #29: No corresponding Image"));
}

void TNaevMatch::ResetMatching()
{
    if (OwnImage)
        OwnImage->ResetMatches();
    if (PartnerImage)
        PartnerImage->ResetMatches();
    States.clear();
}

void TNaevMatch::RestoreState()
{
    for (const auto& [naevus, props] : States) {
        naevus->MatchPoint->Assign(&props->MatchPoint);
        naevus->Translation->Assign(&props->Translation);
        naevus->tempint = props->tempint;
        naevus->Partner = props->Partner;
        naevus->Accepted = props->Accepted;
    }
    // Moles are moved into the lists their restored Accepted flags name.
    if (OwnImage)
        OwnImage->SyncListsWithFlags();
    if (PartnerImage)
        PartnerImage->SyncListsWithFlags();
}

void TNMLocal::PairNaevi(double radiusMm)
{
    if (!OwnImage || !PartnerImage)
        return;
    // Predictions are taken before the baseline's acceptance changes.
    const int d = OwnImage->Count();
    std::vector<double> px(static_cast<std::size_t>(d)), py(static_cast<std::size_t>(d));
    for (int i = 0; i < d; ++i) {
        const TNaevus* f = OwnImage->Get(i);
        px[static_cast<std::size_t>(i)] = f->CMInMM_X() + f->Translation->x;
        py[static_cast<std::size_t>(i)] = f->CMInMM_Y() + f->Translation->y;
    }

    PartnerImage->ApplyFindThreshold(WidenedAcceptance, true);
    for (TNaevusImage* image : {OwnImage, PartnerImage})
        for (int i = 0; i < image->Count(); ++i)
            image->Get(i)->tempint = 0;

    const int e = PartnerImage->Count();
    // The product is computed in long long against int overflow. With d = 2 and e = 3 there are 6
    // costs, and k = 5 stands for follow-up 5 mod 2 = 1 and baseline 5 div 2 = 2.
    const long long n = static_cast<long long>(d) * e;
    std::vector<double> cost(static_cast<std::size_t>(n));
    std::vector<long long> index(static_cast<std::size_t>(n));
    for (long long k = 0; k < n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k % d);
        const TNaevus* b = PartnerImage->Get(static_cast<int>(k / d));
        const double dx = px[i] - b->CMInMM_X(), dy = py[i] - b->CMInMM_Y();
        cost[static_cast<std::size_t>(k)] = dx * dx + dy * dy;
        index[static_cast<std::size_t>(k)] = k;
    }
    // Skipped when empty, since the upper bound n - 1 would be -1.
    if (n > 0)
        QuickSortByKey(cost.data(), index.data(), 0, static_cast<int>(n - 1));

    const double limit = radiusMm * radiusMm;
    // The costs are sorted, so the walk stops at the first one over the limit.
    for (long long s = 0; s < n && cost[static_cast<std::size_t>(s)] <= limit; ++s) {
        const long long k = index[static_cast<std::size_t>(s)];
        TNaevus* f = OwnImage->Get(static_cast<int>(k % d));
        TNaevus* b = PartnerImage->Get(static_cast<int>(k / d));
        // Greedy: the nearest pair claims both moles, and later costs involving either mole are
        // skipped.
        if (f->Partner || b->Partner)
            continue;
        f->Partner = b;
        b->Partner = f;
        f->tempint = b->tempint = 1;
    }
    StoreState();
    // The threshold is restored only after StoreState, so the snapshot reflects the widened
    // acceptance.
    PartnerImage->ApplyFindThreshold(TNaevusImage::AcceptanceThreshold, true);
}
