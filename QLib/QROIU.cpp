/*
 * Implements the 8-bit grey ROI's drawing, row-ordered text export and byte arithmetic on g.
 * Binary operations run through Combine, which asserts equal sizes and clears l wherever the two
 * masks are not both set. AddG, MulG and MulScalarG rescale their results so they stay within
 * 0..255 instead of wrapping.
 */
#include "QLib/QROIU.h"

#include "QLib/QLibText.h"

namespace {
constexpr const char* Path = "QLib/QROIU";
} // namespace

void TQROIU::DrawToBitmap(QImage* pBMP, double, double)
{
    QLIB_ASSERT(pBMP != 0, Path);
    TQScopedFormat32 format(*pBMP);
    DrawBlock32(*pBMP, X0, Y0, maxX, maxY, [&](int x, int y, std::uint32_t& c) {
        // Multiplying by 0x010101 copies the grey byte into all three colour bytes, e.g. 0x80
        // becomes 0x808080.
        c = g[x][y] * 0x010101u;
        return l[x][y] != 0;
    });
}

bool TQROIU::Assign(const TQDataObject* src)
{
    // LUT is not copied.
    if (!dynamic_cast<const TQROIU*>(src)) {
        TQDataObject::Assign(src);
        return false;
    }
    return Base::Assign(src);
}

std::unique_ptr<TQROIL> TQROIU::NewSameClass(int pmaxX, int pmaxY) const
{
    return std::make_unique<TQROIU>(pmaxX, pmaxY);
}

bool TQROIU::SaveToTextFile(const QString& fileName) const
{
    QByteArray out("i\tj\tl\tg\n");
    // Rows are the outer loop here, so the file lists row by row, unlike ForEachPixel's column
    // order.
    for (int y = 0; y < maxY; ++y)
        for (int x = 0; x < maxX; ++x)
            out += QLibTextLine({x, y, l[x][y], g[x][y]});
    return QLibWriteTextFile(fileName, out);
}

void TQROIU::NegateG(bool all)
{
    ForEachPixel(all, [&](int x, int y) { g[x][y] = static_cast<unsigned char>(255 - g[x][y]); });
}

void TQROIU::SubG(const Base* ptemp, bool all)
{
    Combine(ptemp, all, Path, [&](int x, int y) {
        const int d = (static_cast<int>(g[x][y]) - static_cast<int>(ptemp->g[x][y])) / 2 + 128;
        g[x][y] = static_cast<unsigned char>(d & 255);
    });
}

void TQROIU::AddG(const Base* ptemp, bool all)
{
    QLIB_ASSERT_TEXT(maxX == ptemp->maxX && maxY == ptemp->maxY, "maxX == ptemp->maxX && maxY == ptemp->maxY", Path);
    // A private copy of ptemp's mask and g, so stretching it leaves ptemp itself unchanged.
    TQROIU other;
    other.TQROIL::Assign(ptemp);
    other.g.CopyFrom(ptemp->g);
    // StretchG returns without changing anything when min equals max, so values may still exceed
    // 127 and the min(255) below is still needed.
    StretchG(0, 127);
    other.StretchG(0, 127);
    Combine(ptemp, all, Path, [&](int x, int y) {
        g[x][y] = static_cast<unsigned char>(std::min(255, g[x][y] + other.g[x][y]));
    });
}

bool TQROIU::MulG(const Base* ptemp, bool all)
{
    QLIB_ASSERT_TEXT(maxX == ptemp->maxX && maxY == ptemp->maxY, "maxX == ptemp->maxX && maxY == ptemp->maxY", Path);
    unsigned char minA, maxA, minB, maxB;
    if (!MinMaxG(minA, maxA, all) || !ptemp->MinMaxG(minB, maxB, all))
        return false;
    // Example: minA 10, maxA 100, minB 2, maxB 3 give pmin 20 and pmax 300, so a product of 160
    // maps to 140*255/280 = 127.
    const long pmin = static_cast<long>(minA) * minB;
    const long pmax = static_cast<long>(maxA) * maxB;
    if (pmin == pmax)
        return false;
    Combine(ptemp, all, Path, [&](int x, int y) {
        const long p = static_cast<long>(g[x][y]) * ptemp->g[x][y];
        g[x][y] = static_cast<unsigned char>(std::clamp((p - pmin) * 255 / (pmax - pmin), 0L, 255L));
    });
    return true;
}

bool TQROIU::MulScalarG(double mult, bool all)
{
    QLIB_ASSERT(mult > 0.0, Path);
    unsigned char min, max;
    if (!MinMaxG(min, max, all))
        return false;
    // Example: mult 1.5 with min 10 and max 50 gives lo 15 and hi 75, so g 30 maps to
    // (45-15)*255/60 = 127.
    const long lo = static_cast<long>(mult * min);
    const long hi = static_cast<long>(mult * max);
    if (lo == hi)
        return false;
    ForEachPixel(all, [&](int x, int y) {
        const long v = static_cast<long>(mult * g[x][y]);
        g[x][y] = static_cast<unsigned char>(std::clamp((v - lo) * 255 / (hi - lo), 0L, 255L));
    });
    return true;
}

void TQROIU::AddScalarG(double value, bool all)
{
    ForEachPixel(all, [&](int x, int y) { g[x][y] = ClampByte(g[x][y] + value); });
}

void TQROIU::SubScalarG(double value, bool all)
{
    ForEachPixel(all, [&](int x, int y) { g[x][y] = ClampByte(g[x][y] - value); });
}
