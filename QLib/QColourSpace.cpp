/*
 * Converts the RGB pixels of a TQROIRGB in place into other colour representations.
 * ConvertColourSpace chooses the path from kind: Hsv for kind 6, or Convert followed by StoreByte
 * on each channel for kinds 0 to 4. Kind 7 takes the mean, then a covariance pass, then
 * SymmetricEigenvectors, then a second pass that projects each pixel. The Lab and Luv branches of
 * Convert share Xyz, LStar and the white-point constants.
 */
#include "QLib/QColourSpace.h"

#include "QLib/QROIRGB.h"

#include <algorithm>
#include <cmath>

namespace qlib_colour {
namespace {
// Each constant is Xyz(255, 255, 255). For example, the Y coefficients sum to 1.0, so Yn = 255,
// and the X coefficients sum to 0.950455, so Xn = 0.950455 * 255 = 242.366. A white pixel
// therefore gives ratios of exactly 1.
constexpr double Xn = 242.366, Yn = 255.0, Zn = 277.63;

double F(double t)
{
    return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 0.13793103448275862;
}

double LStar(double t)
{
    return t > 0.008856 ? 116.0 * std::pow(t, 1.0 / 3.0) - 16.0 : 903.3 * t;
}

std::array<double, 3> Xyz(double r, double g, double b)
{
    return {0.412452 * r + 0.35758 * g + 0.180423 * b, 0.212671 * r + 0.71516 * g + 0.072169 * b,
            0.019334 * r + 0.119193 * g + 0.950227 * b};
}
} // namespace

int StoreByte(double v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also maps to 0.
    // 254.9 gives 254 and 300 gives 255.
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : static_cast<int>(v);
}

std::array<double, 3> Convert(int kind, double r, double g, double b)
{
    switch (kind) {
    case 0: {
        const auto [X, Y, Z] = Xyz(r, g, b);
        const double L = LStar(Y / Yn);
        const double d = X + 15.0 * Y + 3.0 * Z;
        // d is zero only for black. Black also has Y = 0, so L = 0 and u = v = 0 whichever
        // fallback is used.
        const double up = d > 0.0 ? 4.0 * X / d : 1.333333333;
        const double vp = d > 0.0 ? 9.0 * Y / d : 3.0;
        const double u = 13.0 * L * (up - 0.19783945981597695);
        const double v = 13.0 * L * (vp - 0.4683428784128829);
        return {2.55 * L, 1.457142857142857 * u, 2.3394495412844036 * v};
    }
    case 1: {
        const auto [X, Y, Z] = Xyz(r, g, b);
        const double L = LStar(Y / Yn);
        const double a = 500.0 * (F(X / Xn) - F(Y / Yn));
        const double bb = 200.0 * (F(Y / Yn) - F(Z / Zn));
        return {2.55 * L, 1.27 * a + 128.0, 1.27 * bb + 128.0};
    }
    case 2:
        return {(0.000233846 * r + 0.00261968 * g + 0.00127135 * b) * 255.0,
                (0.000726333 * r + 0.000718106 * g + -0.00121377 * b) * 255.0,
                (0.000846833 * r + -0.00173932 * g + 0.000221515 * b) * 255.0};
    case 3:
        return Xyz(r, g, b);
    case 4:
        return {255.0 - r, 255.0 - g, 255.0 - b};
    default:
        return {r, g, b};
    }
}

std::array<int, 3> Hsv(int r, int g, int b)
{
    // Example for pure red (255, 0, 0): delta = 255, V = 4080, S = 255 * 4080 / 255 = 4080, and H
    // = 1530 * 4096 / 1530 = 4096, which wraps to 0. The stored result is (0, 255, 255).
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int delta = max - min;
    const unsigned V = 16u * static_cast<unsigned>(max);
    const unsigned S = max == 0 ? 0u : (static_cast<unsigned>(delta) * 4080u) / static_cast<unsigned>(max);
    int H = 0;
    if (S != 0) {
        if (r == max) {
            H = ((6 * delta + g - b) * 4096) / (6 * delta);
            if (H >= 4096)
                H -= 4096;
        } else if (g == max) {
            // For pure green, H = 510 * 4096 / 1530 = 1365, which is stored as 85.
            H = ((2 * delta + b - r) * 4096) / (6 * delta);
        } else {
            H = ((4 * delta + r - g) * 4096) / (6 * delta);
        }
    }
    // H stays below 4096, and S and V are at most 4080, so every result divided by 16 fits in
    // 0..255 without clamping.
    return {H / 16, static_cast<int>(S / 16), static_cast<int>(V / 16)};
}

std::array<std::array<double, 3>, 3> SymmetricEigenvectors(const std::array<std::array<double, 3>, 3>& m)
{
    // Cyclic Jacobi rotations; a 3 x 3 matrix converges in a handful of sweeps.
    auto a = m;
    std::array<std::array<double, 3>, 3> v{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        // Only the upper triangle is summed, because the rotations keep a symmetric.
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-24)
            break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0)
                    continue;
                // t is the smaller-magnitude root of t^2 + 2 theta t - 1 = 0. Rotating by (c, s)
                // therefore zeroes a[p][q].
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                // The columns, then the rows of a, are rotated, so a becomes R^T a R and keeps its
                // eigenvalues. v accumulates R, so its columns are the orthonormal eigenvectors.
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    std::array<int, 3> order{0, 1, 2};
    // The stable sort keeps equal eigenvalues in their index order.
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return a[i][i] > a[j][j]; });
    std::array<std::array<double, 3>, 3> rows{};
    for (int k = 0; k < 3; ++k) {
        const int c = order[static_cast<std::size_t>(k)];
        // With the strict comparison, a tie in magnitude keeps the lower index as the entry whose
        // sign is made positive.
        int big = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(v[i][c]) > std::fabs(v[big][c]))
                big = i;
        const double sign = v[big][c] < 0 ? -1.0 : 1.0;
        for (int i = 0; i < 3; ++i)
            rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = sign * v[i][c];
    }
    return rows;
}

} // namespace qlib_colour

bool TQROIRGB::ConvertColourSpace(int kind)
{
    using namespace qlib_colour;
    // Kinds 0 to 4, 6 and 7 are accepted.
    if (kind < 0 || kind == 5 || kind > 7)
        return false;
    if (kind == 6) {
        // Hsv already returns bytes, so StoreByte is not needed here.
        ForEachColourPixel(true, [](int, int, std::uint32_t& c) {
            const auto [h, s, v] = Hsv(Red(c), Green(c), Blue(c));
            c = Pack(h, s, v);
        });
        return true;
    }
    if (kind != 7) {
        ForEachColourPixel(true, [kind](int, int, std::uint32_t& c) {
            const auto o = Convert(kind, Red(c), Green(c), Blue(c));
            c = Pack(StoreByte(o[0]), StoreByte(o[1]), StoreByte(o[2]));
        });
        return true;
    }
    double mean[3] = {0, 0, 0};
    // Returns true even though no pixel is converted.
    if (!MeanRGB(mean[0], mean[1], mean[2], false))
        return true;
    std::array<std::array<double, 3>, 3> cov{};
    long long n = 0;
    ForEachColourPixel(false, [&](int, int, std::uint32_t& c) {
        const double d[3] = {Red(c) - mean[0], Green(c) - mean[1], Blue(c) - mean[2]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cov[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += d[i] * d[j];
        ++n;
    });
    for (auto& row : cov)
        for (double& e : row)
            e /= static_cast<double>(n);
    const auto e = SymmetricEigenvectors(cov);
    ForEachColourPixel(false, [&](int, int, std::uint32_t& c) {
        const double d[3] = {Red(c) - mean[0], Green(c) - mean[1], Blue(c) - mean[2]};
        int out[3];
        for (std::size_t k = 0; k < 3; ++k)
            out[k] = StoreByte(128.0 + 2.0 / 7.0 * (d[0] * e[k][0] + d[1] * e[k][1] + d[2] * e[k][2]));
        c = Pack(out[0], out[1], out[2]);
    });
    return true;
}
