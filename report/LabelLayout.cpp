/*
 * Places labels on a picture so that none leaves it or comes within the gap of another, shrinking
 * all of them together when needed. LayOutLabels tries scale 1, then 0.8 times the previous scale.
 * At each scale every label tries its preferred box, then the ring places around its anchor found
 * by RingPlace, and on the last scale a grid search by NearestFreePlace. Each accepted box joins
 * the placed list that Apart checks later labels against, so earlier labels win their places.
 */
#include "report/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnel {

namespace {

constexpr double ShrinkFactor = 0.8;
constexpr int RingsInBoxHeights = 4;

// Growing the box by the gap on all sides demands gap free pixels between boxes: with gap 3, a box
// ending at x = 9 clears one starting at 13 but not one starting at 12.
bool Apart(const QRect& box, const std::vector<QRect>& placed, int gap)
{
    const QRect grown = box.adjusted(-gap, -gap, gap, gap);
    for (const QRect& other : placed)
        if (!other.isEmpty() && grown.intersects(other))
            return false;
    return true;
}

// Any anchor counts, the label's own included.
bool CoversAnAnchor(const QRect& box, const std::vector<TLabelRequest>& labels)
{
    for (const TLabelRequest& l : labels)
        if (box.contains(l.Anchor))
            return true;
    return false;
}

QRect MovedInside(QRect box, QSize picture)
{
    // A box larger than the picture lands at 0 and still overflows; the callers' containment test
    // then rejects it.
    box.moveLeft(std::clamp(box.left(), 0, std::max(0, picture.width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0, std::max(0, picture.height() - box.height())));
    return box;
}

// The places around the anchor at distance r, in the order they are tried.
std::vector<QPoint> RingCorners(QPoint a, QSize s, int r)
{
    // The order is below right, below left, above right, above left, then right, left, above and
    // below, each centred on the anchor.
    const int w = s.width(), h = s.height();
    return {QPoint(a.x() + r, a.y() + r),         QPoint(a.x() - r - w, a.y() + r),     QPoint(a.x() + r, a.y() - r - h),
            QPoint(a.x() - r - w, a.y() - r - h), QPoint(a.x() + r, a.y() - h / 2),     QPoint(a.x() - r - w, a.y() - h / 2),
            QPoint(a.x() - w / 2, a.y() - r - h), QPoint(a.x() - w / 2, a.y() + r)};
}

// The first free place on the rings around the label's anchor, or an empty box.
QRect RingPlace(const TLabelRequest& label, QSize size, QSize picture, const std::vector<QRect>& placed,
                const std::vector<TLabelRequest>& labels, int gap)
{
    const QRect whole(QPoint(0, 0), picture);
    // The first ring lies at the larger offset of the preferred box from the anchor, at least 1: a
    // preferred box 6 right and 4 down starts at 6.
    const int offset = std::max({1, label.Preferred.x() - label.Anchor.x(), label.Preferred.y() - label.Anchor.y()});
    const int step = std::max(1, size.height() / 2);
    // For a 20-pixel-high label starting at offset 6, the rings at 6, 16, ..., 86 give nine rings
    // of eight places each.
    const int reach = offset + RingsInBoxHeights * size.height();
    // The first pass refuses boxes that cover any anchor; the second allows them.
    for (const bool avoidAnchors : {true, false})
        for (int r = offset; r <= reach; r += step)
            for (const QPoint& corner : RingCorners(label.Anchor, size, r)) {
                const QRect box = MovedInside(QRect(corner, size), picture);
                if (whole.contains(box) && Apart(box, placed, gap) && !(avoidAnchors && CoversAnAnchor(box, labels)))
                    return box;
            }
    return QRect();
}

// The free place of the whole picture whose centre lies nearest the anchor, or an empty box.
QRect NearestFreePlace(const TLabelRequest& label, QSize size, QSize picture, const std::vector<QRect>& placed, int gap)
{
    const int step = std::max(1, size.height() / 4);
    QRect best;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The grid steps by a quarter of the label height; the strict comparison keeps the first of
    // equally near boxes in row order.
    for (int y = 0; y + size.height() <= picture.height(); y += step)
        for (int x = 0; x + size.width() <= picture.width(); x += step) {
            const QRect box(QPoint(x, y), size);
            const double dx = box.center().x() - label.Anchor.x(), dy = box.center().y() - label.Anchor.y();
            const double distance = dx * dx + dy * dy;
            if (distance < bestDistance && Apart(box, placed, gap)) {
                best = box;
                bestDistance = distance;
            }
        }
    return best;
}

} // namespace

QSize ScaledLabelSize(QSize size, double scale)
{
    if (size.isEmpty())
        return size;
    // Rounded up and at least 1: 50 x 17 at scale 0.8 gives 40 x 14.
    return QSize(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))));
}

TLabelLayout LayOutLabels(QSize picture, const std::vector<TLabelRequest>& labels, int gap, int minHeight)
{
    TLabelLayout layout;
    const QRect whole(QPoint(0, 0), picture);
    int fullHeight = 0;
    for (const TLabelRequest& l : labels)
        fullHeight = std::max(fullHeight, l.Size.height());
    for (double scale = 1.0;; scale *= ShrinkFactor) {
        // The last scale is the one after which labels would fall below minHeight: for height 20
        // and minimum 12, scales 1 and 0.8 go on and 0.64 is last, since 0.64 x 20 x 0.8 = 10.24.
        const bool last = fullHeight * scale * ShrinkFactor < minHeight;
        layout.Scale = scale;
        layout.Boxes.assign(labels.size(), QRect());
        std::vector<QRect> placed;
        bool complete = true;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const TLabelRequest& label = labels[i];
            const QSize size = ScaledLabelSize(label.Size, scale);
            // An empty label keeps an empty box and does not count against completeness.
            if (size.isEmpty())
                continue;
            QRect box(label.Preferred, size);
            if (!whole.contains(box) || !Apart(box, placed, gap))
                box = RingPlace(label, size, picture, placed, labels, gap);
            if (box.isEmpty() && last)
                box = NearestFreePlace(label, size, picture, placed, gap);
            if (box.isEmpty()) {
                complete = false;
                // Before the last scale, one failure abandons the whole scale; on the last scale
                // the other labels are still placed and this one stays empty.
                if (!last)
                    break;
                continue;
            }
            layout.Boxes[i] = box;
            placed.push_back(box);
        }
        if (complete || last)
            return layout;
    }
}

} // namespace varnel
