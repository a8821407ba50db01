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

// Every stop of the vector and matrix element-wise functions, with the exact
// text on standard error. Zero stops the square roots as well as the
// logarithms, and NaN fails the "> 0" test.
TEST(AlgebraDeathTest, ElementwiseFunctionStops)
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
// Cross-checks against LAPACK on random well-conditioned matrices
// ---------------------------------------------------------------------------
//
// Both sides are backward stable: each computed solution solves a system
// within c·n·ε of A, so the two differ by at most about 2·c·n·ε·κ(A) in
// norm. κ is taken from LAPACK's own estimate (1 / rcond, in the 1-norm) and
// the tolerance is 16·n·ε·κ, relative to the largest element of LAPACK's
// answer. The matrices are built to have κ of a few units.

const int kOrders[] = {1, 2, 3, 4, 5, 7, 10, 16, 25, 50};

double max_abs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// max |ours − theirs| / max |theirs| ≤ tol over theirs.size() consecutive
// elements (a ranged matrix is one contiguous run, row by row).
void expect_close_to(const double* ours, const std::vector<double>& theirs, double tol)
{
    double diff = 0;
    for (std::size_t k = 0; k < theirs.size(); ++k) diff = std::max(diff, std::fabs(ours[k] - theirs[k]));
    EXPECT_LE(diff, tol * max_abs(theirs)) << "largest difference " << diff;
}

TEST(OracleCholesky, SolvesAndInversesAgreeWithLapack)
{
    TestRandom rng(20240611);
    for (int n : kOrders) {
        SCOPED_TRACE("n = " + std::to_string(n));
        // A = M·Mᵀ + n·I: eigenvalues in [n, n + ‖M‖²], κ about 2 to 3.
        Mat M(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) M[i][j] = rng.uniform(-1, 1);
        Mat A(n, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                double s = (i == j) ? n : 0.0;
                for (int k = 1; k <= n; ++k) s += M[i][k] * M[j][k];
                A[i][j] = s;
            }
        Vec b(n);
        for (int i = 1; i <= n; ++i) b.v[i] = rng.uniform(-1, 1);

        // LAPACK on the upper triangle (row-major 'U').
        std::vector<double> a_lp = A.row_major();
        double anorm = 0;
        for (int j = 1; j <= n; ++j) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += std::fabs(A[i][j]);
            anorm = std::max(anorm, s);
        }
        ASSERT_EQ(LAPACKE_dpotrf(LAPACK_ROW_MAJOR, 'U', n, a_lp.data(), n), 0);
        double rcond = 0;
        ASSERT_EQ(LAPACKE_dpocon(LAPACK_ROW_MAJOR, 'U', n, a_lp.data(), n, anorm, &rcond), 0);
        const double tol = 16.0 * n * kEps / rcond;
        std::vector<double> factor_lp(n * n, 0.0);  // L = Uᵀ, row-major
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) factor_lp[i * n + j] = a_lp[j * n + i];
        std::vector<double> x_lp(b.v + 1, b.v + 1 + n);
        ASSERT_EQ(LAPACKE_dpotrs(LAPACK_ROW_MAJOR, 'U', n, 1, a_lp.data(), n, x_lp.data(), 1), 0);
        ASSERT_EQ(LAPACKE_dpotri(LAPACK_ROW_MAJOR, 'U', n, a_lp.data(), n), 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j) a_lp[i * n + j] = a_lp[j * n + i];

        // Ours, with a lower triangle that must not be read.
        for (int i = 2; i <= n; ++i)
            for (int j = 1; j < i; ++j) A[i][j] = -1.0e6;
        EXPECT_EQ(IS_POSDEFM(A, n), 1);

        Vec x(n);
        CHOL_SOLVE(A, n, b, x);
        expect_close_to(x.v + 1, x_lp, tol);

        Mat L(n, n);
        CHOL_FACTOR(A, n, L);
        expect_close_to(&L[1][1], factor_lp, tol);

        Mat Ainv(n, n), Aflag(n, n);
        CHOL_INV(A, n, Ainv);
        expect_close_to(&Ainv[1][1], a_lp, tol);
        EXPECT_EQ(IS_SYMM(Ainv, n), 1);
        EXPECT_EQ(CHOL_INV_FLAG(A, n, Aflag), 1);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) ASSERT_EQ(Aflag[i][j], Ainv[i][j]);
    }
}

TEST(OracleLU, SolvesAndInversesAgreeWithLapack)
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
        for (int i = 1; i <= n; ++i) b.v[i] = rng.uniform(-1, 1);

        std::vector<double> a_lp = A.row_major();
        std::vector<lapack_int> ipiv(n);
        double anorm = 0;
        for (int j = 1; j <= n; ++j) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += std::fabs(A[i][j]);
            anorm = std::max(anorm, s);
        }
        ASSERT_EQ(LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, a_lp.data(), n, ipiv.data()), 0);
        double rcond = 0;
        ASSERT_EQ(LAPACKE_dgecon(LAPACK_ROW_MAJOR, '1', n, a_lp.data(), n, anorm, &rcond), 0);
        const double tol = 16.0 * n * kEps / rcond;
        std::vector<double> x_lp(b.v + 1, b.v + 1 + n);
        ASSERT_EQ(LAPACKE_dgetrs(LAPACK_ROW_MAJOR, 'N', n, 1, a_lp.data(), n, ipiv.data(), x_lp.data(), 1), 0);
        ASSERT_EQ(LAPACKE_dgetri(LAPACK_ROW_MAJOR, n, a_lp.data(), n, ipiv.data()), 0);

        Vec x(n);
        LU_SOLVE(A, n, b, x);
        expect_close_to(x.v + 1, x_lp, tol);

        // One step of improvement removes an error in x: the residual of
        // x = x* + δ is A·δ, solved back exactly up to rounding.
        Mat alu_i(n, n);
        COPYM(A, n, n, alu_i);
        IVector indx_i = IVECTOR(1, n);
        double d_i = 0;
        ludcmp(alu_i, n, indx_i, &d_i);
        Vec rough(n);
        for (int i = 1; i <= n; ++i) rough.v[i] = x_lp[i - 1] + 1.0e-3 * rng.uniform(-1, 1);
        LU_IMPROVE(A, alu_i, n, indx_i, b, rough);
        FREE_IVECTOR(indx_i, 1, n);
        expect_close_to(rough.v + 1, x_lp, tol);

        // A unit right-hand side: the forward substitution skips the leading
        // zeros of the permuted vector.
        Vec e(n), x_unit(n);
        e.v[n] = 1.0;
        LU_SOLVE(A, n, e, x_unit);
        std::vector<double> last_column(n);
        for (int i = 0; i < n; ++i) last_column[i] = a_lp[i * n + (n - 1)];
        expect_close_to(x_unit.v + 1, last_column, tol);

        Mat Ainv(n, n);
        LU_INV(A, n, Ainv);
        expect_close_to(&Ainv[1][1], a_lp, tol);

        // Reconstruction: L·U equals A with the recorded exchanges applied.
        Mat L(n, n), U(n, n), LU(n, n), PA(n, n);
        LU_LOWER(A, n, L);
        LU_UPPER(A, n, U);
        MULTM(L, n, n, U, LU);
        COPYM(A, n, n, PA);
        Mat alu(n, n);
        COPYM(A, n, n, alu);
        IVector indx = IVECTOR(1, n);
        double d = 0;
        ludcmp(alu, n, indx, &d);
        for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= n; ++k) std::swap(PA[j][k], PA[indx[j]][k]);
        FREE_IVECTOR(indx, 1, n);
        expect_close_to(&LU[1][1], PA.row_major(), 16.0 * n * kEps);
    }
}

}  // namespace
