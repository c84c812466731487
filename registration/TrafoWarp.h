#pragma once
// The baseline picture brought into the geometry of the follow-up picture.
//
// WarpBaseline(baseline, trafo, size) returns a size.width() x size.height() 24-bit picture
// (QImage::Format_RGB888) in which follow-up pixel (x', y') shows baseline position
// trafo^-1(x', y'), i.e. baseline pixel (x, y) lands on (a11*x + a12*y + tx, a21*x + a22*y + ty).
// Pixel centres lie on integer coordinates in both pictures, so a baseline lesion at (x, y)
// appears at exactly trafo(x, y).
//
// Resampling: OpenCV warpAffine with INTER_CUBIC (bicubic, a = -0.75, sub-pixel positions in
// steps of 1/32), constant border. Everything the baseline does not cover shows the fill grey:
// #C8C8C8 at alpha 200 laid over the black of a new picture, i.e. round(200 * 200 / 255) = 157
// in every channel (#9D9D9D). Along the baseline's edge the bicubic kernel blends the picture
// into that grey over about two pixels.
//
// A null baseline, an empty size or a transformation that cannot be inverted (determinant 0,
// not finite) give a picture filled with the grey alone.
#include <QImage>
#include <QSize>

class TTrafo;

namespace varnel {

inline constexpr int WarpFillGrey = 157;

QImage WarpBaseline(const QImage& baseline, const TTrafo& trafo, QSize size);

// The rectangle `rect` of `picture` as a new 24-bit picture (Format_RGB888) of the rectangle's
// size; crop pixel (u, v) is picture pixel (rect.left() + u, rect.top() + v). Parts of the
// rectangle outside the picture come out black. A null picture or an empty rectangle give a
// null picture.
QImage CropPicture(const QImage& picture, const QRect& rect);

} // namespace varnel
