/*
 * Lays out the two photographs in the page pictures and maps photograph points into them.
 * ComputePairLayout must run first, because every conversion reads its factors and offset.
 */
#include "workflow/PairGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnel {

namespace {
// Halves to even. Coordinates beyond int (possible only for nonsense input) saturate instead of
// overflowing, and NaN gives 0.
int RoundEven(double v)
{
    const double r = std::nearbyint(v);
    if (!(r == r))
        return 0;
    // nearbyint rounds halves to even in the default rounding mode. The NaN test and the clamp
    // keep the cast to int defined.
    return static_cast<int>(std::clamp(r, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

int Saturated(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}

PairLayout ComputePairLayout(QSize baseline, QSize followup)
{
    PairLayout l;
    l.baseline = baseline;
    l.followup = followup;
    const qint64 p1 = qint64(baseline.width()) * baseline.height();
    const qint64 p2 = qint64(followup.width()) * followup.height();
    // When the pixel counts are equal, the follow-up stays the reference.
    l.baselineIsReference = p2 < p1;
    const QSize ref = l.baselineIsReference ? baseline : followup;
    const QSize other = l.baselineIsReference ? followup : baseline;
    l.cx = ref.width();
    l.cy = ref.height();
    l.offset = l.cx + l.gap;
    l.scaledL = baseline;
    l.scaledR = followup;
    if (baseline != followup && other.width() > 0 && other.height() > 0) {
        // Example: a 4000 x 3000 baseline outnumbers a 3000 x 2000 follow-up, so the baseline is
        // the reference. Then f = min(4000/3000, 3000/2000) = 1.333, and the follow-up is enlarged
        // and drawn 4000 x 2666 after truncation.
        const double f = std::min(double(l.cx) / other.width(), double(l.cy) / other.height());
        const QSize drawn(int(other.width() * f), int(other.height() * f));
        if (l.baselineIsReference) {
            l.scaleR = f;
            l.scaledR = drawn;
        } else {
            l.scaleL = f;
            l.scaledL = drawn;
        }
    }
    return l;
}

QPointF BaselineToPicture(const PairLayout& layout, QPointF photo)
{
    return photo * layout.scaleL;
}

QPointF FollowupToPicture(const PairLayout& layout, QPointF photo)
{
    return photo * layout.scaleR;
}

QPoint BaselineToCombined(const PairLayout& layout, QPointF photo)
{
    const QPointF p = BaselineToPicture(layout, photo);
    return {RoundEven(p.x()), RoundEven(p.y())};
}

QPoint FollowupToCombined(const PairLayout& layout, QPointF photo)
{
    const QPointF p = FollowupToPicture(layout, photo);
    // The offset is added in 64 bits after rounding, so only the sum saturates.
    return {Saturated(qint64(layout.offset) + RoundEven(p.x())), RoundEven(p.y())};
}

} // namespace varnel
