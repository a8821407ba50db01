// Routines shared by the files of decomp/ and not offered to callers.
// Indices from 1, as in decomp/decomp.h. Every size may be 0, for which a
// routine reads and writes no element.
#ifndef DECOMP_DECOMP_PRIVATE_H
#define DECOMP_DECOMP_PRIVATE_H

#include <cmath>

#include "arrays/arrays.h"

// sign(x, y) of the methods: |x| for y >= 0 (zero included), -|x| for y < 0
// (and for a NaN y).
inline double decomp_sign(double x, double y)
{
    return y >= 0.0 ? std::fabs(x) : -std::fabs(x);
}

// HYPOTENUSE - sqrt(a^2 + b^2) without destructive overflow or underflow:
// the larger magnitude is factored out, p * sqrt(1 + (q/p)^2).
double HYPOTENUSE(double a, double b);

// HESSENBERG - reduce a (n x n, in/out) to upper Hessenberg form by
// stabilised elementary similarity transformations (Gaussian elimination
// with pivoting); the multipliers stay below the subdiagonal.
void HESSENBERG(DMatrix a, int n);

// TRIDIAGONALIZE - Householder reduction of the symmetric a (n x n, lower
// triangle read) to tridiagonal form: d (out) the diagonal, e (out) the
// subdiagonal in e[2..n] with e[1] = 0; a is replaced by the orthogonal
// matrix of the reduction.
void TRIDIAGONALIZE(DMatrix a, int n, DVector d, DVector e);

// TQLI - eigenvalues of the symmetric tridiagonal matrix (d, e) by the QL
// iteration with implicit shifts: d (in/out) receives the eigenvalues, e is
// destroyed, z (in/out, n x n) is multiplied by the eigenvector matrix.
// Stops: "Too Many Iterations in TQLI()" after 30 sweeps for one eigenvalue.
void TQLI(DVector d, DVector e, int n, DMatrix z);

// SVD_BACKSUB - x = V * diag(w+) * U^T * b, where w+[j] = 1/w[j], or 0 when
// w[j] = 0. U: m x n, w: 1..n, V: n x n, b: 1..m (in), x: 1..n (out); b is
// read completely before x is written, so x may be b when m = n.
void SVD_BACKSUB(DMatrix U, DVector w, DMatrix V, int m, int n, DVector b, DVector x);

// QR_BACKSUB - b (1..n, in/out) replaced by the solution of A x = b, A given
// by its compact form (a, c, d).
void QR_BACKSUB(DMatrix a, int n, DVector c, DVector d, DVector b);

// R_BACKSUB - b (1..n, in/out) replaced by the solution of R x = b, R given
// by the strict upper triangle of a and the diagonal d.
void R_BACKSUB(DMatrix a, int n, DVector d, DVector b);

#endif  // DECOMP_DECOMP_PRIVATE_H
