/*
 * Builds the side-by-side view of a baseline and a follow-up photograph and keeps its lesion
 * markers inside it. CombinePictures takes its sizes from ComputePairLayout: equal pictures are
 * only made 24-bit, otherwise the non-reference one is area-resampled and padded on a black cx by
 * cy canvas. When asked, both are then pasted into one combined picture, the right one at
 * `offset`. The marker helpers confine each end to its own side: end 0 runs from 0 to
 * BaselineMaxX, end 1 from offset to the combined width. FitMarkers passes the three point pairs
 * to the transformation fit.
 */
#include "workflow/LesionPairing.h"

#include "registration/Trafo.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varnel {

namespace {

// Returns the picture as it is when it is already RGB888, so the scan-line copies below can count
// 3 bytes per pixel.
QImage to24(const QImage& picture)
{
    return picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
}

// `picture` (24 bits) at the top-left corner of a black w x h picture.
QImage onBlack(const QImage& picture, int w, int h)
{
    QImage out(w, h, QImage::Format_RGB888);
    out.fill(Qt::black);
    // Copies only what fits in both. For example, a 100 x 50 picture on a 120 x 60 canvas copies
    // 50 rows of 300 bytes and leaves the rest black.
    const int rows = std::min(h, picture.height());
    const int bytes = 3 * std::min(w, picture.width());
    for (int y = 0; y < rows; ++y)
        std::memcpy(out.scanLine(y), picture.constScanLine(y), std::size_t(bytes));
    return out;
}

void copyInto(QImage& target, const QImage& source, int x0)
{
    const int rows = std::min(target.height(), source.height());
    // Copies are limited to the width left after x0. For a target 200 wide, x0 150 and a source
    // 100 wide, only 50 pixels (150 bytes) are copied; when x0 reaches the width, bytes is not
    // positive and nothing is copied.
    const int bytes = 3 * std::min(source.width(), target.width() - x0);
    for (int y = 0; y < rows && bytes > 0; ++y)
        std::memcpy(target.scanLine(y) + 3 * x0, source.constScanLine(y), std::size_t(bytes));
}

} // namespace

QImage ResampleArea(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.width() <= 0 || size.height() <= 0)
        return QImage();
    const QImage src = to24(picture);
    QImage out(size, QImage::Format_RGB888);
    // Both Mats wrap the QImage buffers without copying, with bytesPerLine as their step because
    // QImage rows are padded. dst already has the target size and type, so resize writes straight
    // into `out`.
    const cv::Mat in(src.height(), src.width(), CV_8UC3, const_cast<uchar*>(src.constBits()), std::size_t(src.bytesPerLine()));
    cv::Mat dst(out.height(), out.width(), CV_8UC3, out.bits(), std::size_t(out.bytesPerLine()));
    cv::resize(in, dst, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    return out;
}

bool CombinePictures(const QImage& baseline, const QImage& followup, LesionPictures& out, bool withCombined)
{
    if (baseline.isNull() || followup.isNull())
        return false;
    LesionPictures r;
    r.layout = ComputePairLayout(baseline.size(), followup.size());
    const PairLayout& l = r.layout;
    if (baseline.size() == followup.size()) {
        r.pictureL = to24(baseline);
        r.pictureR = to24(followup);
    } else if (l.baselineIsReference) {
        r.pictureL = to24(baseline);
        r.pictureR = onBlack(ResampleArea(followup, l.scaledR), l.cx, l.cy);
    } else {
        r.pictureL = onBlack(ResampleArea(baseline, l.scaledL), l.cx, l.cy);
        r.pictureR = to24(followup);
    }
    if (withCombined) {
        r.combined = QImage(l.combinedWidth(), l.combinedHeight(), QImage::Format_RGB888);
        r.combined.fill(Qt::black);
        copyInto(r.combined, r.pictureL, 0);
        copyInto(r.combined, r.pictureR, l.offset);
    }
    out = std::move(r);
    return true;
}

LesionMarkers DefaultMarkers(const PairLayout& layout)
{
    const int cx = layout.cx;
    const int cy = layout.cy;
    const int o = layout.offset;
    return {{
        {QStringLiteral("A"), QPoint(cx / 4, cy / 4), QPoint(o + cx / 4, cy / 4)},
        {QStringLiteral("B"), QPoint(3 * cx / 4, cy / 2), QPoint(o + 3 * cx / 4, cy / 2)},
        {QStringLiteral("C"), QPoint(cx / 2, 3 * cy / 4), QPoint(o + cx / 2, 3 * cy / 4)},
    }};
}

// The last column of the left side. For example, offset 1010 and gap 10 give 999, so the gap stays
// free of end 0.
int BaselineMaxX(const PairLayout& layout)
{
    return layout.offset - layout.gap - 1;
}

QPointF ClampMarkerEnd(const PairLayout& layout, int end, const QPointF& p)
{
    const double lo = end == 0 ? 0.0 : double(layout.offset);
    const double hi = end == 0 ? double(BaselineMaxX(layout)) : double(layout.combinedWidth());
    // The max keeps clamp's rule lo <= hi even when a layout leaves no room.
    return QPointF(std::clamp(p.x(), lo, std::max(lo, hi)), std::clamp(p.y(), 0.0, double(layout.combinedHeight())));
}

void ConstrainMarkerDrag(const PairLayout& layout, const QPointF from[2], QPointF to[2], bool moved0, bool moved1)
{
    if (moved0 && moved1) {
        // The whole marker moves: one shift for both ends, cut back so that each stays home.
        // Both ends start inside, so a zero shift is allowed for each; cutting the shift back
        // towards zero for the second end therefore keeps it allowed for the first.
        QPointF shift = to[0] - from[0];
        // For example, end 0 starts at x 990 with BaselineMaxX 999 and a shift of +20. The wanted
        // 1010 is clamped to 999, so the shift drops to 9 for both ends.
        for (int end = 0; end < 2; ++end) {
            const QPointF wanted = from[end] + shift;
            shift += ClampMarkerEnd(layout, end, wanted) - wanted;
        }
        to[0] = from[0] + shift;
        to[1] = from[1] + shift;
        return;
    }
    if (moved0)
        to[0] = ClampMarkerEnd(layout, 0, to[0]);
    if (moved1)
        to[1] = ClampMarkerEnd(layout, 1, to[1]);
}

bool FitMarkers(TTrafo& trafo, const LesionMarkers& markers, int offset)
{
    double v[12];
    for (int i = 0; i < 3; ++i) {
        v[4 * i + 0] = markers[std::size_t(i)].p0.x();
        v[4 * i + 1] = markers[std::size_t(i)].p0.y();
        // The right ends are moved back by offset into the follow-up picture's own coordinates, so
        // Fit gets x0, y0, x1, y1 for each of the three markers.
        v[4 * i + 2] = markers[std::size_t(i)].p1.x() - offset;
        v[4 * i + 3] = markers[std::size_t(i)].p1.y();
    }
    return trafo.Fit(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]).ok;
}

} // namespace varnel
