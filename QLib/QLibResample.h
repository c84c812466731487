#pragma once
// Resampling of ROI matrices (Resize of every ROI class).
//
// Contract, per axis (columns shown; rows alike), source size n, target size m:
//  - source position s = (i*(n-1)) / (m-1): integer product, floating-point division, so the
//    corners map onto the corners exactly; a target side of 1 samples source position 0.
//  - nearest (kind 1): index min(trunc(s+0.5), n-1).
//  - bilinear (kind 0): x0 = min(trunc(s), n-2), x1 = x0+1, ax = s-x0, bx = x1-s; the value is
//    ay*(ax*v[x1][y1] + bx*v[x0][y1]) + by*(ax*v[x1][y0] + bx*v[x0][y0]) in double. Grey and
//    colour bytes are truncated toward zero; doubles are stored as they are; the mask becomes
//    1 where that value is nonzero (any neighbour with a nonzero weight set), else 0.
//    A source side of 1 uses its only pixel with weight 1.
//  - any other kind: the new pixels are 0 and outside the mask (the caller shows a message).
#include "QLib/QLibMatrix.h"
#include "QLib/QStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct TQResampleAxis {
    std::vector<int> i0, i1;       // lower and upper neighbour (nearest: both the chosen index)
    std::vector<double> a, b;      // weight of i1 and of i0

    TQResampleAxis(int n, int m, int interp)
        : i0(static_cast<std::size_t>(m)), i1(static_cast<std::size_t>(m)),
          a(static_cast<std::size_t>(m)), b(static_cast<std::size_t>(m))
    {
        for (int i = 0; i < m; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const double s = m > 1 ? static_cast<double>(static_cast<long long>(i) * (n - 1)) / (m - 1) : 0.0;
            if (interp == 1) {
                i0[k] = i1[k] = std::min(static_cast<int>(s + 0.5), n - 1);
                a[k] = 0.0;
                b[k] = 1.0;
            } else if (n == 1) {
                i0[k] = i1[k] = 0;
                a[k] = 0.0;
                b[k] = 1.0;
            } else {
                i0[k] = std::min(static_cast<int>(s), n - 2);
                i1[k] = i0[k] + 1;
                a[k] = s - i0[k];
                b[k] = i1[k] - s;
            }
        }
    }
};

// Runs f(i, j, x0, x1, ax, bx, y0, y1, ay, by) over the target, columns outer, reporting the
// column on progress index 2 when progress is true.
template <class F>
void ForEachResampleTarget(const TQResampleAxis& ax, const TQResampleAxis& ay, bool progress, F&& f)
{
    const int m = static_cast<int>(ax.i0.size());
    const int h = static_cast<int>(ay.i0.size());
    if (progress)
        QStatus.BeginProgress(2, 0, m, 0);
    for (int i = 0; i < m; ++i) {
        if (progress && i % QStatus.CheckEvery == 0)
            QStatus.StepProgress(2, i);
        const auto ki = static_cast<std::size_t>(i);
        const int x0 = ax.i0[ki], x1 = ax.i1[ki];
        const double wa = ax.a[ki], wb = ax.b[ki];
        for (int j = 0; j < h; ++j) {
            const auto kj = static_cast<std::size_t>(j);
            f(i, j, x0, x1, wa, wb, ay.i0[kj], ay.i1[kj], ay.a[kj], ay.b[kj]);
        }
    }
}

// The bilinear formula of the contract, in its exact evaluation order.
inline double QBilinear(double v00, double v10, double v01, double v11, double ax, double bx, double ay, double by)
{
    return ay * (ax * v11 + bx * v01) + by * (ax * v10 + bx * v00);
}

template <class T>
double QBilinearAt(const TQMatrix<T>& m, int x0, int x1, int y0, int y1, double ax, double bx, double ay, double by)
{
    return QBilinear(static_cast<double>(m[x0][y0]), static_cast<double>(m[x1][y0]),
                     static_cast<double>(m[x0][y1]), static_cast<double>(m[x1][y1]), ax, bx, ay, by);
}

// Message shown for an interpolation kind other than 0 and 1.
void QLibShowUndefinedInterpolation();
