// LU family: P·A = L·U by Crout's method with partial pivoting on implicitly
// scaled rows (each row weighted by 1 / its largest |element|), in place:
//   U(i, j) = A(i, j) − Σ_{k<i} L(i, k)·U(k, j)          (i ≤ j),
//   L(i, j) = (A(i, j) − Σ_{k<j} L(i, k)·U(k, j)) / U(j, j)  (i > j).
// The pivot record indx lists the row exchanges in the order made; a zero
// pivot is replaced by a tiny one so that the solvers give very large values
// instead of dividing by zero. On top of the factorisation: substitution,
// one step of iterative improvement, a solver, the inverse and the two
// factors as full matrices.
#include "algebra/algebra.h"

#include <cmath>

namespace {

// Stands in for a pivot that comes out exactly 0: the factors then describe
// a slightly changed matrix and the solves return very large values.
constexpr double lu_tiny_pivot = 1.0e-12;

// Factor a copy of A into a fresh n × n matrix; the caller frees it.
DMatrix lu_factor_copy(DMatrix A, int n, IVector indx)
{
    DMatrix alu = MATRIX(1, n, 1, n);
    COPYM(A, n, n, alu);
    double d = 1.0;
    ludcmp(alu, n, indx, &d);
    return alu;
}

// X = the factors of A as ludcmp leaves them (X may be A); the pivot record
// is discarded, so the factors are those of P·A for an unknown P.
void lu_factor_discarding_pivots(DMatrix A, int n, DMatrix X)
{
    COPYM(A, n, n, X);
    IVector indx = IVECTOR(1, n);
    double d = 1.0;
    ludcmp(X, n, indx, &d);
    FREE_IVECTOR(indx, 1, n);
}

}  // namespace

void ludcmp(DMatrix a, int n, IVector indx, double* d)
{
    DVector vv = VECTOR(1, n);
    *d = 1.0;

    // Implicit scaling: vv[i] = 1 / max_j |a[i][j]|, tested for every row
    // before any elimination.
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) {
            const double t = std::fabs(a[i][j]);
            if (t > big) big = t;
        }
        if (big == 0.0) {
            FREE_VECTOR(vv, 1, n);
            RUNTIME_ERROR("Singular matrix in routine ludcmp");
        }
        vv[i] = 1.0 / big;
    }

    // After column j: columns 1..j hold their final L and U entries.
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= j - 1; ++i) {
            double sum = a[i][j];
            for (int k = 1; k <= i - 1; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }

        // Pivot search by scaled size. The ">=" lets a later row of equal
        // size win, so an all-zero column picks row n. The row index starts
        // at j (no exchange) so that it is defined even when every candidate
        // compares false, as NaN elements do.
        double big = 0.0;
        int imax = j;
        for (int i = j; i <= n; ++i) {
            double sum = a[i][j];
            for (int k = 1; k <= j - 1; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double dum = std::fabs(sum) * vv[i];
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }

        if (imax != j) {
            for (int k = 1; k <= n; ++k) {
                const double t = a[imax][k];
                a[imax][k] = a[j][k];
                a[j][k] = t;
            }
            *d = -*d;
            vv[imax] = vv[j];
        }
        indx[j] = imax;
        if (a[j][j] == 0.0) a[j][j] = lu_tiny_pivot;
        if (j < n) {
            const double dum = 1.0 / a[j][j];
            for (int i = j + 1; i <= n; ++i) a[i][j] = dum * a[i][j];
        }
    }
    FREE_VECTOR(vv, 1, n);
}

void LU_SUBST(DMatrix a, int n, IVector indx, DVector b)
{
    // Forward: L·y = P·b, unscrambling the permutation on the way. ii is the
    // first non-zero element of the permuted b; the sums start there, since
    // the elements before it are zero.
    int ii = 0;
    for (int i = 1; i <= n; ++i) {
        const int ip = indx[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (ii != 0) {
            for (int j = ii; j <= i - 1; ++j) sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            ii = i;
        }
        b[i] = sum;
    }
    // Backward: U·x = y.
    for (int i = n; i >= 1; --i) {
        double sum = b[i];
        for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

void LU_IMPROVE(DMatrix A, DMatrix alu, int n, IVector indx, DVector b, DVector x)
{
    // r = A·x − b, accumulated from −b[i]; A·δ = r; x = x − δ.
    DVector r = VECTOR(1, n);
    for (int i = 1; i <= n; ++i) {
        r[i] = -b[i];
        for (int j = 1; j <= n; ++j) r[i] += A[i][j] * x[j];
    }
    LU_SUBST(alu, n, indx, r);
    for (int i = 1; i <= n; ++i) x[i] -= r[i];
    FREE_VECTOR(r, 1, n);
}

void LU_SOLVE(DMatrix A, int n, DVector b, DVector x)
{
    IVector indx = IVECTOR(1, n);
    DMatrix alu = lu_factor_copy(A, n, indx);
    COPY_V(b, n, x);
    LU_SUBST(alu, n, indx, x);
    LU_IMPROVE(A, alu, n, indx, b, x);
    FREE_MATRIX(alu, 1, n, 1, n);
    FREE_IVECTOR(indx, 1, n);
}

void LU_INV(DMatrix A, int n, DMatrix Ainv)
{
    // Column i of A⁻¹ solves A·x = e_i; A is read again for each column's
    // improvement, which is why Ainv must not be A.
    IVector indx = IVECTOR(1, n);
    DMatrix alu = lu_factor_copy(A, n, indx);
    DVector e = VECTOR(1, n);
    DVector col = VECTOR(1, n);
    for (int i = 1; i <= n; ++i) {
        ZERO_V(e, n);
        ZERO_V(col, n);
        e[i] = 1.0;
        col[i] = 1.0;
        LU_SUBST(alu, n, indx, col);
        LU_IMPROVE(A, alu, n, indx, e, col);
        for (int j = 1; j <= n; ++j) Ainv[j][i] = col[j];
    }
    FREE_VECTOR(col, 1, n);
    FREE_VECTOR(e, 1, n);
    FREE_MATRIX(alu, 1, n, 1, n);
    FREE_IVECTOR(indx, 1, n);
}

void LU_LOWER(DMatrix A, int n, DMatrix L)
{
    lu_factor_discarding_pivots(A, n, L);
    for (int i = 1; i <= n; ++i) {
        L[i][i] = 1.0;
        for (int j = i + 1; j <= n; ++j) L[i][j] = 0.0;
    }
}

void LU_UPPER(DMatrix A, int n, DMatrix U)
{
    lu_factor_discarding_pivots(A, n, U);
    for (int i = n; i >= 1; --i)
        for (int j = 1; j <= i - 1; ++j) U[i][j] = 0.0;
}
