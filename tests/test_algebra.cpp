// Vector and matrix algebra: the vector family, matrix structure and
// reductions, products, the Cholesky family and the LU family. Small cases
// are checked against values worked by hand; the solves and inverses on
// random well-conditioned matrices against LAPACK (through LAPACKE), which
// serves here only as an independent oracle.
#include "algebra/algebra.h"
#include "test_support.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_matrix(const Mat& actual, std::initializer_list<std::initializer_list<double>> expected, double tol)
{
    int i = 1;
    for (const auto& row : expected) {
        int j = 1;
        for (double x : row) {
            SCOPED_TRACE("element (" + std::to_string(i) + ", " + std::to_string(j) + ")");
            expect_rel(actual[i][j], x, tol);
            ++j;
        }
        ++i;
    }
}

// ---------------------------------------------------------------------------
// Vector family
// ---------------------------------------------------------------------------

TEST(VectorOps, Reductions)
{
    // Products through logarithms: the sign of negatives, a zero ending the
    // product, the empty product, and factors whose direct product would
    // overflow on the way (1e200·1e200 = 1e400) but whose result is 1e100.
    // A zero after factors whose logarithms sum past what exp can hold
    // still gives 0 (e^1381.6 · 0 was NaN).
    struct Case {
        std::vector<double> v;
        double prod;
        double tol;
    };
    const Case cases[] = {
        {{2, -3, 0.5}, -3, kTol1},
        {{-1, -1}, 1, 0},
        {{5, 0, -2}, 0, 0},
        {{}, 1, 0},
        {{1e200, 1e200, 1e-300}, 1e100, kTol4},  // exp(230.3): error ≈ 230·ε·few
        {{1e300, 1e300, 0}, 0, 0},
        {{-1e300, 1e300, 1e300, 0, 7}, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("PROD_V case of length " + std::to_string(t.v.size()));
        Vec v(static_cast<int>(t.v.size()));
        for (int i = 1; i <= v.n; ++i) v.v[i] = t.v[i - 1];
        expect_rel(PROD_V(v, v.n), t.prod, t.tol);
    }

    Vec a{1, 2, 3, 4};
    EXPECT_EQ(MEAN_V(a, 4), 2.5);
    EXPECT_EQ(SUM_V(a, 4), 10.0);
    EXPECT_TRUE(std::isnan(MEAN_V(a, 0)));
    EXPECT_EQ(SUM_V(a, 0), 0.0);
    EXPECT_EQ(DOT_V(a, 0, a), 0.0);
    EXPECT_EQ(DOT_V(a, 4, a), 30.0);

    // The second pass of the mean corrects the rounding of the first: the
    // exact mean of these three doubles (computed with rational arithmetic)
    // rounds to 711.26666666666665, while Σ/n alone gives 711.26666666666677.
    Vec b{1024.2, 75, 1034.6};
    EXPECT_EQ(MEAN_V(b, 3), 711.26666666666665);

    Vec negative{-5, -2, -7};
    EXPECT_EQ(MAX_V(negative, 3), -2.0);
    EXPECT_EQ(MIN_V(negative, 3), -7.0);
}

TEST(VectorOps, ElementwiseAndAliasing)
{
    Vec a{1, 2, 3};
    Vec b{10, 20, 30};
    Vec c(3);
    ADD_V(a, 3, b, c);
    SUB_V(c, 3, a, c);  // destination = first operand
    EMULT_V(a, 3, c, c);  // destination = second operand: a·b
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(c.v[i], a.v[i] * b.v[i]);

    ADD_V(a, 3, b, a);  // accumulate b into a
    SCALE_V(a, 3, 2.0);
    ADDC_V(a, 3, -1.0);
    EXPECT_EQ(a.v[1], 21.0);
    EXPECT_EQ(a.v[3], 65.0);

    COPY_V(b, 2, a);  // only elements 1..n
    EXPECT_EQ(a.v[2], 20.0);
    EXPECT_EQ(a.v[3], 65.0);
    ZERO_V(a, 2);
    ONES_V(b, 3);
    EXPECT_EQ(a.v[1], 0.0);
    EXPECT_EQ(a.v[3], 65.0);
    EXPECT_EQ(b.v[3], 1.0);

    Vec e{0, 1, 1000};
    EXP_V(e, 3);
    EXPECT_EQ(e.v[1], 1.0);
    expect_rel(e.v[2], 2.7182818284590452, kTol0);
    EXPECT_EQ(e.v[3], HUGE_VAL);  // overflow flows on as +inf
    Vec s{4, 0.25};
    SQRT_V(s, 2);
    LOG_V(s, 2);
    expect_rel(s.v[1], 0.69314718055994531, kTol0);
    expect_rel(s.v[2], -0.69314718055994531, kTol0);

    Vec x{1, 2};
    Vec y{3, 4};
    Mat M(2, 2);
    OUTER_V(x, 2, y, M);
    expect_matrix(M, {{3, 4}, {6, 8}}, 0);
}

// Every stop of the vector and matrix operations, with the exact text on
// standard error. Zero stops the square roots as well as the logarithms,
// and NaN fails the "> 0" test. The extremes of no elements are not
// defined: they stop for a length below 1 instead of reading element 1.
TEST(AlgebraDeathTest, VectorAndMatrixStops)
{
    struct Case {
        const char* name;
        void (*call)();
        const char* message;
    };
    const Case cases[] = {
        {"SQRT_V zero", [] { Vec v{4, 0}; SQRT_V(v, 2); }, "Non-positive quantities in SQRT_V()"},
        {"SQRT_V NaN", [] { Vec v{kNaN}; SQRT_V(v, 1); }, "Non-positive quantities in SQRT_V()"},
        {"LOG_V negative", [] { Vec v{1, -1}; LOG_V(v, 2); }, "Non-Positive quantities in LOG_V()"},
        {"LOG_V zero", [] { Vec v{0}; LOG_V(v, 1); }, "Non-Positive quantities in LOG_V()"},
        {"LOGM", [] { Mat A{{1, 2}, {3, -4}}; LOGM(A, 2, 2); }, "Error: LOGM; Non-positive elements"},
        {"SQRTM zero", [] { Mat A{{1, 0}}; SQRTM(A, 1, 2); }, "Error: SQRTM; Non-positive elements"},
        {"MAX_V", [] { Vec v(0); (void)MAX_V(v, 0); }, "Error: MAX_V; n must be at least 1"},
        {"MIN_V", [] { Vec v(0); (void)MIN_V(v, 0); }, "Error: MIN_V; n must be at least 1"},
        {"ROWMAXM", [] { Mat A(2, 0); Vec v(2); ROWMAXM(A, 2, 0, v); }, "Error: ROWMAXM; c must be at least 1"},
        {"ROWMINM", [] { Mat A(0, 0); Vec v(0); ROWMINM(A, 0, 0, v); }, "Error: ROWMINM; c must be at least 1"},
        {"COLMAXM", [] { Mat A(0, 3); Vec v(3); COLMAXM(A, 0, 3, v); }, "Error: COLMAXM; r must be at least 1"},
        {"COLMINM", [] { Mat A(0, 0); Vec v(0); COLMINM(A, 0, 0, v); }, "Error: COLMINM; r must be at least 1"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EXIT(t.call(), ::testing::ExitedWithCode(1), runtime_error_regex(t.message));
    }
}

// ---------------------------------------------------------------------------
// Matrix structure, reductions and element-wise functions
// ---------------------------------------------------------------------------

TEST(MatrixOps, TrianglesAndStacking)
{
    Vec v{1, 2, 3};
    Mat U(3, 3, -1.0);
    PUT_UPPERM(U, 3, v);
    expect_matrix(U, {{-1, 1, 2}, {-1, -1, 3}, {-1, -1, -1}}, 0);
    Mat L(3, 3, -1.0);
    PUT_LOWERM(L, 3, v);
    expect_matrix(L, {{-1, -1, -1}, {1, -1, -1}, {2, 3, -1}}, 0);

    // Read back in the same order on a 4 × 4 matrix: 6 elements each.
    Mat A{{11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}, {41, 42, 43, 44}};
    Vec lower(6), upper(6);
    GET_LOWERM(A, 4, lower);
    GET_UPPERM(A, 4, upper);
    const double want_lower[] = {21, 31, 32, 41, 42, 43};
    const double want_upper[] = {12, 13, 14, 23, 24, 34};
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(lower.v[k], want_lower[k - 1]);
        EXPECT_EQ(upper.v[k], want_upper[k - 1]);
    }
    Vec d(4);
    GET_DIAGM(A, 4, d);
    EXPECT_EQ(d.v[3], 33.0);
    EXPECT_EQ(TRACEM(A, 4), 110.0);

    Mat B{{1, 2}, {3, 4}};
    Vec stacked(4);
    VECM(B, 2, 2, stacked);
    const double want_stacked[] = {1, 3, 2, 4};
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(stacked.v[k], want_stacked[k - 1]);
    Mat back(2, 2);
    UNVECM(stacked, 4, back, 2, 2);
    expect_matrix(back, {{1, 2}, {3, 4}}, 0);
    Vec six{1, 2, 3, 4, 5, 6};
    Mat wide(2, 3);
    UNVECM(six, 6, wide, 2, 3);
    expect_matrix(wide, {{1, 3, 5}, {2, 4, 6}}, 0);
}

TEST(MatrixOps, SymmetryAndTransposition)
{
    Mat A{{1, 2, 3}, {4, 5, 6}};
    Mat T(3, 2);
    TRANSM(A, 2, 3, T);
    expect_matrix(T, {{1, 4}, {2, 5}, {3, 6}}, 0);

    Mat S{{1, 2}, {3, 4}};
    TRANSM_SQ(S, 2);
    expect_matrix(S, {{1, 3}, {2, 4}}, 0);

    Mat near{{1, 2}, {2.0000001, 1}};
    EXPECT_EQ(IS_SYMM(near, 2), 0);
    near[2][1] = 2;
    EXPECT_EQ(IS_SYMM(near, 2), 1);

    Mat M{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    LOWER_TO_UPPERM(M, 3);
    expect_matrix(M, {{1, 4, 7}, {4, 5, 8}, {7, 8, 9}}, 0);
    Mat N{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    UPPER_TO_LOWERM(N, 3, 3);
    expect_matrix(N, {{1, 2, 3}, {2, 5, 6}, {3, 6, 9}}, 0);
    EXPECT_EQ(IS_SYMM(N, 3), 1);
}

TEST(MatrixOps, RowsColumnsAndDiagonals)
{
    Mat A(2, 3);
    IDENTM(A, 2);
    expect_matrix(A, {{1, 0, 0}, {0, 1, 0}}, 0);
    Vec row{1, 2, 3}, col{10, 20};
    FILL_ROWSM(A, 2, 3, row);
    expect_matrix(A, {{1, 2, 3}, {1, 2, 3}}, 0);
    FILL_COLSM(A, 2, 3, col);
    expect_matrix(A, {{10, 10, 10}, {20, 20, 20}}, 0);

    ZEROM(A, 2, 3);
    PUT_ROWM(A, 2, 3, 2, row);
    PUT_COLM(A, 2, 3, 1, col);
    expect_matrix(A, {{10, 0, 0}, {20, 2, 3}}, 0);
    SET_ROWM(A, 2, 3, 1, 7);
    SET_COLM(A, 2, 3, 3, -1);
    expect_matrix(A, {{7, 7, -1}, {20, 2, -1}}, 0);
    ADDC_ROWM(A, 2, 3, 2, 1);
    ADDC_COLM(A, 2, 3, 1, 100);
    expect_matrix(A, {{107, 7, -1}, {121, 3, 0}}, 0);
    ADDV_ROWM(A, 2, 3, 1, row);
    ADDV_COLM(A, 2, 3, 2, col);
    expect_matrix(A, {{108, 19, 2}, {121, 23, 0}}, 0);
    ADDCM(A, 2, 3, 0.5);
    expect_matrix(A, {{108.5, 19.5, 2.5}, {121.5, 23.5, 0.5}}, 0);

    Vec got(3);
    GET_ROWM(A, 2, 3, 2, got);
    EXPECT_EQ(got.v[3], 0.5);
    GET_COLM(A, 2, 3, 2, got);
    EXPECT_EQ(got.v[1], 19.5);
    EXPECT_EQ(got.v[2], 23.5);

    Mat D{{1, 2}, {3, 4}};
    SET_DIAGM(D, 2, 5);
    ADDC_DIAGM(D, 2, 1);
    ADDV_DIAGM(D, 2, col);
    expect_matrix(D, {{16, 2}, {3, 26}}, 0);
    PUT_DIAGM(D, 2, row);
    expect_matrix(D, {{1, 2}, {3, 2}}, 0);
}

TEST(MatrixOps, RowAndColumnReductions)
{
    // Row 1 = (−3, −1, −2); column 1 = (−3, 2)... and column 2 of the second
    // matrix = (2, −5, 0).
    Mat A{{-3, -1, -2}, {2, 4, 8}};
    Vec r(2), c(3);
    ROWMAXM(A, 2, 3, r);
    EXPECT_EQ(r.v[1], -1.0);
    EXPECT_EQ(r.v[2], 8.0);
    ROWMINM(A, 2, 3, r);
    EXPECT_EQ(r.v[1], -3.0);
    ROWSUMM(A, 2, 3, r);
    EXPECT_EQ(r.v[2], 14.0);
    ROWPRODM(A, 2, 3, r);
    EXPECT_EQ(r.v[1], -6.0);
    EXPECT_EQ(r.v[2], 64.0);
    ROWMEANM(A, 2, 3, r);
    EXPECT_EQ(r.v[1], -2.0);
    COLSUMM(A, 2, 3, c);
    EXPECT_EQ(c.v[3], 6.0);
    COLPRODM(A, 2, 3, c);
    EXPECT_EQ(c.v[2], -4.0);
    COLMEANM(A, 2, 3, c);
    EXPECT_EQ(c.v[1], -0.5);
    COLMAXM(A, 2, 3, c);
    EXPECT_EQ(c.v[1], 2.0);

    Mat B{{7, 2}, {1, -5}, {3, 0}};
    Vec m(2);
    COLMINM(B, 3, 2, m);
    EXPECT_EQ(m.v[1], 1.0);
    EXPECT_EQ(m.v[2], -5.0);
}

TEST(MatrixOps, ElementwiseFunctions)
{
    Mat A{{1, 4}, {0.25, 16}};
    Mat B{{2, 3}, {4, 5}};
    SQRTM(A, 2, 2);
    expect_matrix(A, {{1, 2}, {0.5, 4}}, 0);
    EMULTM(A, 2, 2, B, A);  // destination = first operand
    expect_matrix(A, {{2, 6}, {2, 20}}, 0);
    LOGM(A, 2, 2);
    EXPM(A, 2, 2);
    expect_matrix(A, {{2, 6}, {2, 20}}, kTol1);
}

// ---------------------------------------------------------------------------
// Products
// ---------------------------------------------------------------------------

TEST(Products, MatrixProductsAndAliasing)
{
    // ((1, 2), (3, 4))·((5, 6), (7, 8)) = ((19, 22), (43, 50)), into a third
    // matrix, over the first operand and over the second.
    for (int target = 0; target < 3; ++target) {
        SCOPED_TRACE("product written to operand " + std::to_string(target));
        Mat A{{1, 2}, {3, 4}};
        Mat B{{5, 6}, {7, 8}};
        Mat C(2, 2);
        const Mat& out = target == 0 ? C : (target == 1 ? A : B);
        MULTM(A, 2, 2, B, out);
        expect_matrix(out, {{19, 22}, {43, 50}}, 0);
    }

    Mat A{{1, 2, 3}, {4, 5, 6}};
    Mat x{{1}, {0}, {-1}};
    Mat y(2, 1);
    MULT_MM(A, 2, 3, x, 3, 1, y);
    expect_matrix(y, {{-2}, {-2}}, 0);
    // A non-square MULTM: (2 × 3)·(3 × 2).
    Mat Bt{{1, 0}, {0, 1}, {1, 1}};
    Mat C(2, 2);
    MULTM(A, 2, 3, Bt, C);
    expect_matrix(C, {{4, 5}, {10, 11}}, 0);

    Mat M{{1, 2}, {3, 4}};
    Vec ones{1, 1}, w(2);
    MULT_MV(M, 2, 2, ones, w);
    EXPECT_EQ(w.v[1], 3.0);
    EXPECT_EQ(w.v[2], 7.0);
    MULT_VM(ones, M, 2, 2, w);
    EXPECT_EQ(w.v[1], 4.0);
    EXPECT_EQ(w.v[2], 6.0);
    Vec three{1, 2, 3};
    MULT_MV(A, 2, 3, three, w);  // rectangular: w has r = 2 elements
    EXPECT_EQ(w.v[2], 32.0);
    Vec two{1, -1}, w3(3);
    MULT_VM(two, A, 2, 3, w3);  // rectangular: w has c = 3 elements
    EXPECT_EQ(w3.v[3], -3.0);

    Mat P{{1, 2}, {3, 4}};
    ADDM(P, M, 2, 2, P);  // accumulate M into P
    SCALEM(P, 2, 2, 0.5);
    expect_matrix(P, {{1, 2}, {3, 4}}, 0);
}

TEST(Products, CyclicDiagonalSum)
{
    // For n = 3 the result is the determinant (by hand: 2·(6 − 2) − 1·(2 − 2)
    // + 1·(1 − 3) = 6; 1·(0 + 1) + 2·(0 + 2) + 3·(0 − 8) = −19, with zeros
    // and negative signs). For n = 1, 2 every product is in both sums, so
    // the result is exactly 0. For the 4 × 4 matrix: diagonals 1·6·11·17 +
    // 2·7·12·13 + 3·8·9·14 + 4·5·10·15 = 1122 + 2184 + 3024 + 3000 = 9330;
    // anti-diagonals 4·7·10·13 + 3·6·9·17 + 2·5·12·15 + 1·8·11·14 = 3640 +
    // 2754 + 1800 + 1232 = 9426; difference −96 (the determinant is 0).
    Mat a{{2, 1, 1}, {1, 3, 2}, {1, 1, 2}};
    Mat b{{1, -2, 3}, {0, 4, -1}, {2, 1, 0}};
    Mat c{{1, 2}, {3, 4}};
    Mat d{{-7}};
    Mat e{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 17}};
    // Products through logarithms: each term carries a relative error of a
    // few ε times its log-sum (≤ 9 here), so the 4 × 4 difference of terms up
    // to 3640 is good to about 8·3640·16ε, well inside 1e4·256ε.
    expect_rel(SARRUSM(a, 3), 6.0, kTol2);
    expect_rel(SARRUSM(b, 3), -19.0, kTol2);
    EXPECT_EQ(SARRUSM(c, 2), 0.0);
    EXPECT_EQ(SARRUSM(d, 1), 0.0);
    EXPECT_NEAR(SARRUSM(e, 4), -96.0, 1e4 * kTol2);

    // A diagonal whose two huge factors come before its zero adds nothing
    // (not e^1381.6 · 0 = NaN): 1e300·(0 − 3·5) − 2·(0 − 3·4) + 0 = 24 − 1.5e301.
    Mat f{{1e300, 2, 0}, {0, 1e300, 3}, {4, 5, 0}};
    expect_rel(SARRUSM(f, 3), 24 - 1.5e301, kTol4);
}

// ---------------------------------------------------------------------------
// Cholesky family
// ---------------------------------------------------------------------------

TEST(Cholesky, WorkedExamples)
{
    // A = ((4, 2), (2, 3)) = L·Lᵀ with L = ((2, 0), (1, √2));
    // A⁻¹ = ((3, −2), (−2, 4)) / 8; A⁻¹·(2, 1) = (0.5, 0).
    // The lower triangle holds a value that must not be read.
    Mat A{{4, 2}, {99, 3}};
    Mat F(2, 2);
    CHOL_FACTOR(A, 2, F);
    expect_matrix(F, {{2, 0}, {1, std::sqrt(2.0)}}, kTol0);
    EXPECT_EQ(A[2][1], 99.0);  // A unchanged

    Mat Ainv(2, 2);
    CHOL_INV(A, 2, Ainv);
    expect_matrix(Ainv, {{0.375, -0.25}, {-0.25, 0.5}}, kTol1);
    EXPECT_EQ(Ainv[1][2], Ainv[2][1]);

    Vec b{2, 1}, x(2);
    CHOL_SOLVE(A, 2, b, x);
    expect_rel(x.v[1], 0.5, kTol1);
    EXPECT_NEAR(x.v[2], 0.0, kTol1);

    // The factor in place, then a solve with the solution over the
    // right-hand side.
    Mat a{{4, 2}, {99, 3}};
    Vec p(2);
    choldc(a, 2, p);
    expect_rel(p.v[1], 2.0, 0);
    expect_rel(p.v[2], std::sqrt(2.0), kTol0);
    EXPECT_EQ(a[2][1], 1.0);
    EXPECT_EQ(a[1][2], 2.0);  // diagonal and upper triangle keep the input
    EXPECT_EQ(a[2][2], 3.0);
    CHOL_SUBST(a, 2, p, b, b);
    expect_rel(b.v[1], 0.5, kTol1);
    EXPECT_NEAR(b.v[2], 0.0, kTol1);
    EXPECT_EQ(IS_POSDEFM(A, 2), 1);

    Mat one{{4}};
    CHOL_INV(one, 1, one);  // the inverse over its own input
    EXPECT_EQ(one[1][1], 0.25);

    // Over its own input, and the flagged form over its own input.
    Mat B{{4, 2}, {2, 3}};
    CHOL_INV(B, 2, B);
    expect_matrix(B, {{0.375, -0.25}, {-0.25, 0.5}}, kTol1);
    Mat C{{4, 2}, {2, 3}};
    EXPECT_EQ(CHOL_INV_FLAG(C, 2, C), 1);
    expect_matrix(C, {{0.375, -0.25}, {-0.25, 0.5}}, kTol1);
}

// A matrix that is not positive definite: the flagged forms report it and
// leave their output alone, CHOL_INV returns with row f and column f of the
// result not finite. The diagonal factors after the failing row get a
// defined value (NaN), so nothing reads unset memory.
TEST(Cholesky, NotPositiveDefinite)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> A;
        int failing_row;
    };
    const Case cases[] = {
        {"indefinite 2x2 (negative pivot)", {{1, 2}, {2, 1}}, 2},
        {"singular 2x2 (zero pivot)", {{1, 1}, {1, 1}}, 2},
        {"indefinite 3x3, later row unfactorised", {{1, 2, 0}, {2, 1, 0}, {0, 0, 1}}, 2},
        {"zero first pivot", {{0, 1, 0}, {1, 2, 0}, {0, 0, 3}}, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const int n = static_cast<int>(t.A.size());
        Mat A(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) A[i][j] = t.A[i - 1][j - 1];

        EXPECT_EQ(IS_POSDEFM(A, n), 0);
        Mat kept(n, n, 7.0);
        EXPECT_EQ(CHOL_INV_FLAG(A, n, kept), 0);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) EXPECT_EQ(kept[i][j], 7.0);

        Mat inv(n, n);
        CHOL_INV(A, n, inv);
        const int f = t.failing_row;
        for (int k = 1; k <= n; ++k) {
            EXPECT_FALSE(std::isfinite(inv[f][k])) << "row f, column " << k;
            EXPECT_FALSE(std::isfinite(inv[k][f])) << "column f, row " << k;
        }

        Mat a(n, n);
        COPYM(A, n, n, a);
        Vec p(n, 5.0);
        EXPECT_EQ(CHOLDC_FLAG(a, n, p), 0);
        EXPECT_FALSE(p.v[f] > 0.0);
        for (int k = f + 1; k <= n; ++k) EXPECT_TRUE(std::isnan(p.v[k])) << "p[" << k << "]";
    }
}

TEST(AlgebraDeathTest, CholeskyStops)
{
    struct Case {
        const char* name;
        void (*call)();
    };
    const Case cases[] = {
        {"choldc of (0)", [] { Mat a{{0}}; Vec p(1); choldc(a, 1, p); }},
        {"choldc indefinite", [] { Mat a{{1, 2}, {2, 1}}; Vec p(2); choldc(a, 2, p); }},
        {"choldc NaN pivot", [] { Mat a{{kNaN}}; Vec p(1); choldc(a, 1, p); }},
        {"CHOL_SOLVE", [] { Mat A{{1, 2}, {2, 1}}; Vec b{1, 1}, x(2); CHOL_SOLVE(A, 2, b, x); }},
        {"CHOL_FACTOR", [] { Mat A{{-1}}; Mat L(1, 1); CHOL_FACTOR(A, 1, L); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EXIT(t.call(), ::testing::ExitedWithCode(1), runtime_error_regex("choldc failed"));
    }
}

// ---------------------------------------------------------------------------
// LU family
// ---------------------------------------------------------------------------

TEST(LU, WorkedExamples)
{
    // ((0, 1), (1, 0)): rows 1 and 2 exchanged at step 1, factors = I.
    Mat swap{{0, 1}, {1, 0}};
    IVector indx = IVECTOR(1, 2);
    double d = 0;
    ludcmp(swap, 2, indx, &d);
    expect_matrix(swap, {{1, 0}, {0, 1}}, 0);
    EXPECT_EQ(indx[1], 2);
    EXPECT_EQ(indx[2], 2);
    EXPECT_EQ(d, -1.0);

    // ((1, 2), (2, 4)): equal scaled sizes 0.5 in column 1, the later row
    // wins; the second pivot 2 − 0.5·4 = 0 is stored as 1.0e-12.
    Mat tie{{1, 2}, {2, 4}};
    ludcmp(tie, 2, indx, &d);
    EXPECT_EQ(indx[1], 2);
    EXPECT_EQ(indx[2], 2);
    EXPECT_EQ(d, -1.0);
    expect_matrix(tie, {{2, 4}, {0.5, 1.0e-12}}, 0);

    // A column of NaNs: no candidate compares, the pivot row stays defined
    // (no exchange) and the factorisation completes.
    Mat bad{{kNaN, 1}, {kNaN, 2}};
    ludcmp(bad, 2, indx, &d);
    EXPECT_EQ(indx[1], 1);
    EXPECT_TRUE(indx[2] == 1 || indx[2] == 2);
    FREE_IVECTOR(indx, 1, 2);

    // ((4, 7), (2, 6))⁻¹ = ((6, −7), (−2, 4)) / 10.
    Mat A{{4, 7}, {2, 6}};
    Mat Ainv(2, 2);
    LU_INV(A, 2, Ainv);
    expect_matrix(Ainv, {{0.6, -0.7}, {-0.2, 0.4}}, kTol1);
    expect_matrix(A, {{4, 7}, {2, 6}}, 0);

    Mat I(3, 3);
    IDENTM(I, 3);
    Vec b{3, -1, 0.125}, x(3);
    LU_SOLVE(I, 3, b, x);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(x.v[i], b.v[i]);

    // The factors of ((2, 1), (4, 3)): rows exchanged, L = ((1, 0), (0.5, 1)),
    // U = ((4, 3), (0, −0.5)).
    Mat G{{2, 1}, {4, 3}};
    Mat L(2, 2), U(2, 2);
    LU_LOWER(G, 2, L);
    LU_UPPER(G, 2, U);
    expect_matrix(L, {{1, 0}, {0.5, 1}}, 0);
    expect_matrix(U, {{4, 3}, {0, -0.5}}, 0);
    LU_UPPER(G, 2, G);  // over its own input
    expect_matrix(G, {{4, 3}, {0, -0.5}}, 0);
}

TEST(AlgebraDeathTest, LUStops)
{
    struct Case {
        const char* name;
        void (*call)();
    };
    const Case cases[] = {
        {"ludcmp zero row", [] { Mat a{{1, 2}, {0, 0}}; IVector ix = IVECTOR(1, 2); double d; ludcmp(a, 2, ix, &d); }},
        {"LU_SOLVE", [] { Mat A{{0, 0}, {1, 2}}; Vec b{1, 1}, x(2); LU_SOLVE(A, 2, b, x); }},
        {"LU_INV", [] { Mat A{{0}}; Mat B(1, 1); LU_INV(A, 1, B); }},
        {"LU_LOWER", [] { Mat A{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}; Mat L(3, 3); LU_LOWER(A, 3, L); }},
        {"LU_UPPER", [] { Mat A{{0, 0}, {0, 0}}; Mat U(2, 2); LU_UPPER(A, 2, U); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EXIT(t.call(), ::testing::ExitedWithCode(1), runtime_error_regex("Singular matrix in routine ludcmp"));
    }
}

// ---------------------------------------------------------------------------
// Order 0
// ---------------------------------------------------------------------------

// Every routine of the family with every size 0 reads and writes nothing
// (see EmptyArrays in test_support.h); the reductions give the value of an
// empty sum, product or test.
TEST(ZeroOrder, EveryRoutineTouchesNothing)
{
    const EmptyCall calls[] = {
        {"ZERO_V", [](EmptyArrays& z) { ZERO_V(z.v[0], 0); }},
        {"ONES_V", [](EmptyArrays& z) { ONES_V(z.v[0], 0); }},
        {"COPY_V", [](EmptyArrays& z) { COPY_V(z.v[0], 0, z.v[1]); }},
        {"SUM_V", [](EmptyArrays& z) { EXPECT_EQ(SUM_V(z.v[0], 0), 0.0); }},
        {"PROD_V", [](EmptyArrays& z) { EXPECT_EQ(PROD_V(z.v[0], 0), 1.0); }},
        {"MEAN_V", [](EmptyArrays& z) { EXPECT_TRUE(std::isnan(MEAN_V(z.v[0], 0))); }},
        {"EXP_V", [](EmptyArrays& z) { EXP_V(z.v[0], 0); }},
        {"LOG_V", [](EmptyArrays& z) { LOG_V(z.v[0], 0); }},
        {"SQRT_V", [](EmptyArrays& z) { SQRT_V(z.v[0], 0); }},
        {"ADDC_V", [](EmptyArrays& z) { ADDC_V(z.v[0], 0, 2.0); }},
        {"ADD_V", [](EmptyArrays& z) { ADD_V(z.v[0], 0, z.v[1], z.v[2]); }},
        {"SUB_V", [](EmptyArrays& z) { SUB_V(z.v[0], 0, z.v[1], z.v[2]); }},
        {"EMULT_V", [](EmptyArrays& z) { EMULT_V(z.v[0], 0, z.v[1], z.v[2]); }},
        {"SCALE_V", [](EmptyArrays& z) { SCALE_V(z.v[0], 0, 2.0); }},
        {"DOT_V", [](EmptyArrays& z) { EXPECT_EQ(DOT_V(z.v[0], 0, z.v[1]), 0.0); }},
        {"OUTER_V", [](EmptyArrays& z) { OUTER_V(z.v[0], 0, z.v[1], z.m[0]); }},
        {"ZEROM", [](EmptyArrays& z) { ZEROM(z.m[0], 0, 0); }},
        {"IDENTM", [](EmptyArrays& z) { IDENTM(z.m[0], 0); }},
        {"SET_ROWM", [](EmptyArrays& z) { SET_ROWM(z.m[0], 0, 0, 1, 2.0); }},
        {"SET_COLM", [](EmptyArrays& z) { SET_COLM(z.m[0], 0, 0, 1, 2.0); }},
        {"SET_DIAGM", [](EmptyArrays& z) { SET_DIAGM(z.m[0], 0, 2.0); }},
        {"FILL_ROWSM", [](EmptyArrays& z) { FILL_ROWSM(z.m[0], 0, 0, z.v[0]); }},
        {"FILL_COLSM", [](EmptyArrays& z) { FILL_COLSM(z.m[0], 0, 0, z.v[0]); }},
        {"PUT_ROWM", [](EmptyArrays& z) { PUT_ROWM(z.m[0], 0, 0, 1, z.v[0]); }},
        {"PUT_COLM", [](EmptyArrays& z) { PUT_COLM(z.m[0], 0, 0, 1, z.v[0]); }},
        {"PUT_DIAGM", [](EmptyArrays& z) { PUT_DIAGM(z.m[0], 0, z.v[0]); }},
        {"PUT_LOWERM", [](EmptyArrays& z) { PUT_LOWERM(z.m[0], 0, z.v[0]); }},
        {"PUT_UPPERM", [](EmptyArrays& z) { PUT_UPPERM(z.m[0], 0, z.v[0]); }},
        {"COPYM", [](EmptyArrays& z) { COPYM(z.m[0], 0, 0, z.m[1]); }},
        {"GET_DIAGM", [](EmptyArrays& z) { GET_DIAGM(z.m[0], 0, z.v[0]); }},
        {"GET_ROWM", [](EmptyArrays& z) { GET_ROWM(z.m[0], 0, 0, 1, z.v[0]); }},
        {"GET_COLM", [](EmptyArrays& z) { GET_COLM(z.m[0], 0, 0, 1, z.v[0]); }},
        {"GET_LOWERM", [](EmptyArrays& z) { GET_LOWERM(z.m[0], 0, z.v[0]); }},
        {"GET_UPPERM", [](EmptyArrays& z) { GET_UPPERM(z.m[0], 0, z.v[0]); }},
        {"VECM", [](EmptyArrays& z) { VECM(z.m[0], 0, 0, z.v[0]); }},
        {"UNVECM", [](EmptyArrays& z) { UNVECM(z.v[0], 0, z.m[0], 0, 0); }},
        {"LOWER_TO_UPPERM", [](EmptyArrays& z) { LOWER_TO_UPPERM(z.m[0], 0); }},
        {"UPPER_TO_LOWERM", [](EmptyArrays& z) { UPPER_TO_LOWERM(z.m[0], 0, 0); }},
        {"IS_SYMM", [](EmptyArrays& z) { EXPECT_EQ(IS_SYMM(z.m[0], 0), 1); }},
        {"TRANSM", [](EmptyArrays& z) { TRANSM(z.m[0], 0, 0, z.m[1]); }},
        {"TRANSM_SQ", [](EmptyArrays& z) { TRANSM_SQ(z.m[0], 0); }},
        {"ADDC_ROWM", [](EmptyArrays& z) { ADDC_ROWM(z.m[0], 0, 0, 1, 2.0); }},
        {"ADDC_COLM", [](EmptyArrays& z) { ADDC_COLM(z.m[0], 0, 0, 1, 2.0); }},
        {"ADDC_DIAGM", [](EmptyArrays& z) { ADDC_DIAGM(z.m[0], 0, 2.0); }},
        {"ADDCM", [](EmptyArrays& z) { ADDCM(z.m[0], 0, 0, 2.0); }},
        {"ADDV_ROWM", [](EmptyArrays& z) { ADDV_ROWM(z.m[0], 0, 0, 1, z.v[0]); }},
        {"ADDV_COLM", [](EmptyArrays& z) { ADDV_COLM(z.m[0], 0, 0, 1, z.v[0]); }},
        {"ADDV_DIAGM", [](EmptyArrays& z) { ADDV_DIAGM(z.m[0], 0, z.v[0]); }},
        {"TRACEM", [](EmptyArrays& z) { EXPECT_EQ(TRACEM(z.m[0], 0), 0.0); }},
        {"ROWSUMM", [](EmptyArrays& z) { ROWSUMM(z.m[0], 0, 0, z.v[0]); }},
        {"COLSUMM", [](EmptyArrays& z) { COLSUMM(z.m[0], 0, 0, z.v[0]); }},
        {"ROWPRODM", [](EmptyArrays& z) { ROWPRODM(z.m[0], 0, 0, z.v[0]); }},
        {"COLPRODM", [](EmptyArrays& z) { COLPRODM(z.m[0], 0, 0, z.v[0]); }},
        {"ROWMEANM", [](EmptyArrays& z) { ROWMEANM(z.m[0], 0, 0, z.v[0]); }},
        {"COLMEANM", [](EmptyArrays& z) { COLMEANM(z.m[0], 0, 0, z.v[0]); }},
        {"EXPM", [](EmptyArrays& z) { EXPM(z.m[0], 0, 0); }},
        {"LOGM", [](EmptyArrays& z) { LOGM(z.m[0], 0, 0); }},
        {"SQRTM", [](EmptyArrays& z) { SQRTM(z.m[0], 0, 0); }},
        {"EMULTM", [](EmptyArrays& z) { EMULTM(z.m[0], 0, 0, z.m[1], z.m[2]); }},
        {"ADDM", [](EmptyArrays& z) { ADDM(z.m[0], z.m[1], 0, 0, z.m[2]); }},
        {"SCALEM", [](EmptyArrays& z) { SCALEM(z.m[0], 0, 0, 2.0); }},
        {"MULT_MV", [](EmptyArrays& z) { MULT_MV(z.m[0], 0, 0, z.v[0], z.v[1]); }},
        {"MULT_VM", [](EmptyArrays& z) { MULT_VM(z.v[0], z.m[0], 0, 0, z.v[1]); }},
        {"MULTM", [](EmptyArrays& z) { MULTM(z.m[0], 0, 0, z.m[1], z.m[2]); }},
        {"MULT_MM", [](EmptyArrays& z) { MULT_MM(z.m[0], 0, 0, z.m[1], 0, 0, z.m[2]); }},
        {"SARRUSM", [](EmptyArrays& z) { EXPECT_EQ(SARRUSM(z.m[0], 0), 0.0); }},
        {"choldc", [](EmptyArrays& z) { choldc(z.m[0], 0, z.v[0]); }},
        {"CHOLDC_FLAG", [](EmptyArrays& z) { EXPECT_EQ(CHOLDC_FLAG(z.m[0], 0, z.v[0]), 1); }},
        {"CHOL_SUBST", [](EmptyArrays& z) { CHOL_SUBST(z.m[0], 0, z.v[0], z.v[1], z.v[2]); }},
        {"CHOL_SOLVE", [](EmptyArrays& z) { CHOL_SOLVE(z.m[0], 0, z.v[0], z.v[1]); }},
        {"CHOL_FACTOR", [](EmptyArrays& z) { CHOL_FACTOR(z.m[0], 0, z.m[1]); }},
        {"IS_POSDEFM", [](EmptyArrays& z) { EXPECT_EQ(IS_POSDEFM(z.m[0], 0), 1); }},
        {"CHOL_INV", [](EmptyArrays& z) { CHOL_INV(z.m[0], 0, z.m[1]); }},
        {"CHOL_INV_FLAG", [](EmptyArrays& z) { EXPECT_EQ(CHOL_INV_FLAG(z.m[0], 0, z.m[1]), 1); }},
        {"ludcmp", [](EmptyArrays& z) {
             double d = 5.0;
             ludcmp(z.m[0], 0, z.indx, &d);
             EXPECT_EQ(d, 1.0);  // no exchange: even parity
         }},
        {"LU_SUBST", [](EmptyArrays& z) { LU_SUBST(z.m[0], 0, z.indx, z.v[0]); }},
        {"LU_IMPROVE", [](EmptyArrays& z) { LU_IMPROVE(z.m[0], z.m[1], 0, z.indx, z.v[0], z.v[1]); }},
        {"LU_SOLVE", [](EmptyArrays& z) { LU_SOLVE(z.m[0], 0, z.v[0], z.v[1]); }},
        {"LU_INV", [](EmptyArrays& z) { LU_INV(z.m[0], 0, z.m[1]); }},
        {"LU_LOWER", [](EmptyArrays& z) { LU_LOWER(z.m[0], 0, z.m[1]); }},
        {"LU_UPPER", [](EmptyArrays& z) { LU_UPPER(z.m[0], 0, z.m[1]); }},
    };
    expect_empty_calls_touch_nothing(calls);
}

// ---------------------------------------------------------------------------
// Cross-checks against LAPACK
// ---------------------------------------------------------------------------
//
// Two kinds of matrices: random well-conditioned ones of every order in
// kOrders (κ of a few units), and the Hilbert matrices H(i, j) = 1/(i + j − 1)
// of orders 1 to 12, whose condition number grows to about 1e16.
//
// Forward agreement. Both sides are backward stable: each computed solution
// solves a system within c·n·ε of A, so the two differ by at most about
// 2·c·n·ε·κ(A) in norm. κ is LAPACK's own estimate (1 / rcond, in the
// 1-norm) and the tolerance is 16·n·ε·κ, relative to the largest element of
// LAPACK's answer; it grows with the condition number, and past κ of about
// 1/(16·n·ε) it no longer constrains anything.
// Backward agreement, which holds at any κ: the ratios of LAPACK's own tests,
// in the 1-norm, judged by the one threshold kResidualRatio at every order:
//   solution  ‖A·x − b‖ / (n·ε·‖A‖·‖x‖),
//   factors   ‖A − L·Lᵀ‖ / (n·ε·‖A‖), ‖P·A − L·U‖ / (n·ε·‖A‖),
//   inverse   ‖I − A·A⁻¹‖ / (n·ε·‖A‖·‖A⁻¹‖).

double max_abs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

void fill_uniform(const Vec& b, TestRandom& rng)
{
    for (int i = 1; i <= b.n; ++i) b[i] = rng.uniform(-1, 1);
}

// max |ours − theirs| / max |theirs| ≤ tol.
void expect_close_to(const std::vector<double>& ours, const std::vector<double>& theirs, double tol)
{
    ASSERT_EQ(ours.size(), theirs.size());
    double diff = 0;
    for (std::size_t k = 0; k < theirs.size(); ++k) diff = std::max(diff, std::fabs(ours[k] - theirs[k]));
    EXPECT_LE(diff, tol * max_abs(theirs)) << "largest difference " << diff;
}

// Cholesky solve, factor, test and both inverses of the symmetric positive
// definite A against LAPACK, and by their residual ratios.
void check_cholesky(const Mat& A, const Vec& b)
{
    const int n = A.rows;
    const int lda = std::max(1, n);
    std::vector<double> a_lp = A.row_major();
    ASSERT_EQ(LAPACKE_dpotrf(LAPACK_ROW_MAJOR, 'U', n, a_lp.data(), lda), 0);
    double rcond = 0;
    ASSERT_EQ(LAPACKE_dpocon(LAPACK_ROW_MAJOR, 'U', n, a_lp.data(), lda, norm1(A), &rcond), 0);
    const double tol = 16.0 * n * kEps / rcond;
    std::vector<double> factor_lp(static_cast<std::size_t>(n) * n, 0.0);  // L = Uᵀ, row-major
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) factor_lp[i * n + j] = a_lp[j * n + i];
    std::vector<double> x_lp = b.values();
    ASSERT_EQ(LAPACKE_dpotrs(LAPACK_ROW_MAJOR, 'U', n, 1, a_lp.data(), lda, x_lp.data(), 1), 0);
    ASSERT_EQ(LAPACKE_dpotri(LAPACK_ROW_MAJOR, 'U', n, a_lp.data(), lda), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) a_lp[i * n + j] = a_lp[j * n + i];

    // Ours, on a copy whose lower triangle must not be read.
    Mat U(n, n);
    U.copy_from(A);
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) U[i][j] = -1.0e6;
    EXPECT_EQ(IS_POSDEFM(U, n), 1);

    Vec x(n);
    CHOL_SOLVE(U, n, b, x);
    expect_close_to(x.values(), x_lp, tol);
    EXPECT_LE(solve_ratio(A, x, b), kResidualRatio) << "A x - b";

    Mat L(n, n), Lt(n, n);
    CHOL_FACTOR(U, n, L);
    expect_close_to(L.row_major(), factor_lp, tol);
    TRANSM(L, n, n, Lt);
    EXPECT_LE(product_ratio(A, L, Lt), kResidualRatio) << "A - L L^T";

    Mat Ainv(n, n), Aflag(n, n);
    CHOL_INV(U, n, Ainv);
    expect_close_to(Ainv.row_major(), a_lp, tol);
    EXPECT_LE(inverse_ratio(A, Ainv), kResidualRatio) << "I - A Ainv";
    EXPECT_EQ(IS_SYMM(Ainv, n), 1);
    EXPECT_EQ(CHOL_INV_FLAG(U, n, Aflag), 1);
    EXPECT_EQ(Aflag.row_major(), Ainv.row_major());
}

// LU solve, one step of improvement, inverse and factors of the square A
// against LAPACK, and by their residual ratios.
void check_lu(const Mat& A, const Vec& b, TestRandom& rng)
{
    const int n = A.rows;
    const int lda = std::max(1, n);
    std::vector<double> a_lp = A.row_major();
    std::vector<lapack_int> ipiv(static_cast<std::size_t>(lda));
    ASSERT_EQ(LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, a_lp.data(), lda, ipiv.data()), 0);
    double rcond = 0;
    ASSERT_EQ(LAPACKE_dgecon(LAPACK_ROW_MAJOR, '1', n, a_lp.data(), lda, norm1(A), &rcond), 0);
    const double tol = 16.0 * n * kEps / rcond;
    std::vector<double> x_lp = b.values();
    ASSERT_EQ(LAPACKE_dgetrs(LAPACK_ROW_MAJOR, 'N', n, 1, a_lp.data(), lda, ipiv.data(), x_lp.data(), 1), 0);
    // (LAPACKE's workspace query asks for 0 words at n = 0, which dgetri
    // then refuses.)
    if (n > 0) {
        ASSERT_EQ(LAPACKE_dgetri(LAPACK_ROW_MAJOR, n, a_lp.data(), lda, ipiv.data()), 0);
    }

    Vec x(n);
    LU_SOLVE(A, n, b, x);
    expect_close_to(x.values(), x_lp, tol);
    EXPECT_LE(solve_ratio(A, x, b), kResidualRatio) << "A x - b";

    // One step of improvement removes an error in x: the residual of
    // x = x* + δ is A·δ, solved back exactly up to rounding.
    Mat alu(n, n);
    alu.copy_from(A);
    IVector indx = IVECTOR(1, n);
    double d = 0;
    ludcmp(alu, n, indx, &d);
    Vec rough(n);
    for (int i = 1; i <= n; ++i) rough[i] = x_lp[i - 1] + 1.0e-3 * max_abs(x_lp) * rng.uniform(-1, 1);
    LU_IMPROVE(A, alu, n, indx, b, rough);
    expect_close_to(rough.values(), x_lp, tol);

    // A unit right-hand side: the forward substitution skips the leading
    // zeros of the permuted vector.
    if (n > 0) {
        Vec e(n), x_unit(n);
        e[n] = 1.0;
        LU_SOLVE(A, n, e, x_unit);
        std::vector<double> last_column(n);
        for (int i = 0; i < n; ++i) last_column[i] = a_lp[i * n + (n - 1)];
        expect_close_to(x_unit.values(), last_column, tol);
    }

    Mat Ainv(n, n);
    LU_INV(A, n, Ainv);
    expect_close_to(Ainv.row_major(), a_lp, tol);
    EXPECT_LE(inverse_ratio(A, Ainv), kResidualRatio) << "I - A Ainv";

    // Reconstruction: L·U equals A with the recorded exchanges applied.
    Mat L(n, n), U(n, n), PA(n, n);
    LU_LOWER(A, n, L);
    LU_UPPER(A, n, U);
    PA.copy_from(A);
    for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) std::swap(PA[j][k], PA[indx[j]][k]);
    FREE_IVECTOR(indx, 1, n);
    EXPECT_LE(product_ratio(PA, L, U), kResidualRatio) << "P A - L U";
}

TEST(OracleCholesky, RandomMatricesOfEveryOrder)
{
    TestRandom rng(20240611);
    for (int n : kOrders) {
        SCOPED_TRACE("n = " + std::to_string(n));
        // A = M·Mᵀ + n·I: eigenvalues in [n, n + ‖M‖²], κ about 2 to 3.
        Mat M(n, n), A(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) M[i][j] = rng.uniform(-1, 1);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                double s = (i == j) ? n : 0.0;
                for (int k = 1; k <= n; ++k) s += M[i][k] * M[j][k];
                A[i][j] = s;
            }
        Vec b(n);
        fill_uniform(b, rng);
        check_cholesky(A, b);
    }
}

TEST(OracleLU, RandomMatricesOfEveryOrder)
{
    TestRandom rng(77);
    for (int n : kOrders) {
        SCOPED_TRACE("n = " + std::to_string(n));
        // A = R + (n + 1)·P, R uniform in (−1, 1), P a random permutation:
        // the large elements sit off the diagonal, so pivoting exchanges
        // rows, and ‖R‖₂ < n keeps A far from singular.
        std::vector<int> perm(n);
        for (int i = 0; i < n; ++i) perm[i] = i + 1;
        for (int i = n - 1; i > 0; --i) std::swap(perm[i], perm[rng.raw() % (i + 1)]);
        Mat A(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) A[i][j] = rng.uniform(-1, 1) + (perm[i - 1] == j ? n + 1.0 : 0.0);
        Vec b(n);
        fill_uniform(b, rng);
        check_lu(A, b, rng);
    }
}

// The Hilbert matrices, symmetric positive definite, through both families.
TEST(OracleHilbert, CholeskyAndLU)
{
    TestRandom rng(12);
    for (int n = 1; n <= kLargestHilbertOrder; ++n) {
        SCOPED_TRACE("Hilbert n = " + std::to_string(n));
        Mat H(n, n);
        fill_hilbert(H);
        Vec b(n);
        fill_uniform(b, rng);
        check_cholesky(H, b);
        check_lu(H, b, rng);
    }
}

}  // namespace
