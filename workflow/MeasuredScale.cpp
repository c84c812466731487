/*
 * Turns detected scale cards into a pixels-per-millimetre scale for the region page's pictures and
 * applies it. CombineCardScales gives the scale that EvaluateMeasuredRegion checks and
 * MeasuredWidthText shows, and CardDisagreementText words a mismatch between the two cards. The
 * two outline helpers carry card corners into the crops or into the lesion-page pictures. All
 * geometry goes through the PairLayout factors; the baseline also goes through the transformation.
 */
#include "workflow/MeasuredScale.h"

#include "platform/core/Translate.h"
#include "registration/Trafo.h"

#include <QLocale>
#include <cmath>

namespace varnel {

CardScales CombineCardScales(const ScaleCardFind& baseline, const ScaleCardFind& followup, const PairLayout& layout,
                             const TTrafo& trafo)
{
    CardScales s;
    // The square root of the absolute determinant is the affine part's mean linear scale: a
    // uniform 0.5 scaling has determinant 0.25 and gives 0.5. A degenerate matrix gives 0 and
    // leaves fromBaseline at 0.
    const double linear = std::sqrt(std::abs(trafo.a11 * trafo.a22 - trafo.a12 * trafo.a21));
    if (baseline.trusted && linear > 0.0)
        s.fromBaseline = baseline.pixelsPerMm * layout.scaleL * linear;
    if (followup.trusted)
        s.fromFollowup = followup.pixelsPerMm * layout.scaleR;
    s.pixelsPerMm = s.fromFollowup > 0.0 ? s.fromFollowup : s.fromBaseline;
    return s;
}

RegionScale EvaluateMeasuredRegion(int rectWidthPx, double pixelsPerMm, double scaleFactorBaseline,
                                   double scaleFactorFollowup)
{
    using V = RegionScale::Verdict;
    RegionScale r;
    if (rectWidthPx == 0) {
        r.verdict = V::ZeroWidth;
        return r;
    }
    // The negated comparison also rejects NaN, and isfinite rejects infinity.
    if (!(pixelsPerMm > 0.0) || !std::isfinite(pixelsPerMm)) {
        r.verdict = V::InvalidSize;
        return r;
    }
    // A negative width gives a negative value here and so ends as OutOfRange. For example, 900 px
    // at 3.6 px/mm is 250 mm.
    r.widthMm = std::llround(rectWidthPx / pixelsPerMm);
    if (r.widthMm < 30 || r.widthMm > 2500) {
        r.verdict = V::OutOfRange;
        return r;
    }
    return JudgeRegionResolution(r, pixelsPerMm, scaleFactorBaseline, scaleFactorFollowup);
}

QString MeasuredWidthText(int rectWidthPx, double pixelsPerMm)
{
    if (!(pixelsPerMm > 0.0) || !std::isfinite(pixelsPerMm) || rectWidthPx <= 0)
        return QString();
    // The millimetres are divided by ten and rounded to whole centimetres: 900 px at 3 px/mm is
    // 300 mm, shown as "30".
    return QString::number(std::llround(rectWidthPx / pixelsPerMm / 10.0));
}

QString CardDisagreementText(const CardScales& scales)
{
    if (!scales.disagree())
        return QString();
    const QLocale locale;
    return _("The scale cards of the two photographs disagree with the lesion markers by %1 %: the baseline's card "
             "gives %2 and the follow-up's %3 pixels per millimetre of the region. Check the markers, and that both "
             "cards lay flat on the skin.")
        .arg(locale.toString(std::abs(scales.disagreement()) * 100.0, 'f', 0), locale.toString(scales.fromBaseline, 'f', 1),
             locale.toString(scales.fromFollowup, 'f', 1));
}

QPolygonF CardAreaInCrop(const ScaleCardFind& card, bool followup, const PairLayout& layout, const TTrafo& trafo,
                         const QRect& region)
{
    QPolygonF area;
    if (!card.found)
        return area;
    for (const QPointF& p : card.card) {
        QPointF q;
        if (followup) {
            q = p * layout.scaleR;
        } else {
            const QPointF b = p * layout.scaleL;
            // The point is brought to the baseline picture's scale, then through the affine part
            // and offset into the follow-up picture's geometry. Unlike CombineCardScales, a card
            // that is found but not trusted is still drawn.
            q = QPointF(trafo.a11 * b.x() + trafo.a12 * b.y() + trafo.tx, trafo.a21 * b.x() + trafo.a22 * b.y() + trafo.ty);
        }
        area << q - QPointF(region.topLeft());
    }
    return area;
}

std::array<QPolygonF, 2> CardsInPictures(const ScaleCardFind& baseline, const ScaleCardFind& followup,
                                         const PairLayout& layout)
{
    std::array<QPolygonF, 2> cards;
    for (int side = 0; side < 2; ++side) {
        const ScaleCardFind& card = side == 0 ? baseline : followup;
        if (!card.found)
            continue;
        const double factor = side == 0 ? layout.scaleL : layout.scaleR;
        for (const QPointF& p : card.card)
            cards[std::size_t(side)] << p * factor;
    }
    return cards;
}

} // namespace varnel
