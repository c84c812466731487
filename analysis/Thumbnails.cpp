/*
 * Renders the square thumbnails and close-ups of the result lists. Each thumbnail ends in
 * FitIntoSquare, which centres a picture inside a white square with a one-pixel border.
 * MoleThumbnail draws the mole itself. PlaceholderThumbnail cuts the other image around the spot
 * the displacement field predicts for a missing partner. Any failure yields a blank white square.
 */
#include "analysis/Thumbnails.h"

#include "analysis/NaevusImage.h"
#include "registration/Displacement.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace varnel {

// Example with s = 130 and a 200 x 100 picture: fw = 130 and fh = 65, drawn at (1, 33) in a 132 x
// 132 square.
QImage FitIntoSquare(const QImage& picture, int s)
{
    QImage square(s + 2, s + 2, QImage::Format_RGB32);
    square.fill(Qt::white);
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return square;
    const int fw = h < w ? s : s * w / h;
    const int fh = h < w ? s * h / w : s;
    QPainter p(&square);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect((s - fw) / 2 + 1, (s - fh) / 2 + 1, fw, fh), picture);
    return square;
}

QImage CloseUpPicture(const QImage& picture, QPointF centre, double halfSide, int side)
{
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(QColor(0xC8, 0xC8, 0xC8));
    if (picture.isNull() || halfSide <= 0 || side <= 0)
        return out;
    // Example: halfSide 50 and side 200 give a scale of 2. The transform order puts `centre` at
    // the middle of the output.
    const double scale = side / (2.0 * halfSide);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Picture pixel (x, y) lands at ((x - centre.x + halfSide) * scale, ...).
    p.translate(side / 2.0, side / 2.0);
    p.scale(scale, scale);
    p.translate(-centre);
    // Only the part that shows, with a pixel of margin for the smoothing.
    const QRect part = QRect(QPoint(int(std::floor(centre.x() - halfSide)) - 1, int(std::floor(centre.y() - halfSide)) - 1),
                             QPoint(int(std::ceil(centre.x() + halfSide)) + 1, int(std::ceil(centre.y() + halfSide)) + 1))
                       & picture.rect();
    if (!part.isEmpty())
        p.drawImage(QPointF(part.topLeft()), picture.copy(part));
    return out;
}

QImage MoleThumbnail(const TNaevus& naevus, std::uint32_t colour, int s)
{
    QImage picture;
    // If MakeThumbnail fails, the result is a blank white square.
    if (!naevus.MakeThumbnail(picture, 20.0, true, colour, s))
        return FitIntoSquare(QImage(), s);
    return FitIntoSquare(picture, s);
}

QImage PlaceholderThumbnail(const TNaevus& naevus, const TNaevusImage& other, TDisplacement* field, bool naevusIsBaseline,
                            double pixelsPerMM, int s)
{
    if (!other.Image || other.Image->maxX <= 0 || other.Image->maxY <= 0)
        return FitIntoSquare(QImage(), s);
    int dx = 0, dy = 0;
    if (field) {
        // The displacement is looked up at the truncated centre, while the estimate starts from
        // the rounded centre. Example: centre (100.6, 50.5) with d = (3, -2) for a baseline mole
        // gives (104, 48).
        const auto d = field->GetDisplacement(static_cast<int>(std::trunc(naevus.CMInPixel->x)),
                                              static_cast<int>(std::trunc(naevus.CMInPixel->y)));
        dx = d.dx;
        dy = d.dy;
    }
    const int sign = naevusIsBaseline ? 1 : -1;
    const double ex = std::clamp(std::nearbyint(naevus.CMInPixel->x) + sign * dx, 0.0, double(other.Image->maxX - 1));
    const double ey = std::clamp(std::nearbyint(naevus.CMInPixel->y) + sign * dy, 0.0, double(other.Image->maxY - 1));
    // The half side is at least 20 mm in pixels and widens to half the mole's colour patch. At 10
    // px/mm with a 500 x 300 patch, a = 250.
    int a = static_cast<int>(std::trunc(pixelsPerMM * 20));
    if (naevus.Colour)
        a = std::max({a, naevus.Colour->maxX / 2, naevus.Colour->maxY / 2});
    // A QRect built from two corner points includes both, so it is 2a + 1 pixels wide before being
    // clipped to the picture.
    const QRect wanted(QPoint(int(std::trunc(ex - a)), int(std::trunc(ey - a))), QPoint(int(std::trunc(ex + a)), int(std::trunc(ey + a))));
    const QRect cut = wanted & QRect(0, 0, other.Image->maxX, other.Image->maxY);
    if (cut.isEmpty())
        return FitIntoSquare(QImage(), s);
    const TQROIRGB part(other.Image.get(), cut.x(), cut.y(), cut.width(), cut.height());
    return FitIntoSquare(part.ToBitmap(), s);
}

} // namespace varnel
