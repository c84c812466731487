/*
 * Implements drawing, extent, copying and distance for points and line segments. Points are drawn
 * as filled squares through DrawBlock32, on a bitmap switched to 32 bits per pixel while the
 * drawing lasts; lines are drawn with QPainter. Assign copies the base data first, and copies the
 * other fields only when the source has the same type.
 */
#include "QLib/QLibGeometry.h"

#include "QLib/QLibAssert.h"
#include "QLib/QLibBitmap.h"
#include "QLib/QLibText.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

double SquaredDistance(double x1, double y1, double x2, double y2)
{
    return (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
}

double Distance(double x1, double y1, double x2, double y2)
{
    return std::sqrt(SquaredDistance(x1, y1, x2, y2));
}

namespace {
void DrawSquare(QImage* pBMP, int left, int top, double sx, double sy, std::uint32_t colour)
{
    QLIB_ASSERT(pBMP != 0, "QLib/QROIL");
    // Each side is rounded to the nearest integer and is at least 1: a scale of 2.4 gives 2, and
    // 0.3 gives 1.
    const int w = std::max(1, static_cast<int>(sx + 0.5));
    const int h = std::max(1, static_cast<int>(sy + 0.5));
    TQScopedFormat32 format(*pBMP);
    const QRgb c = PlatformColorToRgb(colour);
    DrawBlock32(*pBMP, left, top, w, h, [c](int, int, std::uint32_t& out) {
        // The alpha byte is dropped here because DrawBlock32 sets it to 0xFF itself.
        out = c & 0xFFFFFFu;
        return true;
    });
}
} // namespace

void TQPoint::DrawToBitmap(QImage* pBMP, double sx, double sy)
{
    DrawSquare(pBMP, X0 + x, Y0 + y, sx, sy, Color);
}

void TQPoint::GetExtent(int& w, int& h) const
{
    // The extent is the drawn corner itself, not the corner plus the size of the square.
    w = X0 + x;
    h = Y0 + y;
}

bool TQPoint::Assign(const TQDataObject* src)
{
    const auto* s = dynamic_cast<const TQPoint*>(src);
    // Base fields are copied even when the source has another type; false then reports that x, y
    // and Color were left as they were.
    TQDataObject::Assign(src);
    if (!s)
        return false;
    x = s->x;
    y = s->y;
    Color = s->Color;
    return true;
}

void TQPointDouble::DrawToBitmap(QImage* pBMP, double sx, double sy)
{
    // The conversion truncates toward zero: 3.7 gives 3, and -0.5 gives 0.
    DrawSquare(pBMP, static_cast<int>(X0 + x), static_cast<int>(Y0 + y), sx, sy, Color);
}

void TQPointDouble::GetExtent(int& w, int& h) const
{
    w = static_cast<int>(X0 + x);
    h = static_cast<int>(Y0 + y);
}

bool TQPointDouble::Assign(const TQDataObject* src)
{
    const auto* s = dynamic_cast<const TQPointDouble*>(src);
    TQDataObject::Assign(src);
    if (!s)
        return false;
    x = s->x;
    y = s->y;
    Color = s->Color;
    return true;
}

void TQLine::SetLine(double pXi, double pYi, double pXf, double pYf)
{
    Xi = pXi;
    Yi = pYi;
    Xf = pXf;
    Yf = pYf;
    // Length and direction are cached here, so a change to the ends has to go through SetLine to
    // keep them consistent.
    Length = std::sqrt((Xf - Xi) * (Xf - Xi) + (Yf - Yi) * (Yf - Yi));
    // A zero length gives the direction (0, 0), so PointAt returns the start for any t.
    if (Length > 0.0) {
        DirX = (Xf - Xi) / Length;
        DirY = (Yf - Yi) / Length;
    } else {
        DirX = DirY = 0.0;
    }
}

void TQLine::PointAt(double t, double& px, double& py) const
{
    px = Xi + t * DirX;
    py = Yi + t * DirY;
}

double TQLine::DistanceToPoint(double px, double py, bool infinite, bool isSigned) const
{
    // Projection onto the direction. For a line from (0,0) to (10,0) and the point (4,3), t = 4,
    // the foot is (4,0) and the distance is 3.
    const double t = (px - Xi) * DirX + (py - Yi) * DirY;
    double fx, fy;
    PointAt(t, fx, fy);
    double d;
    // The outside test uses the box of the two ends. For the point (12,3) the foot (12,0) lies
    // outside, so a finite segment measures to the end (10,0), giving sqrt(13).
    const bool outside = fx < std::min(Xi, Xf) || fx > std::max(Xi, Xf) || fy < std::min(Yi, Yf) || fy > std::max(Yi, Yf);
    if (!infinite && outside)
        d = std::min(SquaredDistance(px, py, Xi, Yi), SquaredDistance(px, py, Xf, Yf));
    else
        d = SquaredDistance(px, py, fx, fy);
    // This is the sign of the cross product of the direction and the point's offset: the point
    // (4,3) gives 3, which is positive, and (4,-3) gives -3, so the result is -3.
    if (isSigned && -DirY * (px - Xi) + DirX * (py - Yi) < 0.0)
        d = -d;
    if (!isSigned)
        return std::sqrt(std::fabs(d));
    // The root is taken of the magnitude, and the sign is put back on the distance rather than on
    // its square.
    return d >= 0.0 ? std::sqrt(d) : -std::sqrt(-d);
}

void TQLine::DrawToBitmap(QImage* pBMP, double sx, double sy)
{
    QLIB_ASSERT(pBMP != 0, "QLib/QROIL");
    TQScopedFormat32 format(*pBMP);
    QPainter p(pBMP);
    QPen pen(QColor(PlatformColorToRgb(Color)));
    // The pen width is the mean of the two scales, truncated: sx = sy = 2 gives trunc(2.5) = 2.
    pen.setWidth(static_cast<int>((sx + sy + 1.0) / 2.0));
    p.setPen(pen);
    p.drawLine(static_cast<int>(X0 + Xi), static_cast<int>(Y0 + Yi), static_cast<int>(X0 + Xf), static_cast<int>(Y0 + Yf));
}

void TQLine::GetExtent(int& w, int& h) const
{
    w = static_cast<int>(std::max(Xi, Xf) + X0);
    h = static_cast<int>(std::max(Yi, Yf) + Y0);
}

bool TQLine::Assign(const TQDataObject* src)
{
    const auto* s = dynamic_cast<const TQLine*>(src);
    TQDataObject::Assign(src);
    if (!s)
        return false;
    Xi = s->Xi;
    Xf = s->Xf;
    Yi = s->Yi;
    Yf = s->Yf;
    // Length and direction are copied, not recomputed, so the copy matches the source bit for bit.
    Length = s->Length;
    DirX = s->DirX;
    DirY = s->DirY;
    Color = s->Color;
    return true;
}

bool TQLine::SaveToTextFile(const QString& fileName) const
{
    QByteArray out("Xi\tYi\tXf\tYf\tX0\tY0\n");
    // The ends are written with QLibFixed6 and the origin as integers, separated by tabs, on one
    // line after the header.
    out += QLibFixed6(Xi) + '\t' + QLibFixed6(Yi) + '\t' + QLibFixed6(Xf) + '\t' + QLibFixed6(Yf) + '\t' +
           QByteArray::number(X0) + '\t' + QByteArray::number(Y0) + '\n';
    return QLibWriteTextFile(fileName, out);
}
