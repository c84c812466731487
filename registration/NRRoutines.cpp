/*
 * Solves linear systems and inverts matrices in place by Gauss-Jordan elimination, and
 * diagonalises real symmetric matrices by Jacobi rotations before sorting the eigenpairs.
 * EigenVectors chains jacobi and eigsrt, so its columns stay paired with the sorted eigenvalues.
 * Each routine checks dimensions before writing anything.
 */
#include "registration/NRRoutines.h"

#include <cmath>
#include <utility>

void gaussj(NRMat<double>& a, NRMat<double>& b)
{
    const int n = a.nrows();
    const int m = b.ncols();
    if (a.ncols() != n || b.nrows() != n)
        nrerror("gaussj: a must be square and b must have as many rows as a");

    // ipiv starts at 0 for every column and marks a column once it has been pivoted on. indxr and
    // indxc record each step's pivot row and column for the final unscrambling.
    NRVec<int> indxc(n), indxr(n), ipiv(0, n);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        int irow = -1;
        int icol = -1;
        for (int j = 0; j < n; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < n; ++k) {
                if (ipiv[k] == 0 && std::fabs(a[j][k]) >= big) {
                    big = std::fabs(a[j][k]);
                    irow = j;
                    icol = k;
                }
            }
        }
        // Only NaN elements leave no candidate; they cannot be pivoted on.
        if (irow < 0)
            nrerror("gaussj: Singular Matrix");
        ++ipiv[icol];
        // Swapping the pivot row onto row icol puts the pivot on the diagonal; b's rows follow, so
        // the system is unchanged.
        if (irow != icol) {
            for (int l = 0; l < n; ++l)
                std::swap(a[irow][l], a[icol][l]);
            for (int l = 0; l < m; ++l)
                std::swap(b[irow][l], b[icol][l]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (a[icol][icol] == 0.0)
            nrerror("gaussj: Singular Matrix");
        const double pivinv = 1.0 / a[icol][icol];
        // Setting the pivot to 1 before scaling leaves pivinv in its place. Zeroing a[ll][icol]
        // before elimination leaves -dum*pivinv there, so the inverse builds up in a's own
        // storage.
        a[icol][icol] = 1.0;
        for (int l = 0; l < n; ++l)
            a[icol][l] *= pivinv;
        for (int l = 0; l < m; ++l)
            b[icol][l] *= pivinv;
        for (int ll = 0; ll < n; ++ll) {
            if (ll == icol)
                continue;
            const double dum = a[ll][icol];
            a[ll][icol] = 0.0;
            for (int l = 0; l < n; ++l)
                a[ll][l] -= a[icol][l] * dum;
            for (int l = 0; l < m; ++l)
                b[ll][l] -= b[icol][l] * dum;
        }
    }
    // The row swaps amount to column swaps of the inverse, and undoing them in reverse order
    // restores the original column order.
    for (int l = n - 1; l >= 0; --l) {
        if (indxr[l] != indxc[l]) {
            for (int k = 0; k < n; ++k)
                std::swap(a[k][indxr[l]], a[k][indxc[l]]);
        }
    }
}

namespace {

inline void rot(NRMat<double>& a, double s, double tau, int i, int j, int k, int l)
{
    const double g = a[i][j];
    const double h = a[k][l];
    // Because s*tau = 1 - c, these equal g*c - h*s and h*c + g*s; the tau form keeps rounding
    // small.
    a[i][j] = g - s * (h + g * tau);
    a[k][l] = h + s * (g - h * tau);
}

} // namespace

void jacobi(NRMat<double>& a, NRVec<double>& d, NRMat<double>& v, int& nrot)
{
    const int n = d.size();
    if (a.nrows() != n || a.ncols() != n || v.nrows() != n || v.ncols() != n)
        nrerror("jacobi: a and v must be n x n for d of n elements");

    NRVec<double> b(n), z(n);
    for (int ip = 0; ip < n; ++ip) {
        for (int iq = 0; iq < n; ++iq)
            v[ip][iq] = 0.0;
        v[ip][ip] = 1.0;
    }
    for (int ip = 0; ip < n; ++ip) {
        // b holds each diagonal entry at the start of a sweep, and z the sum of that sweep's
        // updates, which is added back at its end to limit rounding.
        b[ip] = d[ip] = a[ip][ip];
        z[ip] = 0.0;
    }
    nrot = 0;
    for (int i = 1; i <= 50; ++i) {
        double sm = 0.0;
        for (int ip = 0; ip < n - 1; ++ip)
            for (int iq = ip + 1; iq < n; ++iq)
                sm += std::fabs(a[ip][iq]);
        // Only an exact zero ends the iteration; zeroing negligible elements after the fourth
        // sweep is what lets the sum reach it.
        if (sm == 0.0)
            return;
        const double tresh = i < 4 ? 0.2 * sm / (double(n) * double(n)) : 0.0;
        for (int ip = 0; ip < n - 1; ++ip) {
            for (int iq = ip + 1; iq < n; ++iq) {
                const double g = 100.0 * std::fabs(a[ip][iq]);
                if (i > 4 && std::fabs(d[ip]) + g == std::fabs(d[ip])
                    && std::fabs(d[iq]) + g == std::fabs(d[iq])) {
                    a[ip][iq] = 0.0;
                } else if (std::fabs(a[ip][iq]) > tresh) {
                    double h = d[iq] - d[ip];
                    double t;
                    // When h is so large that 100*|a[ip][iq]| does not change it, theta squared
                    // could overflow, so t takes its limit a[ip][iq]/h.
                    if (std::fabs(h) + g == std::fabs(h)) {
                        t = a[ip][iq] / h;
                    } else {
                        const double theta = 0.5 * h / a[ip][iq];
                        // t is the smaller root of t^2 + 2*theta*t - 1 = 0, which keeps the
                        // rotation angle at most 45 degrees. For [[2,1],[1,2]], theta = 0 and t =
                        // 1, and d becomes 1 and 3.
                        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                        if (theta < 0.0)
                            t = -t;
                    }
                    const double c = 1.0 / std::sqrt(1 + t * t);
                    const double s = t * c;
                    const double tau = s / (1.0 + c);
                    h = t * a[ip][iq];
                    z[ip] -= h;
                    z[iq] += h;
                    d[ip] -= h;
                    d[iq] += h;
                    a[ip][iq] = 0.0;
                    // The ranges j < ip, ip < j < iq and j > iq touch only the upper triangle,
                    // which is why the lower triangle survives.
                    for (int j = 0; j < ip; ++j)
                        rot(a, s, tau, j, ip, j, iq);
                    for (int j = ip + 1; j < iq; ++j)
                        rot(a, s, tau, ip, j, j, iq);
                    for (int j = iq + 1; j < n; ++j)
                        rot(a, s, tau, ip, j, iq, j);
                    for (int j = 0; j < n; ++j)
                        rot(v, s, tau, j, ip, j, iq);
                    ++nrot;
                }
            }
        }
        for (int ip = 0; ip < n; ++ip) {
            b[ip] += z[ip];
            d[ip] = b[ip];
            z[ip] = 0.0;
        }
    }
    nrerror("Too many iterations in routine jacobi");
}

void eigsrt(NRVec<double>& d, NRMat<double>& v)
{
    const int n = d.size();
    if (v.nrows() != n || v.ncols() != n)
        nrerror("eigsrt: v must be n x n for d of n elements");
    for (int i = 0; i < n - 1; ++i) {
        int k = i;
        double p = d[i];
        for (int j = i; j < n; ++j) {
            // With d = {1, 3}, the scan at i = 0 picks k = 1 and swaps, giving {3, 1} with the
            // columns swapped alike.
            if (d[j] >= p) {
                k = j;
                p = d[j];
            }
        }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int j = 0; j < n; ++j)
                std::swap(v[j][i], v[j][k]);
        }
    }
}

NRMat<double> EigenVectors(NRMat<double>& a, NRVec<double>& d, bool normalise)
{
    // Copying a only sizes v as n x n; jacobi overwrites it with the identity before rotating.
    NRMat<double> v(a);
    int nrot = 0;
    jacobi(a, d, v, nrot);
    eigsrt(d, v);
    if (normalise) {
        const int n = v.nrows();
        for (int col = 0; col < n; ++col) {
            double sum = 0.0;
            for (int row = 0; row < n; ++row)
                sum += v[row][col] * v[row][col];
            const double length = std::sqrt(sum);
            // A zero column is left as it is rather than divided by zero.
            if (length > 0.0)
                for (int row = 0; row < n; ++row)
                    v[row][col] /= length;
        }
    }
    return v;
}
