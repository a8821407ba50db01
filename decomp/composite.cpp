// Ready-made answers built on the decompositions: a conditioning test, the
// singular values, the numerical rank, the SVD inverse
// A^-1 = V diag(1/w) U^T, least squares through x = V diag(w+) U^T b with
// small singular values left out (w+ = 1/w, or 0 for a value set to 0),
// dispatchers choosing Cholesky, SVD or LU, and estimates of the machine's
// floating-point limits. Every decomposition goes through dsvdcmp, on a copy
// of the input except in SVD_LSQ and SVD_LSQ_COV.
#include "decomp/decomp.h"

#include <cmath>

#include "algebra/algebra.h"
#include "decomp/decomp_private.h"

namespace {

// ILL_CONDITIONED: ill when ln(w_min / w_max) falls below this (ratio e^-12,
// about 6.1e-6).
constexpr double kIllConditionedLogRatio = -12.0;
// RANKM: singular values above this absolute threshold count.
constexpr double kRankThreshold = 1e-14;
// SVD_SOLVE, SVD_LSQ, SVD_LSQ_COV: singular values below this fraction of
// the largest are left out.
constexpr double kSolveRelativeThreshold = 1e-5;

// Set to 0 every w[j] (j = 1..n) strictly below kSolveRelativeThreshold
// times the largest.
void composite_zero_small(DVector w, int n)
{
    double wmax = 0.0;
    for (int j = 1; j <= n; ++j)
        if (w[j] > wmax) wmax = w[j];
    const double threshold = kSolveRelativeThreshold * wmax;
    for (int j = 1; j <= n; ++j)
        if (w[j] < threshold) w[j] = 0.0;
}

// dsvdcmp of X (n x p) in place, the small singular values zeroed, and
// beta = V diag(w+) U^T y. w (1..p) and V (p x p) are the caller's.
void composite_lsq(DVector y, DMatrix X, int n, int p, DVector beta, DVector w, DMatrix V)
{
    dsvdcmp(X, n, p, w, V);
    composite_zero_small(w, p);
    SVD_BACKSUB(X, w, V, n, p, y, beta);
}

}  // namespace

void SVD_BACKSUB(DMatrix U, DVector w, DMatrix V, int m, int n, DVector b, DVector x)
{
    DVector tmp = VECTOR(1, n);
    // tmp = diag(w+) U^T b; b is read completely before x is written.
    for (int j = 1; j <= n; ++j) {
        double s = 0.0;
        if (w[j] != 0.0) {
            for (int i = 1; i <= m; ++i) s += U[i][j] * b[i];
            s /= w[j];
        }
        tmp[j] = s;
    }
    for (int j = 1; j <= n; ++j) {
        double s = 0.0;
        for (int k = 1; k <= n; ++k) s += V[j][k] * tmp[k];
        x[j] = s;
    }
    FREE_VECTOR(tmp, 1, n);
}

void SINGULAR_VALUES(DMatrix A, int m, int n, DVector w)
{
    DMatrix a = MATRIX(1, m, 1, n);
    DMatrix v = MATRIX(1, n, 1, n);
    COPYM(A, m, n, a);
    dsvdcmp(a, m, n, w, v);
    FREE_MATRIX(v, 1, n, 1, n);
    FREE_MATRIX(a, 1, m, 1, n);
}

int RANKM(DMatrix A, int m, int n)
{
    DVector w = VECTOR(1, n);
    SINGULAR_VALUES(A, m, n, w);
    int rank = 0;
    for (int i = 1; i <= n; ++i)
        if (w[i] > kRankThreshold) ++rank;
    FREE_VECTOR(w, 1, n);
    return rank;
}

int ILL_CONDITIONED(DMatrix A, int n)
{
    // The empty matrix has no singular value to compare; like a well-
    // conditioned matrix it is not ill-conditioned (w[1] does not exist).
    if (n == 0) return 0;
    DMatrix a = MATRIX(1, n, 1, n);
    DMatrix v = MATRIX(1, n, 1, n);
    DVector w = VECTOR(1, n);
    COPYM(A, n, n, a);
    dsvdcmp(a, n, n, w, v);
    double wmin = w[1], wmax = w[1];
    for (int i = 2; i <= n; ++i) {
        if (w[i] < wmin) wmin = w[i];
        if (w[i] > wmax) wmax = w[i];
    }
    FREE_VECTOR(w, 1, n);
    FREE_MATRIX(v, 1, n, 1, n);
    FREE_MATRIX(a, 1, n, 1, n);
    // ln 0 - ln 0 is NaN for the zero matrix: that counts as ill-conditioned.
    const double log_ratio = std::log(wmin) - std::log(wmax);
    return log_ratio >= kIllConditionedLogRatio ? 0 : 1;
}

void SVD_INV(DMatrix A, int n, DMatrix Ainv)
{
    DMatrix u = MATRIX(1, n, 1, n);
    DMatrix v = MATRIX(1, n, 1, n);
    DMatrix D = MATRIX(1, n, 1, n);
    DMatrix ut = MATRIX(1, n, 1, n);
    DVector w = VECTOR(1, n);
    COPYM(A, n, n, u);
    dsvdcmp(u, n, n, w, v);
    ZEROM(D, n, n);
    for (int i = 1; i <= n; ++i) D[i][i] = 1.0 / w[i];  // no test for w[i] = 0
    MULTM(v, n, n, D, D);  // D = V diag(1/w)
    TRANSM(u, n, n, ut);
    MULTM(D, n, n, ut, Ainv);
    FREE_VECTOR(w, 1, n);
    FREE_MATRIX(ut, 1, n, 1, n);
    FREE_MATRIX(D, 1, n, 1, n);
    FREE_MATRIX(v, 1, n, 1, n);
    FREE_MATRIX(u, 1, n, 1, n);
}

void SVD_SOLVE(DMatrix A, int m, int n, DVector b, DVector x)
{
    DMatrix u = MATRIX(1, m, 1, n);
    DMatrix v = MATRIX(1, n, 1, n);
    DVector w = VECTOR(1, n);
    COPYM(A, m, n, u);
    dsvdcmp(u, m, n, w, v);
    composite_zero_small(w, n);
    SVD_BACKSUB(u, w, v, m, n, b, x);
    FREE_VECTOR(w, 1, n);
    FREE_MATRIX(v, 1, n, 1, n);
    FREE_MATRIX(u, 1, m, 1, n);
}

void SVD_LSQ(DVector y, DMatrix X, int n, int p, DVector beta)
{
    DMatrix v = MATRIX(1, p, 1, p);
    DVector w = VECTOR(1, p);
    composite_lsq(y, X, n, p, beta, w, v);
    FREE_VECTOR(w, 1, p);
    FREE_MATRIX(v, 1, p, 1, p);
}

void SVD_LSQ_COV(DVector y, DMatrix X, int n, int p, DVector beta, DMatrix cov)
{
    DMatrix v = MATRIX(1, p, 1, p);
    DVector w = VECTOR(1, p);
    DVector q = VECTOR(1, p);
    composite_lsq(y, X, n, p, beta, w, v);
    for (int k = 1; k <= p; ++k) q[k] = w[k] != 0.0 ? 1.0 / (w[k] * w[k]) : 0.0;
    // cov = V diag(q) V^T; each pair (i, j), (j, i) is one sum, so cov is
    // exactly symmetric.
    for (int i = 1; i <= p; ++i) {
        for (int j = 1; j <= i; ++j) {
            double s = 0.0;
            for (int k = 1; k <= p; ++k) s += v[i][k] * v[j][k] * q[k];
            cov[i][j] = cov[j][i] = s;
        }
    }
    FREE_VECTOR(q, 1, p);
    FREE_VECTOR(w, 1, p);
    FREE_MATRIX(v, 1, p, 1, p);
}

void INVM(DMatrix A, int n, DMatrix Ainv)
{
    const int symmetric = IS_SYMM(A, n);
    const int posdef = symmetric == 1 ? IS_POSDEFM(A, n) : 0;
    const int ill = ILL_CONDITIONED(A, n);  // always evaluated
    if (symmetric == 1 && posdef == 1 && ill == 0) CHOL_INV(A, n, Ainv);
    else if (ill == 1) SVD_INV(A, n, Ainv);
    else LU_INV(A, n, Ainv);
}

void LINEAR_SOLVE(DMatrix A, int m, int n, DVector b, DVector x)
{
    // A rectangular system always goes to least squares, without a test.
    const int ill = m == n ? ILL_CONDITIONED(A, n) : 1;
    if (m == n && ill == 0) LU_SOLVE(A, n, b, x);
    else SVD_SOLVE(A, m, n, b, x);
}

double MACHINE_EPS()
{
    double x = 0.1;
    while (1.0 + x != 1.0) x /= 10.0;
    return x;
}

double MACHINE_MIN()
{
    double x = 0.1;
    double last = x;
    while (x > 0.0) {
        last = x;
        x /= 10.0;
    }
    return last;
}
