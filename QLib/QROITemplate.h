#pragma once
// TQROITemplate<T>: an ROI with a value matrix g of element type T beside its mask l.
//
// Generic value arithmetic (used as is by the floating-point ROI; the grey ROI overrides it
// with its byte rules): SubG g -= src.g, AddG g += src.g, MulG g *= src.g, MulScalarG g *= m,
// AddScalarG / SubScalarG g +/-= value, NegateG g = -g. Binary operations need equal sizes
// (assertion "maxX == ptemp->maxX && maxY == ptemp->maxY"); where both masks are set (or all)
// the value is computed, elsewhere this ROI's l is cleared.
// MinMaxG scans columns outer, rows inner; the positional forms report the first minimum and
// the first maximum in that order (a later equal value does not replace them).
#include "QLib/QLibAssert.h"
#include "QLib/QLibBitmap.h"
#include "QLib/QLibResample.h"
#include "QLib/QROIL.h"

#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

inline constexpr const char* QROITemplatePath = "QLib/QROITemplate";

// Reads a bitmap as grey: 32- and 24-bit bitmaps byte-wise (channel 1 red, 2 green, 3 blue,
// otherwise (R+G+B) div 3), any other format through its decoded colour with the same rule.
// Calls put(x, y, value), columns outer.
template <class F>
void QLibReadGrey(const QImage& bmp, int channel, F&& put)
{
    const int w = bmp.width(), h = bmp.height();
    auto grey = [channel](int r, int gr, int b) {
        switch (channel) {
        case 1: return r;
        case 2: return gr;
        case 3: return b;
        default: return (r + gr + b) / 3;
        }
    };
    std::vector<const uchar*> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<std::size_t>(y)] = bmp.constScanLine(y);
    const QImage::Format f = bmp.format();
    const bool bgra = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
    const bool rgb = f == QImage::Format_RGB888;
    const bool bgr = f == QImage::Format_BGR888;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const uchar* row = rows[static_cast<std::size_t>(y)];
            if (bgra) {
                const uchar* p = row + 4 * x;
                put(x, y, grey(p[2], p[1], p[0]));
            } else if (rgb) {
                const uchar* p = row + 3 * x;
                put(x, y, grey(p[0], p[1], p[2]));
            } else if (bgr) {
                const uchar* p = row + 3 * x;
                put(x, y, grey(p[2], p[1], p[0]));
            } else {
                const QRgb c = bmp.pixel(x, y);
                put(x, y, grey(qRed(c), qGreen(c), qBlue(c)));
            }
        }
}

template <class T>
class TQROITemplate : public TQROIL {
public:
    using ValueType = T;

    TQROITemplate() = default;
    TQROITemplate(const TQROITemplate& src) = default;
    TQROITemplate(int pmaxX, int pmaxY) : TQROIL(pmaxX, pmaxY) { g.Create(maxX, maxY); }
    TQROITemplate(const TQROITemplate* ptemp, int pX0, int pY0, int pmaxX, int pmaxY)
        : TQROIL(ptemp, pX0, pY0, pmaxX, pmaxY)
    {
        g.Create(maxX, maxY);
        for (int x = 0; x < maxX; ++x)
            std::memcpy(g[x], ptemp->g[pX0 + x] + pY0, static_cast<std::size_t>(maxY) * sizeof(T));
    }

    bool Assign(const TQDataObject* src) override
    {
        const auto* s = dynamic_cast<const TQROITemplate*>(src);
        if (!s) {
            TQDataObject::Assign(src);
            return false;
        }
        TQROIL::Assign(src);
        g.CopyFrom(s->g);
        return true;
    }

    std::unique_ptr<TQROIL> NewSameClass(int pmaxX, int pmaxY) const override
    {
        return std::make_unique<TQROITemplate>(pmaxX, pmaxY);
    }

    void SetSize(int pmaxX, int pmaxY) override
    {
        TQROIL::SetSize(pmaxX, pmaxY);
        g.Create(maxX, maxY);
    }

    void Resize(int newMaxX, int newMaxY, int interp) override
    {
        const bool known = CheckResize(newMaxX, newMaxY, interp);
        TQMatrix<unsigned char> nl(newMaxX, newMaxY);
        TQMatrix<T> ng(newMaxX, newMaxY);
        if (!known) {
            nl.Fill(0);
            ng.Fill(T{});
        } else {
            const TQResampleAxis ax(maxX, newMaxX, interp), ay(maxY, newMaxY, interp);
            ForEachResampleTarget(ax, ay, true, [&](int i, int j, int x0, int x1, double wa, double wb, int y0, int y1, double va, double vb) {
                if (interp == 1) {
                    nl[i][j] = l[x0][y0];
                    ng[i][j] = g[x0][y0];
                    return;
                }
                nl[i][j] = QBilinearAt(l, x0, x1, y0, y1, wa, wb, va, vb) != 0.0 ? 1 : 0;
                ng[i][j] = FromInterpolated(QBilinearAt(g, x0, x1, y0, y1, wa, wb, va, vb));
            });
        }
        l = std::move(nl);
        g = std::move(ng);
        maxX = newMaxX;
        maxY = newMaxY;
    }

    // New size (trunc(maxX*fx + 0.5), trunc(maxY*fy + 0.5)), at least 1.
    void ResizeFactors(double fx, double fy, int interp) override
    {
        Resize(std::max(1, static_cast<int>(maxX * fx + 0.5)), std::max(1, static_cast<int>(maxY * fy + 0.5)), interp);
    }

    // ---- value operations ------------------------------------------------------------------

    // this[x][y] = src[sx][sy] for l and g.
    virtual void CopyPixel(const TQROITemplate* src, int x, int y, int sx, int sy)
    {
        l[x][y] = src->l[sx][sy];
        g[x][y] = src->g[sx][sy];
    }

    // CopyOverlap through CopyPixel: l and g (and colour) where the source is set, or all.
    virtual void PasteOverlap(const TQROITemplate* src, bool all)
    {
        QLibForEachOverlap(*this, *src, [&](int x, int y, int sx, int sy) {
            if (src->l[sx][sy] != 0 || all)
                CopyPixel(src, x, y, sx, sy);
        });
    }

    virtual void FillG(T value, bool all)
    {
        if (all) {
            g.Fill(value);
            return;
        }
        ForEachPixel(all, [&](int x, int y) { g[x][y] = value; });
    }

    // Smallest and largest g under the mask (or all); false when no pixel qualifies.
    virtual bool MinMaxG(T& min, T& max, bool all) const
    {
        int a, b, c, d;
        return MinMaxG(min, max, a, b, c, d, all);
    }
    virtual bool MinMaxG(T& min, T& max, int& minPosX, int& minPosY, int& maxPosX, int& maxPosY, bool all) const
    {
        bool found = false;
        min = max = T{};
        minPosX = minPosY = maxPosX = maxPosY = -1;
        ForEachPixel(all, [&](int x, int y) {
            const T v = g[x][y];
            if (!found || v < min) {
                min = v;
                minPosX = x;
                minPosY = y;
            }
            if (!found || v > max) {
                max = v;
                maxPosX = x;
                maxPosY = y;
            }
            found = true;
        });
        return found;
    }
    // Positions as points in ROI coordinates ((-1, -1) when no pixel qualifies).
    virtual bool MinMaxG(T& min, T& max, QPoint& minPos, QPoint& maxPos, bool all) const
    {
        int a, b, c, d;
        const bool r = MinMaxG(min, max, a, b, c, d, all);
        minPos = QPoint(a, b);
        maxPos = QPoint(c, d);
        return r;
    }

    virtual void NegateG(bool all)
    {
        ForEachPixel(all, [&](int x, int y) { g[x][y] = static_cast<T>(-g[x][y]); });
    }
    virtual void SubG(const TQROITemplate* ptemp, bool all)
    {
        Combine(ptemp, all, QROITemplatePath, [&](int x, int y) { g[x][y] = g[x][y] - ptemp->g[x][y]; });
    }
    virtual void AddG(const TQROITemplate* ptemp, bool all)
    {
        Combine(ptemp, all, QROITemplatePath, [&](int x, int y) { g[x][y] = g[x][y] + ptemp->g[x][y]; });
    }
    virtual void AddScalarG(double value, bool all)
    {
        ForEachPixel(all, [&](int x, int y) { g[x][y] = static_cast<T>(g[x][y] + value); });
    }
    virtual void SubScalarG(double value, bool all)
    {
        ForEachPixel(all, [&](int x, int y) { g[x][y] = static_cast<T>(g[x][y] - value); });
    }
    virtual bool MulG(const TQROITemplate* ptemp, bool all)
    {
        Combine(ptemp, all, QROITemplatePath, [&](int x, int y) { g[x][y] = g[x][y] * ptemp->g[x][y]; });
        return true;
    }
    virtual bool MulScalarG(double mult, bool all)
    {
        QLIB_ASSERT(mult > 0.0, QROITemplatePath);
        ForEachPixel(all, [&](int x, int y) { g[x][y] = static_cast<T>(g[x][y] * mult); });
        return true;
    }

    // Sizes the ROI to the bitmap, sets the whole mask and reads one grey value per pixel:
    // channel 1 red, 2 green, 3 blue, anything else the integer mean (R+G+B)/3. X0, Y0 stay.
    virtual void LoadFromBitmap(const QImage* pBMP, int channel)
    {
        QLIB_ASSERT(pBMP != 0, QROITemplatePath);
        SetSize(pBMP->width(), pBMP->height());
        FillL(1);
        QLibReadGrey(*pBMP, channel, [&](int x, int y, int v) { g[x][y] = static_cast<T>(v); });
    }

    // Maps [min, max] of g under the mask linearly onto [newMin, newMax] for the masked pixels
    // (grey: truncated toward zero). False, nothing changed, when newMin >= newMax or min >= max.
    virtual bool StretchG(double newMin, double newMax)
    {
        if (newMin >= newMax)
            return false;
        T min, max;
        if (!MinMaxG(min, max, false) || !(min < max))
            return false;
        const double range = static_cast<double>(max) - static_cast<double>(min);
        ForEachPixel(false, [&](int x, int y) {
            const double v = (static_cast<double>(g[x][y]) - min) * (newMax - newMin) / range + newMin;
            g[x][y] = FromInterpolated(v);
        });
        return true;
    }

    TQMatrix<T> g;

protected:
    // A computed double stored as T: integers are truncated toward zero, doubles kept.
    static T FromInterpolated(double v)
    {
        if constexpr (std::is_integral_v<T>)
            return static_cast<T>(static_cast<long long>(v));
        else
            return static_cast<T>(v);
    }

    void ShiftMatrices(int dx, int dy, int newMaxX, int newMaxY) override
    {
        g = QShiftMatrix(g, maxX, maxY, dx, dy, newMaxX, newMaxY);
        TQROIL::ShiftMatrices(dx, dy, newMaxX, newMaxY);
    }

    // f(x, y) for every pixel with l set (or every pixel), columns outer.
    template <class F>
    void ForEachPixel(bool all, F&& f) const
    {
        for (int x = 0; x < maxX; ++x) {
            const unsigned char* lc = l[x];
            for (int y = 0; y < maxY; ++y)
                if (all || lc[y] != 0)
                    f(x, y);
        }
    }

    // The binary-operation frame: equal sizes asserted; f where both masks are set (or all),
    // l cleared elsewhere.
    template <class F>
    void Combine(const TQROIL* ptemp, bool all, const char* path, F&& f)
    {
        QLIB_ASSERT_TEXT(maxX == ptemp->maxX && maxY == ptemp->maxY,
                         "maxX == ptemp->maxX && maxY == ptemp->maxY", path);
        for (int x = 0; x < maxX; ++x)
            for (int y = 0; y < maxY; ++y) {
                if (all || (l[x][y] != 0 && ptemp->l[x][y] != 0))
                    f(x, y);
                else
                    l[x][y] = 0;
            }
    }
};
