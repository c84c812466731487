#pragma once
// Geometric value objects of the image library: points and line segments in an image.
// Coordinates are relative to the object's origin X0, Y0; colours are platform colour values
// 0x00BBGGRR (default 0xFF0000, blue).
//
// TQLine: SetLine stores the ends, Length = sqrt((Xf-Xi)^2 + (Yf-Yi)^2) and the unit direction
// (DirX, DirY) = ((Xf-Xi)/Length, (Yf-Yi)/Length), both 0 for a zero length.
// PointAt(t) = (Xi + t*DirX, Yi + t*DirY), t in pixels from the start.
// DistanceToPoint(px, py, infinite, signed), the point in the line's own frame:
//   t = (px-Xi)*DirX + (py-Yi)*DirY, foot F = PointAt(t); unless infinite, a foot outside the
//   box spanned by the two ends gives the smaller squared distance to an end, else the squared
//   distance to F; signed negates it when -DirY*(px-Xi) + DirX*(py-Yi) < 0; the result is the
//   square root carrying that sign (unsigned: sqrt of the magnitude).
#include "QLib/QLibObject.h"

#include <QString>
#include <cstdint>

// (x2-x1)^2 + (y2-y1)^2 and its square root.
double SquaredDistance(double x1, double y1, double x2, double y2);
double Distance(double x1, double y1, double x2, double y2);

class TQPoint : public TQDataObject {
public:
    TQPoint() = default;
    TQPoint(int px, int py, int pX0, int pY0) : x(px), y(py)
    {
        X0 = pX0;
        Y0 = pY0;
    }
    TQPoint(const TQPoint& src) = default;

    // A filled square of Color, top-left (X0+x, Y0+y), side max(1, trunc(s+0.5)) per axis.
    void DrawToBitmap(QImage* pBMP, double sx, double sy) override;
    void GetExtent(int& w, int& h) const override;
    bool Assign(const TQDataObject* src) override;

    int x = 0;
    int y = 0;
    std::uint32_t Color = 0xFF0000;
};

class TQPointDouble : public TQDataObject {
public:
    TQPointDouble() = default;
    TQPointDouble(int pX0, int pY0, double px, double py) : x(px), y(py)
    {
        X0 = pX0;
        Y0 = pY0;
    }
    TQPointDouble(const TQPointDouble& src) = default;

    // Drawn like a TQPoint at the truncated position.
    void DrawToBitmap(QImage* pBMP, double sx, double sy) override;
    void GetExtent(int& w, int& h) const override;
    bool Assign(const TQDataObject* src) override;

    double x = 0.0;
    double y = 0.0;
    std::uint32_t Color = 0xFF0000;
};

class TQLine : public TQDataObject {
public:
    TQLine() = default;
    TQLine(int pX0, int pY0, double pXi, double pYi, double pXf, double pYf)
    {
        X0 = pX0;
        Y0 = pY0;
        SetLine(pXi, pYi, pXf, pYf);
    }
    TQLine(const TQLine& src) = default;

    void SetLine(double pXi, double pYi, double pXf, double pYf);
    void PointAt(double t, double& px, double& py) const;
    double DistanceToPoint(double px, double py, bool infinite, bool isSigned) const;

    // A line of Color from (X0+Xi, Y0+Yi) to (X0+Xf, Y0+Yf), coordinates truncated, pen width
    // trunc((sx+sy+1)/2).
    void DrawToBitmap(QImage* pBMP, double sx, double sy) override;
    // The larger end coordinates plus the origin, truncated.
    void GetExtent(int& w, int& h) const override;
    bool Assign(const TQDataObject* src) override;
    // Header "Xi\tYi\tXf\tYf\tX0\tY0" and one line of values ("%f" for the ends).
    virtual bool SaveToTextFile(const QString& fileName) const;

    double Xi = 0.0, Xf = 0.0, Yi = 0.0, Yf = 0.0;
    double Length = 0.0;
    double DirX = 0.0, DirY = 0.0;
    std::uint32_t Color = 0xFF0000;
};
