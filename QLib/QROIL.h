#pragma once
// TQROIL: a region of interest that holds only its membership mask.
//
// An ROI is a maxX x maxY block of pixels whose pixel [0][0] lies at (X0, Y0) of the full
// image. Matrices are indexed [x][y] (x the column) and stored column-major (QLibMatrix.h).
// l[x][y] != 0 means the pixel belongs to the region (by convention 0 or 1). An ROI never has
// a zero side once sized; only the empty constructor leaves it without matrices, to be filled
// next by LoadFromBitmap or Assign.
//
// "all" arguments: false acts only where l is set, true on every pixel.
// Size mismatches: AndL/OrL/XorL return false and change nothing.
#include "QLib/QLibMatrix.h"
#include "QLib/QLibObject.h"

#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>

// Interpolation kinds of Resize.
enum TQInterpolation : int { QInterpolationBilinear = 0, QInterpolationNearest = 1 };

class TQROIL : public TQDataObject {
public:
    // Empty: no matrices, maxX = maxY = 0.
    TQROIL() = default;
    // Deep copy including origin, view and border state.
    TQROIL(const TQROIL& src) = default;
    // Sized, contents undefined, origin (0, 0). Asserts "maxX != 0" and "maxY != 0".
    TQROIL(int pmaxX, int pmaxY);
    // Copy of the pmaxX x pmaxY block of ptemp whose [0][0] is ptemp[pX0][pY0]; origin (0, 0).
    TQROIL(const TQROIL* ptemp, int pX0, int pY0, int pmaxX, int pmaxY);

    void SetImage(TQImage* image) override;
    void DrawToBitmap(QImage* pBMP, double sx, double sy) override;
    void GetExtent(int& w, int& h) const override;
    bool Assign(const TQDataObject* src) override;

    // A new ROI of this object's class, sized, contents undefined.
    virtual std::unique_ptr<TQROIL> NewSameClass(int pmaxX, int pmaxY) const;
    // Reallocates every matrix; contents undefined.
    virtual void SetSize(int pmaxX, int pmaxY);

    // Resamples to newMaxX x newMaxY (see QLibResample.h for the exact contract). X0, Y0 stay.
    virtual void Resize(int newMaxX, int newMaxY, int interp);
    virtual void ResizeFactor(double f, int interp);
    // New size (trunc(maxX*fx), trunc(maxY*fy)) here; value and colour ROIs round half up.
    virtual void ResizeFactors(double fx, double fy, int interp);

    // Grows the ROI by n pixels on every side (old [x][y] moves to [x+n][y+n], new pixels have
    // l = 0 and value 0). Does nothing while a border is already added.
    virtual void AddBorder(int n);
    // Crops the added border again; nothing when none was added.
    virtual void RemoveBorder();

    // Debug dump, one line per pixel, rows outer, columns inner. False when the file cannot be written.
    virtual bool SaveToTextFile(const QString& fileName) const;

    // ---- mask operations -------------------------------------------------------------------
    void FillL(unsigned char value);
    // l = value in the outer frame of the given width; the whole mask when width exceeds
    // maxX div 2 or maxY div 2.
    void SetBorderL(unsigned char value, int width);
    int CountL(bool all) const;
    // Mean column and row of the set pixels (ROI coordinates); false and (0, 0) when empty.
    bool CenterOfGravity(double& x, double& y) const;
    void InvertL();
    // l = both / either / exactly one set (results 0 or 1); return whether any pixel changed.
    bool AndL(const TQROIL* other);
    bool OrL(const TQROIL* other);
    bool XorL(const TQROIL* other);
    // Copies src's mask where the two ROIs overlap in image coordinates: this.l = src.l where
    // the source is set, or everywhere in the overlap when all is true.
    void CopyOverlap(const TQROIL* src, bool all);
    void PasteRegion(const TQROIL* src) { CopyOverlap(src, true); }
    // Clears the first `left` columns, last `right` columns, first `top` and last `bottom` rows,
    // then (r > 0) every pixel with (x-cx)^2 + (y-cy)^2 > r^2.
    void ClipCircle(int cx, int cy, int r, int left, int right, int top, int bottom);
    // Extent of the pixels whose l equals value; false when empty or only one pixel wide or high.
    bool BoundingBox(int& minX, int& maxX_, int& minY, int& maxY_, unsigned char value) const;
    // (X0, Y0) with size maxX x maxY: QRect::x()+width() is the exclusive right edge.
    QRect GetRect() const { return QRect(X0, Y0, maxX, maxY); }

    int maxX = 0;
    int maxY = 0;
    int BorderAdded = 0;
    int BorderWidth = 0;
    TQMatrix<unsigned char> l;

protected:
    // Moves every matrix to newMaxX x newMaxY with new[x][y] = old[x+dx][y+dy] where that lies
    // inside, 0 elsewhere; then sets maxX, maxY.
    virtual void ShiftMatrices(int dx, int dy, int newMaxX, int newMaxY);
    // Checks the requested size and returns whether the kind is a known one (else shows the message).
    bool CheckResize(int newMaxX, int newMaxY, int interp) const;
};

// Calls f(x, y, sx, sy) for every pixel [x][y] of dst whose image position lies in src too,
// [sx][sy] being that position in src; columns outer, rows inner.
template <class F>
void QLibForEachOverlap(const TQROIL& dst, const TQROIL& src, F&& f)
{
    const int d = dst.X0 - src.X0, e = dst.Y0 - src.Y0;
    const int xlo = std::max(0, -d), xhi = std::min(dst.maxX, src.maxX - d);
    const int ylo = std::max(0, -e), yhi = std::min(dst.maxY, src.maxY - e);
    for (int x = xlo; x < xhi; ++x)
        for (int y = ylo; y < yhi; ++y)
            f(x, y, x + d, y + e);
}

// The matrix moved to newMaxX x newMaxY: new[x][y] = m[x+dx][y+dy] where inside, else 0.
template <class T>
TQMatrix<T> QShiftMatrix(const TQMatrix<T>& m, int maxX, int maxY, int dx, int dy, int newMaxX, int newMaxY);
extern template TQMatrix<unsigned char> QShiftMatrix(const TQMatrix<unsigned char>&, int, int, int, int, int, int);
extern template TQMatrix<double> QShiftMatrix(const TQMatrix<double>&, int, int, int, int, int, int);
extern template TQMatrix<std::uint32_t> QShiftMatrix(const TQMatrix<std::uint32_t>&, int, int, int, int, int, int);

// Both ROIs have the same maxX and maxY.
inline bool SameSize(const TQROIL& a, const TQROIL& b) { return a.maxX == b.maxX && a.maxY == b.maxY; }
