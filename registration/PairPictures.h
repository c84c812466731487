#pragma once
// The two equal-sized pictures the lesion page makes from the two photographs and hands to the
// region page (layout: registration/PairGeometry.h).
//
// The reference photograph is taken as it is; the other one is resampled by the layout's factor
// to the integer parts of w*f x h*f (smooth area-averaging scaling, Qt's SmoothTransformation)
// and drawn at the top-left corner of a black cx x cy picture. Photographs of equal size are
// both taken as they are. Both pictures come out 24 bits per pixel (Format_RGB888).
#include "registration/PairGeometry.h"

#include <QImage>

namespace varnel {

struct PairPictures {
    PairLayout layout;
    QImage pictureL; // baseline
    QImage pictureR; // follow-up
};

PairPictures BuildPairPictures(const QImage& baseline, const QImage& followup);

// `photo` resampled to `drawn` at the top-left corner of a black `size` picture.
QImage ResampleOntoBlack(const QImage& photo, QSize drawn, QSize size);

} // namespace varnel
