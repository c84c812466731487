#pragma once
// The region's scale measured by the scale card instead of a typed width.
//
// The region page's pictures are the follow-up photograph resampled by the layout's factor
// scaleR, and the baseline resampled by scaleL and laid over it through the transformation. So
// a card in the follow-up photograph gives the pictures  fromFollowup = card px/mm * scaleR,  and
// a card in the baseline gives  fromBaseline = card px/mm * scaleL * s,  s = sqrt|det A| the
// transformation's linear scale. Only trusted cards (found, not strongly oblique) count. The
// follow-up's card is used when there is one (it is in the pictures' own geometry), else the
// baseline's. With both, disagreement = fromFollowup / fromBaseline - 1: the two cards and the
// transformation tell one scale, and more than CardDisagreementLimit (3 %) apart one of them is
// wrong (a marker off its mole, a card held away from the skin, another print).
#include "workflow/PairGeometry.h"
#include "workflow/RegionScale.h"
#include "workflow/ScaleCard.h"

#include <QPolygonF>
#include <QRect>
#include <QString>
#include <array>

class TTrafo;

namespace varnel {

inline constexpr double CardDisagreementLimit = 0.03;

struct CardScales {
    double fromBaseline = 0.0;   // 0: no trusted card in the baseline
    double fromFollowup = 0.0;   // 0: none in the follow-up
    double pixelsPerMm = 0.0;    // the scale to use; 0: none
    bool both() const { return fromBaseline > 0.0 && fromFollowup > 0.0; }
    double disagreement() const { return both() ? fromFollowup / fromBaseline - 1.0 : 0.0; }
    bool disagree() const { return both() && std::abs(disagreement()) > CardDisagreementLimit; }
};

CardScales CombineCardScales(const ScaleCardFind& baseline, const ScaleCardFind& followup, const PairLayout& layout,
                             const TTrafo& trafo);

// The region step's checks for a measured scale: width in mm = rectangle width / scale, rounded,
// within 30 .. 2500 (else OutOfRange); then the same resolution checks as a typed width.
RegionScale EvaluateMeasuredRegion(int rectWidthPx, double pixelsPerMm, double scaleFactorBaseline,
                                   double scaleFactorFollowup);

// The width text the region's width dialog shows for a measured scale: whole centimetres.
QString MeasuredWidthText(int rectWidthPx, double pixelsPerMm);

// Said when the cards disagree (translated); empty when they agree or there are not two.
QString CardDisagreementText(const CardScales& scales);

// The card's area of each photograph in the crops of `region`: the follow-up's card scaled by
// scaleR, the baseline's scaled by scaleL and carried through the transformation; empty for a
// photograph without a card.
QPolygonF CardAreaInCrop(const ScaleCardFind& card, bool followup, const PairLayout& layout, const TTrafo& trafo,
                         const QRect& region);

// The cards' outlines in the pictures of the lesion page (the baseline's scaled by scaleL, the
// follow-up's by scaleR); empty for a photograph without a card.
std::array<QPolygonF, 2> CardsInPictures(const ScaleCardFind& baseline, const ScaleCardFind& followup,
                                         const PairLayout& layout);

} // namespace varnel
