#pragma once
// Per-pixel colour conversions of TQROIRGB::ConvertColourSpace. Inputs r, g, b are 0..255.
// Kinds 0-4 return three outputs that the caller stores as trunc(clamp(o, 0, 255)), written
// back as red, green and blue in that order.
//
//  3 XYZ (sRGB/D65 matrix on the 0..255 values, no gamma):
//      X = 0.412452r + 0.35758g + 0.180423b, Y = 0.212671r + 0.71516g + 0.072169b,
//      Z = 0.019334r + 0.119193g + 0.950227b.
//  White point Xn = 242.366, Yn = 255.0, Zn = 277.63;
//      f(t) = t^(1/3) if t > 0.008856 else 7.787t + 0.13793103448275862,
//      Lstar(t) = 116t^(1/3) - 16 if t > 0.008856 else 903.3t.
//  1 L*a*b*: L = Lstar(Y/Yn), a = 500(f(X/Xn) - f(Y/Yn)), b = 200(f(Y/Yn) - f(Z/Zn));
//      outputs 2.55L, 1.27a + 128, 1.27b + 128 (white gives 254, 128, 127: truncation).
//  0 L*u*v*: d = X + 15Y + 3Z; u' = 4X/d, v' = 9Y/d (d > 0) else 1.333333333 and 3.0;
//      u = 13L(u' - 0.19783945981597695), v = 13L(v' - 0.4683428784128829);
//      outputs 2.55L, (255/175)u, (255/109)v (no offset: negative u, v end as 0).
//  2 linear map: 255 * (weights . (r, g, b)) per output, weights in QColourSpace.cpp.
//  4 inversion: 255 - r, 255 - g, 255 - b.
//  6 HSV, integers only: max, min, delta = max - min; V = 16max; S = 0 if max = 0 else
//      (delta*4080) div max; H = 0 if S = 0, else red maximum first (ties go to red, then
//      green): ((6delta + g - b)*4096) div (6delta), minus 4096 when >= 4096; green maximum:
//      ((2delta + b - r)*4096) div (6delta); else ((4delta + r - g)*4096) div (6delta).
//      Stored as H div 16, S div 16, V div 16.
//  7 principal components of the masked pixels (population covariance), components by
//      decreasing variance, each eigenvector signed so its largest-magnitude entry is positive;
//      output k = 128 + (2/7) * ((colour - mean) . e_k), clamped and truncated. An empty
//      mask changes nothing.
#include <array>
#include <cstdint>

namespace qlib_colour {

std::array<double, 3> Convert(int kind, double r, double g, double b);
// Stored bytes of the integer HSV conversion.
std::array<int, 3> Hsv(int r, int g, int b);
// trunc(clamp(v, 0, 255)).
int StoreByte(double v);
// Eigenvectors of a symmetric 3x3 matrix, by decreasing eigenvalue, as rows.
std::array<std::array<double, 3>, 3> SymmetricEigenvectors(const std::array<std::array<double, 3>, 3>& m);

} // namespace qlib_colour
