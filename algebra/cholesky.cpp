// Cholesky family: A = L·Lᵀ for a symmetric positive-definite A, with L
// lower triangular and diag(L) > 0, column by column of L:
//   L(j, i) = (A(i, j) − Σ_{k<i} L(i, k)·L(j, k)) / L(i, i),
//   L(i, i) = √(A(i, i) − Σ_{k<i} L(i, k)²).
// Only the diagonal and upper triangle of A are read. The factor is kept in
// place: the strict lower triangle of a holds L, the vector p its diagonal.
// The inverse is formed as A⁻¹ = (L⁻¹)ᵀ·L⁻¹, so that entries (i, j) and
// (j, i) are the same sums of the same products and the result is exactly
// symmetric.
#include "algebra/algebra.h"

#include <cmath>
#include <limits>

namespace {

// One row i of the factorisation: the pivot and L(j, i) for j > i.
// Returns the pivot (A(i, i) − Σ L(i, k)²) before its square root.
double cholesky_row(DMatrix a, int n, DVector p, int i, bool stop_on_failure)
{
    double pivot = 0.0;
    for (int j = i; j <= n; ++j) {
        double sum = a[i][j];
        for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * a[j][k];
        if (j == i) {
            // Not "sum <= 0": a NaN pivot fails as well.
            if (!(sum > 0.0) && stop_on_failure) RUNTIME_ERROR("choldc failed");
            pivot = sum;
            p[i] = std::sqrt(sum);
        } else {
            a[j][i] = sum / p[i];
        }
    }
    return pivot;
}

// Steps after the factorisation: S holds L in its strict lower triangle and p
// its diagonal. Column i of L⁻¹ overwrites column i of L (the entries of L in
// later columns are still in place when they are needed):
//   X(i, i) = 1 / L(i, i),  X(j, i) = −Σ_{k=i}^{j−1} L(j, k)·X(k, i) / L(j, j).
// Then S = L⁻¹ (upper triangle cleared), T = (L⁻¹)ᵀ and Ainv = T·S.
void cholesky_inverse_from_factor(DMatrix S, DMatrix T, int n, DVector p, DMatrix Ainv)
{
    for (int i = 1; i <= n; ++i) {
        S[i][i] = 1.0 / p[i];
        for (int j = i + 1; j <= n; ++j) {
            double sum = 0.0;
            for (int k = i; k <= j - 1; ++k) sum -= S[j][k] * S[k][i];
            S[j][i] = sum / p[j];
        }
    }
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) S[i][j] = 0.0;
    TRANSM(S, n, n, T);
    MULTM(T, n, n, S, Ainv);
}

}  // namespace

void choldc(DMatrix a, int n, DVector p)
{
    for (int i = 1; i <= n; ++i) cholesky_row(a, n, p, i, true);
}

int CHOLDC_FLAG(DMatrix a, int n, DVector p)
{
    for (int i = 1; i <= n; ++i) {
        const double pivot = cholesky_row(a, n, p, i, false);
        if (!(pivot > 0.0)) {
            // Row i failed (p[i] is NaN or 0 and the rest of row i was still
            // divided by it). The later rows are not factorised; their
            // diagonal factors get a defined value, NaN, so that nothing that
            // reads them later reads unset memory.
            for (int k = i + 1; k <= n; ++k) p[k] = std::numeric_limits<double>::quiet_NaN();
            return 0;
        }
    }
    return 1;
}

void CHOL_SUBST(DMatrix a, int n, DVector p, DVector b, DVector x)
{
    // Forward: L·y = b. Backward: Lᵀ·x = y. x[i] is written only after b[i]
    // has been read, so x may be b.
    for (int i = 1; i <= n; ++i) {
        double sum = b[i];
        for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * x[k];
        x[i] = sum / p[i];
    }
    for (int i = n; i >= 1; --i) {
        double sum = x[i];
        for (int k = i + 1; k <= n; ++k) sum -= a[k][i] * x[k];
        x[i] = sum / p[i];
    }
}

void CHOL_SOLVE(DMatrix A, int n, DVector b, DVector x)
{
    DVector p = VECTOR(1, n);
    DMatrix S = MATRIX(1, n, 1, n);
    COPYM(A, n, n, S);
    choldc(S, n, p);
    CHOL_SUBST(S, n, p, b, x);
    FREE_MATRIX(S, 1, n, 1, n);
    FREE_VECTOR(p, 1, n);
}

void CHOL_FACTOR(DMatrix A, int n, DMatrix L)
{
    COPYM(A, n, n, L);
    DVector p = VECTOR(1, n);
    choldc(L, n, p);
    PUT_DIAGM(L, n, p);
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) L[i][j] = 0.0;
    FREE_VECTOR(p, 1, n);
}

int IS_POSDEFM(DMatrix A, int n)
{
    DMatrix S = MATRIX(1, n, 1, n);
    DVector p = VECTOR(1, n);
    COPYM(A, n, n, S);
    int positive = 1;
    for (int i = 1; i <= n && positive; ++i)
        if (!(cholesky_row(S, n, p, i, false) > 0.0)) positive = 0;
    FREE_VECTOR(p, 1, n);
    FREE_MATRIX(S, 1, n, 1, n);
    return positive;
}

void CHOL_INV(DMatrix A, int n, DMatrix Ainv)
{
    // A is copied before anything is written and Ainv is written only by the
    // final product, so Ainv may be A. The flag is deliberately not looked
    // at: for a matrix that is not positive definite the failing row f has
    // p[f] = NaN or 0, which makes row f and column f of the result NaN or
    // infinite; p[f+1..n] are NaN (set by CHOLDC_FLAG).
    DVector p = VECTOR(1, n);
    DMatrix S = MATRIX(1, n, 1, n);
    COPYM(A, n, n, S);
    (void)CHOLDC_FLAG(S, n, p);
    DMatrix T = MATRIX(1, n, 1, n);
    cholesky_inverse_from_factor(S, T, n, p, Ainv);
    FREE_MATRIX(T, 1, n, 1, n);
    FREE_MATRIX(S, 1, n, 1, n);
    FREE_VECTOR(p, 1, n);
}

int CHOL_INV_FLAG(DMatrix A, int n, DMatrix Ainv)
{
    DVector p = VECTOR(1, n);
    DMatrix T = MATRIX(1, n, 1, n);
    DMatrix S = MATRIX(1, n, 1, n);
    COPYM(A, n, n, S);
    const int flag = CHOLDC_FLAG(S, n, p);
    if (flag == 1) cholesky_inverse_from_factor(S, T, n, p, Ainv);
    FREE_MATRIX(S, 1, n, 1, n);
    FREE_MATRIX(T, 1, n, 1, n);
    FREE_VECTOR(p, 1, n);
    return flag;
}
