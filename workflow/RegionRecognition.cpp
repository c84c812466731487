/*
 * Scores each candidate region by matching the moles of its last photograph against those of the
 * new photograph, and names one only when its score is plausible and no other region comes close.
 * RecogniseRegion detects the new photograph's moles once, then decodes each candidate's
 * photograph, detects its moles and passes both lists to ScoreRegion. ChooseRegion decides over
 * the collected scores. The scores keep one entry per candidate in candidate order, so the chosen
 * index points straight into the candidates.
 */
#include "workflow/RegionRecognition.h"

#include "workflow/ImageLoading.h"

#include <algorithm>

namespace varnel {

RegionScore ScoreRegion(const std::vector<SuggestionMole>& moles, const std::vector<SuggestionMole>& last)
{
    RegionScore score;
    // Set before the early return, so a region with too few moles still reports how many it has.
    score.moles = int(last.size());
    if (int(moles.size()) < MinMoles || int(last.size()) < MinMoles)
        return score;
    // The region's last photograph is the older one: its moles are mapped onto the new ones.
    const MoleMatch match = MatchMoles(last, moles);
    score.matched = int(match.pairs.size());
    // With no residuals, or a tolerance that is zero, negative or NaN (all of which fail the >
    // test), no median can be formed. The score keeps its pair count but stays implausible.
    if (match.residuals.empty() || !(match.tolerance > 0.0))
        return score;
    std::vector<double> r = match.residuals;
    // Partial sort to the middle element, which is the upper median: 5 residuals give index 2; 4
    // residuals give index 2, the larger of the two middle values.
    std::nth_element(r.begin(), r.begin() + std::ptrdiff_t(r.size() / 2), r.end());
    score.residual = r[r.size() / 2] / match.tolerance;
    // The share is measured against the photograph with fewer moles. For 10 and 20 moles, 8 pairs
    // meet 8 >= 0.5 * 10.
    const std::size_t fewer = std::min(moles.size(), last.size());
    score.plausible = match.ok && score.matched >= RecognitionMinMatches
        && score.matched >= RecognitionMinShare * double(fewer) && CheckMap(match.map) == FitDoubt::None
        && score.residual <= RecognitionMaxResidual;
    return score;
}

std::optional<std::size_t> ChooseRegion(const std::vector<RegionScore>& scores)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (scores[i].plausible && (!best || scores[i].matched > scores[*best].matched))
            best = i;
    if (!best)
        return std::nullopt;
    // Any other region, plausible or not, that pairs nearly as many moles makes the answer
    // doubtful: two regions may share a photograph's edge, or the constellation is a common one.
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (i != *best && scores[i].matched > RecognitionMargin * scores[*best].matched)
            return std::nullopt;
    return best;
}

std::vector<SuggestionMole> RecognitionMoles(const QImage& picture, CoreResult* outcome)
{
    return DetectSuggestionMoles(picture, EstimatedPixelsPerMM(picture.size()), outcome);
}

RegionRecognition RecogniseRegion(const QImage& photograph, const std::vector<RegionCandidate>& candidates,
                                  CoreResult* outcome)
{
    RegionRecognition result;
    const std::vector<SuggestionMole> moles = RecognitionMoles(photograph, outcome);
    result.moles = int(moles.size());
    for (const RegionCandidate& c : candidates) {
        RegionScore score;
        // With too few moles in the new photograph, no candidate is decoded. Every score stays at
        // its defaults, so ChooseRegion names none.
        if (int(moles.size()) >= MinMoles) {
            const DecodedPhotograph last = DecodePhotograph(c.photograph);
            if (last.status == DecodeStatus::Ok)
                score = ScoreRegion(moles, RecognitionMoles(last.picture, outcome));
        }
        result.scores.push_back(score);
    }
    result.region = ChooseRegion(result.scores);
    return result;
}

} // namespace varnel
