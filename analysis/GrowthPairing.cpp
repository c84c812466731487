/*
 * Links unpaired follow-up moles to unpaired baseline moles after the earlier matching.
 * PairAfterGrowth splits the follow-up moles into paired and lonely ones. Predict estimates each
 * lonely follow-up mole's baseline place from the shifts of its nearest pairs, or from its own
 * Translation when pairs are few. A mutual single-candidate test then decides which links form;
 * only Partner and tempint of the newly linked moles change.
 */
#include "analysis/GrowthPairing.h"

#include "analysis/NaevusImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Point {
    double x = 0, y = 0;
};

Point At(const TNaevus* n) { return {n->CMInMM_X(), n->CMInMM_Y()}; }

// The vector is taken by value because nth_element reorders it. For an even count the lower middle
// is chosen: {1,3,5,7} gives index (4-1)/2 = 1, so 3. It is never empty here, because n is at
// least MinNeighbourPairs.
double LowerMedian(std::vector<double> v)
{
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Where the skin of follow-up mole f lay in the baseline, from the pairs around it.
Point Predict(const TNaevus* f, const std::vector<const TNaevus*>& paired)
{
    const Point pf = At(f);
    // With too few pairs the neighbours say nothing reliable, so the field's Translation is used.
    if (static_cast<int>(paired.size()) < MinNeighbourPairs)
        return {pf.x + f->Translation->x, pf.y + f->Translation->y};
    std::vector<std::pair<double, std::size_t>> byDistance;
    byDistance.reserve(paired.size());
    for (std::size_t k = 0; k < paired.size(); ++k) {
        const Point q = At(paired[k]);
        byDistance.emplace_back(std::hypot(q.x - pf.x, q.y - pf.y), k);
    }
    const std::size_t n = std::min<std::size_t>(NeighbourPairs, byDistance.size());
    // Only the n nearest need ordering; equal distances fall back to the index k, so ties keep
    // list order.
    std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(n), byDistance.end());
    std::vector<double> sx, sy;
    for (std::size_t k = 0; k < n; ++k) {
        const TNaevus* g = paired[byDistance[k].second];
        // Every mole in paired has a Partner, so each shift runs from follow-up mole to baseline
        // partner.
        const Point a = At(g), b = At(g->Partner);
        sx.push_back(b.x - a.x);
        sy.push_back(b.y - a.y);
    }
    return {pf.x + LowerMedian(sx), pf.y + LowerMedian(sy)};
}

} // namespace

int PairAfterGrowth(TNaevusImage& imageL, TNaevusImage& imageR, double radiusMm)
{
    std::vector<const TNaevus*> paired;
    std::vector<TNaevus*> lonelyR, lonelyL;
    for (int i = 0; i < imageR.Count(); ++i) {
        TNaevus* f = imageR.Get(i);
        if (f->Partner)
            paired.push_back(f);
        else
            lonelyR.push_back(f);
    }
    for (int i = 0; i < imageL.Count(); ++i)
        if (!imageL.Get(i)->Partner)
            lonelyL.push_back(imageL.Get(i));
    // With either side empty, no candidate can exist.
    if (lonelyR.empty() || lonelyL.empty())
        return 0;

    // Candidate counts and, per mole, its one candidate (the last one seen).
    const double r2 = radiusMm * radiusMm;
    std::vector<int> countR(lonelyR.size(), 0), countL(lonelyL.size(), 0);
    // These hold the last candidate seen; they are meaningful only where the matching count is
    // exactly 1.
    std::vector<std::size_t> onlyR(lonelyR.size(), 0), onlyL(lonelyL.size(), 0);
    for (std::size_t a = 0; a < lonelyR.size(); ++a) {
        const Point p = Predict(lonelyR[a], paired);
        for (std::size_t b = 0; b < lonelyL.size(); ++b) {
            const Point q = At(lonelyL[b]);
            // Squared distances avoid the square root; a distance of exactly radiusMm still
            // counts.
            if ((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) <= r2) {
                ++countR[a];
                onlyR[a] = b;
                ++countL[b];
                onlyL[b] = a;
            }
        }
    }
    int formed = 0;
    for (std::size_t a = 0; a < lonelyR.size(); ++a) {
        if (countR[a] != 1)
            continue;
        const std::size_t b = onlyR[a];
        // The test is mutual: if two follow-up moles both predict near b, countL[b] is 2 and
        // neither links.
        if (countL[b] != 1 || onlyL[b] != a)
            continue;
        TNaevus* f = lonelyR[a];
        TNaevus* m = lonelyL[b];
        f->Partner = m;
        m->Partner = f;
        f->tempint = m->tempint = 1;
        ++formed;
    }
    return formed;
}
