/*
 * Tests for the NR matrix containers and routines: NRMat row layout and deep copies, gaussj
 * inversion and solving, jacobi rotation counts, eigsrt ordering, EigenVectors against OpenCV, and
 * the text of each NRError raised. Small helpers build matrices from row lists or seeded random
 * values, form a plain triple-loop product as the reference, compare element by element, and turn
 * a thrown NRError into its message so failures can be matched as strings. Random inputs use fixed
 * seeds, so every run sees the same matrices.
 */
#include "registration/NRRoutines.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

// The column count comes from the first row, and an empty list gives a 0 x 0 matrix.
NRMat<double> MatOf(const std::vector<std::vector<double>>& rows)
{
    NRMat<double> m(int(rows.size()), rows.empty() ? 0 : int(rows[0].size()));
    for (int i = 0; i < m.nrows(); ++i)
        for (int j = 0; j < m.ncols(); ++j)
            m[i][j] = rows[i][j];
    return m;
}

// Entries are uniform in [-10, 10); the caller's generator carries its state across calls, so each
// call draws fresh values.
NRMat<double> RandomMat(std::mt19937& rng, int rows, int cols)
{
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    NRMat<double> m(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            m[i][j] = value(rng);
    return m;
}

// Plain product, the reference the solvers are checked against.
NRMat<double> Product(const NRMat<double>& a, const NRMat<double>& b)
{
    // The value-first constructor fills every entry with 0.0, which the += below needs as its
    // starting sum.
    NRMat<double> c(0.0, a.nrows(), b.ncols());
    for (int i = 0; i < a.nrows(); ++i)
        for (int j = 0; j < b.ncols(); ++j)
            for (int k = 0; k < a.ncols(); ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

// ASSERT only leaves this helper on a shape mismatch; each wrong element is reported with its
// index and checking goes on.
void ExpectNear(const NRMat<double>& got, const NRMat<double>& want, double tolerance)
{
    ASSERT_EQ(got.nrows(), want.nrows());
    ASSERT_EQ(got.ncols(), want.ncols());
    for (int i = 0; i < got.nrows(); ++i)
        for (int j = 0; j < got.ncols(); ++j)
            EXPECT_NEAR(got[i][j], want[i][j], tolerance) << "[" << i << "][" << j << "]";
}

NRMat<double> Identity(int n)
{
    NRMat<double> m(0.0, n, n);
    for (int i = 0; i < n; ++i)
        m[i][i] = 1.0;
    return m;
}

// Only NRError is caught; other exception types pass through, and a call that returns normally
// yields "no exception".
std::string MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NRError& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace

TEST(NRContainers, OneRowMajorBlockAndDeepCopies)
{
    NRMat<double> m(3, 4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            m[i][j] = 10 * i + j;
            // Rows lie in one contiguous block, so [2][3] sits 4 * 2 + 3 = 11 doubles after
            // [0][0].
            EXPECT_EQ(&m[i][j], &m[0][0] + 4 * i + j);
        }
    // Writing to the copy must leave m unchanged, which shows the copy owns its own storage.
    NRMat<double> copy(m);
    copy[2][3] = -1;
    EXPECT_EQ(m[2][3], 23);
    EXPECT_EQ(copy.nrows(), 3);
    EXPECT_EQ(copy.ncols(), 4);
    EXPECT_EQ(copy[1][2], 12);

    NRMat<double> assigned(1, 1);
    assigned = m;
    EXPECT_EQ(assigned.nrows(), 3);
    EXPECT_EQ(assigned[2][3], 23);
    // Assignment gives a distinct block even though both matrices now hold the same values.
    EXPECT_NE(&assigned[0][0], &m[0][0]);

    // The value comes first and the size second: five elements, each 7.
    NRVec<int> v(7, 5);
    NRVec<int> w(v);
    w[4] = 0;
    EXPECT_EQ(v.size(), 5);
    EXPECT_EQ(v[4], 7);

    EXPECT_EQ(MessageOf([] { NRMat<double>(-1, 2); }), "Internal error NR: NRMat: negative size");
}

// gaussj against the plain product over sizes and right-hand-side counts.
TEST(Gaussj, InverseAndSolutionMatchThePlainProduct)
{
    // A fixed seed keeps the random matrices, and therefore the tolerances, reproducible.
    std::mt19937 rng(20261213);
    for (int n : {1, 2, 3, 4, 5, 8}) {
        // With zero columns b has no right-hand side, so only the inverse is checked.
        for (int m : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << n << " x " << n << " with " << m << " columns");
            const NRMat<double> a0 = RandomMat(rng, n, n);
            const NRMat<double> b0 = RandomMat(rng, n, m);
            NRMat<double> a(a0), b(b0);
            // gaussj works in place, replacing a by its inverse and b by the solution, which is
            // why a0 and b0 are kept.
            gaussj(a, b);
            ExpectNear(Product(a0, a), Identity(n), 1e-9);
            ExpectNear(Product(a0, b), b0, 1e-9);
        }
    }
}

// Both 7s of the first column are the largest element; the later one (row 2) is the first
// pivot. Rounding differs from taking row 1, so the last bits pin the tie rule.
TEST(Gaussj, AmongEqualMaximaTheLastOneIsThePivot)
{
    NRMat<double> a = MatOf({{1, -1, 3}, {7, -2, -3}, {7, 2, 1}});
    NRMat<double> b = MatOf({{-3}, {6}, {8}});
    gaussj(a, b);
    // Exact equality here, not a tolerance: the last bits change if a different row of equal
    // maxima is chosen as the pivot.
    EXPECT_EQ(b[0][0], 0.87931034482758619);
    EXPECT_EQ(b[1][0], 1.3448275862068968);
    EXPECT_EQ(b[2][0], -0.8448275862068968);
    EXPECT_EQ(a[0][1], 0.060344827586206899);
    EXPECT_EQ(a[0][2], 0.077586206896551713);
    EXPECT_EQ(a[2][1], -0.077586206896551685);
    EXPECT_EQ(a[2][2], 0.043103448275862016);
}

TEST(Gaussj, SingularAndMismatchedInputsRaiseTheNumericalError)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> a;
        int bRows;
        const char* message;
    };
    const Case cases[] = {
        {"zero column", {{1, 0}, {2, 0}}, 2, "Internal error NR: gaussj: Singular Matrix"},
        {"zero matrix", {{0, 0}, {0, 0}}, 2, "Internal error NR: gaussj: Singular Matrix"},
        {"dependent rows", {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}}, 3, "Internal error NR: gaussj: Singular Matrix"},
        {"only NaN", {{NAN, NAN}, {NAN, NAN}}, 2, "Internal error NR: gaussj: Singular Matrix"},
        {"not square", {{1, 2, 3}, {4, 5, 6}}, 2,
         "Internal error NR: gaussj: a must be square and b must have as many rows as a"},
        {"b too short", {{1, 2}, {3, 4}}, 1,
         "Internal error NR: gaussj: a must be square and b must have as many rows as a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NRMat<double> a = MatOf(c.a);
        // b is a single column of ones with bRows rows; "b too short" gives 1 row against a 2 x 2
        // a.
        NRMat<double> b(1.0, c.bRows, 1);
        EXPECT_EQ(MessageOf([&] { gaussj(a, b); }), c.message);
    }
}

TEST(Jacobi, TwoByTwoNeedsOneRotation)
{
    NRMat<double> a = MatOf({{2, 1}, {1, 2}});
    NRVec<double> d(2);
    NRMat<double> v(2, 2);
    // Starting at -1 shows that jacobi writes the count rather than leaving it unchanged.
    int nrot = -1;
    jacobi(a, d, v, nrot);
    EXPECT_EQ(nrot, 1);
    // Above the diagonal is destroyed, the rest stays.
    EXPECT_EQ(a[0][0], 2);
    EXPECT_EQ(a[1][0], 1);
    EXPECT_EQ(a[1][1], 2);

    // eigsrt orders d descending and moves the columns of v along with it, so d becomes {3, 1}.
    eigsrt(d, v);
    const double r = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(d[0], 3, 1e-15);
    EXPECT_NEAR(d[1], 1, 1e-15);
    // The sign of each column is part of what is checked: (r, r) for 3 and (r, -r) for 1.
    ExpectNear(v, MatOf({{r, r}, {r, -r}}), 1e-15);
}

// Small off-diagonal elements are skipped by the threshold of the first three sweeps and
// zeroed without a rotation once negligible after sweep four; both show in the count.
TEST(Jacobi, RotationCountFollowsThresholdAndNegligibleRule)
{
    struct Case {
        std::vector<std::vector<double>> a;
        int nrot;
    };
    const Case cases[] = {
        {{{4, 1, 0.001}, {1, 3, 0.002}, {0.001, 0.002, 1}}, 6},
        {{{4, 1, 0.01, 0.02}, {1, 3, 0.002, 0.5}, {0.01, 0.002, 1, 0.003}, {0.02, 0.5, 0.003, 2}}, 18},
    };
    for (const Case& c : cases) {
        NRMat<double> a = MatOf(c.a);
        NRVec<double> d(a.nrows());
        NRMat<double> v(a.nrows(), a.nrows());
        int nrot = -1;
        jacobi(a, d, v, nrot);
        EXPECT_EQ(nrot, c.nrot) << a.nrows() << " x " << a.nrows();
    }
}

TEST(Jacobi, DiagonalReturnsAtOnceAndEqualValuesStillSwap)
{
    NRMat<double> a = Identity(3);
    NRVec<double> d(3);
    NRMat<double> v(3, 3);
    int nrot = -1;
    jacobi(a, d, v, nrot);
    // The identity has no off-diagonal element, so no rotation is made and v stays the identity.
    EXPECT_EQ(nrot, 0);
    ExpectNear(v, Identity(3), 0);

    // All three values are equal, yet the columns still change places, as the expected matrix
    // records.
    eigsrt(d, v);
    // Columns (0, 0, 1), (1, 0, 0), (0, 1, 0).
    ExpectNear(v, MatOf({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}), 0);
}

// Eigenvalues against OpenCV's solver, eigenvectors against A v = v diag(d), over sizes.
TEST(Jacobi, RandomSymmetricMatricesAgreeWithOpenCV)
{
    std::mt19937 rng(7);
    for (int n : {1, 2, 3, 4, 7, 10}) {
        SCOPED_TRACE(testing::Message() << "n = " << n);
        NRMat<double> a = RandomMat(rng, n, n);
        // The upper triangle is mirrored into the lower one, since both solvers expect a symmetric
        // matrix.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                a[i][j] = a[j][i];
        cv::Mat reference(n, n, CV_64F);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                reference.at<double>(i, j) = a[i][j];
        cv::Mat values;
        // cv::eigen returns eigenvalues in descending order, so they can be compared with d index
        // by index.
        cv::eigen(reference, values);

        const NRMat<double> a0(a);
        NRVec<double> d(n);
        NRMat<double> v = EigenVectors(a, d, false);
        NRMat<double> diag(0.0, n, n);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(d[k], values.at<double>(k), 1e-9);
            if (k > 0) {
                EXPECT_GE(d[k - 1], d[k]);
            }
            diag[k][k] = d[k];
        }
        // Each column k of v must satisfy A v_k = d[k] v_k, written here as A V = V diag(d).
        ExpectNear(Product(a0, v), Product(v, diag), 1e-9);
        NRMat<double> vt(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                vt[i][j] = v[j][i];
        // The eigenvectors must be orthonormal: V transposed times V is the identity.
        ExpectNear(Product(vt, v), Identity(n), 1e-12);
        // The lower triangle and the diagonal of the input survive.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                EXPECT_EQ(a[i][j], a0[i][j]);
    }
}

TEST(EigenVectors, DiagonalMatrixGivesSortedUnitColumns)
{
    NRMat<double> a = MatOf({{1, 0, 0}, {0, 5, 0}, {0, 0, 3}});
    NRVec<double> d(3);
    const NRMat<double> v = EigenVectors(a, d, true);
    // Exact values are expected because a diagonal input needs no rotation, leaving only the sort.
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d[1], 3);
    EXPECT_EQ(d[2], 1);
    ExpectNear(v, MatOf({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), 0);
}

TEST(Jacobi, ErrorsNameTheRoutine)
{
    NRVec<double> d(2);
    NRMat<double> v(2, 2);
    int nrot = 0;
    // NaN never converges, so all 50 sweeps run.
    NRMat<double> nan = MatOf({{1, NAN}, {NAN, 1}});
    EXPECT_EQ(MessageOf([&] { jacobi(nan, d, v, nrot); }),
              "Internal error NR: Too many iterations in routine jacobi");
    // A 2 x 3 matrix fails the shape check before any sweep starts.
    NRMat<double> wide(1.0, 2, 3);
    EXPECT_EQ(MessageOf([&] { jacobi(wide, d, v, nrot); }),
              "Internal error NR: jacobi: a and v must be n x n for d of n elements");
    NRVec<double> d3(3);
    // d has three elements but v is 2 x 2, so eigsrt rejects the pair.
    EXPECT_EQ(MessageOf([&] { eigsrt(d3, v); }),
              "Internal error NR: eigsrt: v must be n x n for d of n elements");
}
