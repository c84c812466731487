/*
 * Implements the mask-only region the other ROIs derive from: building and cutting out blocks,
 * drawing, resampling, borders and a mask algebra over l. AddBorder and RemoveBorder reach the
 * matrices only through the virtual ShiftMatrices, so a derived class that shifts its own matrices
 * there keeps them aligned with l. Columns are contiguous, so copies, shifts and fills work one
 * column at a time with memcpy or memset.
 */
#include "QLib/QROIL.h"

#include "QLib/QLibAssert.h"
#include "QLib/QLibBitmap.h"
#include "QLib/QLibImage.h"
#include "QLib/QLibResample.h"
#include "QLib/QLibText.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* Path = "QLib/QROIL";
} // namespace

TQROIL::TQROIL(int pmaxX, int pmaxY)
{
    QLIB_ASSERT_TEXT(pmaxX != 0, "maxX != 0", Path);
    QLIB_ASSERT_TEXT(pmaxY != 0, "maxY != 0", Path);
    l.Create(pmaxX, pmaxY);
    maxX = pmaxX;
    maxY = pmaxY;
}

TQROIL::TQROIL(const TQROIL* ptemp, int pX0, int pY0, int pmaxX, int pmaxY)
{
    QLIB_ASSERT(ptemp->maxX >= pX0 + pmaxX, Path);
    QLIB_ASSERT(ptemp->maxY >= pY0 + pmaxY, Path);
    QLIB_ASSERT(pX0 >= 0 && pY0 >= 0, Path);
    QLIB_ASSERT_TEXT(pmaxX != 0, "maxX != 0", Path);
    QLIB_ASSERT_TEXT(pmaxY != 0, "maxY != 0", Path);
    l.Create(pmaxX, pmaxY);
    maxX = pmaxX;
    maxY = pmaxY;
    // Each block column is one contiguous run of maxY bytes starting at row pY0 of source column
    // pX0 + x.
    for (int x = 0; x < maxX; ++x)
        std::memcpy(l[x], ptemp->l[pX0 + x] + pY0, static_cast<std::size_t>(maxY));
}

void TQROIL::SetImage(TQImage* image)
{
    // The pointer is stored before the null test, so passing null detaches the image.
    Image = image;
    if (!image)
        return;
    const QImage* bmp = image->Bitmap();
    // The bitmap only grows: each side becomes the larger of its current size and the ROI's.
    if (bmp->width() < maxX || bmp->height() < maxY)
        image->EnsureSize(std::max(bmp->width(), maxX), std::max(bmp->height(), maxY));
}

void TQROIL::DrawToBitmap(QImage* pBMP, double, double)
{
    QLIB_ASSERT(pBMP != 0, Path);
    TQScopedFormat32 format(*pBMP);
    DrawBlock32(*pBMP, X0, Y0, maxX, maxY, [&](int x, int y, std::uint32_t& c) {
        c = 0xFFFFFF;
        return l[x][y] != 0;
    });
}

void TQROIL::GetExtent(int& w, int& h) const
{
    w = maxX;
    h = maxY;
}

bool TQROIL::Assign(const TQDataObject* src)
{
    const auto* s = dynamic_cast<const TQROIL*>(src);
    if (!s) {
        TQDataObject::Assign(src);
        return false;
    }
    // Both branches copy the base fields; only an ROI source also brings sizes, border state and
    // mask.
    TQDataObject::Assign(src);
    maxX = s->maxX;
    maxY = s->maxY;
    BorderAdded = s->BorderAdded;
    BorderWidth = s->BorderWidth;
    l.CopyFrom(s->l);
    return true;
}

std::unique_ptr<TQROIL> TQROIL::NewSameClass(int pmaxX, int pmaxY) const
{
    return std::make_unique<TQROIL>(pmaxX, pmaxY);
}

void TQROIL::SetSize(int pmaxX, int pmaxY)
{
    QLIB_ASSERT_TEXT(pmaxX != 0, "maxX != 0", Path);
    QLIB_ASSERT_TEXT(pmaxY != 0, "maxY != 0", Path);
    l.Create(pmaxX, pmaxY);
    maxX = pmaxX;
    maxY = pmaxY;
}

bool TQROIL::CheckResize(int newMaxX, int newMaxY, int interp) const
{
    QLIB_ASSERT_TEXT(newMaxX != 0, "maxX != 0", Path);
    QLIB_ASSERT_TEXT(newMaxY != 0, "maxY != 0", Path);
    QLIB_ASSERT(l != 0, Path);
    if (interp == 0 || interp == 1)
        return true;
    QLibShowUndefinedInterpolation();
    return false;
}

void TQROIL::Resize(int newMaxX, int newMaxY, int interp)
{
    const bool known = CheckResize(newMaxX, newMaxY, interp);
    TQMatrix<unsigned char> nl(newMaxX, newMaxY);
    // An unknown kind still resizes, to an all-zero mask.
    if (!known) {
        nl.Fill(0);
    } else {
        const TQResampleAxis ax(maxX, newMaxX, interp), ay(maxY, newMaxY, interp);
        ForEachResampleTarget(ax, ay, false, [&](int i, int j, int x0, int x1, double wa, double wb, int y0, int y1, double va, double vb) {
            // Nearest takes source [x0][y0]; bilinear keeps a target set whenever the interpolated
            // mask value is not exactly 0.
            if (interp == 1)
                nl[i][j] = l[x0][y0];
            else
                nl[i][j] = QBilinearAt(l, x0, x1, y0, y1, wa, wb, va, vb) != 0.0 ? 1 : 0;
        });
    }
    l = std::move(nl);
    maxX = newMaxX;
    maxY = newMaxY;
}

void TQROIL::ResizeFactor(double f, int interp)
{
    ResizeFactors(f, f, interp);
}

// Example: maxX 10 and fx 0.25 give trunc(2.5) = 2; fx 0.05 gives 0, raised to 1.
void TQROIL::ResizeFactors(double fx, double fy, int interp)
{
    // A factor never shrinks an ROI to nothing: at least one pixel per side.
    Resize(std::max(1, static_cast<int>(maxX * fx)), std::max(1, static_cast<int>(maxY * fy)), interp);
}

void TQROIL::AddBorder(int n)
{
    // A negative width or a second call is ignored; BorderWidth records n so RemoveBorder crops
    // the same amount.
    if (BorderAdded || n < 0)
        return;
    // Shifting by -n reads new[x][y] from old[x-n][y-n]; with n 2 a 10 x 8 ROI becomes 14 x 12.
    ShiftMatrices(-n, -n, maxX + 2 * n, maxY + 2 * n);
    BorderAdded = 1;
    BorderWidth = n;
}

void TQROIL::RemoveBorder()
{
    if (!BorderAdded)
        return;
    // Example: BorderWidth 3 on a 4-column ROI gives 4 - 6 < 1, so nothing is cropped, yet the
    // flags are still cleared.
    const int n = BorderWidth;
    // An ROI resized since the border was added may be too small to crop; it then stays whole.
    if (maxX - 2 * n >= 1 && maxY - 2 * n >= 1)
        ShiftMatrices(n, n, maxX - 2 * n, maxY - 2 * n);
    BorderAdded = 0;
    BorderWidth = 0;
}

namespace {
template <class T>
TQMatrix<T> Shifted(const TQMatrix<T>& m, int maxX, int maxY, int dx, int dy, int newMaxX, int newMaxY)
{
    TQMatrix<T> r(newMaxX, newMaxY);
    r.Fill(T{});
    // Target rows are those whose source row y + dy lies in 0..maxY-1; with dy -2, maxY 8 and
    // newMaxY 12, rows 2..9 receive old rows 0..7.
    const int ylo = std::max(0, -dy), yhi = std::min(newMaxY, maxY - dy);
    // Columns use the same bounds; each column's rows are one memcpy, skipped when no row
    // overlaps.
    for (int x = std::max(0, -dx); x < std::min(newMaxX, maxX - dx); ++x)
        if (ylo < yhi)
            std::memcpy(r[x] + ylo, m[x + dx] + ylo + dy, static_cast<std::size_t>(yhi - ylo) * sizeof(T));
    return r;
}
} // namespace

template <class T>
TQMatrix<T> QShiftMatrix(const TQMatrix<T>& m, int maxX, int maxY, int dx, int dy, int newMaxX, int newMaxY)
{
    return Shifted(m, maxX, maxY, dx, dy, newMaxX, newMaxY);
}
template TQMatrix<unsigned char> QShiftMatrix(const TQMatrix<unsigned char>&, int, int, int, int, int, int);
template TQMatrix<double> QShiftMatrix(const TQMatrix<double>&, int, int, int, int, int, int);
template TQMatrix<std::uint32_t> QShiftMatrix(const TQMatrix<std::uint32_t>&, int, int, int, int, int, int);

void TQROIL::ShiftMatrices(int dx, int dy, int newMaxX, int newMaxY)
{
    l = Shifted(l, maxX, maxY, dx, dy, newMaxX, newMaxY);
    maxX = newMaxX;
    maxY = newMaxY;
}

bool TQROIL::SaveToTextFile(const QString& fileName) const
{
    QByteArray out("i\tj\tl\n");
    for (int y = 0; y < maxY; ++y)
        for (int x = 0; x < maxX; ++x)
            out += QLibTextLine({x, y, l[x][y]});
    return QLibWriteTextFile(fileName, out);
}

// ---- mask operations -----------------------------------------------------------------------

void TQROIL::FillL(unsigned char value)
{
    l.Fill(value);
}

void TQROIL::SetBorderL(unsigned char value, int width)
{
    // Example: maxX 10, maxY 5, width 3: 3 > 5 / 2 = 2, so the whole mask is filled.
    if (width > maxX / 2 || width > maxY / 2) {
        FillL(value);
        return;
    }
    for (int x = 0; x < maxX; ++x) {
        // Frame columns are filled whole; inner columns only get their first and last width rows.
        if (x < width || x >= maxX - width) {
            std::memset(l[x], value, static_cast<std::size_t>(maxY));
            continue;
        }
        for (int y = 0; y < width; ++y) {
            l[x][y] = value;
            l[x][maxY - 1 - y] = value;
        }
    }
}

int TQROIL::CountL(bool all) const
{
    if (all)
        return maxX * maxY;
    const unsigned char* p = l.Data();
    return static_cast<int>(std::count_if(p, p + l.Count(), [](unsigned char v) { return v != 0; }));
}

bool TQROIL::CenterOfGravity(double& x, double& y) const
{
    double sx = 0.0, sy = 0.0;
    long long n = 0;
    for (int i = 0; i < maxX; ++i)
        for (int j = 0; j < maxY; ++j)
            if (l[i][j] != 0) {
                sx += i;
                sy += j;
                ++n;
            }
    if (n == 0) {
        x = y = 0.0;
        return false;
    }
    x = sx / static_cast<double>(n);
    y = sy / static_cast<double>(n);
    return true;
}

void TQROIL::InvertL()
{
    unsigned char* p = l.Data();
    // Any nonzero value becomes 0 and 0 becomes 1, so the result is always 0 or 1.
    for (std::size_t k = 0, n = l.Count(); k < n; ++k)
        p[k] = p[k] == 0 ? 1 : 0;
}

namespace {
template <class Op>
bool CombineMasks(TQMatrix<unsigned char>& l, const TQROIL& self, const TQROIL& other, Op op)
{
    // Differing sizes return false before touching l; other must not be null.
    if (!SameSize(self, other))
        return false;
    bool changed = false;
    unsigned char* p = l.Data();
    const unsigned char* q = other.l.Data();
    for (std::size_t k = 0, n = l.Count(); k < n; ++k) {
        // Values are read as booleans and written as 0 or 1; a stored 2 rewritten as 1 counts as a
        // change.
        const unsigned char v = op(p[k] != 0, q[k] != 0) ? 1 : 0;
        changed |= v != p[k];
        p[k] = v;
    }
    return changed;
}
} // namespace

bool TQROIL::AndL(const TQROIL* other)
{
    return CombineMasks(l, *this, *other, [](bool a, bool b) { return a && b; });
}

bool TQROIL::OrL(const TQROIL* other)
{
    return CombineMasks(l, *this, *other, [](bool a, bool b) { return a || b; });
}

bool TQROIL::XorL(const TQROIL* other)
{
    return CombineMasks(l, *this, *other, [](bool a, bool b) { return a != b; });
}

void TQROIL::CopyOverlap(const TQROIL* src, bool all)
{
    // Positions come from the offset between the two origins; unset source pixels are copied only
    // when all is true.
    QLibForEachOverlap(*this, *src, [&](int x, int y, int sx, int sy) {
        const unsigned char v = src->l[sx][sy];
        if (v != 0 || all)
            l[x][y] = v;
    });
}

void TQROIL::ClipCircle(int cx, int cy, int r, int left, int right, int top, int bottom)
{
    // Widths and centres may come from anywhere (a run record): all arithmetic on them is done
    // in 64 bits, where no int argument can overflow it.
    using ll = long long;
    auto clearColumns = [&](ll from, ll to) {
        // Ranges are clamped to 0..maxX: left 5 on a 3-column ROI clears all three, and a negative
        // width clears nothing.
        for (ll x = std::max(0LL, from); x < std::min<ll>(maxX, to); ++x)
            std::memset(l[int(x)], 0, static_cast<std::size_t>(maxY));
    };
    clearColumns(0, left);
    clearColumns(ll(maxX) - right, maxX);
    const ll topEnd = std::min<ll>(top, maxY), bottomStart = std::max(0LL, ll(maxY) - bottom);
    for (int x = 0; x < maxX; ++x) {
        for (ll y = 0; y < topEnd; ++y)
            l[x][int(y)] = 0;
        for (ll y = bottomStart; y < maxY; ++y)
            l[x][int(y)] = 0;
    }
    if (r <= 0)
        return;
    // |x - cx| stays below 2^32, so each square stays below 2^64 and their sum fits unsigned.
    using ull = unsigned long long;
    auto square = [](ll d) { const ull a = ull(d < 0 ? -d : d); return a * a; };
    const ull r2 = square(r);
    // A pixel survives only on or inside the circle: with centre (0, 0) and r 5, (3, 4) gives 25
    // and stays, (4, 4) gives 32 and is cleared; dx2 > r2 skips the addition.
    for (int x = 0; x < maxX; ++x) {
        const ull dx2 = square(ll(x) - cx);
        for (int y = 0; y < maxY; ++y)
            if (dx2 > r2 || dx2 + square(ll(y) - cy) > r2)
                l[x][y] = 0;
    }
}

bool TQROIL::BoundingBox(int& minX, int& maxX_, int& minY, int& maxY_, unsigned char value) const
{
    // Start values sit outside every pixel, so the first match replaces them; with no match they
    // stay and the result is false.
    minX = maxX;
    maxX_ = -1;
    minY = maxY;
    maxY_ = -1;
    for (int x = 0; x < maxX; ++x)
        for (int y = 0; y < maxY; ++y)
            if (l[x][y] == value) {
                minX = std::min(minX, x);
                maxX_ = std::max(maxX_, x);
                minY = std::min(minY, y);
                maxY_ = std::max(maxY_, y);
            }
    // The strict tests also reject a one-column or one-row extent: pixels only in column 4 give
    // minX = maxX_ = 4 and false, though the box is still written.
    return minX < maxX_ && minY < maxY_;
}
