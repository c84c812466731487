/*
 * Turns the two photographs into pictures of the layout's common size. A photograph is taken as it
 * is when the layout neither scales nor pads it; otherwise it is resampled onto black.
 */
#include "registration/PairPictures.h"

#include <QPainter>

namespace varnel {

QImage ResampleOntoBlack(const QImage& photo, QSize drawn, QSize size)
{
    QImage out(size, QImage::Format_RGB888);
    out.fill(Qt::black);
    // A null photo or an empty drawn size yields the plain black picture.
    if (photo.isNull() || drawn.isEmpty())
        return out;
    const QImage scaled = photo.convertToFormat(QImage::Format_RGB888)
                              .scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    // Source mode copies the scaled pixels over the black rather than blending them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, scaled);
    return out;
}

PairPictures BuildPairPictures(const QImage& baseline, const QImage& followup)
{
    PairPictures r;
    r.layout = ComputePairLayout(baseline.size(), followup.size());
    const QSize size(r.layout.cx, r.layout.cy);
    r.pictureL = r.layout.scaleL == 1.0 && baseline.size() == size
        ? baseline.convertToFormat(QImage::Format_RGB888)
        : ResampleOntoBlack(baseline, r.layout.scaledL, size);
    r.pictureR = r.layout.scaleR == 1.0 && followup.size() == size
        ? followup.convertToFormat(QImage::Format_RGB888)
        : ResampleOntoBlack(followup, r.layout.scaledR, size);
    return r;
}

} // namespace varnel
