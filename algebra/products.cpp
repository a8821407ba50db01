// Matrix products and derived quantities: C = A + B, scaling, w = A·v,
// w = vᵀ·A, the matrix products MULTM and MULT_MM, and the cyclic-diagonal
// sum SARRUSM. Every sum runs from 0 over k = 1, 2, ... in order. The matrix
// products copy both operands before writing, so the product may overwrite
// either of them.
#include "algebra/algebra.h"

#include <cmath>
#include <cstdint>

namespace {

// C = A·B with A rows × inner, B inner × cols, read from private copies.
void products_multiply(DMatrix A, int rows, int inner, DMatrix B, int cols, DMatrix C)
{
    DMatrix a_copy = MATRIX(1, rows, 1, inner);
    DMatrix b_copy = MATRIX(1, inner, 1, cols);
    COPYM(A, rows, inner, a_copy);
    COPYM(B, inner, cols, b_copy);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= inner; ++k) sum += a_copy[i][k] * b_copy[k][j];
            C[i][j] = sum;
        }
    FREE_MATRIX(b_copy, 1, inner, 1, cols);
    FREE_MATRIX(a_copy, 1, rows, 1, inner);
}

// Σ over the n cyclic diagonals i = 1..n of Π_j A[Q[i][j]][R[i][j]], each
// product formed through logarithms as in PROD_V; a diagonal holding a zero
// adds nothing.
double sarrus_diagonal_sum(DMatrix A, int n, LMatrix Q, LMatrix R)
{
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        double sign = 1.0;
        double log_sum = 0.0;
        for (int j = 1; j <= n; ++j) {
            const double e = A[Q[i][j]][R[i][j]];
            if (e < 0.0) {
                sign = -sign;
                log_sum += std::log(-e);
            } else if (e == 0.0) {
                sign = 0.0;
                break;
            } else {
                log_sum += std::log(e);
            }
        }
        if (sign != 0.0) total += sign * std::exp(log_sum);
    }
    return total;
}

}  // namespace

void ADDM(DMatrix A, DMatrix B, int r, int c, DMatrix C)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) C[i][j] = A[i][j] + B[i][j];
}

void SCALEM(DMatrix A, int r, int c, double x)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) A[i][j] = x * A[i][j];
}

void MULT_MV(DMatrix A, int r, int c, DVector v, DVector w)
{
    for (int i = 1; i <= r; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= c; ++j) sum += A[i][j] * v[j];
        w[i] = sum;
    }
}

void MULT_VM(DVector v, DMatrix A, int r, int c, DVector w)
{
    for (int j = 1; j <= c; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= r; ++i) sum += v[i] * A[i][j];
        w[j] = sum;
    }
}

void MULTM(DMatrix A, int r, int c, DMatrix B, DMatrix C)
{
    products_multiply(A, r, c, B, r, C);
}

void MULT_MM(DMatrix A, int rA, int cA, DMatrix B, int /*rB*/, int cB, DMatrix C)
{
    products_multiply(A, rA, cA, B, cB, C);
}

double SARRUSM(DMatrix A, int n)
{
    // Position j of diagonal i is (Q[i][j], R[i][j]) = (j, column): the
    // diagonals start in column i of row 1 and move right, wrapping from
    // column n to 1; the anti-diagonals start in column n − i + 1 and move
    // left, wrapping from column 1 to n.
    LMatrix Q = LMATRIX(1, n, 1, n);
    LMatrix R = LMATRIX(1, n, 1, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) Q[i][j] = j;

    for (int i = 1; i <= n; ++i) {
        R[i][1] = i;
        for (int j = 2; j <= n; ++j) {
            R[i][j] = R[i][j - 1] + 1;
            if (R[i][j] > n) R[i][j] = 1;
        }
    }
    const double s1 = sarrus_diagonal_sum(A, n, Q, R);

    for (int i = 1; i <= n; ++i) {
        R[i][1] = n - i + 1;
        for (int j = 2; j <= n; ++j) {
            R[i][j] = R[i][j - 1] - 1;
            if (R[i][j] == 0) R[i][j] = n;
        }
    }
    const double s2 = sarrus_diagonal_sum(A, n, Q, R);

    FREE_LMATRIX(R, 1, n, 1, n);
    FREE_LMATRIX(Q, 1, n, 1, n);
    return s1 - s2;
}
