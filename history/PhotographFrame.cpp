#include "history/PhotographFrame.h"

#include <cmath>

namespace varnel {

QPointF UnturnPoint(QPointF p, int angle, QSize decoded)
{
    const int turns = (((angle % 360) + 360) % 360) / 90;
    // Undo the last turn first. One clockwise turn of a picture w x h moves (x, y) to
    // (h - 1 - y, x); its inverse takes a point of the turned picture (width h) back to
    // (y, h - 1 - x).
    for (int t = turns; t > 0; --t) {
        // The width of the picture after t turns: the decoded height for odd t.
        const int turnedWidth = (t % 2 == 1) ? decoded.height() : decoded.width();
        p = QPointF(p.y(), turnedWidth - 1 - p.x());
    }
    return p;
}

std::optional<QPointF> CropToPhotograph(const CropFrame& f, bool followup, QPointF crop)
{
    QPointF picture = crop + QPointF(f.regionTopLeft);
    double scale = f.scaleFollowup;
    if (!followup) {
        // The baseline crop shows the warped baseline: follow-up picture pixel p shows baseline
        // picture pixel trafo^-1(p).
        const double det = f.a11 * f.a22 - f.a12 * f.a21;
        if (!std::isfinite(det) || std::abs(det) < 1e-12)
            return std::nullopt;
        const double x = picture.x() - f.tx, y = picture.y() - f.ty;
        picture = QPointF((f.a22 * x - f.a12 * y) / det, (-f.a21 * x + f.a11 * y) / det);
        scale = f.scaleBaseline;
    }
    if (!(scale > 0))
        return std::nullopt;
    const QPointF turned((picture.x() + 0.5) / scale - 0.5, (picture.y() + 0.5) / scale - 0.5);
    return UnturnPoint(turned, followup ? f.angleFollowup : f.angleBaseline,
                       followup ? f.photoFollowup : f.photoBaseline);
}

} // namespace varnel
