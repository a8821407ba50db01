// Matrix decompositions: singular value decomposition, eigen-solvers, QR
// factorisation, and the inverses, solvers and tests composed from them.
//
// Conventions: every array is indexed from 1 and used over the sizes passed
// (rows 1..m, columns 1..n), whatever ranges it was allocated with; the
// caller allocates every array an operation reads or fills. Each entry gives
// the domain of its sizes; a size of 0 is an empty range, for which an
// operation reads and writes no element of any array (a test or count then
// returns the value its entry gives). Option strings
// are compared whole and with case. Failures stop the program through
// RUNTIME_ERROR (arrays/arrays.h), which prints the message quoted below on
// standard error and exits with status 1. Every operation keeps its working
// values in local temporaries and is reentrant.
#ifndef DECOMP_DECOMP_H
#define DECOMP_DECOMP_H

#include "arrays/arrays.h"

// ---------------------------------------------------------------------------
// Singular value decomposition  A = U * diag(w) * V^T
// ---------------------------------------------------------------------------
// The singular values w[1..n] are non-negative and not sorted: each stays at
// the diagonal position where the iteration leaves it. Column j of U and of V
// belongs to w[j]. V holds V itself, not its transpose.

// dsvdcmp - decompose a in place (any m and n).
//   a (in/out): m x n; replaced by U (m x n).
//   m, n (in): rows and columns.
//   w (out): 1..n, the singular values.
//   v (out): n x n, the matrix V.
// Sizes: m, n >= 0 (m < n included).
// Stops: "no convergence in 30 dsvdcmp iterations" when a singular value
// has not converged when pass 30 begins; "Error: dsvdcmp; non-finite entry
// in the matrix" when a holds an infinity or a NaN.
// Method: Householder bidiagonalisation with column and row scaling, then
// the implicit-shift QR iteration on the bidiagonal form (Golub-Kahan).
void dsvdcmp(DMatrix a, int m, int n, DVector w, DMatrix v);

// SVD - the decomposition of a copy of A, with a choice of U and V.
//   optU (in): "R" reduced U (m x n); "F" full U (m x m), whose columns
//              n+1..m complete an orthonormal basis of the m-space; "N" U is
//              not formed (U must still be m x n: it is the working storage
//              and holds nothing meaningful on return). Examined first.
//   optV (in): "Y" V is formed; "N" V is not formed (V must still be given
//              as an n x n matrix; it is left as it was).
//   A (in): m x n with m >= n, not modified.
//   U (out): m x n, or m x m for "F".  w (out): 1..n.  V (out): n x n.
// Sizes: m >= n >= 0; for n = 0, "F" makes U the m x m identity.
// Stops: "Error: Invalid option in SVD" for any other option string;
// "Error: SVD; fewer rows than columns" when m < n; "Error: SVD; non-finite
// entry in the matrix" when A holds an infinity or a NaN; "no convergence in
// 30 dsvdcmp iterations" as dsvdcmp.
// Method: as dsvdcmp.
void SVD(const char* optU, const char* optV, DMatrix A, int m, int n, DMatrix U, DVector w, DMatrix V);

// SVD_TOL - the decomposition of a copy of A in the unscaled form, with a
// relative convergence tolerance of 1e-12. V is always formed.
//   optU (in): "R" reduced U (m x n) or "F" full U (m x m).
//   A (in): m x n with m >= n, not modified.
//   U (out): m x n, or m x m for "F".  w (out): 1..n.  V (out): n x n.
// Sizes: m >= n >= 0, as SVD.
// Stops: "Error: Invalid option in SVD" for any other optU ("N" included);
// "Error: SVD_TOL; fewer rows than columns" when m < n; "Error: SVD_TOL;
// non-finite entry in the matrix" when A holds an infinity or a NaN;
// "no convergence in 300 SVD_TOL iterations" when a singular value has not
// converged after 300 QR sweeps.
// Method: Golub-Reinsch (Householder bidiagonalisation skipping steps whose
// column or row norm squared is below 9.881312916825e-312, implicit-shift QR).
void SVD_TOL(const char* optU, DMatrix A, int m, int n, DMatrix U, DVector w, DMatrix V);

// ---------------------------------------------------------------------------
// Eigen-solvers
// ---------------------------------------------------------------------------

// EIGENVALUES - the eigenvalues of an n x n matrix.
//   A (in): n x n, not modified. On the symmetric path only the lower
//           triangle (diagonal included) is read.
//   opt (in): exactly "R" selects the symmetric path (Householder
//             tridiagonalisation and the QL iteration with implicit shifts);
//             every other string the general path (balancing, reduction to
//             Hessenberg form by stabilised elimination, Francis double-shift
//             QR). No string is refused.
//   wr (out): 1..n, real parts. wi (out): 1..n, imaginary parts, general
//             path only; the symmetric path leaves wi untouched. A complex
//             pair sits at adjacent positions j-1, j with wi[j-1] = -z,
//             wi[j] = +z, z >= 0. Not sorted.
// Sizes: n >= 0; n = 0 returns at once.
// Stops: "Too Many Iterations in TQLI()" (an eigenvalue not converged after
// 30 sweeps, symmetric path); "Too Many iterations in HQR()" (no deflation
// after 1000 sweeps, general path); "Error: BALANCE; non-finite entry in the
// matrix" (general path, an infinite or NaN off-diagonal entry). A NaN or an
// infinity in the lower triangle on the symmetric path ends through the TQLI
// sweep limit (n >= 2); for n = 1 it is returned as the eigenvalue.
void EIGENVALUES(DMatrix A, int n, const char* opt, DVector wr, DVector wi);

// BALANCE - replace a by D^-1 * a * D with D diagonal of powers of 2, chosen
// so that each row and column have comparable norms. The eigenvalues and the
// diagonal entries are unchanged; the scale factors are not returned.
//   a (in/out): n x n.  Sizes: n >= 0.
// Stops: "Error: BALANCE; non-finite entry in the matrix" when an
// off-diagonal entry is infinite or NaN (the scaling loops could not end).
void BALANCE(DMatrix a, int n);

// HQR - all eigenvalues of an upper Hessenberg matrix.
//   a (in/out): n x n upper Hessenberg (entries below the subdiagonal are not
//               read); destroyed.
//   wr, wi (out): 1..n, real and imaginary parts, as for EIGENVALUES.
// Sizes: n >= 0; n = 0 returns at once.
// Stops: "Too Many iterations in HQR()" when the bottom block has not split
// off after 1000 sweeps. A NaN in an unreduced block ends this way; an
// infinity passes the split tests and flows into the eigenvalues.
// Method: Francis double-shift QR with exceptional shifts after 10 and 20
// sweeps.
void HQR(DMatrix a, int n, DVector wr, DVector wi);

// ---------------------------------------------------------------------------
// Functions composed from the decompositions
// ---------------------------------------------------------------------------
// Each decomposes a copy of its matrix with dsvdcmp (and so stops as
// dsvdcmp does), except SVD_LSQ and SVD_LSQ_COV, which decompose X in place.

// ILL_CONDITIONED - 1 when ln(w_min) - ln(w_max) < -12 or is not a number
// (an exactly singular matrix), else 0.  A (in): n x n.
// Sizes: n >= 0; 0 for n = 0 (the empty matrix is not ill-conditioned).
int ILL_CONDITIONED(DMatrix A, int n);

// SINGULAR_VALUES - w[1..n] = the singular values of A (m x n), unsorted.
// Sizes: m, n >= 0.
void SINGULAR_VALUES(DMatrix A, int m, int n, DVector w);

// RANKM - the number of singular values of A (m x n) strictly greater than
// the absolute threshold 1e-14.  Sizes: m, n >= 0 (0 when either is 0).
int RANKM(DMatrix A, int m, int n);

// SVD_INV - Ainv = V * diag(1/w) * U^T for A (n x n). No singular value is
// left out: an exactly singular A gives infinite or NaN entries.
//   A (in): n x n.  Ainv (out): n x n.  Sizes: n >= 0.
void SVD_INV(DMatrix A, int n, DMatrix Ainv);

// SVD_SOLVE - x = the minimum-norm least-squares solution of A x = b with
// every singular value below 1e-5 * w_max left out.
//   A (in): m x n, not modified.  b (in): 1..m.  x (out): 1..n.
// Sizes: m, n >= 0 (m = 0 gives x = 0).
void SVD_SOLVE(DMatrix A, int m, int n, DVector b, DVector x);

// SVD_LSQ - beta = the least-squares coefficients of y on X, with the
// threshold of SVD_SOLVE.
//   y (in): 1..n.  X (in/out): n x p, overwritten by U.  beta (out): 1..p.
// Sizes: n, p >= 0.
void SVD_LSQ(DVector y, DMatrix X, int n, int p, DVector beta);

// SVD_LSQ_COV - as SVD_LSQ, and cov = V * diag(w+)^2 * V^T, which is
// (X^T X)^-1 when no singular value was left out. cov is exactly symmetric.
//   cov (out): p x p.  Sizes: n, p >= 0.
void SVD_LSQ_COV(DVector y, DMatrix X, int n, int p, DVector beta, DMatrix cov);

// INVM - Ainv = A^-1 by Cholesky (symmetric, positive definite and not
// ill-conditioned), else by SVD_INV (ill-conditioned), else by LU.
//   A (in): n x n.  Ainv (out): n x n.  Sizes: n >= 0.
// Stops as the routine chosen does ("Singular matrix in routine ludcmp").
void INVM(DMatrix A, int n, DMatrix Ainv);

// LINEAR_SOLVE - x solving A x = b: by LU when A is square and not
// ill-conditioned, otherwise by SVD_SOLVE (least squares).
//   A (in): m x n.  b (in): 1..m.  x (out): 1..n.  Sizes: m, n >= 0.
void LINEAR_SOLVE(DMatrix A, int m, int n, DVector b, DVector x);

// MACHINE_EPS - the first of 0.1, 0.01, ... that 1.0 absorbs
// (1.0000000000000001e-16 in IEEE double arithmetic).
double MACHINE_EPS();

// MACHINE_MIN - the last of 0.1, 0.01, ... that is still greater than 0
// (1e-323, a subnormal number, in IEEE double arithmetic).
double MACHINE_MIN();

// ---------------------------------------------------------------------------
// QR factorisation  A = Q * R  (Householder reflections)
// ---------------------------------------------------------------------------
// The compact form of an n x n matrix: a holds, for k = 1..n-1, the
// Householder vector u_k in rows k..n of column k, and the strict upper
// triangle of R; c[k] = u_k . u_k / 2 (k = 1..n-1; c[n] not written), so that
// Q_k = I - u_k u_k^T / c[k] and Q^T = Q_{n-1} ... Q_1; d[k] = R[k][k].

// QR_DECOMP - the compact form of a.
//   a (in/out): n x n, overwritten by the compact form.
//   c, d (out): 1..n.
//   sing (out): 1 when a column was found to be zero (then c[k] = d[k] = 0
//               and the reflection is skipped) or d[n] = 0, else 0.
// Sizes: n >= 0; for n = 0, sing = 0 and nothing else is written.
void QR_DECOMP(DMatrix a, int n, DVector c, DVector d, int* sing);

// QR_SOLVE - x = A^-1 b through the compact form of a copy of A. The
// singular flag is not consulted: a singular A gives infinite or NaN entries.
//   A (in): n x n, not modified.  b (in): 1..n, not modified.  x (out): 1..n.
// Sizes: n >= 0.
void QR_SOLVE(DMatrix A, int n, DVector b, DVector x);

// QR_Q - Q (n x n, out), the orthogonal factor, from the compact form a, c
// (reflections with c[i] = 0 are skipped).  Sizes: n >= 0.
void QR_Q(DMatrix a, int n, DVector c, DMatrix Q);

// QR_R - R (n x n, out), the upper triangular factor, from the compact form
// a, d.  Sizes: n >= 0.
void QR_R(DMatrix a, int n, DVector d, DMatrix R);

#endif  // DECOMP_DECOMP_H
