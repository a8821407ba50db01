// Vector and matrix algebra on ranged arrays: element-wise, structural and
// product operations, the Cholesky family and the LU family.
//
// Common rules for every operation below:
//   - sizes are passed explicitly and only elements 1..n (rows 1..r, columns
//     1..c) are used, whatever ranges the arrays were allocated with; the
//     arrays must cover those ranges; no size is verified against an array;
//   - each entry gives the domain of its sizes ("Sizes: n ≥ 0"). A size of 0
//     is an empty range: with every size 0 an operation returns reading and
//     writing no element of any array (a reduction returns the value its
//     entry gives); with one size 0 and another not, its sums over the empty
//     range are 0 and its products 1 (MULT_MV with c = 0 gives w = 0). The
//     few operations that need a size of at least 1 say so and stop for a
//     smaller one;
//   - the caller allocates every array an operation reads or fills; an
//     operation allocates only its own temporaries and releases them before
//     it returns;
//   - loops run from index 1 upward, rows outside and columns inside; sums
//     start from 0 and products from 1 and are accumulated in loop order;
//   - inputs and their sizes come first and the output last, except where an
//     entry says otherwise;
//   - failures stop the program through RUNTIME_ERROR (arrays/arrays.h):
//     "Run-time error...", the message, "...now exiting to system..." on
//     standard error and exit status 1. Values outside a function's domain
//     that do not stop (NaN, infinity) flow on by IEEE rules.
#ifndef ALGEBRA_ALGEBRA_H
#define ALGEBRA_ALGEBRA_H

#include "arrays/arrays.h"

// ===========================================================================
// Vector operations (algebra/vector.cpp). a, b, c, v: DVector over 1..n;
// n = 0 changes nothing.
// ===========================================================================

// v[i] = 0.  v (out) 1..n.
// Sizes: n ≥ 0.
void ZERO_V(DVector v, int n);
// v[i] = 1.  v (out) 1..n.
// Sizes: n ≥ 0.
void ONES_V(DVector v, int n);
// b[i] = a[i].  a (in) 1..n, b (out) 1..n; source first, destination last.
// Sizes: n ≥ 0.
void COPY_V(DVector a, int n, DVector b);
// Σ v[i], summed from 0 in index order; 0 for n = 0.
// Sizes: n ≥ 0.
double SUM_V(DVector v, int n);
// Π v[i] formed through logarithms: sign and Σ ln|v[i]| accumulated in
// order, result sign·exp(Σ). A zero element ends the loop and gives 0,
// whatever came before it (even factors whose logarithms sum past what exp
// can hold); the elements after it are not read. n = 0 gives 1.
// Sizes: n ≥ 0.
double PROD_V(DVector v, int n);
// Mean by two passes: m = Σ v[i] / n, d = Σ (v[i] − m), result m + d/n (the
// second pass corrects the rounding of the first). NaN for n = 0.
// Sizes: n ≥ 0.
double MEAN_V(DVector v, int n);
// Largest element (m = v[1], replaced by a strictly larger v[i]).
// Sizes: n ≥ 1. Stops: "Error: MAX_V; n must be at least 1" for n < 1.
double MAX_V(DVector v, int n);
// Smallest element (m = v[1], replaced by a strictly smaller v[i]).
// Sizes: n ≥ 1. Stops: "Error: MIN_V; n must be at least 1" for n < 1.
double MIN_V(DVector v, int n);
// In place v[i] = exp(v[i]).  v (in-out) 1..n.
// Sizes: n ≥ 0.
void EXP_V(DVector v, int n);
// In place v[i] = ln v[i], element by element in order.  v (in-out) 1..n.
// Stops: "Non-Positive quantities in LOG_V()" at the first v[i] ≤ 0 (or NaN);
// the elements before it have already been replaced.
// Sizes: n ≥ 0.
void LOG_V(DVector v, int n);
// In place v[i] = √v[i], element by element in order.  v (in-out) 1..n.
// Stops: "Non-positive quantities in SQRT_V()" at the first v[i] ≤ 0 (zero
// included, or NaN); the elements before it have already been replaced.
// Sizes: n ≥ 0.
void SQRT_V(DVector v, int n);
// In place v[i] = x + v[i].
// Sizes: n ≥ 0.
void ADDC_V(DVector v, int n, double x);
// c[i] = a[i] + b[i].  c (out) may be a or b.
// Sizes: n, c ≥ 0.
void ADD_V(DVector a, int n, DVector b, DVector c);
// c[i] = a[i] − b[i].  c (out) may be a or b.
// Sizes: n, c ≥ 0.
void SUB_V(DVector a, int n, DVector b, DVector c);
// c[i] = a[i]·b[i].  c (out) may be a or b.
// Sizes: n, c ≥ 0.
void EMULT_V(DVector a, int n, DVector b, DVector c);
// In place v[i] = x·v[i].
// Sizes: n ≥ 0.
void SCALE_V(DVector v, int n, double x);
// Σ a[i]·b[i], summed from 0 in index order; 0 for n = 0.
// Sizes: n ≥ 0.
double DOT_V(DVector a, int n, DVector b);
// Outer product M[i][j] = a[i]·b[j], i, j = 1..n.  M (out) 1..n × 1..n.
// Sizes: n ≥ 0.
void OUTER_V(DVector a, int n, DVector b, DMatrix M);

// ===========================================================================
// Matrix element-wise and structural operations (algebra/matrix.cpp).
// A: DMatrix used over 1..r × 1..c (square: 1..n × 1..n); v: DVector;
// row, col select one row or column. "r/c not used" marks a size that is
// accepted for symmetry of the argument lists and ignored.
// ===========================================================================

// A[i][j] = 0.  A (out) r × c.
// Sizes: r, c ≥ 0.
void ZEROM(DMatrix A, int r, int c);
// A = I.  A (out) n × n.
// Sizes: n ≥ 0.
void IDENTM(DMatrix A, int n);
// A[row][j] = x, j = 1..c (r not used).
// Sizes: r, c ≥ 0.
void SET_ROWM(DMatrix A, int r, int c, int row, double x);
// A[i][col] = x, i = 1..r (c not used).
// Sizes: r, c ≥ 0.
void SET_COLM(DMatrix A, int r, int c, int col, double x);
// A[i][i] = x, i = 1..n.
// Sizes: n ≥ 0.
void SET_DIAGM(DMatrix A, int n, double x);
// Every row of A becomes v: A[i][j] = v[j].  v (in) 1..c.
// Sizes: r, c ≥ 0.
void FILL_ROWSM(DMatrix A, int r, int c, DVector v);
// Every column of A becomes v: A[i][j] = v[i].  v (in) 1..r.
// Sizes: r, c ≥ 0.
void FILL_COLSM(DMatrix A, int r, int c, DVector v);
// A[row][j] = v[j], j = 1..c (r not used).
// Sizes: r, c ≥ 0.
void PUT_ROWM(DMatrix A, int r, int c, int row, DVector v);
// A[i][col] = v[i], i = 1..r (c not used).
// Sizes: r, c ≥ 0.
void PUT_COLM(DMatrix A, int r, int c, int col, DVector v);
// A[i][i] = v[i], i = 1..n.
// Sizes: n ≥ 0.
void PUT_DIAGM(DMatrix A, int n, DVector v);
// Strict lower triangle from v, row by row: (2,1), (3,1), (3,2), (4,1), ...
// v (in) 1..n(n−1)/2.
// Sizes: n ≥ 0.
void PUT_LOWERM(DMatrix A, int n, DVector v);
// Strict upper triangle from v, row by row: (1,2), (1,3), ..., (2,3), ...
// v (in) 1..n(n−1)/2.
// Sizes: n ≥ 0.
void PUT_UPPERM(DMatrix A, int n, DVector v);

// B[i][j] = A[i][j].  A (in) r × c, B (out) r × c; source first.
// Sizes: r, c ≥ 0.
void COPYM(DMatrix A, int r, int c, DMatrix B);
// v[i] = A[i][i], i = 1..n.
// Sizes: n ≥ 0.
void GET_DIAGM(DMatrix A, int n, DVector v);
// v[j] = A[row][j], j = 1..c (r not used).
// Sizes: r, c ≥ 0.
void GET_ROWM(DMatrix A, int r, int c, int row, DVector v);
// v[i] = A[i][col], i = 1..r (c not used).
// Sizes: r, c ≥ 0.
void GET_COLM(DMatrix A, int r, int c, int col, DVector v);
// Strict lower triangle into v in the order of PUT_LOWERM.
// Sizes: n ≥ 0.
void GET_LOWERM(DMatrix A, int n, DVector v);
// Strict upper triangle into v in the order of PUT_UPPERM.
// Sizes: n ≥ 0.
void GET_UPPERM(DMatrix A, int n, DVector v);
// vec(A): the columns stacked, v[(j−1)·r + i] = A[i][j].  v (out) 1..r·c.
// Sizes: r, c ≥ 0.
void VECM(DMatrix A, int r, int c, DVector v);
// The reverse of VECM: A[i][j] = v[(j−1)·r + i].  The vector comes first;
// len (its length r·c) is not used.
// Sizes: r, c ≥ 0.
void UNVECM(DVector v, int len, DMatrix A, int r, int c);

// Mirror the strict lower triangle into the upper: A[j][i] = A[i][j], i > j.
// Sizes: n ≥ 0.
void LOWER_TO_UPPERM(DMatrix A, int n);
// Mirror the strict upper triangle into the lower: A[j][i] = A[i][j] for
// i = 1..r−1, j = i+1..c; pass r = c = n.
// Sizes: r, c ≥ 0.
void UPPER_TO_LOWERM(DMatrix A, int r, int c);
// 1 when A[i][j] == A[j][i] exactly for all i, j ≤ n, else 0 (no tolerance);
// 1 for n = 0.
// Sizes: n ≥ 0.
int IS_SYMM(DMatrix A, int n);
// B = Aᵀ.  A (in) r × c, B (out) c × r; B must be a different matrix from A.
// Sizes: r, c ≥ 0.
void TRANSM(DMatrix A, int r, int c, DMatrix B);
// A = Aᵀ in place for an n × n matrix, through a temporary n × n copy.
// Sizes: n ≥ 0.
void TRANSM_SQ(DMatrix A, int n);

// A[row][j] = x + A[row][j], j = 1..c (r not used).
// Sizes: r, c ≥ 0.
void ADDC_ROWM(DMatrix A, int r, int c, int row, double x);
// A[i][col] = x + A[i][col], i = 1..r (c not used).
// Sizes: r, c ≥ 0.
void ADDC_COLM(DMatrix A, int r, int c, int col, double x);
// A[i][i] = x + A[i][i].
// Sizes: n ≥ 0.
void ADDC_DIAGM(DMatrix A, int n, double x);
// A[i][j] = x + A[i][j].
// Sizes: r, c ≥ 0.
void ADDCM(DMatrix A, int r, int c, double x);
// A[row][j] = A[row][j] + v[j], j = 1..c (r not used).
// Sizes: r, c ≥ 0.
void ADDV_ROWM(DMatrix A, int r, int c, int row, DVector v);
// A[i][col] = A[i][col] + v[i], i = 1..r (c not used).
// Sizes: r, c ≥ 0.
void ADDV_COLM(DMatrix A, int r, int c, int col, DVector v);
// A[i][i] = A[i][i] + v[i].
// Sizes: n ≥ 0.
void ADDV_DIAGM(DMatrix A, int n, DVector v);

// Σ A[i][i]; 0 for n = 0.
// Sizes: n ≥ 0.
double TRACEM(DMatrix A, int n);
// v[i] = Σ_j A[i][j].  v (out) 1..r.
// Sizes: r, c ≥ 0.
void ROWSUMM(DMatrix A, int r, int c, DVector v);
// v[j] = Σ_i A[i][j].  v (out) 1..c.
// Sizes: r, c ≥ 0.
void COLSUMM(DMatrix A, int r, int c, DVector v);
// v[i] = Π_j A[i][j], plain multiplication.  v (out) 1..r.
// Sizes: r, c ≥ 0.
void ROWPRODM(DMatrix A, int r, int c, DVector v);
// v[j] = Π_i A[i][j], plain multiplication.  v (out) 1..c.
// Sizes: r, c ≥ 0.
void COLPRODM(DMatrix A, int r, int c, DVector v);
// v[i] = (Σ_j A[i][j]) / c, one pass.  v (out) 1..r.
// Sizes: r, c ≥ 0; c = 0 gives NaN (0/0) for each of the r rows.
void ROWMEANM(DMatrix A, int r, int c, DVector v);
// v[j] = (Σ_i A[i][j]) / r, one pass.  v (out) 1..c.
// Sizes: r, c ≥ 0; r = 0 gives NaN (0/0) for each of the c columns.
void COLMEANM(DMatrix A, int r, int c, DVector v);
// v[i] = max_j A[i][j].  Sizes: r ≥ 0, c ≥ 1.
// Stops: "Error: ROWMAXM; c must be at least 1" for c < 1.
void ROWMAXM(DMatrix A, int r, int c, DVector v);
// v[j] = max_i A[i][j].  Sizes: r ≥ 1, c ≥ 0.
// Stops: "Error: COLMAXM; r must be at least 1" for r < 1.
void COLMAXM(DMatrix A, int r, int c, DVector v);
// v[i] = min_j A[i][j].  Sizes: r ≥ 0, c ≥ 1.
// Stops: "Error: ROWMINM; c must be at least 1" for c < 1.
void ROWMINM(DMatrix A, int r, int c, DVector v);
// v[j] = min_i A[i][j].  Sizes: r ≥ 1, c ≥ 0.
// Stops: "Error: COLMINM; r must be at least 1" for r < 1.
void COLMINM(DMatrix A, int r, int c, DVector v);

// In place A[i][j] = exp(A[i][j]).
// Sizes: r, c ≥ 0.
void EXPM(DMatrix A, int r, int c);
// In place A[i][j] = ln A[i][j], row by row.
// Stops: "Error: LOGM; Non-positive elements" at the first element ≤ 0 (or
// NaN); the elements before it have already been replaced.
// Sizes: r, c ≥ 0.
void LOGM(DMatrix A, int r, int c);
// In place A[i][j] = √A[i][j], row by row.
// Stops: "Error: SQRTM; Non-positive elements" at the first element ≤ 0
// (zero included, or NaN); the elements before it have already been replaced.
// Sizes: r, c ≥ 0.
void SQRTM(DMatrix A, int r, int c);
// C[i][j] = A[i][j]·B[i][j].  C (out) may be A or B.
// Sizes: r, c ≥ 0.
void EMULTM(DMatrix A, int r, int c, DMatrix B, DMatrix C);

// ===========================================================================
// Matrix products and derived quantities (algebra/products.cpp).
// ===========================================================================

// C = A + B over r × c.  The two operands come before the sizes; C (out) may
// be A or B.
// Sizes: r, c ≥ 0.
void ADDM(DMatrix A, DMatrix B, int r, int c, DMatrix C);
// In place A = x·A over r × c.
// Sizes: r, c ≥ 0.
void SCALEM(DMatrix A, int r, int c, double x);
// w = A·v: w[i] = Σ_{j=1..c} A[i][j]·v[j], i = 1..r.  v (in) 1..c,
// w (out) 1..r, a different vector from v.
// Sizes: r, c ≥ 0.
void MULT_MV(DMatrix A, int r, int c, DVector v, DVector w);
// w = vᵀ·A: w[j] = Σ_{i=1..r} v[i]·A[i][j], j = 1..c.  The vector comes
// first; v (in) 1..r, w (out) 1..c, a different vector from v.
// Sizes: r, c ≥ 0.
void MULT_VM(DVector v, DMatrix A, int r, int c, DVector w);
// C = A·B with A r × c, B c × r, C (out) r × r. The operands are copied
// first, so C may be A or B.
// Sizes: r, c ≥ 0.
void MULTM(DMatrix A, int r, int c, DMatrix B, DMatrix C);
// C = A·B with A rA × cA, B cA × cB, C (out) rA × cB; rB is not used. The
// operands are copied first, so C may be A or B where the shapes allow.
// Sizes: rA, cA, cB ≥ 0.
void MULT_MM(DMatrix A, int rA, int cA, DMatrix B, int rB, int cB, DMatrix C);
// Cyclic-diagonal sum: Σ over the n wrapped diagonals of the product of
// their elements, minus the same over the n wrapped anti-diagonals; each
// product formed through logarithms, a diagonal with a zero adding nothing.
// For n = 3 this is the determinant (rule of Sarrus); for n = 0, 1, 2 it is
// exactly 0; for n ≥ 4 it is not the determinant.
// Sizes: n ≥ 0.
double SARRUSM(DMatrix A, int n);

// ===========================================================================
// Cholesky family (algebra/cholesky.cpp): A = L·Lᵀ for symmetric positive
// definite A, L lower triangular with a positive diagonal. Only the diagonal
// and upper triangle of A are read.
//
// The factor in place, as choldc and CHOLDC_FLAG leave it: a[j][i] = L(j, i)
// for j > i (strict lower triangle), p[i] = L(i, i), the diagonal and upper
// triangle of a keep their input values.
// ===========================================================================

// Factorise a (in-out, n × n) in place; p (out) 1..n receives diag(L).
// Stops: "choldc failed" at the first pivot that is not > 0 (zero and NaN
// included); what was written before stays written.
// Method: Cholesky, L built column by column: L(i, i), then L(j, i), j > i.
// Sizes: n ≥ 0.
void choldc(DMatrix a, int n, DVector p);
// As choldc, without stopping. Returns 1 when every pivot was > 0 (so for
// n = 0), else 0.
// At a failing pivot in row f, p[f] = √pivot (NaN when negative, 0 when
// zero), the rest of row f is still divided by it, and the loop ends; the
// rows after f are not factorised (their lower triangle keeps the input
// values) and p[f+1..n] are set to NaN.
// Sizes: n ≥ 0.
int CHOLDC_FLAG(DMatrix a, int n, DVector p);
// Solve L·Lᵀ·x = b with the factor from choldc / CHOLDC_FLAG (a, p in).
// b (in) 1..n, x (out) 1..n; x may be b. Forward then back substitution.
// Sizes: n ≥ 0.
void CHOL_SUBST(DMatrix a, int n, DVector p, DVector b, DVector x);
// x = A⁻¹·b through a Cholesky factorisation of a copy of A (A unchanged).
// Stops: "choldc failed" when A is not positive definite.
// Sizes: n ≥ 0.
void CHOL_SOLVE(DMatrix A, int n, DVector b, DVector x);
// L (out, n × n) = the full lower-triangular factor, L·Lᵀ = A, zeros above
// the diagonal. A is unchanged unless it is also L.
// Stops: "choldc failed" when A is not positive definite.
// Sizes: n ≥ 0.
void CHOL_FACTOR(DMatrix A, int n, DMatrix L);
// 1 when a trial factorisation of a copy of A finds every pivot > 0 (so for
// n = 0), else 0. Symmetry is not tested.
// Sizes: n ≥ 0.
int IS_POSDEFM(DMatrix A, int n);
// Ainv (out, n × n) = A⁻¹ = (L⁻¹)ᵀ·L⁻¹, exactly symmetric (entries (i, j)
// and (j, i) are the same sums in the same order). Ainv may be A. Never
// stops and gives no sign of failure: when A is not positive definite with
// the first failing pivot in row f, every element of row f and column f of
// Ainv is NaN or infinite and the others are meaningless.
// Sizes: n ≥ 0.
void CHOL_INV(DMatrix A, int n, DMatrix Ainv);
// As CHOL_INV, but returns 1 on success (so for n = 0) and 0 when A is not
// positive definite, in which case Ainv is left exactly as it was. Ainv may
// be A.
// Sizes: n ≥ 0.
int CHOL_INV_FLAG(DMatrix A, int n, DMatrix Ainv);

// ===========================================================================
// LU family (algebra/lu.cpp): P·A = L·U, L unit lower triangular, U upper
// triangular, P a row permutation.
//
// What ludcmp leaves: below the diagonal of a the multipliers of L (its unit
// diagonal not stored), on and above it U; indx[j] (1..n) the row exchanged
// with row j at step j (exchanges applied for j = 1..n in order); *d = +1
// after an even number of exchanges, −1 after an odd number. A pivot that
// comes out exactly 0 is stored as 1.0e-12.
// ===========================================================================

// Factorise a (in-out, n × n) in place; indx (out) 1..n; d (out) parity
// (+1 for n = 0, which makes no exchange).
// Stops: "Singular matrix in routine ludcmp" when a row of the input is
// entirely zero (all rows are tested before elimination).
// Method: Crout with partial pivoting on implicitly scaled rows; among
// candidates of equal scaled size the largest row index wins.
// Sizes: n ≥ 0.
void ludcmp(DMatrix a, int n, IVector indx, double* d);
// Replace b (in-out, 1..n) by the solution of A·x = b, A being the matrix
// whose factors a and indx (in) hold. Forward substitution skips the leading
// zeros of the permuted right-hand side.
// Sizes: n ≥ 0.
void LU_SUBST(DMatrix a, int n, IVector indx, DVector b);
// One step of iterative improvement of x (in-out) as a solution of A·x = b:
// r = A·x − b, solve with the factors alu, indx, x = x − r.
// A (in) the unfactorised matrix, alu (in) its factors, b (in) 1..n.
// Sizes: n ≥ 0.
void LU_IMPROVE(DMatrix A, DMatrix alu, int n, IVector indx, DVector b, DVector x);
// x (out) = solution of A·x = b, improved once. A and b unchanged.
// Stops: "Singular matrix in routine ludcmp".
// Sizes: n ≥ 0.
void LU_SOLVE(DMatrix A, int n, DVector b, DVector x);
// Ainv (out) = A⁻¹ column by column, each column improved once. Ainv must
// be a different matrix from A. Stops: "Singular matrix in routine ludcmp".
// Sizes: n ≥ 0.
void LU_INV(DMatrix A, int n, DMatrix Ainv);
// L (out) = the unit lower-triangular factor of P·A as a full matrix.
// A unchanged unless it is also L. Stops: "Singular matrix in routine ludcmp".
// Sizes: n ≥ 0.
void LU_LOWER(DMatrix A, int n, DMatrix L);
// U (out) = the upper-triangular factor of P·A as a full matrix.
// A unchanged unless it is also U. Stops: "Singular matrix in routine ludcmp".
// Sizes: n ≥ 0.
void LU_UPPER(DMatrix A, int n, DMatrix U);

#endif  // ALGEBRA_ALGEBRA_H
