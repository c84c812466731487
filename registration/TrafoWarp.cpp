#include "registration/TrafoWarp.h"

#include "registration/Trafo.h"

#include <QRect>
#include <QColor>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace varnel {

QImage WarpBaseline(const QImage& baseline, const TTrafo& trafo, QSize size)
{
    if (size.isEmpty())
        return QImage();
    QImage out(size, QImage::Format_RGB888);
    const double det = trafo.a11 * trafo.a22 - trafo.a12 * trafo.a21;
    const double all[] = {trafo.a11, trafo.a12, trafo.a21, trafo.a22, trafo.tx, trafo.ty, det};
    bool usable = det != 0.0 && !baseline.isNull();
    for (double v : all)
        usable = usable && std::isfinite(v);
    if (!usable) {
        out.fill(QColor(WarpFillGrey, WarpFillGrey, WarpFillGrey));
        return out;
    }
    // warpAffine writes every pixel (the fill grey where the baseline does not reach), so the
    // picture is not filled first.

    const QImage src = baseline.convertToFormat(QImage::Format_RGB888);
    const cv::Mat srcMat(src.height(), src.width(), CV_8UC3, const_cast<uchar*>(src.constBits()),
                         static_cast<size_t>(src.bytesPerLine()));
    cv::Mat dstMat(out.height(), out.width(), CV_8UC3, out.bits(), static_cast<size_t>(out.bytesPerLine()));
    const cv::Matx23d m(trafo.a11, trafo.a12, trafo.tx, trafo.a21, trafo.a22, trafo.ty);
    cv::warpAffine(srcMat, dstMat, m, dstMat.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                   cv::Scalar(WarpFillGrey, WarpFillGrey, WarpFillGrey));
    return out;
}

QImage CropPicture(const QImage& picture, const QRect& rect)
{
    if (picture.isNull() || rect.isEmpty())
        return QImage();
    QImage out(rect.size(), QImage::Format_RGB888);
    // A rectangle inside a 24-bit picture is a plain copy of its lines. (A new picture rather
    // than QImage::copy, which would carry the photograph's resolution into the crop's files.)
    if (picture.format() == QImage::Format_RGB888 && picture.rect().contains(rect)) {
        const std::size_t rowBytes = std::size_t(rect.width()) * 3;
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(out.scanLine(y), picture.constScanLine(rect.top() + y) + std::size_t(rect.left()) * 3, rowBytes);
        return out;
    }
    out.fill(Qt::black);
    const QRect inside = rect.intersected(picture.rect());
    if (inside.isEmpty())
        return out;
    const QImage part = picture.copy(inside).convertToFormat(QImage::Format_RGB888);
    const int dx = inside.left() - rect.left();
    const int dy = inside.top() - rect.top();
    const int rowBytes = part.width() * 3;
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(out.scanLine(y + dy) + dx * 3, part.constScanLine(y), static_cast<size_t>(rowBytes));
    return out;
}

} // namespace varnel
