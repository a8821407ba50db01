// The decompositions: worked examples, stops, non-finite input, and
// cross-checks against LAPACK (through LAPACKE, a test-only oracle).
//
// Tolerances. The SVD, the symmetric eigen-solver and QR are backward stable:
// the computed factors reproduce A to a few units of n * eps * |A|, and by
// Weyl's theorem each singular value / symmetric eigenvalue is within
// n * eps * |A|_2 of the exact one (LAPACK's are too). One scale-free
// threshold serves every size, as in LAPACK's own tests:
// residual / (n * eps * |A|) <= kResidualRatio. Non-symmetric eigenvalues,
// least-squares solutions and inverses are further amplified by the
// conditioning of the problem; the random matrices used here (uniform
// entries in [-1, 1), fixed seed) have condition numbers below 1e4, so a
// relative agreement of 1e-8 leaves a wide margin while still catching any
// real fault (which shows as O(1) differences).
#include "decomp/decomp.h"

#include "algebra/algebra.h"
#include "decomp/decomp_private.h"
#include "test_support.h"

#include <lapacke.h>
#include <unistd.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kConditionedTol = 1e-8;
// SVD_TOL's relative convergence tolerance.
constexpr double kSvdTolSplit = 1e-12;

// ---------------------------------------------------------------------------
// Helpers on the ranged fixtures (Vec, Mat in test_support.h).
// ---------------------------------------------------------------------------
void fill_random(const Mat& A, std::uint32_t seed)
{
    TestRandom rng(seed);
    for (int i = 1; i <= A.rows; ++i)
        for (int j = 1; j <= A.cols; ++j) A[i][j] = rng.uniform(-1.0, 1.0);
}

double max_abs(const Mat& A)
{
    double m = 0.0;
    for (int i = 1; i <= A.rows; ++i)
        for (int j = 1; j <= A.cols; ++j) m = std::max(m, std::fabs(A[i][j]));
    return m;
}

bool equal_bits(const Mat& A, const Mat& B)
{
    for (int i = 1; i <= A.rows; ++i)
        for (int j = 1; j <= A.cols; ++j)
            if (std::memcmp(&A[i][j], &B[i][j], sizeof(double)) != 0) return false;
    return true;
}

// A stop in a child process that must come within 10 seconds: a regression
// that loops for ever is killed by SIGALRM and fails the expectation.
#define EXPECT_STOP_PROMPTLY(statement, message) \
    EXPECT_EXIT(                                 \
        {                                        \
            alarm(10);                           \
            statement;                           \
        },                                       \
        ::testing::ExitedWithCode(1), runtime_error_regex(message))

// ---------------------------------------------------------------------------
// LAPACK oracles.
// ---------------------------------------------------------------------------
std::vector<double> lapack_singular_values(const Mat& A)
{
    std::vector<double> a = A.row_major();
    const int k = std::min(A.rows, A.cols);
    std::vector<double> s(k), superb(std::max(1, k));
    const int info = LAPACKE_dgesvd(LAPACK_ROW_MAJOR, 'N', 'N', A.rows, A.cols, a.data(), A.cols, s.data(), nullptr,
                                    1, nullptr, 1, superb.data());
    EXPECT_EQ(info, 0);
    return s;  // descending
}

std::vector<double> lapack_symmetric_eigenvalues(const Mat& A)
{
    std::vector<double> a = A.row_major();
    std::vector<double> w(A.rows);
    EXPECT_EQ(LAPACKE_dsyev(LAPACK_ROW_MAJOR, 'N', 'L', A.rows, a.data(), A.rows, w.data()), 0);
    return w;  // ascending
}

std::vector<std::complex<double>> lapack_eigenvalues(const Mat& A)
{
    std::vector<double> a = A.row_major();
    std::vector<double> wr(A.rows), wi(A.rows);
    EXPECT_EQ(LAPACKE_dgeev(LAPACK_ROW_MAJOR, 'N', 'N', A.rows, a.data(), A.rows, wr.data(), wi.data(), nullptr, 1,
                            nullptr, 1),
              0);
    std::vector<std::complex<double>> out;
    for (int i = 0; i < A.rows; ++i) out.emplace_back(wr[i], wi[i]);
    return out;
}

// X = A^-1 B by LU with partial pivoting (B given row-major, n x nrhs).
std::vector<double> lapack_solve(const Mat& A, std::vector<double> b, int nrhs)
{
    std::vector<double> a = A.row_major();
    std::vector<lapack_int> ipiv(A.rows);
    EXPECT_EQ(LAPACKE_dgesv(LAPACK_ROW_MAJOR, A.rows, nrhs, a.data(), A.rows, ipiv.data(), b.data(), nrhs), 0);
    return b;
}

// The least-squares solution of a full-rank A x = b (m >= n) by QR.
std::vector<double> lapack_least_squares(const Mat& A, const Vec& b)
{
    std::vector<double> a = A.row_major();
    std::vector<double> rhs = b.values();
    EXPECT_EQ(LAPACKE_dgels(LAPACK_ROW_MAJOR, 'N', A.rows, A.cols, 1, a.data(), A.cols, rhs.data(), 1), 0);
    rhs.resize(A.cols);
    return rhs;
}

std::vector<double> identity_row_major(int n)
{
    std::vector<double> e(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) e[static_cast<std::size_t>(i) * n + i] = 1.0;
    return e;
}

// ---------------------------------------------------------------------------
// Checks of an SVD: A = U diag(w) V^T, orthonormal columns, w >= 0, and the
// singular values against LAPACK.
// ---------------------------------------------------------------------------
//
// split_tol is the relative size below which the method treats a
// superdiagonal entry of the bidiagonal form as zero, beyond rounding: 0 for
// the exact tests |e| + anorm == anorm, 1e-12 for SVD_TOL. Each of the n
// deflations may then drop up to split_tol * 2|A|_2, which adds
// 2 n split_tol |A|_F to the residual and singular value bounds.
void check_svd(const Mat& A, const Mat& U, int ucols, const Vec& w, const Mat* V, double split_tol = 0.0)
{
    const int m = A.rows, n = A.cols;
    double frobenius = 0.0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) frobenius += A[i][j] * A[i][j];
    frobenius = std::sqrt(frobenius);
    const double dropped = 2.0 * n * split_tol * frobenius;
    const double scale = std::max(1.0, static_cast<double>(std::max(m, n))) * kEps * std::max(max_abs(A), 1e-300);
    const std::vector<double> ref = lapack_singular_values(A);
    std::vector<double> got = w.values();
    for (double x : got) EXPECT_GE(x, 0.0);
    std::sort(got.rbegin(), got.rend());
    const double wmax = ref.empty() ? 0.0 : ref[0];
    for (int i = 0; i < n; ++i) {
        const double expected = i < static_cast<int>(ref.size()) ? ref[i] : 0.0;
        EXPECT_LE(std::fabs(got[i] - expected),
                  kResidualRatio * std::max(m, n) * kEps * std::max(wmax, 1e-300) + dropped)
            << "singular value " << i;
    }
    // Orthonormality of the columns of U that carry a non-negligible
    // singular value (all of them when m >= n), and of any further columns
    // of a full U.
    std::vector<int> cols;
    for (int j = 1; j <= ucols; ++j)
        if (m >= n || j > n || w[j] > 1e-8 * wmax) cols.push_back(j);
    double worst = 0.0;
    for (int p : cols)
        for (int q : cols) {
            double s = 0.0;
            for (int r = 1; r <= m; ++r) s += U[r][p] * U[r][q];
            worst = std::max(worst, std::fabs(s - (p == q ? 1.0 : 0.0)));
        }
    EXPECT_LE(worst, kResidualRatio * m * kEps) << "U^T U - I";
    if (V == nullptr) return;
    worst = 0.0;
    for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q) {
            double s = 0.0;
            for (int r = 1; r <= n; ++r) s += (*V)[r][p] * (*V)[r][q];
            worst = std::max(worst, std::fabs(s - (p == q ? 1.0 : 0.0)));
        }
    EXPECT_LE(worst, kResidualRatio * n * kEps) << "V^T V - I";
    worst = 0.0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = 0.0;
            for (int k = 1; k <= n; ++k) s += U[i][k] * w[k] * (*V)[j][k];
            worst = std::max(worst, std::fabs(s - A[i][j]));
        }
    EXPECT_LE(worst, kResidualRatio * scale + dropped) << "A - U diag(w) V^T";
}

struct Shape {
    int m, n;
};

// The m x n shapes with m and n from kOrders, m >= n (tall) or m < n (wide).
std::vector<Shape> shapes_from_orders(bool tall)
{
    std::vector<Shape> out;
    for (int m : kOrders)
        for (int n : kOrders)
            if ((m >= n) == tall) out.push_back({m, n});
    return out;
}

// ===========================================================================
// Singular value decomposition
// ===========================================================================

TEST(Hypotenuse, NoOverflowOrUnderflow)
{
    struct Case {
        double a, b, expected;
    };
    // Exact or correctly rounded values of sqrt(a^2 + b^2).
    const Case cases[] = {
        {3.0, 4.0, 5.0},
        {-4.0, 3.0, 5.0},
        {0.0, 0.0, 0.0},
        {0.0, -2.0, 2.0},
        {1e300, 1e300, 1.4142135623730951e300},
        {3e-300, 4e-300, 5e-300},
        {1.0, 1e-200, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        expect_rel(HYPOTENUSE(c.a, c.b), c.expected, kTol1);
    }
}

TEST(Svd, OneByOne)
{
    // [a] = U w V^T with w = |a| and U, V each +1 or -1; which of them
    // carries the sign is not promised.
    for (double a : {2.5, -2.5, 0.0}) {
        SCOPED_TRACE(a);
        Mat A{{a}};
        Mat d{{a}}, V(1, 1), U2(1, 1), V2(1, 1), U3(1, 1), V3(1, 1);
        Vec w(1), w2(1), w3(1);
        dsvdcmp(d, 1, 1, w, V);
        SVD("R", "Y", A, 1, 1, U2, w2, V2);
        SVD_TOL("R", A, 1, 1, U3, w3, V3);
        for (const auto& r : {std::make_tuple(d[1][1], w[1], V[1][1]), std::make_tuple(U2[1][1], w2[1], V2[1][1]),
                              std::make_tuple(U3[1][1], w3[1], V3[1][1])}) {
            const double u = std::get<0>(r), s = std::get<1>(r), v = std::get<2>(r);
            EXPECT_EQ(s, std::fabs(a));
            EXPECT_EQ(std::fabs(u), 1.0);
            EXPECT_EQ(std::fabs(v), 1.0);
            EXPECT_EQ(u * s * v, a);
        }
    }
}

TEST(Svd, DiagonalIsNotSorted)
{
    Mat A{{1.0, 0.0}, {0.0, 3.0}};
    Mat a(2, 2), U(2, 2), V(2, 2);
    a.copy_from(A);
    Vec w(2);
    dsvdcmp(a, 2, 2, w, V);
    EXPECT_EQ(w[1], 1.0);
    EXPECT_EQ(w[2], 3.0);
    SVD("R", "Y", A, 2, 2, U, w, V);
    EXPECT_EQ(w[1], 1.0);
    EXPECT_EQ(w[2], 3.0);
    SVD_TOL("F", A, 2, 2, U, w, V);
    EXPECT_EQ(w[1], 1.0);
    EXPECT_EQ(w[2], 3.0);
}

TEST(Svd, ZeroMatrixGivesIdentities)
{
    const int m = 4, n = 2;
    Mat A(m, n, 0.0);
    auto expect_identity_columns = [](const Mat& X, int cols) {
        for (int i = 1; i <= X.rows; ++i)
            for (int j = 1; j <= cols; ++j) EXPECT_EQ(X[i][j], i == j ? 1.0 : 0.0) << i << "," << j;
    };
    Mat a(m, n, 0.0), U(m, n), Ufull(m, m), V(n, n);
    Vec w(n, 9.0);
    dsvdcmp(a, m, n, w, V);
    expect_identity_columns(a, n);
    expect_identity_columns(V, n);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_EQ(w[2], 0.0);
    SVD("R", "Y", A, m, n, U, w, V);
    expect_identity_columns(U, n);
    expect_identity_columns(V, n);
    SVD("F", "Y", A, m, n, Ufull, w, V);
    expect_identity_columns(Ufull, m);
    SVD_TOL("R", A, m, n, U, w, V);
    expect_identity_columns(U, n);
    expect_identity_columns(V, n);
    SVD_TOL("F", A, m, n, Ufull, w, V);
    expect_identity_columns(Ufull, m);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_EQ(w[2], 0.0);
}

// Every front end and option on random matrices of several shapes.
TEST(Svd, AgreesWithLapackForEveryFrontEnd)
{
    std::uint32_t seed = 100;
    for (const Shape& s : shapes_from_orders(true)) {
        const int m = s.m, n = s.n;
        SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
        Mat A(m, n);
        fill_random(A, ++seed);
        Mat keep(m, n);
        keep.copy_from(A);
        Mat a(m, n), U(m, n), Ufull(m, m), V(n, n);
        Vec w(n);
        {
            SCOPED_TRACE("dsvdcmp");
            a.copy_from(A);
            dsvdcmp(a, m, n, w, V);
            check_svd(A, a, n, w, &V);
        }
        {
            SCOPED_TRACE("SVD R Y");
            SVD("R", "Y", A, m, n, U, w, V);
            check_svd(A, U, n, w, &V);
            // The same algorithm as dsvdcmp: the same numbers.
            EXPECT_TRUE(equal_bits(U, a));
        }
        {
            SCOPED_TRACE("SVD F Y");
            Vec wf(n);
            SVD("F", "Y", A, m, n, Ufull, wf, V);
            check_svd(A, Ufull, m, wf, &V);
            // The first n columns of the full U are those of the reduced one.
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= n; ++j) EXPECT_EQ(Ufull[i][j], U[i][j]);
            for (int j = 1; j <= n; ++j) EXPECT_EQ(wf[j], w[j]);
        }
        {
            SCOPED_TRACE("SVD N N and R N and N Y");
            Vec w1(n), w2(n), w3(n);
            Mat V1(n, n, 7.0), V3(n, n);
            SVD("N", "N", A, m, n, U, w1, V1);
            SVD("R", "N", A, m, n, U, w2, V1);
            SVD("N", "Y", A, m, n, Ufull, w3, V3);
            for (int j = 1; j <= n; ++j) {
                EXPECT_EQ(w1[j], w[j]);
                EXPECT_EQ(w2[j], w[j]);
                EXPECT_EQ(w3[j], w[j]);
                for (int i = 1; i <= n; ++i) EXPECT_EQ(V1[i][j], 7.0);  // never touched
            }
            check_svd(A, U, n, w2, nullptr);
            // V alone (U not formed): the V of the full runs above.
            EXPECT_TRUE(equal_bits(V3, V));
            check_svd(A, a, 0, w3, &V3);
        }
        {
            SCOPED_TRACE("SVD_TOL R and F");
            SVD_TOL("R", A, m, n, U, w, V);
            check_svd(A, U, n, w, &V, kSvdTolSplit);
            Vec wf(n);
            SVD_TOL("F", A, m, n, Ufull, wf, V);
            check_svd(A, Ufull, m, wf, &V, kSvdTolSplit);
        }
        EXPECT_TRUE(equal_bits(A, keep)) << "the front ends leave A unchanged";
    }
}

TEST(Svd, DsvdcmpWithFewerRowsThanColumns)
{
    std::uint32_t seed = 200;
    for (const Shape& s : shapes_from_orders(false)) {
        SCOPED_TRACE(std::to_string(s.m) + " x " + std::to_string(s.n));
        Mat A(s.m, s.n), a(s.m, s.n), V(s.n, s.n);
        Vec w(s.n);
        fill_random(A, ++seed);
        a.copy_from(A);
        dsvdcmp(a, s.m, s.n, w, V);
        check_svd(A, a, s.n, w, &V);
    }
}

TEST(Svd, RankDeficientAndGradedMatrices)
{
    // Rank 2 in a 6 x 4 matrix (outer products), and a graded matrix whose
    // singular values span twelve orders of magnitude.
    Mat A(6, 4), B(5, 5);
    TestRandom rng(7);
    std::vector<double> x(7), y(5), p(7), q(5);
    for (auto* v : {&x, &y, &p, &q})
        for (double& e : *v) e = rng.uniform(-1.0, 1.0);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 4; ++j) A[i][j] = x[i] * y[j] + p[i] * q[j];
    fill_random(B, 8);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) B[i][j] *= std::pow(1e-3, i - 1);
    // A single non-zero row: SVD_TOL's sweep meets f = h = 0, which must not
    // turn every singular value into NaN.
    Mat C{{1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    Mat E{{1.0, 2.0, 1.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    for (const Mat* M : {&A, &B, &C, &E}) {
        const int m = M->rows, n = M->cols;
        SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
        Mat U(m, n), V(n, n);
        Vec w(n);
        SVD("R", "Y", *M, m, n, U, w, V);
        check_svd(*M, U, n, w, &V);
        SVD_TOL("R", *M, m, n, U, w, V);
        check_svd(*M, U, n, w, &V, kSvdTolSplit);
    }
}

TEST(SvdStops, InvalidOptions)
{
    Mat A{{1.0, 2.0}, {3.0, 4.0}};
    Mat U(2, 2), V(2, 2);
    Vec w(2);
    const std::string message = "Error: Invalid option in SVD";
    for (const char* bad : {"r", "Y ", "", "RR", "y"}) {
        SCOPED_TRACE(std::string("'") + bad + "'");
        EXPECT_EXIT(SVD(bad, "Y", A, 2, 2, U, w, V), ::testing::ExitedWithCode(1), runtime_error_regex(message));
        EXPECT_EXIT(SVD("R", bad, A, 2, 2, U, w, V), ::testing::ExitedWithCode(1), runtime_error_regex(message));
        EXPECT_EXIT(SVD_TOL(bad, A, 2, 2, U, w, V), ::testing::ExitedWithCode(1), runtime_error_regex(message));
    }
    // "N" is a value of SVD's optU only; "F" and "R" are not values of optV.
    EXPECT_EXIT(SVD_TOL("N", A, 2, 2, U, w, V), ::testing::ExitedWithCode(1), runtime_error_regex(message));
    EXPECT_EXIT(SVD("R", "F", A, 2, 2, U, w, V), ::testing::ExitedWithCode(1), runtime_error_regex(message));
    // Options are decoded before the shape is looked at.
    EXPECT_EXIT(SVD("x", "Y", A, 1, 2, U, w, V), ::testing::ExitedWithCode(1), runtime_error_regex(message));
}

TEST(SvdStops, FrontEndsNeedAtLeastAsManyRowsAsColumns)
{
    Mat A{{1.0, 2.0, 3.0}};
    Mat U(1, 3), V(3, 3);
    Vec w(3);
    EXPECT_EXIT(SVD("R", "Y", A, 1, 3, U, w, V), ::testing::ExitedWithCode(1),
                runtime_error_regex("Error: SVD; fewer rows than columns"));
    EXPECT_EXIT(SVD_TOL("R", A, 1, 3, U, w, V), ::testing::ExitedWithCode(1),
                runtime_error_regex("Error: SVD_TOL; fewer rows than columns"));
}

// ===========================================================================
// Eigen-solvers
// ===========================================================================

// Eigenvalues as a multiset: each reference value is matched to the nearest
// computed value not yet used.
void expect_same_eigenvalues(std::vector<std::complex<double>> got, const std::vector<std::complex<double>>& ref,
                             double tol)
{
    ASSERT_EQ(got.size(), ref.size());
    for (const auto& r : ref) {
        auto best = std::min_element(got.begin(), got.end(), [&](const auto& p, const auto& q) {
            return std::abs(p - r) < std::abs(q - r);
        });
        EXPECT_LE(std::abs(*best - r), tol) << "eigenvalue " << r;
        got.erase(best);
    }
}

TEST(Eigen, SmallCases)
{
    // n = 1 on both paths.
    Mat one{{-3.5}};
    Vec wr(1), wi(1, 8.0);
    EIGENVALUES(one, 1, "R", wr, wi);
    EXPECT_EQ(wr[1], -3.5);
    EXPECT_EQ(wi[1], 8.0);
    EIGENVALUES(one, 1, "G", wr, wi);
    EXPECT_EQ(wr[1], -3.5);
    EXPECT_EQ(wi[1], 0.0);

    // The rotation by 90 degrees: +-i, the pair ordered -z, +z.
    Mat rot{{0.0, -1.0}, {1.0, 0.0}};
    Vec r2(2), i2(2);
    EIGENVALUES(rot, 2, "G", r2, i2);
    EXPECT_EQ(r2[1], 0.0);
    EXPECT_EQ(r2[2], 0.0);
    EXPECT_EQ(i2[1], -1.0);
    EXPECT_EQ(i2[2], 1.0);

    // "r" is not "R": the general path, without a message, finds the pair.
    Vec r3(2), i3(2, 5.0);
    EIGENVALUES(rot, 2, "r", r3, i3);
    EXPECT_EQ(i3[1], -1.0);
    EXPECT_EQ(i3[2], 1.0);

    // Upper triangular: the diagonal, each value at its own position.
    Mat upper{{4.0, 1.0, -2.0, 3.0}, {0.0, -1.0, 5.0, 2.0}, {0.0, 0.0, 2.5, 7.0}, {0.0, 0.0, 0.0, 9.0}};
    Vec r4(4), i4(4, 1.0);
    EIGENVALUES(upper, 4, "N", r4, i4);
    for (int i = 1; i <= 4; ++i) {
        expect_rel(r4[i], upper[i][i], kTol1);
        EXPECT_EQ(i4[i], 0.0);
    }
}

TEST(Eigen, SymmetricPathReadsTheLowerTriangleOnly)
{
    const int n = 6;
    Mat A(n, n);
    fill_random(A, 31);
    Mat sym(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) sym[i][j] = sym[j][i] = A[i][j];
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) A[i][j] = std::nan("");  // never read
    Vec wr(n), wi(n, -4.25);
    EIGENVALUES(A, n, "R", wr, wi);
    std::vector<double> got = wr.values();
    std::sort(got.begin(), got.end());
    const std::vector<double> ref = lapack_symmetric_eigenvalues(sym);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], ref[i], kResidualRatio * n * kEps * 4.0);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(wi[i], -4.25);
}

TEST(Eigen, AgreesWithLapack)
{
    std::uint32_t seed = 300;
    for (int n : kOrders) {
        SCOPED_TRACE(n);
        Mat A(n, n), keep(n, n);
        fill_random(A, ++seed);
        keep.copy_from(A);
        // Symmetric path against dsyev; |A|_2 <= n for entries in [-1, 1].
        {
            Vec wr(n), wi(n);
            EIGENVALUES(A, n, "R", wr, wi);
            std::vector<double> got = wr.values();
            std::sort(got.begin(), got.end());
            const std::vector<double> ref = lapack_symmetric_eigenvalues(A);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], ref[i], kResidualRatio * n * kEps * n);
        }
        // General path against dgeev, as complex multisets; conjugate pairs
        // adjacent, with wi[j-1] = -wi[j] < 0.
        {
            Vec wr(n), wi(n);
            EIGENVALUES(A, n, "", wr, wi);
            std::vector<std::complex<double>> got;
            for (int i = 1; i <= n; ++i) got.emplace_back(wr[i], wi[i]);
            expect_same_eigenvalues(got, lapack_eigenvalues(A), kConditionedTol * n);
            for (int i = 1; i <= n; ++i) {
                if (wi[i] < 0.0) {
                    ASSERT_LT(i, n);
                    EXPECT_EQ(wi[i + 1], -wi[i]);
                    EXPECT_EQ(wr[i + 1], wr[i]);
                    ++i;
                } else {
                    EXPECT_EQ(wi[i], 0.0);
                }
            }
        }
        EXPECT_TRUE(equal_bits(A, keep));
    }
}

TEST(Eigen, BadlyScaledMatrixNeedsBalancing)
{
    // D^-1 B D with D = diag(1, 1e6, 1e-6, 1e3): the eigenvalues of B, with
    // entries spread over twenty orders of magnitude.
    const int n = 4;
    Mat B(n, n), A(n, n);
    fill_random(B, 41);
    const double d[] = {0.0, 1.0, 1e6, 1e-6, 1e3};
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) A[i][j] = B[i][j] * d[j] / d[i];
    Vec wr(n), wi(n);
    EIGENVALUES(A, n, "G", wr, wi);
    std::vector<std::complex<double>> got;
    for (int i = 1; i <= n; ++i) got.emplace_back(wr[i], wi[i]);
    expect_same_eigenvalues(got, lapack_eigenvalues(B), kConditionedTol);
}

TEST(Balance, KeepsDiagonalsAndScalesByPowersOfTwo)
{
    // Diagonal and symmetric matrices are already balanced.
    Mat diag{{3.0, 0.0, 0.0}, {0.0, -7.0, 0.0}, {0.0, 0.0, 1e-9}};
    Mat sym{{1.0, 2.0, 3.0}, {2.0, 5.0, -6.0}, {3.0, -6.0, 9.0}};
    for (const Mat* M : {&diag, &sym}) {
        Mat b(3, 3);
        b.copy_from(*M);
        BALANCE(b, 3);
        EXPECT_TRUE(equal_bits(b, *M));
    }
    // A badly scaled matrix: every entry changes by a power of 2 (so its
    // mantissa is kept), the diagonal not at all, and the off-diagonal norm
    // drops.
    Mat A{{1.0, 1e6, 3e6}, {1e-6, 2.0, 5.0}, {2e-6, 4.0, -3.0}};
    Mat b(3, 3);
    b.copy_from(A);
    BALANCE(b, 3);
    double before = 0.0, after = 0.0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            int e1, e2;
            EXPECT_EQ(std::frexp(b[i][j], &e1), std::frexp(A[i][j], &e2)) << i << "," << j;
            if (i == j) {
                EXPECT_EQ(b[i][j], A[i][j]);
            } else {
                before += std::fabs(A[i][j]);
                after += std::fabs(b[i][j]);
            }
        }
    EXPECT_LT(after, 1e-3 * before);
}

// ===========================================================================
// QR
// ===========================================================================

TEST(Qr, CompactFormOfTheWorkedExample)
{
    // After the first reflection the second column is zero below the
    // diagonal: sing = 1 with c[2] = d[2] = 0, although column 1 was not 0.
    Mat A{{1.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}};
    Mat a(3, 3), Q(3, 3), R(3, 3);
    a.copy_from(A);
    Vec c(3), d(3);
    int sing = -1;
    QR_DECOMP(a, 3, c, d, &sing);
    EXPECT_EQ(sing, 1);
    EXPECT_EQ(c[1], 2.0);
    EXPECT_EQ(d[1], -1.0);
    EXPECT_EQ(c[2], 0.0);
    EXPECT_EQ(d[2], 0.0);
    EXPECT_EQ(d[3], 1.0);
    QR_Q(a, 3, c, Q);
    QR_R(a, 3, d, R);
    const Mat expected_r{{-1.0, -1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}};
    EXPECT_TRUE(equal_bits(R, expected_r));
    const Mat expected_q{{-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    EXPECT_TRUE(equal_bits(Q, expected_q));
}

TEST(Qr, OneByOne)
{
    struct Case {
        double a;
        int sing;
    };
    for (const Case& k : {Case{4.0, 0}, Case{-0.5, 0}, Case{0.0, 1}}) {
        SCOPED_TRACE(k.a);
        Mat a{{k.a}};
        Vec c(1, 42.0), d(1);
        int sing = -1;
        QR_DECOMP(a, 1, c, d, &sing);
        EXPECT_EQ(d[1], k.a);
        EXPECT_EQ(sing, k.sing);
        EXPECT_EQ(c[1], 42.0);  // c[n] is not written
        if (k.a != 0.0) {
            Mat A{{k.a}};
            Vec b{3.0}, x(1);
            QR_SOLVE(A, 1, b, x);
            EXPECT_EQ(x[1], 3.0 / k.a);
        }
    }
}

TEST(Qr, FactorsAndSolveAgreeWithLapack)
{
    std::uint32_t seed = 400;
    for (int n : kOrders) {
        SCOPED_TRACE(n);
        Mat A(n, n), a(n, n), Q(n, n), R(n, n);
        fill_random(A, ++seed);
        a.copy_from(A);
        Vec c(n), d(n), b(n), x(n);
        int sing = -1;
        QR_DECOMP(a, n, c, d, &sing);
        EXPECT_EQ(sing, 0);
        QR_Q(a, n, c, Q);
        QR_R(a, n, d, R);
        double residual = 0.0, orth = 0.0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                double s = 0.0, t = 0.0;
                for (int k = 1; k <= n; ++k) {
                    s += Q[i][k] * R[k][j];
                    t += Q[k][i] * Q[k][j];
                }
                residual = std::max(residual, std::fabs(s - A[i][j]));
                orth = std::max(orth, std::fabs(t - (i == j ? 1.0 : 0.0)));
                if (i > j) {
                    EXPECT_EQ(R[i][j], 0.0);
                }
            }
        EXPECT_LE(residual, kResidualRatio * n * kEps * max_abs(A));
        EXPECT_LE(orth, kResidualRatio * n * kEps);

        TestRandom rng(seed);
        for (int i = 1; i <= n; ++i) b[i] = rng.uniform(-1.0, 1.0);
        Mat keep(n, n);
        keep.copy_from(A);
        const std::vector<double> b_keep = b.values();
        QR_SOLVE(A, n, b, x);
        EXPECT_TRUE(equal_bits(A, keep));
        EXPECT_EQ(b.values(), b_keep);
        const std::vector<double> ref = lapack_solve(A, b.values(), 1);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(x[i], ref[i - 1], kConditionedTol * (1.0 + std::fabs(ref[i - 1])));
    }
    // The identity: x = b.
    Mat I(4, 4);
    IDENTM(I, 4);
    Vec b{1.5, -2.0, 0.0, 1e-300}, x(4);
    QR_SOLVE(I, 4, b, x);
    EXPECT_EQ(x.values(), b.values());
}

// ===========================================================================
// Composite functions
// ===========================================================================

TEST(Composite, IllConditioned)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> a;
        int expected;
    };
    // ln(1e-5) = -11.51 passes, ln(1e-6) = -13.82 does not; a singular
    // matrix gives ln 0 = -inf, and the zero matrix -inf - (-inf) = NaN.
    const Case cases[] = {
        {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0},
        {"diag(1, 1e-5)", {{1, 0}, {0, 1e-5}}, 0},
        {"diag(1, 1e-6)", {{1, 0}, {0, 1e-6}}, 1},
        {"singular", {{1, 2}, {2, 4}}, 1},
        {"zero", {{0, 0}, {0, 0}}, 1},
        {"1 x 1", {{-3}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int n = static_cast<int>(k.a.size());
        Mat A(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) A[i + 1][j + 1] = k.a[i][j];
        EXPECT_EQ(ILL_CONDITIONED(A, n), k.expected);
    }
}

TEST(Composite, SingularValuesAndRank)
{
    // RANKM's threshold is absolute: 1e-14 itself does not count; a matrix
    // scaled below it has rank 0 whatever its shape.
    Mat D{{1.0, 0.0, 0.0}, {0.0, 1e-14, 0.0}, {0.0, 0.0, 2e-14}};
    EXPECT_EQ(RANKM(D, 3, 3), 2);
    Mat tiny(4, 3);
    fill_random(tiny, 51);
    SCALEM(tiny, 4, 3, 1e-15);
    EXPECT_EQ(RANKM(tiny, 4, 3), 0);
    Mat full(5, 3);
    fill_random(full, 52);
    EXPECT_EQ(RANKM(full, 5, 3), 3);
    EXPECT_EQ(RANKM(full, 3, 3), 3);

    Mat A(7, 4), keep(7, 4);
    fill_random(A, 53);
    keep.copy_from(A);
    Vec w(4);
    SINGULAR_VALUES(A, 7, 4, w);
    EXPECT_TRUE(equal_bits(A, keep));
    std::vector<double> got = w.values();
    std::sort(got.rbegin(), got.rend());
    const std::vector<double> ref = lapack_singular_values(A);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], ref[i], kResidualRatio * 7 * kEps * ref[0]);
}

TEST(Composite, SvdSolveThresholds)
{
    // diag(1, 1e-5, 9.99e-6): the threshold is 1e-5 * 1 = 1e-5; the value
    // equal to it stays in, the one below is left out.
    Mat A{{1.0, 0.0, 0.0}, {0.0, 1e-5, 0.0}, {0.0, 0.0, 9.99e-6}};
    Vec b{2.0, 1.0, 1.0}, x(3, 5.0);
    SVD_SOLVE(A, 3, 3, b, x);
    expect_rel(x[1], 2.0, kTol1);
    expect_rel(x[2], 1e5, kTol1);
    EXPECT_EQ(x[3], 0.0);

    // The zero matrix: every value is left out and x = 0.
    Mat Z(3, 2, 0.0);
    Vec bz{1.0, 2.0, 3.0}, xz(2, 5.0);
    SVD_SOLVE(Z, 3, 2, bz, xz);
    EXPECT_EQ(xz[1], 0.0);
    EXPECT_EQ(xz[2], 0.0);

    // Rank deficient: two equal columns; the minimum-norm solution splits
    // the coefficient evenly: A = [c c], b = 2c gives x = (1, 1).
    Mat R{{1.0, 1.0}, {2.0, 2.0}, {-1.0, -1.0}};
    Vec br{2.0, 4.0, -2.0}, xr(2);
    SVD_SOLVE(R, 3, 2, br, xr);
    expect_rel(xr[1], 1.0, kTol3);
    expect_rel(xr[2], 1.0, kTol3);
}

TEST(Composite, LeastSquaresAgreeWithLapack)
{
    std::uint32_t seed = 500;
    for (const Shape& s : shapes_from_orders(true)) {
        const int m = s.m, n = s.n;
        SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
        Mat A(m, n), keep(m, n), X(m, n), cov(n, n);
        fill_random(A, ++seed);
        keep.copy_from(A);
        Vec b(m), x(n), beta(n), beta2(n);
        TestRandom rng(seed);
        for (int i = 1; i <= m; ++i) b[i] = rng.uniform(-1.0, 1.0);
        const std::vector<double> ref = lapack_least_squares(A, b);
        auto expect_ref = [&](const Vec& v) {
            for (int j = 1; j <= n; ++j)
                EXPECT_NEAR(v[j], ref[j - 1], kConditionedTol * (1.0 + std::fabs(ref[j - 1]))) << j;
        };
        SVD_SOLVE(A, m, n, b, x);
        EXPECT_TRUE(equal_bits(A, keep));
        expect_ref(x);
        LINEAR_SOLVE(A, m, n, b, x);
        expect_ref(x);

        X.copy_from(A);
        SVD_LSQ(b, X, m, n, beta);
        expect_ref(beta);
        // X now holds U: the same as dsvdcmp leaves in a copy of A.
        Mat a(m, n), V(n, n);
        Vec w(n);
        a.copy_from(A);
        dsvdcmp(a, m, n, w, V);
        EXPECT_TRUE(equal_bits(X, a));

        X.copy_from(A);
        SVD_LSQ_COV(b, X, m, n, beta2, cov);
        EXPECT_EQ(beta2.values(), beta.values());
        // cov = (A^T A)^-1, exactly symmetric.
        Mat AtA(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                double t = 0.0;
                for (int k = 1; k <= m; ++k) t += A[k][i] * A[k][j];
                AtA[i][j] = t;
            }
        const std::vector<double> inv = lapack_solve(AtA, identity_row_major(n), n);
        double big = 0.0;
        for (double v : inv) big = std::max(big, std::fabs(v));
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                EXPECT_EQ(cov[i][j], cov[j][i]);
                EXPECT_NEAR(cov[i][j], inv[static_cast<std::size_t>(i - 1) * n + (j - 1)], kConditionedTol * big);
            }
    }
}

TEST(Composite, SquareSolversAndInversesAgreeWithLapack)
{
    std::uint32_t seed = 600;
    for (int n : kOrders) {
        SCOPED_TRACE(n);
        Mat A(n, n), S(n, n), inv(n, n), other(n, n);
        fill_random(A, ++seed);
        // S = A^T A + n I: symmetric, positive definite, well conditioned.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                double t = i == j ? n : 0.0;
                for (int k = 1; k <= n; ++k) t += A[k][i] * A[k][j];
                S[i][j] = t;
            }
        for (const Mat* M : {&A, &S}) {
            const std::vector<double> ref = lapack_solve(*M, identity_row_major(n), n);
            double big = 0.0;
            for (double v : ref) big = std::max(big, std::fabs(v));
            auto expect_ref = [&](const Mat& X) {
                for (int i = 1; i <= n; ++i)
                    for (int j = 1; j <= n; ++j)
                        EXPECT_NEAR(X[i][j], ref[static_cast<std::size_t>(i - 1) * n + (j - 1)], kConditionedTol * big);
            };
            INVM(*M, n, inv);
            expect_ref(inv);
            // The dispatch: Cholesky for the SPD matrix (and a positive
            // 1 x 1 A), LU for the others, none of them ill-conditioned.
            if (M == &S || (n == 1 && A[1][1] > 0.0)) {
                CHOL_INV(*M, n, other);
            } else {
                LU_INV(*M, n, other);
            }
            EXPECT_TRUE(equal_bits(inv, other));
            SVD_INV(*M, n, inv);
            expect_ref(inv);

            Vec b(n), x(n), y(n);
            for (int i = 1; i <= n; ++i) b[i] = i % 3 - 1.0;
            LINEAR_SOLVE(*M, n, n, b, x);
            LU_SOLVE(*M, n, b, y);
            EXPECT_EQ(x.values(), y.values());
        }
    }
}

// The inverses on the Hilbert matrices of orders 1 to 12 (condition numbers
// up to about 1e16): INVM takes Cholesky while the matrix is not
// ill-conditioned and SVD_INV after. Against LAPACK with the tolerance
// 16 n eps kappa (kappa from dgecon), which grows with the condition number,
// and by the residual ratio, which holds at any kappa.
TEST(Composite, HilbertInverses)
{
    for (int n = 1; n <= kLargestHilbertOrder; ++n) {
        SCOPED_TRACE("Hilbert n = " + std::to_string(n));
        Mat H(n, n), inv(n, n), other(n, n);
        fill_hilbert(H);
        std::vector<double> lu = H.row_major();
        std::vector<lapack_int> ipiv(n);
        ASSERT_EQ(LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, lu.data(), n, ipiv.data()), 0);
        double rcond = 0.0;
        ASSERT_EQ(LAPACKE_dgecon(LAPACK_ROW_MAJOR, '1', n, lu.data(), n, norm1(H), &rcond), 0);
        const double tol = 16.0 * n * kEps / rcond;
        const std::vector<double> ref = lapack_solve(H, identity_row_major(n), n);
        double big = 0.0;
        for (double v : ref) big = std::max(big, std::fabs(v));

        INVM(H, n, inv);
        if (ILL_CONDITIONED(H, n) == 1) {
            SVD_INV(H, n, other);
        } else {
            CHOL_INV(H, n, other);
        }
        EXPECT_TRUE(equal_bits(inv, other)) << "the dispatch";
        SVD_INV(H, n, other);
        for (const Mat* X : {&inv, &other}) {
            EXPECT_LE(inverse_ratio(H, *X), kResidualRatio);
            double diff = 0.0;
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j)
                    diff = std::max(diff, std::fabs((*X)[i][j] - ref[static_cast<std::size_t>(i - 1) * n + (j - 1)]));
            EXPECT_LE(diff, tol * big);
        }
    }
}

TEST(Composite, DispatchOnConditioning)
{
    // Ill-conditioned (ratio 1e-7): INVM goes to SVD_INV, LINEAR_SOLVE to
    // SVD_SOLVE, which leaves the small direction out.
    Mat A{{1.0, 2.0}, {3.0, 6.0000003}};
    Mat inv(2, 2), svd(2, 2);
    ASSERT_EQ(ILL_CONDITIONED(A, 2), 1);
    INVM(A, 2, inv);
    SVD_INV(A, 2, svd);
    EXPECT_TRUE(equal_bits(inv, svd));
    Vec b{1.0, 3.0}, x(2), y(2);
    LINEAR_SOLVE(A, 2, 2, b, x);
    SVD_SOLVE(A, 2, 2, b, y);
    EXPECT_EQ(x.values(), y.values());
    // A consistent 3 x 2 system still takes the least-squares path.
    Mat T{{1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}};
    Vec bt{2.0, 3.0, 5.0}, xt(2), yt(2);
    LINEAR_SOLVE(T, 3, 2, bt, xt);
    SVD_SOLVE(T, 3, 2, bt, yt);
    EXPECT_EQ(xt.values(), yt.values());
    expect_rel(xt[1], 2.0, kTol2);
    expect_rel(xt[2], 3.0, kTol2);
    // The SPD identity goes to Cholesky: exactly the identity.
    Mat I(3, 3), Iinv(3, 3);
    IDENTM(I, 3);
    INVM(I, 3, Iinv);
    EXPECT_TRUE(equal_bits(Iinv, I));
}

TEST(Composite, MachineLimits)
{
    EXPECT_EQ(MACHINE_EPS(), 1.0000000000000001e-16);
    EXPECT_EQ(MACHINE_MIN(), 1e-323);
}

// ===========================================================================
// Order 0
// ===========================================================================

// Every routine with every size 0 reads and writes nothing (see EmptyArrays
// in test_support.h); the tests and counts give the value of the empty
// matrix: not ill-conditioned, rank 0, not singular.
TEST(ZeroOrder, EveryRoutineTouchesNothing)
{
    const EmptyCall calls[] = {
        {"dsvdcmp", [](EmptyArrays& z) { dsvdcmp(z.m[0], 0, 0, z.v[0], z.m[1]); }},
        {"SVD R Y", [](EmptyArrays& z) { SVD("R", "Y", z.m[0], 0, 0, z.m[1], z.v[0], z.m[2]); }},
        {"SVD F N", [](EmptyArrays& z) { SVD("F", "N", z.m[0], 0, 0, z.m[1], z.v[0], z.m[2]); }},
        {"SVD N Y", [](EmptyArrays& z) { SVD("N", "Y", z.m[0], 0, 0, z.m[1], z.v[0], z.m[2]); }},
        {"SVD_TOL R", [](EmptyArrays& z) { SVD_TOL("R", z.m[0], 0, 0, z.m[1], z.v[0], z.m[2]); }},
        {"SVD_TOL F", [](EmptyArrays& z) { SVD_TOL("F", z.m[0], 0, 0, z.m[1], z.v[0], z.m[2]); }},
        {"EIGENVALUES R", [](EmptyArrays& z) { EIGENVALUES(z.m[0], 0, "R", z.v[0], z.v[1]); }},
        {"EIGENVALUES G", [](EmptyArrays& z) { EIGENVALUES(z.m[0], 0, "G", z.v[0], z.v[1]); }},
        {"BALANCE", [](EmptyArrays& z) { BALANCE(z.m[0], 0); }},
        {"HESSENBERG", [](EmptyArrays& z) { HESSENBERG(z.m[0], 0); }},
        {"HQR", [](EmptyArrays& z) { HQR(z.m[0], 0, z.v[0], z.v[1]); }},
        {"TRIDIAGONALIZE", [](EmptyArrays& z) { TRIDIAGONALIZE(z.m[0], 0, z.v[0], z.v[1]); }},
        {"TQLI", [](EmptyArrays& z) { TQLI(z.v[0], z.v[1], 0, z.m[0]); }},
        {"ILL_CONDITIONED", [](EmptyArrays& z) { EXPECT_EQ(ILL_CONDITIONED(z.m[0], 0), 0); }},
        {"SINGULAR_VALUES", [](EmptyArrays& z) { SINGULAR_VALUES(z.m[0], 0, 0, z.v[0]); }},
        {"RANKM", [](EmptyArrays& z) { EXPECT_EQ(RANKM(z.m[0], 0, 0), 0); }},
        {"SVD_INV", [](EmptyArrays& z) { SVD_INV(z.m[0], 0, z.m[1]); }},
        {"SVD_SOLVE", [](EmptyArrays& z) { SVD_SOLVE(z.m[0], 0, 0, z.v[0], z.v[1]); }},
        {"SVD_BACKSUB", [](EmptyArrays& z) { SVD_BACKSUB(z.m[0], z.v[0], z.m[1], 0, 0, z.v[1], z.v[2]); }},
        {"SVD_LSQ", [](EmptyArrays& z) { SVD_LSQ(z.v[0], z.m[0], 0, 0, z.v[1]); }},
        {"SVD_LSQ_COV", [](EmptyArrays& z) { SVD_LSQ_COV(z.v[0], z.m[0], 0, 0, z.v[1], z.m[1]); }},
        {"INVM", [](EmptyArrays& z) { INVM(z.m[0], 0, z.m[1]); }},
        {"LINEAR_SOLVE", [](EmptyArrays& z) { LINEAR_SOLVE(z.m[0], 0, 0, z.v[0], z.v[1]); }},
        {"QR_DECOMP", [](EmptyArrays& z) {
             int sing = -1;
             QR_DECOMP(z.m[0], 0, z.v[0], z.v[1], &sing);
             EXPECT_EQ(sing, 0);
         }},
        {"QR_BACKSUB", [](EmptyArrays& z) { QR_BACKSUB(z.m[0], 0, z.v[0], z.v[1], z.v[2]); }},
        {"R_BACKSUB", [](EmptyArrays& z) { R_BACKSUB(z.m[0], 0, z.v[0], z.v[1]); }},
        {"QR_SOLVE", [](EmptyArrays& z) { QR_SOLVE(z.m[0], 0, z.v[0], z.v[1]); }},
        {"QR_Q", [](EmptyArrays& z) { QR_Q(z.m[0], 0, z.v[0], z.m[1]); }},
        {"QR_R", [](EmptyArrays& z) { QR_R(z.m[0], 0, z.v[0], z.m[1]); }},
    };
    expect_empty_calls_touch_nothing(calls);
}

// ===========================================================================
// Non-finite input: every routine ends promptly with a defined stop.
// ===========================================================================

class NonFinite : public ::testing::TestWithParam<double> {};

TEST_P(NonFinite, BalanceAndTheGeneralEigenPathStop)
{
    // An infinite off-diagonal entry made the scaling loops endless.
    Mat A{{1.0, 2.0, 0.5}, {3.0, 4.0, GetParam()}, {1.0, -1.0, 2.0}};
    Vec wr(3), wi(3);
    const std::string message = "Error: BALANCE; non-finite entry in the matrix";
    EXPECT_STOP_PROMPTLY(BALANCE(A, 3), message);
    EXPECT_STOP_PROMPTLY(EIGENVALUES(A, 3, "G", wr, wi), message);
}

TEST_P(NonFinite, SvdFrontEndsStop)
{
    Mat A{{1.0, 2.0}, {GetParam(), 4.0}, {5.0, 6.0}};
    Mat a(3, 2), U(3, 3), V(2, 2);
    Vec w(2);
    a.copy_from(A);
    EXPECT_STOP_PROMPTLY(dsvdcmp(a, 3, 2, w, V), "Error: dsvdcmp; non-finite entry in the matrix");
    EXPECT_STOP_PROMPTLY(SVD("F", "Y", A, 3, 2, U, w, V), "Error: SVD; non-finite entry in the matrix");
    EXPECT_STOP_PROMPTLY(SVD("N", "N", A, 3, 2, U, w, V), "Error: SVD; non-finite entry in the matrix");
    EXPECT_STOP_PROMPTLY(SVD_TOL("R", A, 3, 2, U, w, V), "Error: SVD_TOL; non-finite entry in the matrix");
    // The composites decompose through dsvdcmp.
    EXPECT_STOP_PROMPTLY(RANKM(A, 3, 2), "Error: dsvdcmp; non-finite entry in the matrix");
    Vec b{1.0, 1.0, 1.0}, x(2);
    EXPECT_STOP_PROMPTLY(SVD_SOLVE(A, 3, 2, b, x), "Error: dsvdcmp; non-finite entry in the matrix");
}

TEST_P(NonFinite, TridiagonalQlEndsThroughItsSweepLimit)
{
    Mat A{{2.0, 0.0, 0.0}, {1.0, GetParam(), 0.0}, {0.5, 1.0, 3.0}};
    Vec wr(3), wi(3);
    EXPECT_STOP_PROMPTLY(EIGENVALUES(A, 3, "R", wr, wi), "Too Many Iterations in TQLI()");
}

TEST_P(NonFinite, HessenbergQrEnds)
{
    // Upper Hessenberg with the non-finite value in the bottom block. With a
    // NaN no split test can succeed and the sweep limit ends the run; an
    // infinity absorbs its neighbours in the split test, so the blocks
    // deflate and non-finite eigenvalues come back.
    Mat H{{1.0, 2.0, 3.0, 4.0}, {1.0, 2.0, 1.0, 0.5}, {0.0, 3.0, GetParam(), 1.0}, {0.0, 0.0, 2.0, 1.0}};
    Vec wr(4), wi(4);
    if (std::isnan(GetParam())) {
        EXPECT_STOP_PROMPTLY(HQR(H, 4, wr, wi), "Too Many iterations in HQR()");
        return;
    }
    EXPECT_EXIT(
        {
            alarm(10);
            HQR(H, 4, wr, wi);
            bool finite = true;
            for (int i = 1; i <= 4; ++i) finite = finite && std::isfinite(wr[i]) && std::isfinite(wi[i]);
            std::exit(finite ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(NanAndInfinities, NonFinite,
                         ::testing::Values(std::nan(""), HUGE_VAL, -HUGE_VAL),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return std::isnan(info.param) ? std::string("NaN")
                                                           : info.param > 0 ? std::string("PlusInf")
                                                                            : std::string("MinusInf");
                         });

TEST(NonFiniteWork, QrLetsNonFiniteValuesFlow)
{
    // QR has no iteration: a NaN or an infinity flows into the results by
    // the rules of IEEE arithmetic, and the call returns.
    for (double bad : {std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(bad);
        Mat A{{2.0, 1.0, 0.0}, {1.0, bad, 1.0}, {0.0, 1.0, 2.0}};
        Vec b{1.0, 2.0, 3.0}, x(3);
        QR_SOLVE(A, 3, b, x);
        EXPECT_TRUE(std::isnan(x[1]) || std::isnan(x[2]) || std::isnan(x[3]));
    }
}

TEST(NonFiniteWork, OverflowInsideTheSweepEndsThroughThePassLimits)
{
    // Finite input whose squares or sums overflow: the work turns into NaN,
    // no negligibility test can succeed, and the iteration must end through
    // its pass limit (before, SVD_TOL looped for ever and the split test of
    // dsvdcmp read w[0]).
    Mat big{{1e308, 1e308}, {1e308, -1e308}, {1e308, 1e308}};
    Mat a(3, 2), U(3, 2), V(2, 2);
    Vec w(2);
    a.copy_from(big);
    EXPECT_STOP_PROMPTLY(dsvdcmp(a, 3, 2, w, V), "no convergence in 30 dsvdcmp iterations");
    // SVD_TOL does not scale: the row norm 1e600 overflows, and the sweep
    // then carries NaN that no split test accepts.
    Mat huge{{1.0, 1e300}, {0.0, 0.0}, {0.0, 0.0}};
    EXPECT_STOP_PROMPTLY(SVD_TOL("R", huge, 3, 2, U, w, V), "no convergence in 300 SVD_TOL iterations");
}

}  // namespace
