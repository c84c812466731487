#pragma once
// Thumbnails of the result lists and the report.
//
// FitIntoSquare(picture, s): a white (s + 2) x (s + 2) bitmap with the picture stretched to
// (s, s * h div w) when h < w, else (s * w div h, s), its top-left at
// ((s - w') div 2 + 1, (s - h') div 2 + 1).
// MoleThumbnail: MakeThumbnail of the mole (20 mm about its centre, contour in `colour`), fitted.
// PlaceholderThumbnail: for a mole whose partner is missing, the other picture cut around where
// the partner should be (the mole's centre rounded, halves to even, plus the displacement for a
// baseline mole, minus it for a follow-up mole, clamped into the picture), at least
// trunc(20 * ppmm) about it, without contour, fitted.
// CloseUpPicture: the square of half side `halfSide` pixels about `centre`, scaled to side x side,
// #C8C8C8 where it passes the picture's edge (so both pictures of a pair keep one scale).
#include <QImage>
#include <QPointF>
#include <cstdint>

class TDisplacement;
class TNaevus;
class TNaevusImage;

namespace varnel {

inline constexpr int ThumbSize = 130;

QImage FitIntoSquare(const QImage& picture, int s);
QImage CloseUpPicture(const QImage& picture, QPointF centre, double halfSide, int side);
QImage MoleThumbnail(const TNaevus& naevus, std::uint32_t colour, int s = ThumbSize);
QImage PlaceholderThumbnail(const TNaevus& naevus, const TNaevusImage& other, TDisplacement* field, bool naevusIsBaseline,
                            double pixelsPerMM, int s = ThumbSize);

} // namespace varnel
