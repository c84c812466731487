/*
 * Binds TQImage to a picture control, keeps its bitmap in Format_RGB32, and keeps the scale
 * between bitmap and control in step with the control size. Methods that need a bitmap call
 * Control first. Control creates an owned offscreen control when none is bound, so FBMP is set
 * once it returns. The scale getters compare the control size with the cached size and recompute
 * only when it has changed.
 */
#include "QLib/QLibImage.h"

#include "QLib/QLibAssert.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {
constexpr const char* Path = "QLib/QImage";
} // namespace

void TQImage::SetControl(TQImageControl* control)
{
    FImage = control;
    QLIB_ASSERT(FImage != 0, Path);
    // The picture is checked before it is taken, because the later methods dereference FBMP.
    QLIB_ASSERT_TEXT(FImage->Picture() != nullptr, "FImage->Picture != 0", Path);
    FBMP = FImage->Picture();
    if (!FBMP->isNull() && FBMP->format() != QImage::Format_RGB32)
        FBMP->convertTo(QImage::Format_RGB32);
    // The cached size and the scale are refreshed for the newly bound control.
    UpdateScale();
}

TQImageControl* TQImage::Control()
{
    if (!FImage) {
        OwnedImage = std::make_unique<TQOffscreenImageControl>();
        SetControl(OwnedImage.get());
    }
    return FImage;
}

void TQImage::UpdateScale()
{
    const QSize size = FImage ? FImage->ControlSize() : QSize();
    CachedWidth = size.width();
    CachedHeight = size.height();
    // Only a control with a parent and a positive size gives a ratio: a bitmap 800 wide in a
    // control 400 wide gives ScaleX 2.0. An offscreen control always gives 1.0.
    if (FImage && FBMP && FImage->HasParent() && size.width() > 0 && size.height() > 0) {
        ScaleX = static_cast<double>(FBMP->width()) / size.width();
        ScaleY = static_cast<double>(FBMP->height()) / size.height();
    } else {
        ScaleX = ScaleY = 1.0;
    }
}

double TQImage::GetScaleX()
{
    if (FImage && FImage->ControlSize() != QSize(CachedWidth, CachedHeight))
        UpdateScale();
    return ScaleX;
}

double TQImage::GetScaleY()
{
    if (FImage && FImage->ControlSize() != QSize(CachedWidth, CachedHeight))
        UpdateScale();
    return ScaleY;
}

void TQImage::Clear()
{
    Control();
    FBMP->fill(PlatformColorToRgb(BackgroundColor));
}

void TQImage::ClearBitmap()
{
    Control();
    *FBMP = QImage();
}

void TQImage::EnsureSize(int w, int h)
{
    Control();
    QLIB_ASSERT(FBMP != 0, Path);
    // When size and format already match there is nothing to do; otherwise a new black bitmap is
    // built.
    if (FBMP->width() == w && FBMP->height() == h && FBMP->format() == QImage::Format_RGB32)
        return;
    // Negative sizes become 0.
    QImage sized(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
    sized.fill(Qt::black);
    if (!FBMP->isNull()) {
        // Old pixels are copied row by row over the overlapping width and height. Growing 100x50
        // to 200x80 keeps the top-left 100x50 and leaves the rest black.
        const QImage old = FBMP->convertToFormat(QImage::Format_RGB32);
        const int cw = std::min(w, old.width());
        for (int y = 0; y < std::min(h, old.height()); ++y)
            std::memcpy(sized.scanLine(y), old.constScanLine(y), static_cast<std::size_t>(cw) * 4);
    }
    *FBMP = std::move(sized);
}

void TQImage::DrawCircle(int x, int y, int r, std::uint32_t colour)
{
    QLIB_ASSERT_TEXT(FBMP != nullptr, "Image != 0", Path);
    // A null bitmap cannot be painted on, so the method returns without drawing.
    if (FBMP->isNull())
        return;
    QPainter p(FBMP);
    p.setPen(QColor(PlatformColorToRgb(colour)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(x, y), r, r);
}

void TQImage::DrawCircleAndRepaint(int x, int y, int r, std::uint32_t colour)
{
    DrawCircle(x, y, r, colour);
    Repaint();
}

void TQImage::Repaint()
{
    if (FImage)
        FImage->Repaint();
}
