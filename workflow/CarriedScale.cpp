/*
 * Carries the scale a previous visit measured onto this comparison's region pictures, and judges
 * it as the region page judges a typed width. CarryLastVisit multiplies the photograph's pixels
 * per millimetre by the baseline's resampling factor and by the transformation's linear scale. It
 * then takes the last region's four corners through the same turn, resampling and transformation
 * into a box clipped to the pictures. EvaluateCarriedRegion and CarriedWidthText turn a rectangle
 * width at that scale into a verdict and into the whole centimetres the width field shows.
 */
#include "workflow/CarriedScale.h"

#include "registration/Trafo.h"

#include <algorithm>
#include <cmath>

namespace varnel {

QPointF TurnPoint(QPointF p, int angle, QSize decoded)
{
    // Folds any angle into 0 to 359 before counting quarter turns, so -90 gives 270 and three
    // turns.
    const int turns = (((angle % 360) + 360) % 360) / 90;
    // One clockwise turn of a picture w x h moves (x, y) to (h - 1 - y, x).
    for (int t = 0; t < turns; ++t) {
        // Each turn swaps the sides, so odd turns use the decoded width as the height. A 100 x 50
        // picture uses 50 on its first turn and 100 on its second.
        const int height = (t % 2 == 0) ? decoded.height() : decoded.width();
        p = QPointF(height - 1 - p.y(), p.x());
    }
    return p;
}

std::optional<CarriedRegion> CarryLastVisit(const LastVisit& last, const TTrafo& trafo, const BaselineFrame& baseline,
                                            QSize pictureSize)
{
    const double det = trafo.a11 * trafo.a22 - trafo.a12 * trafo.a21;
    // For example, 10 pixels per mm, scale 0.5 and det 4 give 10 * 0.5 * 2 = 10.
    const double ppm = last.photoPixelsPerMm * baseline.scale * std::sqrt(std::abs(det));
    if (!(last.photoPixelsPerMm > 0) || !(baseline.scale > 0) || !std::isfinite(ppm) || !(ppm > 0)
        || std::abs(det) < 1e-12)
        return std::nullopt;
    CarriedRegion out;
    out.pixelsPerMm = ppm;
    // Turning needs the photograph's size; an unturned one does not.
    const bool turned = ((baseline.angle % 360) + 360) % 360 >= 90;
    if (!last.hasRegion || (turned && baseline.decoded.isEmpty()) || pictureSize.isEmpty())
        return out;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const QPointF& corner : last.regionCorners) {
        const QPointF turned = TurnPoint(corner, baseline.angle, baseline.decoded);
        // Scales about pixel edges, not centres: at scale 2, centre 0 goes to 0.5 and centre 1
        // goes to 2.5.
        const QPointF picture((turned.x() + 0.5) * baseline.scale - 0.5, (turned.y() + 0.5) * baseline.scale - 0.5);
        const double x = trafo.a11 * picture.x() + trafo.a12 * picture.y() + trafo.tx;
        const double y = trafo.a21 * picture.x() + trafo.a22 * picture.y() + trafo.ty;
        // A corner that maps to a non-finite point leaves the region empty but keeps the carried
        // scale.
        if (!std::isfinite(x) || !std::isfinite(y))
            return out;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    // The corners are pixel centres: the rectangle reaches half a pixel beyond them.
    const QRect box(QPoint(int(std::floor(left + 0.5)), int(std::floor(top + 0.5))),
                    QPoint(int(std::ceil(right - 0.5)), int(std::ceil(bottom - 0.5))));
    out.region = box.intersected(QRect(QPoint(0, 0), pictureSize));
    return out;
}

RegionScale EvaluateCarriedRegion(int rectWidthPx, double pixelsPerMm, double scaleFactorBaseline,
                                  double scaleFactorFollowup)
{
    using V = RegionScale::Verdict;
    RegionScale r;
    if (rectWidthPx == 0) {
        r.verdict = V::ZeroWidth;
        return r;
    }
    const double mm = double(rectWidthPx) / pixelsPerMm;
    if (!(pixelsPerMm > 0) || !std::isfinite(mm) || mm < 30 || mm > 2500) {
        r.verdict = V::OutOfRange;
        // The clamp keeps llround within long long for huge widths, such as those from a tiny
        // scale.
        r.widthMm = std::isfinite(mm) ? std::llround(std::clamp(mm, -1e12, 1e12)) : 0;
        return r;
    }
    r.widthMm = std::llround(mm);
    return JudgeRegionResolution(r, pixelsPerMm, scaleFactorBaseline, scaleFactorFollowup);
}

QString CarriedWidthText(int rectWidthPx, double pixelsPerMm)
{
    const double cm = double(rectWidthPx) / pixelsPerMm / 10.0;
    if (!(pixelsPerMm > 0) || !std::isfinite(cm) || rectWidthPx <= 0)
        return QString();
    return QString::number(std::max<long long>(1, std::llround(cm)));
}

} // namespace varnel
