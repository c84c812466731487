/*
 * Extends the byte ROI with a packed 32-bit colour matrix RGB32 of the same size as l and g. The
 * overrides that allocate, cut, resize, shift or copy pixels handle RGB32 themselves and let
 * TQROIU handle the rest, so the matrices stay aligned. LoadFromBitmap fills all three from a
 * picture, optionally on worker threads, and the arithmetic methods change g and each colour
 * channel together.
 */
#include "QLib/QROIRGB.h"

#include "QLib/QFilters.h"
#include "QLib/QLibText.h"
#include "QLib/QJobPool.h"
#include "QLib/QStatus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr const char* Path = "QLib/QROIRGB";

// Truncates toward zero, then clamps: 255.7 gives 255, -0.5 gives 0, 300 gives 255.
unsigned char ClampTrunc(double v)
{
    const double t = std::trunc(v);
    return static_cast<unsigned char>(t < 0.0 ? 0.0 : (t > 255.0 ? 255.0 : t));
}

// Half the difference, truncated toward zero, moved to centre 128: a 10 and b 200 give -95 + 128 =
// 33; equal inputs give 128.
int Centred(int a, int b)
{
    return ((a - b) / 2 + 128) & 255;
}
} // namespace

TQROIRGB::TQROIRGB(const TQROIRGB* ptemp, int pX0, int pY0, int pmaxX, int pmaxY)
    : TQROIU(ptemp, pX0, pY0, pmaxX, pmaxY)
{
    RGB32.Create(maxX, maxY);
    for (int x = 0; x < maxX; ++x)
        std::memcpy(RGB32[x], ptemp->RGB32[pX0 + x] + pY0, static_cast<std::size_t>(maxY) * sizeof(std::uint32_t));
}

void TQROIRGB::DrawToBitmap(QImage* pBMP, double, double)
{
    QLIB_ASSERT(pBMP != 0, Path);
    TQScopedFormat32 format(*pBMP);
    DrawBlock32(*pBMP, X0, Y0, maxX, maxY, [&](int x, int y, std::uint32_t& c) {
        c = RGB32[x][y] & 0xFFFFFFu;
        return l[x][y] != 0;
    });
}

bool TQROIRGB::Assign(const TQDataObject* src)
{
    const auto* s = dynamic_cast<const TQROIRGB*>(src);
    if (!s) {
        TQDataObject::Assign(src);
        return false;
    }
    // The base copies l, g and the shared state; the colours come after.
    TQROIU::Assign(src);
    RGB32.CopyFrom(s->RGB32);
    return true;
}

std::unique_ptr<TQROIL> TQROIRGB::NewSameClass(int pmaxX, int pmaxY) const
{
    return std::make_unique<TQROIRGB>(pmaxX, pmaxY);
}

void TQROIRGB::SetSize(int pmaxX, int pmaxY)
{
    // Order matters: the base call sets maxX and maxY, which then size RGB32.
    TQROIU::SetSize(pmaxX, pmaxY);
    RGB32.Create(maxX, maxY);
}

void TQROIRGB::Resize(int newMaxX, int newMaxY, int interp)
{
    const bool known = CheckResize(newMaxX, newMaxY, interp);
    // All new matrices are built before the old ones are released; an unknown kind leaves them
    // zero at the new size.
    TQMatrix<unsigned char> nl(newMaxX, newMaxY), ng(newMaxX, newMaxY);
    TQMatrix<std::uint32_t> nc(newMaxX, newMaxY);
    if (!known) {
        nl.Fill(0);
        ng.Fill(0);
        nc.Fill(0);
    } else {
        const TQResampleAxis ax(maxX, newMaxX, interp), ay(maxY, newMaxY, interp);
        ForEachResampleTarget(ax, ay, true, [&](int i, int j, int x0, int x1, double wa, double wb, int y0, int y1, double va, double vb) {
            // Nearest copies [x0][y0] of each matrix, dropping the top colour byte.
            if (interp == 1) {
                nl[i][j] = l[x0][y0];
                ng[i][j] = g[x0][y0];
                nc[i][j] = RGB32[x0][y0] & 0xFFFFFFu;
                return;
            }
            nl[i][j] = QBilinearAt(l, x0, x1, y0, y1, wa, wb, va, vb) != 0.0 ? 1 : 0;
            // The grey value is interpolated and truncated by the cast.
            ng[i][j] = static_cast<unsigned char>(QBilinearAt(g, x0, x1, y0, y1, wa, wb, va, vb));
            const std::uint32_t c00 = RGB32[x0][y0], c10 = RGB32[x1][y0], c01 = RGB32[x0][y1], c11 = RGB32[x1][y1];
            // Each 8-bit channel is interpolated separately from the four neighbour colours and
            // truncated before packing, so channels never carry into each other.
            auto channel = [&](int shift) {
                auto b = [shift](std::uint32_t c) { return static_cast<double>((c >> shift) & 255); };
                return static_cast<int>(QBilinear(b(c00), b(c10), b(c01), b(c11), wa, wb, va, vb));
            };
            nc[i][j] = Pack(channel(16), channel(8), channel(0));
        });
    }
    l = std::move(nl);
    g = std::move(ng);
    RGB32 = std::move(nc);
    maxX = newMaxX;
    maxY = newMaxY;
}

bool TQROIRGB::SaveToTextFile(const QString& fileName) const
{
    QByteArray out("i\tj\tl\tg\tRrgb\tGrgb\tBrgb\tGREYrgb\n");
    for (int y = 0; y < maxY; ++y)
        for (int x = 0; x < maxX; ++x) {
            const std::uint32_t c = RGB32[x][y];
            // The last column is the integer channel mean: 10, 20 and 31 give 61 / 3 = 20.
            out += QLibTextLine({x, y, l[x][y], g[x][y], Red(c), Green(c), Blue(c), (Red(c) + Green(c) + Blue(c)) / 3});
        }
    return QLibWriteTextFile(fileName, out);
}

void TQROIRGB::CopyPixel(const Base* src, int x, int y, int sx, int sy)
{
    // The colour is copied only from another colour ROI; otherwise RGB32 keeps its old value.
    TQROIU::CopyPixel(src, x, y, sx, sy);
    if (const auto* c = dynamic_cast<const TQROIRGB*>(src))
        RGB32[x][y] = c->RGB32[sx][sy];
}

void TQROIRGB::LoadFromBitmap(const QImage* pBMP, int channel)
{
    QLIB_ASSERT(pBMP != 0, Path);
    // Read from a 32-bit view; the caller's bitmap keeps its format.
    const QImage bmp = pBMP->format() == QImage::Format_RGB32 || pBMP->format() == QImage::Format_ARGB32
        ? *pBMP
        : pBMP->convertToFormat(QImage::Format_RGB32);
    // bmp is the caller's picture when it is RGB32 or ARGB32, else a converted copy; either way
    // each pixel is one 32-bit word. The virtual SetSize then reallocates l, g and RGB32 to its
    // size.
    SetSize(bmp.width(), bmp.height());
    const int W = maxX, H = maxY;
    if (W <= 0 || H <= 0)
        return;
    const std::uint32_t* const src = reinterpret_cast<const std::uint32_t*>(bmp.constBits());
    // Stride counts pixels per line, taken from bytesPerLine so any line padding is skipped.
    const std::size_t stride = static_cast<std::size_t>(bmp.bytesPerLine()) / sizeof(std::uint32_t);
    QStatus.BeginProgress(3, 0, maxX, 0);

    // Cache-blocked transposition: a tile of Band columns by Rows rows is read as Rows short
    // contiguous stretches and written as Band short column stretches, so both sides stay in
    // the first-level cache and every source line is fetched once. The columns of the mask,
    // the colours and the grey channel are contiguous per column, so a range of columns is a
    // range of each block: the fresh pages of each range are first touched by the thread that
    // fills them.
    constexpr int Band = 32;
    constexpr int Rows = 64;
    // report: whether to step the progress (only on this thread).
    auto loadColumns = [&](int x0, int x1, bool report, auto grey) {
        // The column range is contiguous in l, so one memset marks every loaded pixel as set.
        std::memset(l[x0], 1, static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(H));
        for (int xb = x0; xb < x1; xb += Band) {
            if (report)
                QStatus.StepProgress(3, xb);
            const int n = std::min(x1 - xb, Band);
            for (int yb = 0; yb < H; yb += Rows) {
                const int m = std::min(H - yb, Rows);
                for (int k = 0; k < n; ++k) {
                    std::uint32_t* cc = RGB32[xb + k] + yb;
                    unsigned char* gc = g[xb + k] + yb;
                    // Walks down source column xb + k from row yb, one stride per row, while the
                    // targets advance along their columns.
                    const std::uint32_t* s = src + static_cast<std::size_t>(yb) * stride + (xb + k);
                    for (int y = 0; y < m; ++y, s += stride) {
                        const std::uint32_t c = *s & 0xFFFFFFu;
                        cc[y] = c;
                        gc[y] = static_cast<unsigned char>(grey(c));
                    }
                }
            }
        }
    };
    auto load = [&](auto grey) {
        // Threads only pay off where the copy is large; small pictures stay on this thread.
        const bool split = static_cast<long>(W) * H >= (1L << 20) && W >= 2 * Band && QLibGetThreadCount() > 1;
        // Example: 1024 x 1024 is exactly 2^20 and splits when W >= 64 and more than one thread is
        // configured; 1000 x 1000 stays on this thread.
        if (!split) {
            loadColumns(0, W, true, grey);
            return;
        }
        // Blocks of columns in order; the progress is handed to this thread.
        constexpr int Block = 8 * Band;
        // Block is 256 columns: W 1500 gives 6 jobs, the last covering columns 1280 to 1499.
        TQJobPool pool;
        pool.Run((W + Block - 1) / Block, [&](int k, int) {
            const int x0 = k * Block, x1 = std::min(W, x0 + Block);
            loadColumns(x0, x1, false, grey);
            // Workers never step the progress themselves (report is false); each job posts its end
            // column instead.
            pool.Post([x1] { QStatus.StepProgress(3, x1); });
        });
    };
    // Channels 1, 2 and 3 take red, green or blue as g; any other value takes the integer mean of
    // the three. Each choice is its own lambda type, so loadColumns is built once per channel.
    switch (channel) {
    case 1: load([](std::uint32_t c) { return Red(c); }); break;
    case 2: load([](std::uint32_t c) { return Green(c); }); break;
    case 3: load([](std::uint32_t c) { return Blue(c); }); break;
    default: load([](std::uint32_t c) { return (Red(c) + Green(c) + Blue(c)) / 3; }); break;
    }
}

void TQROIRGB::AddScalarG(double value, bool all)
{
    ForEachColourPixel(all, [&](int x, int y, std::uint32_t& c) {
        // Grey and each channel move by value through ClampTrunc: value 10.6 turns 250 into 255
        // and 100 into 110.
        g[x][y] = ClampTrunc(g[x][y] + value);
        c = Pack(ClampTrunc(Red(c) + value), ClampTrunc(Green(c) + value), ClampTrunc(Blue(c) + value));
    });
}

void TQROIRGB::SubScalarG(double value, bool all)
{
    ForEachColourPixel(all, [&](int x, int y, std::uint32_t& c) {
        // Same as AddScalarG with the sign reversed: value 20 turns 10 into 0.
        g[x][y] = ClampTrunc(g[x][y] - value);
        c = Pack(ClampTrunc(Red(c) - value), ClampTrunc(Green(c) - value), ClampTrunc(Blue(c) - value));
    });
}

void TQROIRGB::SubG(const Base* ptemp, bool all)
{
    // A colour operand gives the centred difference of g and of every channel; other operands go
    // to the byte base version.
    if (const auto* c = dynamic_cast<const TQROIRGB*>(ptemp))
        CentredDifference(c, all);
    else
        TQROIU::SubG(ptemp, all);
}

void TQROIRGB::GFromRed()
{
    ForEachColourPixel(true, [&](int x, int y, std::uint32_t& c) { g[x][y] = static_cast<unsigned char>(Red(c)); });
}

void TQROIRGB::GFromGreen()
{
    ForEachColourPixel(true, [&](int x, int y, std::uint32_t& c) { g[x][y] = static_cast<unsigned char>(Green(c)); });
}

void TQROIRGB::GFromBlue()
{
    ForEachColourPixel(true, [&](int x, int y, std::uint32_t& c) { g[x][y] = static_cast<unsigned char>(Blue(c)); });
}

bool TQROIRGB::MeanRGB(double& R, double& G, double& B, bool all) const
{
    R = G = B = 0.0;
    double sr = 0.0, sg = 0.0, sb = 0.0;
    long long n = 0;
    ForEachPixel(all, [&](int x, int y) {
        const std::uint32_t c = RGB32[x][y];
        sr += Red(c);
        sg += Green(c);
        sb += Blue(c);
        ++n;
    });
    if (n == 0)
        return false;
    R = sr / static_cast<double>(n);
    G = sg / static_cast<double>(n);
    B = sb / static_cast<double>(n);
    return true;
}

bool TQROIRGB::MinMaxRGB(unsigned char& min, unsigned char& max, bool all) const
{
    int minR, maxR, minG, maxG, minB, maxB;
    const bool found = MinMaxChannels(minR, maxR, minG, maxG, minB, maxB, all);
    // Combines the three channel ranges: R 10..200, G 30..90 and B 5..250 give 5 and 250; 0 and 0
    // when no pixel was visited.
    min = found ? static_cast<unsigned char>(std::min({minR, minG, minB})) : 0;
    max = found ? static_cast<unsigned char>(std::max({maxR, maxG, maxB})) : 0;
    return found;
}

bool TQROIRGB::MinMaxChannels(int& minR, int& maxR, int& minG, int& maxG, int& minB, int& maxB, bool all) const
{
    minR = minG = minB = 255;
    maxR = maxG = maxB = 0;
    bool found = false;
    ForEachPixel(all, [&](int x, int y) {
        const std::uint32_t c = RGB32[x][y];
        minR = std::min(minR, Red(c));
        maxR = std::max(maxR, Red(c));
        minG = std::min(minG, Green(c));
        maxG = std::max(maxG, Green(c));
        minB = std::min(minB, Blue(c));
        maxB = std::max(maxB, Blue(c));
        found = true;
    });
    if (!found)
        minR = maxR = minG = maxG = minB = maxB = 0;
    return found;
}

void TQROIRGB::AverageWith(const TQROIRGB* ptemp, bool all)
{
    Combine(ptemp, all, Path, [&](int x, int y) {
        const std::uint32_t a = RGB32[x][y], b = ptemp->RGB32[x][y];
        // Integer halves truncate: 255 and 0 average to 127.
        g[x][y] = static_cast<unsigned char>((g[x][y] + ptemp->g[x][y]) / 2);
        RGB32[x][y] = Pack((Red(a) + Red(b)) / 2, (Green(a) + Green(b)) / 2, (Blue(a) + Blue(b)) / 2);
    });
}

void TQROIRGB::CentredDifference(const TQROIRGB* ptemp, bool all)
{
    Combine(ptemp, all, Path, [&](int x, int y) {
        const std::uint32_t a = RGB32[x][y], b = ptemp->RGB32[x][y];
        // Example: g 10 against 200 stores 33; equal pixels store 128, and any two bytes give a
        // result in 1..255.
        g[x][y] = static_cast<unsigned char>(Centred(g[x][y], ptemp->g[x][y]));
        RGB32[x][y] = Pack(Centred(Red(a), Red(b)), Centred(Green(a), Green(b)), Centred(Blue(a), Blue(b)));
    });
}

void TQROIRGB::SubtractWithOffset(const TQROIRGB* ptemp, int dR, int dG, int dB, bool all)
{
    Combine(ptemp, all, Path, [&](int x, int y) {
        const std::uint32_t a = RGB32[x][y], b = ptemp->RGB32[x][y];
        // dR, dG and dB are added before clamping: dR 128 with red 10 against 50 gives 88; results
        // below 0 or above 255 stop at the ends.
        RGB32[x][y] = Pack(std::clamp(dR + Red(a) - Red(b), 0, 255), std::clamp(dG + Green(a) - Green(b), 0, 255),
                           std::clamp(dB + Blue(a) - Blue(b), 0, 255));
    });
}

QImage TQROIRGB::ToBitmap() const
{
    QLIB_ASSERT(RGB32 != 0, Path);
    // Unlike DrawToBitmap, the picture starts at (0, 0) rather than at (X0, Y0), and pixels
    // outside the mask stay black.
    QImage bmp(maxX, maxY, QImage::Format_RGB32);
    bmp.fill(Qt::black);
    DrawBlock32(bmp, 0, 0, maxX, maxY, [&](int x, int y, std::uint32_t& c) {
        c = RGB32[x][y] & 0xFFFFFFu;
        return l[x][y] != 0;
    });
    return bmp;
}

QImage TQROIRGB::ToBitmapPlain() const
{
    return ToBitmap();
}

void TQROIRGB::ShiftMatrices(int dx, int dy, int newMaxX, int newMaxY)
{
    // RGB32 is shifted first, while maxX and maxY still hold the old size that the base call then
    // replaces.
    RGB32 = QShiftMatrix(RGB32, maxX, maxY, dx, dy, newMaxX, newMaxY);
    TQROIU::ShiftMatrices(dx, dy, newMaxX, newMaxY);
}
