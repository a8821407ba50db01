// Matrix element-wise and structural operations on ranged DMatrices used
// over rows 1..r and columns 1..c: fills, copies, rows, columns, diagonals
// and strict triangles to and from vectors, symmetry and transposition,
// additions in place, row and column reductions, element-wise functions.
// Rows are the outer loop and columns the inner one, except in the column
// reductions, whose outer loop runs over the columns. Strict triangles are
// packed row by row, n(n − 1)/2 elements each.
#include "algebra/algebra.h"

#include <cmath>

// --- fills and writing vectors into a matrix -------------------------------

void ZEROM(DMatrix A, int r, int c)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) A[i][j] = 0.0;
}

void IDENTM(DMatrix A, int n)
{
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) A[i][j] = (i == j) ? 1.0 : 0.0;
}

// Nothing checks that row lies within the rows A was allocated with; the same holds for the row or
// column index of every single-row and single-column operation below.
void SET_ROWM(DMatrix A, int /*r*/, int c, int row, double x)
{
    for (int j = 1; j <= c; ++j) A[row][j] = x;
}

void SET_COLM(DMatrix A, int r, int /*c*/, int col, double x)
{
    for (int i = 1; i <= r; ++i) A[i][col] = x;
}

void SET_DIAGM(DMatrix A, int n, double x)
{
    for (int i = 1; i <= n; ++i) A[i][i] = x;
}

void FILL_ROWSM(DMatrix A, int r, int c, DVector v)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) A[i][j] = v[j];
}

void FILL_COLSM(DMatrix A, int r, int c, DVector v)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) A[i][j] = v[i];
}

void PUT_ROWM(DMatrix A, int /*r*/, int c, int row, DVector v)
{
    for (int j = 1; j <= c; ++j) A[row][j] = v[j];
}

void PUT_COLM(DMatrix A, int r, int /*c*/, int col, DVector v)
{
    for (int i = 1; i <= r; ++i) A[i][col] = v[i];
}

void PUT_DIAGM(DMatrix A, int n, DVector v)
{
    for (int i = 1; i <= n; ++i) A[i][i] = v[i];
}

void PUT_LOWERM(DMatrix A, int n, DVector v)
{
    // k is the next packed position and only ever goes up. For n = 3 it fills (2,1) from v[1],
    // (3,1) from v[2] and (3,2) from v[3], and ends at 4 = n(n−1)/2 + 1. For n ≤ 1 the loop over i
    // does not run, so nothing is read or written.
    int k = 1;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j <= i - 1; ++j) A[i][j] = v[k++];
}

void PUT_UPPERM(DMatrix A, int n, DVector v)
{
    // Same counter as PUT_LOWERM, taken over the upper rows. For n = 3 the order is (1,2), (1,3),
    // (2,3). The bound n − 1 makes n = 0 and n = 1 write nothing.
    int k = 1;
    for (int i = 1; i <= n - 1; ++i)
        for (int j = i + 1; j <= n; ++j) A[i][j] = v[k++];
}

// --- copies and reading a matrix into vectors ------------------------------

void COPYM(DMatrix A, int r, int c, DMatrix B)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) B[i][j] = A[i][j];
}

void GET_DIAGM(DMatrix A, int n, DVector v)
{
    for (int i = 1; i <= n; ++i) v[i] = A[i][i];
}

void GET_ROWM(DMatrix A, int /*r*/, int c, int row, DVector v)
{
    for (int j = 1; j <= c; ++j) v[j] = A[row][j];
}

void GET_COLM(DMatrix A, int r, int /*c*/, int col, DVector v)
{
    for (int i = 1; i <= r; ++i) v[i] = A[i][col];
}

void GET_LOWERM(DMatrix A, int n, DVector v)
{
    int k = 1;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j <= i - 1; ++j) v[k++] = A[i][j];
}

void GET_UPPERM(DMatrix A, int n, DVector v)
{
    int k = 1;
    for (int i = 1; i <= n - 1; ++i)
        for (int j = i + 1; j <= n; ++j) v[k++] = A[i][j];
}

void VECM(DMatrix A, int r, int c, DVector v)
{
    // The column loop is the outer one here, unlike the usual row-outer order, so that each column
    // ends up contiguous in v. For r = 2, c = 2 the result is v = A[1][1], A[2][1], A[1][2],
    // A[2][2].
    int k = 1;
    for (int j = 1; j <= c; ++j)
        for (int i = 1; i <= r; ++i) v[k++] = A[i][j];
}

void UNVECM(DVector v, int /*len*/, DMatrix A, int r, int c)
{
    // Exactly r·c elements of v are read, in the same column-major order VECM writes them,
    // whatever len says.
    int k = 1;
    for (int j = 1; j <= c; ++j)
        for (int i = 1; i <= r; ++i) A[i][j] = v[k++];
}

// --- symmetry and transposition ---------------------------------------------

void LOWER_TO_UPPERM(DMatrix A, int n)
{
    // The diagonal is left alone, and whatever the upper triangle held before is overwritten.
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j <= i - 1; ++j) A[j][i] = A[i][j];
}

void UPPER_TO_LOWERM(DMatrix A, int r, int c)
{
    // Row index j runs up to c, so A must have rows 1..c as well as columns 1..c; with r = c = n
    // this mirrors the whole strict upper triangle.
    for (int i = 1; i <= r - 1; ++i)
        for (int j = i + 1; j <= c; ++j) A[j][i] = A[i][j];
}

// Each unordered pair is compared once. Because j ≤ i, the diagonal compares each element with
// itself, so a NaN anywhere in the compared range, even on the diagonal, makes != true and the
// result 0.
int IS_SYMM(DMatrix A, int n)
{
    // Exact comparison on purpose: a symmetric result of this toolkit (such
    // as CHOL_INV's) is symmetric to the last bit.
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j)
            if (A[i][j] != A[j][i]) return 0;
    return 1;
}

void TRANSM(DMatrix A, int r, int c, DMatrix B)
{
    // The outer loop runs over the rows of B (1..c) and reads A[j][i], so B needs rows 1..c and
    // columns 1..r.
    for (int i = 1; i <= c; ++i)
        for (int j = 1; j <= r; ++j) B[i][j] = A[j][i];
}

void TRANSM_SQ(DMatrix A, int n)
{
    // The temporary is needed because transposing straight into A would overwrite A[j][i] before
    // it is read as a source.
    DMatrix T = MATRIX(1, n, 1, n);
    TRANSM(A, n, n, T);
    COPYM(T, n, n, A);
    FREE_MATRIX(T, 1, n, 1, n);
}

// --- additions in place -------------------------------------------------------

void ADDC_ROWM(DMatrix A, int /*r*/, int c, int row, double x)
{
    for (int j = 1; j <= c; ++j) A[row][j] = x + A[row][j];
}

void ADDC_COLM(DMatrix A, int r, int /*c*/, int col, double x)
{
    for (int i = 1; i <= r; ++i) A[i][col] = x + A[i][col];
}

void ADDC_DIAGM(DMatrix A, int n, double x)
{
    for (int i = 1; i <= n; ++i) A[i][i] = x + A[i][i];
}

void ADDCM(DMatrix A, int r, int c, double x)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) A[i][j] = x + A[i][j];
}

void ADDV_ROWM(DMatrix A, int /*r*/, int c, int row, DVector v)
{
    for (int j = 1; j <= c; ++j) A[row][j] = A[row][j] + v[j];
}

void ADDV_COLM(DMatrix A, int r, int /*c*/, int col, DVector v)
{
    for (int i = 1; i <= r; ++i) A[i][col] = A[i][col] + v[i];
}

void ADDV_DIAGM(DMatrix A, int n, DVector v)
{
    for (int i = 1; i <= n; ++i) A[i][i] = A[i][i] + v[i];
}

// --- reductions -----------------------------------------------------------------

double TRACEM(DMatrix A, int n)
{
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += A[i][i];
    return sum;
}

void ROWSUMM(DMatrix A, int r, int c, DVector v)
{
    for (int i = 1; i <= r; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= c; ++j) sum += A[i][j];
        v[i] = sum;
    }
}

void COLSUMM(DMatrix A, int r, int c, DVector v)
{
    for (int j = 1; j <= c; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= r; ++i) sum += A[i][j];
        v[j] = sum;
    }
}

void ROWPRODM(DMatrix A, int r, int c, DVector v)
{
    for (int i = 1; i <= r; ++i) {
        double prod = 1.0;
        for (int j = 1; j <= c; ++j) prod *= A[i][j];
        // Unlike PROD_V, the product is not taken through logarithms, so a long row can overflow
        // to infinity or underflow to 0, and 0 times infinity gives NaN.
        v[i] = prod;
    }
}

void COLPRODM(DMatrix A, int r, int c, DVector v)
{
    for (int j = 1; j <= c; ++j) {
        double prod = 1.0;
        for (int i = 1; i <= r; ++i) prod *= A[i][j];
        v[j] = prod;
    }
}

void ROWMEANM(DMatrix A, int r, int c, DVector v)
{
    for (int i = 1; i <= r; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= c; ++j) sum += A[i][j];
        // This is the plain one-pass quotient, without the correcting second pass that MEAN_V
        // makes; the int c converts to double for the division.
        v[i] = sum / c;
    }
}

void COLMEANM(DMatrix A, int r, int c, DVector v)
{
    for (int j = 1; j <= c; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= r; ++i) sum += A[i][j];
        v[j] = sum / r;
    }
}

void ROWMAXM(DMatrix A, int r, int c, DVector v)
{
    // The check comes before the row loop, so even r = 0 stops when c < 1.
    if (c < 1) RUNTIME_ERROR("Error: ROWMAXM; c must be at least 1");
    for (int i = 1; i <= r; ++i) {
        // m starts at A[i][1] and the scan also begins at column 1, so the first comparison never
        // changes m. Strict > keeps the first of equal maxima. A NaN in column 1 gives NaN for the
        // row, since every later comparison is false, while a NaN in any later column is skipped.
        double m = A[i][1];
        for (int j = 1; j <= c; ++j)
            if (A[i][j] > m) m = A[i][j];
        v[i] = m;
    }
}

void COLMAXM(DMatrix A, int r, int c, DVector v)
{
    if (r < 1) RUNTIME_ERROR("Error: COLMAXM; r must be at least 1");
    for (int j = 1; j <= c; ++j) {
        // The same rules as ROWMAXM apply down each column: start from A[1][j], strict >, and a
        // NaN in row 1 is kept while a later NaN is skipped.
        double m = A[1][j];
        for (int i = 1; i <= r; ++i)
            if (A[i][j] > m) m = A[i][j];
        v[j] = m;
    }
}

void ROWMINM(DMatrix A, int r, int c, DVector v)
{
    if (c < 1) RUNTIME_ERROR("Error: ROWMINM; c must be at least 1");
    for (int i = 1; i <= r; ++i) {
        // This mirrors ROWMAXM with strict <, so the first of equal minima is kept.
        double m = A[i][1];
        for (int j = 1; j <= c; ++j)
            if (A[i][j] < m) m = A[i][j];
        v[i] = m;
    }
}

void COLMINM(DMatrix A, int r, int c, DVector v)
{
    if (r < 1) RUNTIME_ERROR("Error: COLMINM; r must be at least 1");
    for (int j = 1; j <= c; ++j) {
        // This mirrors COLMAXM with strict <, starting from row 1 of each column.
        double m = A[1][j];
        for (int i = 1; i <= r; ++i)
            if (A[i][j] < m) m = A[i][j];
        v[j] = m;
    }
}

// --- element-wise functions and products -----------------------------------

void EXPM(DMatrix A, int r, int c)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) A[i][j] = std::exp(A[i][j]);
}

void LOGM(DMatrix A, int r, int c)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) {
            // !(x > 0) rejects NaN as well as values ≤ 0. The test comes before the write, so the
            // element that stops the program keeps its value.
            if (!(A[i][j] > 0.0)) RUNTIME_ERROR("Error: LOGM; Non-positive elements");
            A[i][j] = std::log(A[i][j]);
        }
}

void SQRTM(DMatrix A, int r, int c)
{
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) {
            // Zero is rejected here too, although std::sqrt(0) is defined, because the same !(x >
            // 0) test is used.
            if (!(A[i][j] > 0.0)) RUNTIME_ERROR("Error: SQRTM; Non-positive elements");
            A[i][j] = std::sqrt(A[i][j]);
        }
}

void EMULTM(DMatrix A, int r, int c, DMatrix B, DMatrix C)
{
    // Element (i, j) is read before it is written, so C may be A or B.
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) C[i][j] = A[i][j] * B[i][j];
}
