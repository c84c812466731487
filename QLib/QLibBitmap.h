#pragma once
// Bitmap helpers shared by the ROI classes. Bitmaps are QImage; "32 bits per pixel" is
// QImage::Format_RGB32, whose pixels are 0xffRRGGBB (bytes blue, green, red, 0xff). The library
// writes the top byte as 0xff so the picture stays opaque; it ignores that byte when reading.
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <vector>

// Switches a bitmap to 32 bits per pixel for the lifetime of the guard and restores its previous
// format afterwards (a bitmap that already has 4 bytes per pixel is left as it is).
class TQScopedFormat32 {
public:
    explicit TQScopedFormat32(QImage& bmp) : fBmp(bmp), fOld(bmp.format())
    {
        fSwitched = !bmp.isNull() && bmp.depth() != 32;
        if (fSwitched)
            fBmp.convertTo(QImage::Format_RGB32);
    }
    ~TQScopedFormat32()
    {
        if (fSwitched)
            fBmp.convertTo(fOld);
    }
    TQScopedFormat32(const TQScopedFormat32&) = delete;
    TQScopedFormat32& operator=(const TQScopedFormat32&) = delete;

private:
    QImage& fBmp;
    QImage::Format fOld;
    bool fSwitched = false;
};

// Table of writable 32-bit scanlines, built once.
inline std::vector<std::uint32_t*> ScanLines32(QImage& bmp)
{
    std::vector<std::uint32_t*> rows(static_cast<std::size_t>(bmp.height()));
    for (int y = 0; y < bmp.height(); ++y)
        rows[static_cast<std::size_t>(y)] = reinterpret_cast<std::uint32_t*>(bmp.scanLine(y));
    return rows;
}

// Draws the columns and rows of a maxX x maxY block at (X0, Y0) that fit into bmp; pixel(x, y)
// returns true and the 0x00RRGGBB colour to paint, or false to leave the bitmap pixel as it is.
// Negative origins are clipped as well.
template <class F>
void DrawBlock32(QImage& bmp, int X0, int Y0, int maxX, int maxY, F&& pixel)
{
    const int x0 = X0 < 0 ? -X0 : 0;
    const int y0 = Y0 < 0 ? -Y0 : 0;
    const int x1 = std::min(maxX, bmp.width() - X0);
    const int y1 = std::min(maxY, bmp.height() - Y0);
    if (x0 >= x1 || y0 >= y1)
        return;
    auto rows = ScanLines32(bmp);
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y) {
            std::uint32_t c;
            if (pixel(x, y, c))
                rows[static_cast<std::size_t>(Y0 + y)][X0 + x] = 0xFF000000u | c;
        }
}
