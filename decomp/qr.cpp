// QR factorisation A = Q * R of a square matrix by Householder reflections.
//
// Column k (k = 1..n-1) is scaled by its largest magnitude and reflected by
// Q_k = I - u_k u_k^T / c[k], c[k] = u_k . u_k / 2, so that Q^T A = R with
// Q^T = Q_{n-1} ... Q_1. The compact form keeps u_k in rows k..n of column k
// (in the scaled units, on which the reflection does not depend), the strict
// upper triangle of R in place, and the diagonal of R in d.
#include "decomp/decomp.h"

#include <cmath>

#include "algebra/algebra.h"
#include "decomp/decomp_private.h"

void QR_DECOMP(DMatrix a, int n, DVector c, DVector d, int* sing)
{
    *sing = 0;
    if (n < 1) return;  // the empty matrix is not singular; d[n] does not exist
    for (int k = 1; k < n; ++k) {
        double scale = 0.0;
        for (int i = k; i <= n; ++i) {
            const double size = std::fabs(a[i][k]);
            scale = scale > size ? scale : size;
        }
        if (scale == 0.0) {
            // Nothing to annihilate: the column is zero below the diagonal
            // and R has a zero diagonal entry here.
            *sing = 1;
            c[k] = 0.0;
            d[k] = 0.0;
            continue;
        }
        double sum = 0.0;
        for (int i = k; i <= n; ++i) {
            a[i][k] /= scale;
            sum += a[i][k] * a[i][k];
        }
        // sigma takes the sign of a[k][k] so that u_k = x + sigma e_k does
        // not cancel.
        const double sigma = decomp_sign(std::sqrt(sum), a[k][k]);
        a[k][k] += sigma;
        c[k] = sigma * a[k][k];
        d[k] = -scale * sigma;
        for (int j = k + 1; j <= n; ++j) {
            sum = 0.0;
            for (int i = k; i <= n; ++i) sum += a[i][k] * a[i][j];
            const double tau = sum / c[k];
            for (int i = k; i <= n; ++i) a[i][j] -= tau * a[i][k];
        }
    }
    d[n] = a[n][n];
    if (d[n] == 0.0) *sing = 1;
}

void R_BACKSUB(DMatrix a, int n, DVector d, DVector b)
{
    if (n < 1) return;  // b[n] below would be b[0]
    b[n] /= d[n];
    for (int i = n - 1; i >= 1; --i) {
        double sum = 0.0;
        for (int j = i + 1; j <= n; ++j) sum += a[i][j] * b[j];
        b[i] = (b[i] - sum) / d[i];
    }
}

void QR_BACKSUB(DMatrix a, int n, DVector c, DVector d, DVector b)
{
    // b = Q^T b, one reflection at a time.
    for (int j = 1; j < n; ++j) {
        double sum = 0.0;
        for (int i = j; i <= n; ++i) sum += a[i][j] * b[i];
        const double tau = sum / c[j];
        for (int i = j; i <= n; ++i) b[i] -= tau * a[i][j];
    }
    R_BACKSUB(a, n, d, b);
}

void QR_SOLVE(DMatrix A, int n, DVector b, DVector x)
{
    DMatrix work = MATRIX(1, n, 1, n);
    DVector c = VECTOR(1, n);
    DVector d = VECTOR(1, n);
    COPYM(A, n, n, work);
    int sing = 0;
    QR_DECOMP(work, n, c, d, &sing);  // the flag is not consulted
    for (int i = 1; i <= n; ++i) x[i] = b[i];
    QR_BACKSUB(work, n, c, d, x);
    FREE_VECTOR(d, 1, n);
    FREE_VECTOR(c, 1, n);
    FREE_MATRIX(work, 1, n, 1, n);
}

void QR_Q(DMatrix a, int n, DVector c, DMatrix Q)
{
    // Q^T = Q_{n-1} ... Q_1 I, then transpose.
    IDENTM(Q, n);
    for (int i = 1; i < n; ++i) {
        if (c[i] == 0.0) continue;  // the reflection was skipped
        for (int j = 1; j <= n; ++j) {
            double s = 0.0;
            for (int k = i; k <= n; ++k) s += a[k][i] * Q[k][j];
            s /= c[i];
            for (int k = i; k <= n; ++k) Q[k][j] -= s * a[k][i];
        }
    }
    TRANSM_SQ(Q, n);
}

void QR_R(DMatrix a, int n, DVector d, DMatrix R)
{
    COPYM(a, n, n, R);
    for (int i = 1; i <= n; ++i) {
        R[i][i] = d[i];
        for (int j = 1; j < i; ++j) R[i][j] = 0.0;
    }
}
