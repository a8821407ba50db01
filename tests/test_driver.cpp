// The logit analysis: the per-row terms, the estimation loop against a
// literal re-computation, the grades estimates against their published
// values, and the built program run end to end on fixture program and data
// files (screen, output file and save file compared byte for byte), with
// every refusal of bad input.
//
// Expected texts of the fixtures come from tests/data/driver/oracle.py, an
// independent Python re-implementation of the whole analysis (own reader,
// P = 1 / (1 + exp(-eta)), Newton step from a Gauss-Jordan inverse); the
// `tiny` fixture is also worked by hand below.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/algebra.h"
#include "driver/driver.h"
#include "driver/classes.h"
#include "driver/classify.h"
#include "driver/estimate.h"
#include "driver/memory.h"
#include "driver/warnings.h"
#include "driver_test_support.h"
#include "test_support.h"

namespace {

bool file_exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// ---------------------------------------------------------------- phases

// One row's terms, worked by hand: x = (1, 2), choice in column 4.
//   b = (0.5, -0.25): eta = 0, P = 1/2, P(1 - P) = 1/4;
//   b = (ln 3, 0):    eta = ln 3, e = 3, P = 3/4, P / (e + 1) = 3/16.
// g = (y - P) x with y = 1 only for a choice of exactly 1.0.
TEST(Driver, LogitContribByHand)
{
    struct Case {
        double b1, b2, choice, P, g_factor, h_factor;
    };
    const Case cases[] = {
        {0.5, -0.25, 1.0, 0.5, 0.5, 0.25},
        {0.5, -0.25, 2.0, 0.5, -0.5, 0.25},
        {0.5, -0.25, 0.999, 0.5, -0.5, 0.25},
        {std::log(3.0), 0.0, 1.0, 0.75, 0.25, 0.1875},
        {std::log(3.0), 0.0, 0.0, 0.75, -0.75, 0.1875},
    };
    DMatrix X = MATRIX(1, 2, 1, 4);
    DVector x = VECTOR(1, 2), b = VECTOR(1, 2), g = VECTOR(1, 2);
    DMatrix H = MATRIX(1, 2, 1, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        const double row[] = {0, 7.0, 1.0, 2.0, c.choice};
        for (int j = 1; j <= 4; ++j) X[2][j] = row[j];
        b[1] = c.b1;
        b[2] = c.b2;
        double P = -1;
        LOGIT_CONTRIB(X, 2, 2, 3, x, b, 2, &P, g, H);
        EXPECT_EQ(x[1], 1.0);
        EXPECT_EQ(x[2], 2.0);
        expect_rel(P, c.P, kTol1);
        expect_rel(g[1], c.g_factor * 1.0, kTol1);
        expect_rel(g[2], c.g_factor * 2.0, kTol1);
        expect_rel(H[1][1], c.h_factor * 1.0, kTol1);
        expect_rel(H[1][2], c.h_factor * 2.0, kTol1);
        expect_rel(H[2][2], c.h_factor * 4.0, kTol1);
        EXPECT_EQ(H[1][2], H[2][1]);
    }
    FREE_MATRIX(H, 1, 2, 1, 2);
    FREE_VECTOR(g, 1, 2);
    FREE_VECTOR(b, 1, 2);
    FREE_VECTOR(x, 1, 2);
    FREE_MATRIX(X, 1, 2, 1, 4);
}

// One estimation, with an output file in a fresh folder; its fit is
// released with the object.
struct Estimation {
    Estimation() { s.output_file = dir.file("out.txt"); }
    ~Estimation() { RELEASE_FIT(&fit); }
    Estimation(const Estimation&) = delete;
    Estimation& operator=(const Estimation&) = delete;

    // Fit the rows 1..m of X (ID, p regressors, choice) within the
    // iteration limit.
    DriverStatus run(DMatrix X, int m, int p, int limit = kMaxIterations)
    {
        RELEASE_FIT(&fit);
        Observations o;
        o.X = X;
        o.m = m;
        o.p = p;
        return estimate_run(&o, &s, &fit, limit);
    }

    TempDir dir;
    RunSettings s;
    Fit fit;
};

// The fast loop must give bit for bit what the literal sums of
// LOGIT_CONTRIB's terms with ADD_V and ADDM give: the same iterations, the
// same b_rep, V_rep, LL_rep and b_new, compared as bits.
TEST(Driver, EstimationLoopMatchesLiteralSumsBitForBit)
{
    // 302 rows: the tiled sums take panels of rows, and the rows left over
    // on their own.
    const int m = 302, p = 5;
    TestRandom random(2024);
    DMatrix X = MATRIX(1, m, 1, p + 2);
    for (int k = 1; k <= m; ++k) {
        X[k][1] = k;
        X[k][2] = 1.0;
        double eta = -0.3;
        for (int j = 3; j <= p + 1; ++j) {
            X[k][j] = random.uniform(-2.0, 2.0);
            eta += 0.4 * (j - 3.5) * X[k][j];
        }
        const double u = random.uniform();
        // Choices 1, 0 and 2 (2 counts as 0).
        X[k][p + 2] = u < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : (k % 7 == 0 ? 2.0 : 0.0);
    }
    Estimation r;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(r.run(X, m, p).ok);
    testing::internal::GetCapturedStdout();
    const Fit& f = r.fit;

    // The literal loop.
    DVector b = VECTOR(1, p), bn = VECTOR(1, p), x = VECTOR(1, p), g = VECTOR(1, p);
    DVector g_sum = VECTOR(1, p), step = VECTOR(1, p);
    DMatrix H = MATRIX(1, p, 1, p), H_sum = MATRIX(1, p, 1, p), V = MATRIX(1, p, 1, p);
    ZERO_V(b, p);
    double LL = m * std::log(0.5), LL_prev = 0, P = 0;
    int t = 1;
    for (;; ++t) {
        ZERO_V(g_sum, p);
        ZEROM(H_sum, p, p);
        LL_prev = LL;
        for (int k = 1; k <= m; ++k) {
            LOGIT_CONTRIB(X, k, 2, p + 1, x, b, p, &P, g, H);
            ADD_V(g_sum, p, g, g_sum);
            ADDM(H_sum, H, p, p, H_sum);
        }
        CHOL_INV(H_sum, p, V);
        MULT_MV(V, p, p, g_sum, step);
        ADD_V(b, p, step, bn);
        LL = 0;
        for (int k = 1; k <= m; ++k) {
            LOGIT_CONTRIB(X, k, 2, p + 1, x, bn, p, &P, g, H);
            LL = LL + (X[k][p + 2] == 1.0 ? std::log(P) : std::log(1.0 - P));
        }
        if (!(std::fabs(LL - LL_prev) > 0.0001)) break;
        COPY_V(bn, p, b);
    }
    EXPECT_EQ(f.iterations, t - 1);
    EXPECT_GE(f.iterations, 2);
    EXPECT_EQ(std::memcmp(&f.LL_rep, &LL_prev, sizeof f.LL_rep), 0);
    for (int i = 1; i <= p; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(&f.b_rep[i], &b[i], sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&f.b_new[i], &bn[i], sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&f.V_rep[i][1], &V[i][1], p * sizeof(double)), 0);
    }
    // The fit's probabilities are those of the literal terms at b_new.
    for (int k = 1; k <= m; ++k) {
        LOGIT_CONTRIB(X, k, 2, p + 1, x, bn, p, &P, g, H);
        EXPECT_EQ(std::memcmp(&f.prob[k], &P, sizeof P), 0) << "row " << k;
    }
    FREE_MATRIX(V, 1, p, 1, p);
    FREE_MATRIX(H_sum, 1, p, 1, p);
    FREE_MATRIX(H, 1, p, 1, p);
    for (DVector v : {b, bn, x, g, g_sum, step}) FREE_VECTOR(v, 1, p);
    FREE_MATRIX(X, 1, m, 1, p + 2);
}

// The observation matrix and the selection flags PREPARE_DATA hands on. The
// observation rows are built in the data matrix's own block, so the cases
// cover a row stored over itself and over an earlier row (a selection: rows
// 1, 3, 5, 7, 9 and 10 hold 1.0 to 1.9 in column 4), and observation rows wider than the
// data rows, their covariates in another order and taken from the ID, choice
// and selection columns too.
TEST(Driver, PrepareDataFlagsAndObservations)
{
    TempDir dir;
    // Six rows more than the first four, so that no model has more
    // regressors than rows (a stop of its own).
    write_text(dir.file("d.dat"), "11 0.5 1 1.0\n12 -1.5 0 2.0\n13 2.5 1 1.9\n14 3.5 0 0.9\n15 1.5 0 1.5\n"
                                  "16 -2.5 1 0.2\n17 4.5 1 1.0\n18 0.25 0 3.0\n19 -0.5 0 1.7\n20 2 1 1.2\n");
    const double data[10][4] = {{11, 0.5, 1, 1.0},  {12, -1.5, 0, 2.0}, {13, 2.5, 1, 1.9}, {14, 3.5, 0, 0.9},
                                {15, 1.5, 0, 1.5},  {16, -2.5, 1, 0.2}, {17, 4.5, 1, 1.0}, {18, 0.25, 0, 3.0},
                                {19, -0.5, 0, 1.7}, {20, 2, 1, 1.2}};
    struct Case {
        int select;
        int intercept;
        std::vector<int> cov;
        std::vector<int> flags;
    };
    const Case cases[] = {
        {0, 1, {2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {1, 1, {2}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 1}},
        {0, 1, {4, 2, 1, 3}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},  // 7 columns from 4
        {1, 0, {4, 1, 2, 3, 2}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "select " << c.select << ", " << c.cov.size() << " covariates");
        const int n = static_cast<int>(c.cov.size());
        RunSettings s;
        s.data_file = dir.file("d.dat");
        s.output_file = dir.file("d.out");
        s.rows = 10;
        s.cols = 4;
        s.id_col = 1;
        s.n_cov = n;
        s.cov = IVECTOR(1, n);
        for (int j = 1; j <= n; ++j) s.cov[j] = c.cov[j - 1];
        s.choice_col = 3;
        s.intercept = c.intercept;
        s.select = c.select;
        s.select_col = 4;
        s.select_value = 1;
        Observations o;
        ASSERT_TRUE(PREPARE_DATA(&s, &o).ok);
        const DMatrix X = o.X;
        const IVector selected = o.selected;  // null when every row takes part
        EXPECT_EQ(selected == nullptr, c.select == 0);
        const int p = o.p;
        EXPECT_EQ(p, n + c.intercept);
        ASSERT_EQ(o.m, c.select ? 6 : 10);
        for (int i = 1, k = 1; i <= 10; ++i) {
            EXPECT_EQ(selected == nullptr ? 1 : selected[i], c.flags[i - 1]) << "row " << i;
            if (!c.flags[i - 1]) continue;
            const double* line = data[i - 1];
            std::vector<double> expected = {line[0]};
            if (c.intercept) expected.push_back(1.0);
            for (int column : c.cov) expected.push_back(line[column - 1]);
            expected.push_back(line[2]);
            for (int j = 1; j <= p + 2; ++j) EXPECT_EQ(X[k][j], expected[j - 1]) << "observation " << k << ", column " << j;
            ++k;
        }
        RELEASE_OBSERVATIONS(&o);
        RELEASE_SETTINGS(&s);
    }
}

// A data matrix of 32 MiB and more has its pages readied by a second thread
// while the file is read: 400,000 rows of 11 columns (ID i, ten covariates
// that are small integers and halves, the choice i mod 2), every value of
// every observation checked, the intercept making the rows wider than the
// file's.
TEST(Driver, PrepareDataLargeFile)
{
    constexpr int kRows = 400000, kCols = 11;
    auto value = [](int i, int j) { return j == 1 ? i : ((i * 7 + j * 13) % 200) * 0.5 - 50.0; };
    TempDir dir;
    {
        std::string text;
        char item[32];
        for (int i = 1; i <= kRows; ++i) {
            for (int j = 1; j <= kCols; ++j) {
                const double v = j == kCols ? i % 2 : value(i, j);
                std::snprintf(item, sizeof item, j < kCols ? "%g " : "%g\n", v);
                text += item;
            }
        }
        write_text(dir.file("big.dat"), text);
    }
    RunSettings s;
    s.data_file = dir.file("big.dat");
    s.output_file = dir.file("big.out");
    s.rows = kRows;
    s.cols = kCols;
    s.id_col = 1;
    s.n_cov = kCols - 2;
    s.cov = IVECTOR(1, s.n_cov);
    for (int j = 1; j <= s.n_cov; ++j) s.cov[j] = j + 1;
    s.choice_col = kCols;
    s.intercept = 1;
    Observations o;
    ASSERT_TRUE(PREPARE_DATA(&s, &o).ok);
    const DMatrix X = o.X;
    EXPECT_EQ(o.selected, nullptr);  // every row takes part
    const int m = o.m, p = o.p;
    ASSERT_EQ(m, kRows);
    ASSERT_EQ(p, kCols - 1);  // p + 2 = 12 columns: 38.4 MB
    int wrong = 0;
    for (int k = 1; k <= m; ++k) {
        wrong += X[k][1] != k || X[k][2] != 1.0 || X[k][p + 2] != k % 2;
        for (int j = 1; j <= s.n_cov; ++j) wrong += X[k][j + 2] != value(k, j + 1);
    }
    EXPECT_EQ(wrong, 0);
    RELEASE_OBSERVATIONS(&o);
    RELEASE_SETTINGS(&s);
}

// Every covariate that separates the rows on its own has its warning line,
// whole, however many there are: 30 covariates, each with choice 0 only
// where it is <= -j and choice 1 only where it is >= j.
TEST(Driver, ManySeparatingCovariatesAreWarnedWhole)
{
    const int m = 6, n = 30, p = n + 1;
    RunSettings s;
    s.n_cov = n;
    s.cov = IVECTOR(1, n);
    for (int j = 1; j <= n; ++j) s.cov[j] = j + 100;
    Observations o;
    o.X = MATRIX(1, m, 1, p + 2);
    o.m = m;
    o.p = p;
    for (int k = 1; k <= m; ++k) {
        const bool y = k % 2 == 0;
        o.X[k][1] = k;
        o.X[k][2] = 1.0;
        for (int j = 1; j <= n; ++j) o.X[k][j + 2] = y ? j + k : -j - k;
        o.X[k][p + 2] = y ? 1.0 : 0.0;
    }
    Fit fit;
    fit_make(&fit, m, p);
    for (int k = 1; k <= m; ++k) fit.prob[k] = 1.0;  // exp(0): every P is 0.5
    fit_classify(&o, &fit);
    const std::string text = fit_warnings(&o, &fit, &s);
    std::string expected =
        "Warning: quasi-complete separation: some maximum-likelihood estimates do not exist (they grow without"
        " bound); 0 of the 6 rows are fitted at probability 0 or 1\n";
    for (int j = 1; j <= n; ++j)
        expected += "Warning: Col. No. " + std::to_string(j + 100) + " on its own separates the rows: choice 0 only"
                    " where it is <= " + std::to_string(-j - 1) + ", choice 1 only where it is >= " +
                    std::to_string(j + 2) + "\n";
    expected += "Warning: the reported estimates, standard deviations and Z values of a separated model are not"
                " meaningful (see \"Separation\" in the user guide)\n";
    EXPECT_GT(expected.size(), 2048u);  // more than the old fixed buffer held
    EXPECT_EQ(text, expected);
    RELEASE_FIT(&fit);
    FREE_MATRIX(o.X, 1, m, 1, p + 2);
    RELEASE_SETTINGS(&s);
}

// The save file's lines are formed without printf: through the real writer,
// the texts of "%d\t%.4f\n" for IDs of both signs and probabilities at and
// beside the halfway points of the fourth decimal (the exact ties k/32, k
// odd, among them), the smallest doubles, values that are not finite or
// not in [0, 1], and 100,000 random probabilities of every magnitude.
TEST(Driver, SaveLinesAreThoseOfPrintf)
{
    std::vector<double> probs = {-0.0,
                                 -0.25,
                                 1.5,
                                 std::nextafter(1.0, 2.0),
                                 std::nextafter(1.0, 0.0),
                                 std::nextafter(0.99995, 0.0),
                                 std::nextafter(1e-5, 0.0),
                                 1e-5,
                                 0.0,
                                 1.0,
                                 0.5,
                                 0.00005,
                                 std::nextafter(0.00005, 0.0),
                                 std::nextafter(0.00005, 1.0),
                                 0.99995,
                                 std::nextafter(0.99995, 1.0),
                                 0.12345,
                                 0.00015,
                                 std::nextafter(0.00015, 1.0),
                                 1e-300,
                                 5e-324,
                                 std::nan(""),
                                 std::numeric_limits<double>::infinity()};
    for (int k = 1; k < 32; k += 2) {
        probs.push_back(k / 32.0);
        probs.push_back(std::nextafter(k / 32.0, 0.0));
        probs.push_back(std::nextafter(k / 32.0, 1.0));
    }
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int k = 0; k < 100000; ++k) {
        const double u = uniform(random);
        probs.push_back(k % 2 ? u : std::ldexp(u, -static_cast<int>(random() % 40)));
    }
    const int m = static_cast<int>(probs.size());
    DMatrix X = MATRIX(1, m, 1, 2);
    DVector prob = VECTOR(1, m);
    std::string expected;
    for (int k = 1; k <= m; ++k) {
        X[k][1] = (k % 2 ? 1.0 : -1.0) * (k % 17 * 123456789.0 + 0.9);  // truncated toward zero
        prob[k] = probs[k - 1];
        char line[80];
        std::snprintf(line, sizeof line, "%d\t%.4f\n", static_cast<int>(X[k][1]), prob[k]);
        expected += line;
    }
    TempDir dir;
    FILE* save = std::fopen(dir.file("save.txt").c_str(), "w");
    ASSERT_NE(save, nullptr);
    driver_save_lines(save, X, m, prob);
    std::fclose(save);
    // The first line that differs, not the whole text of 100,000 lines.
    const std::string text = read_text(dir.file("save.txt"));
    const auto differ = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
    const auto line_of = [](const std::string& s, std::string::const_iterator at) {
        const std::size_t position = static_cast<std::size_t>(at - s.begin());
        const std::size_t start = position == 0 ? 0 : s.rfind('\n', position - 1) + 1;  // npos + 1 is 0
        return s.substr(start, s.find('\n', start) - start);
    };
    if (differ.first != text.end() || differ.second != expected.end()) {
        EXPECT_EQ(line_of(text, differ.first), line_of(expected, differ.second));
    }
    EXPECT_EQ(text.size(), expected.size());
    FREE_VECTOR(prob, 1, m);
    FREE_MATRIX(X, 1, m, 1, 2);
}

// The stop after the largest number of iterations. No data set is known that
// keeps Newton-Raphson from zero going for 501 iterations (in one dimension
// it provably converges monotonically; separated data end by the tolerance,
// each iteration adding about 1 to |eta| of the separated rows), so the
// limit is lowered on the loop that ESTIMATE_LOGIT runs with 501: on the
// grades data, which converges at iteration 5, a limit of 4 stops after log
// lines 1 to 3 with "Not Converged" on the screen and nothing more in the
// output file, and a limit of 5 converges as usual.
TEST(Driver, NotConvergedAtTheIterationLimit)
{
    const int m = 32, p = 4;
    DMatrix X = grades_observations();
    Estimation r;

    const std::string head = "   Iteration   Log-likelihood\n   ---------   --------------\n";
    const std::string lines = "\t1\t-13.7447\n\t2\t-12.9571\n\t3\t-12.8905\n";
    write_text(r.s.output_file, "earlier sections\n");
    testing::internal::CaptureStdout();
    const DriverStatus stopped = r.run(X, m, p, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n" + head + lines);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.message, "Not Converged\n");
    EXPECT_EQ(read_text(r.s.output_file), "earlier sections\n\n\n\n" + head + lines);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(r.run(X, m, p, 5).ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n" + head + lines + "\t4\t-12.8896\n\n  Convergence Reached\n");
    EXPECT_EQ(r.fit.iterations, 4);

    FREE_MATRIX(X, 1, m, 1, p + 2);
}

// The grades data of Spector and Mazzeo (32 students; GRADE on an intercept, GPA, TUCE, PSI)
// against the published maximum-likelihood results.
//
// How far the reported point b_rep may lie from the maximiser b*: b_rep is
// where the converging iteration started, one Newton step short of b_new,
// and LL(b_new) - LL(b_rep) <= 0.0001. Newton converges quadratically, so
// b_new is at b* up to a far smaller error, and by the quadratic model
// LL(b*) - LL(b_rep) = d'Hd / 2 with d = b* - b_rep; allowing a factor 2 for
// the model, d'Hd <= 4e-4. By Cauchy-Schwarz |d_j| <= sqrt(d'Hd (H^-1)_jj)
// = 0.02 SE_j. Every row weight P(1 - P) changes by a factor within
// exp(+-|x_k'd|) (|d ln(P(1 - P)) / d eta| = |1 - 2P| <= 1), so H and V at
// b_rep and at b* differ by a factor within exp(+-c), c = max_k sum_j
// |x_kj| 0.02 SE_j, and the standard errors by exp(+-c/2). |LL_rep - LL*|
// <= d'Hd / 2 = 2e-4. The published figures add half a unit of their last
// digit.
TEST(Driver, GradesAgreeWithPublishedEstimates)
{
    const int m = 32, p = 4;
    const double published_b[] = {0, -13.0213, 2.8261, 0.0952, 2.3787};
    const double published_se[] = {0, 4.9313, 1.2629, 0.1416, 1.0646};
    const double published_LL = -12.8896;
    DMatrix X = grades_observations();
    Estimation r;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(r.run(X, m, p).ok);
    testing::internal::GetCapturedStdout();
    const Fit& f = r.fit;

    double c = 0;
    for (int k = 1; k <= m; ++k) {
        double sum = 0;
        for (int j = 1; j <= p; ++j) sum += std::fabs(X[k][j + 1]) * 0.02 * published_se[j];
        c = std::fmax(c, sum);
    }
    for (int j = 1; j <= p; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(f.b_rep[j], published_b[j], 0.02 * published_se[j] + 5e-5);
        const double se = std::sqrt(f.V_rep[j][j]);
        EXPECT_NEAR(se, published_se[j], published_se[j] * (std::exp(c / 2) - 1) + 5e-5);
    }
    EXPECT_NEAR(f.LL_rep, published_LL, 2e-4 + 5e-5);
    EXPECT_EQ(f.iterations, 4);
    FREE_MATRIX(X, 1, m, 1, p + 2);
}

// ------------------------------------------------------------ end to end

// Fixture runs: screen, output file and save file byte for byte.
//   grades     - the example: intercept, three covariates, all rows;
//   statements - program file forms: a comment line holding ";", DATA= for
//                DAT, a 39-character data path taken whole, lower-case
//                keywords, NRO= 32 rows ;, Dat= / " DAT" / "ID =" skipped, a
//                repeated CH (last holds, both echoed), INT=yes (excluded), a
//                49-character line whose newline is a further read, two
//                statements on one line (only the first), a blank line, so
//                that the last statement is not read; selection (4:1), no
//                intercept, covariates 3,2;
//   tiny       - worked by hand: IDs 17.9 and -3.5 saved as 17 and -3, a
//                choice of 2 counted as 0, selection value 1.7 truncated to
//                1, and a score of zero at b = 0, so the first candidate is
//                b = 0 and LL = 4 ln 0.5 = -2.77259 converges at t = 1 (no
//                log line, 0 iterations, estimates 0, V = (sum x x'/4)^-1 =
//                I so SD 1); every P is exactly 0.5 and predicts 0: table
//                2 0 100.00 / 2 0 0.00 / 50.00;
//   allzero    - no intercept and one covariate (p = 1), choices 0 and 2
//                only: the observed-1 class is empty and prints "nan", and
//                standard error warns that there is one choice only;
//   quasi      - quasi-complete separation: column 3 is positive only for
//                choice 1, with values from 1 to 5000, so that eta passes
//                709.78 (exp overflows) long before convergence; the warning
//                names column 3;
//   separated  - complete separation by column 2: every row classified
//                right, the estimates grow until the log-likelihood (near 0)
//                stops changing; the warning says so and names column 2.
// Warnings on standard error come from the same reference, which decides
// separation on its own (the extreme rays of the cone of separating
// directions, in exact arithmetic). The reference is run here on each copy:
// the program's texts are compared with what it writes, and the committed
// expected files must be those texts.
TEST(Driver, FixtureRunsMatchIndependentReference)
{
    struct Case {
        const char* name;
        const char* output;
        const char* save;
    };
    const Case cases[] = {
        {"grades", "grades.out", "grades.sav"},
        {"statements", "result.out", "result.sav"},
        {"tiny", "tiny.out", "tiny.sav"},
        {"allzero", "allzero.out", "allzero.sav"},
        {"quasi", "quasi.out", "quasi.sav"},
        {"separated", "separated.out", "separated.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        copy_fixture(c.name, dir);
        const char* kinds[] = {"screen", "out", "sav", "stderr"};
        std::vector<std::string> committed;
        for (const char* kind : kinds) committed.push_back(read_text(dir.file(std::string("expected.") + kind)));
        const std::string reference = "python3 '" + kFixtures + "/oracle.py' '" + dir.path() + "' " + c.name + ".prg";
        ASSERT_EQ(std::system(reference.c_str()), 0) << reference;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read_text(dir.file(std::string("expected.") + kinds[i])), committed[i]) << kinds[i];
        const RunResult run = run_logit(dir, std::string(c.name) + ".prg");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.screen, read_text(dir.file("expected.screen")));
        EXPECT_EQ(read_text(dir.file(c.output)), read_text(dir.file("expected.out")));
        EXPECT_EQ(read_text(dir.file(c.save)), read_text(dir.file("expected.sav")));
        EXPECT_EQ(run.errors, read_text(dir.file("expected.stderr")));
    }
}

// Quasi-complete separation: the rows with a positive column 3 (all choice
// 1) are fitted ever better, and the log-likelihood rises to its supremum,
// the maximum of the model on the other 31 rows alone: -9.855013 (the
// reference's Newton iterations on those rows, intercept and column 2).
// Before the probabilities were formed without overflow, the run stopped at
// -16.757 as "converged" with a "-nan" probability in the save file.
TEST(Driver, QuasiSeparationReachesTheSupremum)
{
    TempDir dir;
    copy_fixture("quasi", dir);
    EXPECT_EQ(run_logit(dir, "quasi.prg").status, 0);
    const std::string out = read_text(dir.file("quasi.out"));
    const std::size_t at = out.find("Log-likelihood: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(out.substr(at + 16)), -9.855013, 2e-4);
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(read_text(dir.file("quasi.sav")).find("nan"), std::string::npos);
}

// The examples' output and save files are what the program writes today:
// every program file of every example is run again in a copy of its folder,
// and every file of the folder must come out as it is checked in. (The
// grades report is checked against the independent reference above.)
TEST(Driver, ExamplesAreReproduced)
{
    namespace fs = std::filesystem;
    TempDir dir;  // a copy of the whole tree: an example may read its neighbour's data
    ASSERT_EQ(std::system(("cp -r '" + kExamples + "'/. '" + dir.path() + "'/").c_str()), 0);
    int programs = 0;
    for (const auto& example : fs::directory_iterator(kExamples)) {
        if (!example.is_directory()) continue;
        const std::string name = example.path().filename().string();
        for (const auto& file : fs::directory_iterator(example.path())) {
            if (file.path().extension() != ".prg") continue;
            ++programs;
            const std::string command = "cd '" + dir.file(name) + "' && '" + kLogit + "' '" +
                                        file.path().filename().string() + "' > /dev/null 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << file.path();
        }
        for (const auto& file : fs::directory_iterator(example.path()))
            EXPECT_EQ(read_text(dir.file(name + "/" + file.path().filename().string())),
                      read_text(file.path().string()))
                << file.path();
    }
    EXPECT_GE(programs, 3);
}

// A save file that cannot be created stops after the estimation report: the
// output file keeps every section before the classification, and no save
// file is written.
TEST(Driver, UncreatableSaveFileIsRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    copy_fixture("grades", dir);
    write_text(dir.file("grades.prg"), "DAT=grades.dat;\nOUT=grades.out;\nSAV=nodir/grades.sav;\nNRO=32;\n"
                                        "NCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\nINT=Y;\nSEL=All;\n");
    write_text(dir.file("grades.out"), "report of an earlier run\n");
    const RunResult run = run_logit(dir, "grades.prg");
    EXPECT_EQ(run.status, 1);
    const std::string message = "Can't create Save File: nodir/grades.sav\n";
    ASSERT_GE(run.screen.size(), message.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - message.size()), message);
    EXPECT_EQ(run.screen.find("Iteration"), std::string::npos);
    EXPECT_EQ(read_text(dir.file("grades.out")), "report of an earlier run\n");
    EXPECT_FALSE(file_exists(dir.file("nodir/grades.sav")));
}

// text written n times.
std::string repeated(const std::string& text, int n)
{
    std::string all;
    for (int k = 0; k < n; ++k) all += text;
    return all;
}

// The base program of the refusal cases, as lines.
const std::vector<std::string> kBase = {"DAT=d.dat;", "OUT=out.txt;", "SAV=sav.txt;", "NRO=32;",
                                        "NCO=5;",     "ID=1;",        "COV=2,3,4;",   "CH=5;"};

// The base program with the line of the given key replaced by `line`
// (removed when `line` is empty; appended when no line has the key).
std::string program_with(const std::string& key, const std::string& line)
{
    std::string text;
    bool found = false;
    for (const std::string& base : kBase) {
        if (!key.empty() && base.compare(0, key.size(), key) == 0) {
            found = true;
            if (!line.empty()) text += line + "\n";
        } else {
            text += base + "\n";
        }
    }
    if (!found && !line.empty()) text += line + "\n";
    return text;
}

// Every refusal: status 1, the message as the last screen text, and an
// output file and save file of an earlier run left exactly as they were.
TEST(Driver, BadInputIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        std::string key, line;  // change to the base program
        std::string message;
        std::string data = "";  // data file text; empty: the grades data
        std::string errors = "";  // standard error
    };
    const std::string outside = " is outside the data file's columns 1..5\n";
    const std::vector<Case> cases = {
        {"DAT", "", "Required statement missing: DAT\n"},
        {"OUT", "", "Required statement missing: OUT\n"},
        {"SAV", "", "Required statement missing: SAV\n"},
        {"NRO", "", "Required statement missing: NRO\n"},
        {"NCO", "", "Required statement missing: NCO\n"},
        {"ID=", "", "Required statement missing: ID\n"},
        {"COV", "", "Required statement missing: COV\n"},
        {"CH=", "", "Required statement missing: CH\n"},
        {"NRO", "NRO=0;", "No. of rows (NRO) must be at least 1: 0\n"},
        {"NCO", "NCO=-1;", "No. of columns (NCO) must be at least 1: -1\n"},
        {"ID=", "ID=6;", "ID column 6" + outside},
        {"CH=", "CH=0;", "Choice column 0" + outside},
        {"COV", "COV=2,9;", "Covariate column 9" + outside},
        {"", "SEL=(7:1);", "Selection column 7" + outside},
        {"", "SEL=(4:5);", "No observation has the value 5 in Col. No. 4\n"},
        {"DAT", "DAT d.dat;", "No \"=\" in the DAT statement\n"},
        {"NRO", "NRO=32", "No \";\" after \"=\" in the NRO statement\n", "",
         "Warning: line 8 of the program file, \"CH=5;\", is not read: the program file holds 7 \";\", and one line"
         " is read for each, so only its first 7 lines are read\n"
         "Warning: line 8 of the program file, \"CH=5;\", is not read: the program file holds 7 \";\", and one line"
         " is read for each, so only its first 7 lines are read\n"},
        {"", "SEL=4:1;", "Bad numeric item for SEL\n"},
        {"", "SEL=(4 1);", "Bad numeric item for SEL\n"},
        {"", "SEL=(4:1;", "Bad numeric item for SEL\n"},
        {"", "SEL=(x:2);", "Bad numeric item for SEL\n"},
        {"NRO", "NRO=abc;", "Bad numeric item for NRW\n"},
        {"NRO", "NRO=99999999999;", "Bad numeric item for NRW\n"},
        {"NCO", "NCO=;", "Bad numeric item for NCL\n"},
        {"ID=", "ID=x;", "Bad numeric item for ID\n"},
        {"COV", "COV=2,,3;", "Bad numeric item for COV\n"},
        {"COV", "COV=2,4294967298;", "Bad numeric item for COV\n"},
        {"CH=", "CH= ;", "Bad numeric item for CH\n"},
        {"OUT", "OUT=nodir/out.txt;", "Can't create Output File: nodir/out.txt\n"},
        {"NRO", "NRO=31;", "Mismatch of lines in d.dat\nNo. of lines in d.dat: 32\nNo. of lines you gave: 31\n"},
        {"DAT", "DAT=none.dat;", "Can't open none.dat\n"},
        {"NRO", "NRO=2;", "ID in row 2 of d.dat is outside the int range\n", "1 2 3 4 1\n3e9 2 3 4 0\n"},
        {"OUT", "OUT=d.dat;", "The Output File would overwrite the Data File: both are d.dat\n"},
        {"OUT", "OUT=./d.dat;", "The Output File would overwrite the Data File: ./d.dat and d.dat are the same file\n"},
        {"OUT", "OUT=run.prg;", "The Output File would overwrite the Program File: both are run.prg\n"},
        {"SAV", "SAV=d.dat;", "The Save File would overwrite the Data File: both are d.dat\n"},
        {"SAV", "SAV=./run.prg;", "The Save File would overwrite the Program File: ./run.prg and run.prg are the same file\n"},
        {"SAV", "SAV=out.txt;", "The Save File would overwrite the Output File: both are out.txt\n"},
        {"DAT", "DAT=/dev/zero;", "Can't open /dev/zero: it is not a regular file\n"},
        {"DAT", "DAT=..;", "Can't open ..: it is a directory\n"},
        {"NRO", "NRO=200000000;",
         "Mismatch of lines in d.dat\nNo. of lines in d.dat: 32\nNo. of lines you gave: 200000000\n"},
        {"NRO", "NRO=2147483647;",
         "Mismatch of lines in d.dat\nNo. of lines in d.dat: 32\nNo. of lines you gave: 2147483647\n"},
        {"NCO", "NCO=10000000;", "Mismatch of inputs from a line in d.dat\nNo. of inputs from a line in d.dat: 5\n"
                                 "No. of inputs from a line you gave: 10000000\n"},
        {"NRO", "NRO=3;", "Value in line 2, column 3 of d.dat is not a finite number\n",
         "1 2 3 4 1\n2 2 nan 4 0\n3 1 1 1 1\n"},
        {"NRO", "NRO=3;", "Value in line 3, column 2 of d.dat is not a finite number\n",
         "1 2 3 4 1\n2 2 3 4 0\n3 -inf 1 1 1\n"},
        {"NRO", "NRO=2;", "Value in line 2, column 5 of d.dat is not a finite number\n", "1 2 3 4 1\n2 2 3 4 1e999\n"},
        {"NRO", "NRO=2;", "Value in line 1, column 1 of d.dat is not a finite number\n", "inf 2 3 4 1\n2 2 3 4 0\n"},
        {"NRO", "NRO=2;",
         "The model has 4 regressors, more than the 2 rows used: its estimates cannot all be determined; drop"
         " covariates or terms from COV\n", "1 2 3 4 1\n2 3 1 5 0\n"},
        {"COV", "COV=2" + repeated(",2", 9999) + ";",
         "The model has 10001 regressors, more than 10000: drop covariates or terms from COV\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        if (c.data.empty()) {
            copy_fixture("grades", dir);
            ASSERT_EQ(std::rename(dir.file("grades.dat").c_str(), dir.file("d.dat").c_str()), 0);
        } else {
            write_text(dir.file("d.dat"), c.data);
        }
        write_text(dir.file("run.prg"), program_with(c.key, c.line));
        write_text(dir.file("out.txt"), "report of an earlier run\n");
        write_text(dir.file("sav.txt"), "1\t0.5000\n");
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1);
        ASSERT_GE(run.screen.size(), c.message.size());
        EXPECT_EQ(run.screen.substr(run.screen.size() - c.message.size()), c.message);
        EXPECT_EQ(run.screen.find("Analysis Done"), std::string::npos);
        EXPECT_EQ(run.errors, c.errors);  // nothing else: no leak report in the sanitizer build
        EXPECT_EQ(read_text(dir.file("out.txt")), "report of an earlier run\n");
        EXPECT_EQ(read_text(dir.file("sav.txt")), "1\t0.5000\n");
    }
}

// What the reader says about lines it does not read as statements (on
// standard error, the screen as it was), and the mends: lines of any
// length, a byte-order mark, blanks around a path.
TEST(Driver, ProgramFileNotesAndMends)
{
    const std::string base = "DAT=d.dat;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\n";
    const std::string not_read = "is not read: the program file holds ";
    struct Case {
        std::string program;
        int status;
        std::string errors;
    };
    const Case cases[] = {
        {base + "CH=5;\nStats=Y;\nPLT=x.svg;\n", 0,
         "Warning: line 9 of the program file, \"Stats=Y;\", is not read as a statement: its keyword is in mixed"
         " case: write STATS in capitals or in small letters; the statistics section is not written\n"
         "Warning: line 10 of the program file, \"PLT=x.svg;\", is not read as a statement: no statement is named"
         " \"PLT\" (the nearest is PLOT); no chart file is written\n"},
        {base + "CH=5;\nSTATS=Y;\nStats=Y;\nMRGINS=Y;\nFirth=y;\nCUT=0.3; TEST=2;\n", 0,
         "Warning: line 10 of the program file, \"Stats=Y;\", is not read as a statement: its keyword is in mixed"
         " case: write STATS in capitals or in small letters\n"
         "Warning: line 11 of the program file, \"MRGINS=Y;\", is not read as a statement: no statement is named"
         " \"MRGINS\" (the nearest is MARGINS); the marginal effects section is not written\n"
         "Warning: line 12 of the program file, \"Firth=y;\", is not read as a statement: its keyword is in mixed"
         " case: write FIRTH in capitals or in small letters; Firth's section is not written\n"
         "Warning: line 13 of the program file, \"CUT=0.3; TEST=2;\", holds a second statement after its \";\", which"
         " is not read: give each statement a line of its own; its likelihood-ratio test is not made\n"},
        {"# my analysis\n" + base + "CH=5;\nSTATS=Y;\n", 0,
         "Warning: line 10 of the program file, \"STATS=Y;\", " + not_read + "9 \";\", and one line is read for each,"
         " so only its first 9 lines are read; line(s) 1 above hold no statement and took a statement's place; the"
         " statistics section is not written\n"},
        {base + "CH =5;\nCVO=2;\n", 1,
         "Warning: line 8 of the program file, \"CH =5;\", is not read as a statement: no blank may stand between CH"
         " and \"=\" (write CH=...;)\n"
         "Warning: line 9 of the program file, \"CVO=2;\", is not read as a statement: no statement is named \"CVO\""
         " (the nearest is COV)\n"
         "Note: the CH statement stands on line 8 of the program file but was not read (see the warning above)\n"},
        {"# my analysis\n" + base + "CH=5;\n", 1,
         "Warning: line 9 of the program file, \"CH=5;\", " + not_read + "8 \";\", and one line is read for each, so"
         " only its first 8 lines are read; line(s) 1 above hold no statement and took a statement's place\n"
         "Note: the CH statement stands on line 9 of the program file but was not read (see the warning above)\n"},
        {base + "CH=5;\nSTATS=Y\n", 0,
         "Warning: line 9 of the program file, \"STATS=Y\", " + not_read + "8 \";\", and one line is read for each, so"
         " only its first 8 lines are read; this line has no \";\" at its end; the statistics section is not"
         " written\n"},
        {base + "CH=5; INT=N;\n", 0,
         "Warning: line 8 of the program file, \"CH=5; INT=N;\", holds a second statement after its \";\", which is"
         " not read: give each statement a line of its own; the model keeps its intercept\n"},
        {"\xEF\xBB\xBF" + base + " CH=5;\nCH=5;\n", 0,
         "Warning: line 8 of the program file, \" CH=5;\", is not read as a statement: a statement must begin at the"
         " very start of its line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        copy_fixture("grades", dir);
        ASSERT_EQ(std::rename(dir.file("grades.dat").c_str(), dir.file("d.dat").c_str()), 0);
        write_text(dir.file("run.prg"), c.program);
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, c.status);
        // Said as the statements are read, and again after the run's last
        // message: the last lines of the screen.
        EXPECT_EQ(run.errors, c.errors + c.errors);
        const std::string command = "cd '" + dir.path() + "' && '" + kLogit + "' run.prg > both.txt 2>&1";
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), c.status);
        const std::string both = read_text(dir.file("both.txt"));
        ASSERT_GE(both.size(), c.errors.size());
        EXPECT_EQ(both.substr(both.size() - c.errors.size()), c.errors);
        // And in the statistics section's Warnings, when it is written.
        const bool stats = c.program.find("\nSTATS=Y;\n") != std::string::npos &&
                           c.errors.find("statistics section is not") == std::string::npos;
        if (stats) {
            const std::string first = c.errors.substr(0, c.errors.find('\n') + 1);
            EXPECT_NE(read_text(dir.file("out.txt")).find("\n\n\nWarnings\n\n\t" + first), std::string::npos);
        }
    }

    // A path longer than 48 characters with blanks around it, and a COV
    // list of 26 items, each on a line of its own read whole.
    TempDir dir;
    copy_fixture("grades", dir);
    const std::string folder = "a-folder-with-a-rather-long-name-for-the-data-files";
    ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    ASSERT_EQ(std::rename(dir.file("grades.dat").c_str(), dir.file(folder + "/grades.dat").c_str()), 0);
    std::string cov = "COV=2";
    for (int i = 0; i < 12; ++i) cov += ",3,2";
    write_text(dir.file("run.prg"), "DAT = " + folder + "/grades.dat ;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=32;\nNCO=5;\n"
                                    "ID=1;\n" + cov + ";\nCH=5;\n");
    const RunResult run = run_logit(dir, "run.prg");
    EXPECT_NE(run.screen.find("\tData File: " + folder + "/grades.dat\n"), std::string::npos);
    EXPECT_NE(run.screen.find("\tColumns for covariates except intercept: 2, 3, 2, 3, 2"), std::string::npos);
    const std::string stop = "Collinear regressors: Col. No. 2 is (nearly) a linear combination of the regressors"
                             " before it; drop one of them from COV\n";
    ASSERT_GE(run.screen.size(), stop.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - stop.size()), stop);
}

// The estimation stops with the cause named when the information matrix
// cannot be inverted. The data: the grades rows (columns 1-5) with six more
// columns: 6 = GPA + TUCE (written in decimal, as a spreadsheet would), 7 =
// 5 everywhere, 8 = 0 everywhere, 9 = GPA again, 10 = 1 - PSI (PSI and 10 sum
// to the intercept), 11 = GPA times 1e200 (GPA in other units: its square
// would overflow, but the estimation works on columns scaled by powers of
// two, so it is collinear with column 2 as column 9 is). Each stop
// comes at iteration 1, where the information matrix is X'X / 4: the output
// file ends with the head of the iteration log, and an earlier save file is
// left as it was.
TEST(Driver, SingularInformationStopsWithTheCause)
{
    std::ifstream in(kExamples + "/grades/grades.dat");
    std::string wide;
    for (int k = 1; k <= 32; ++k) {
        double id, gpa, tuce, psi, grade;
        in >> id >> gpa >> tuce >> psi >> grade;
        char line[200];
        std::snprintf(line, sizeof line, "%g %.2f %g %g %g %.2f 5 0 %.2f %g %.2fe200\n", id, gpa, tuce, psi,
                      grade, gpa + tuce, gpa, 1 - psi, gpa);
        wide += line;
    }
    struct Case {
        std::string program;  // NRO, NCO, COV, INT lines
        std::string message;
    };
    const std::string collinear = " is (nearly) a linear combination of the regressors before it;"
                                  " drop one of them from COV\n";
    const std::vector<Case> cases = {
        {"COV=2,3,6;", "Collinear regressors: Col. No. 6" + collinear},
        {"COV=2,7;", "Collinear regressors: Col. No. 7" + collinear},
        {"COV=2,9;", "Collinear regressors: Col. No. 9" + collinear},
        {"COV=4,10;", "Collinear regressors: Col. No. 10" + collinear},
        {"COV=2,8;", "Collinear regressors: Col. No. 8 is 0 in every selected row\n"},
        {"COV=8,2;\nINT=N;", "Collinear regressors: Col. No. 8 is 0 in every selected row\n"},
        {"COV=2,11;", "Collinear regressors: Col. No. 11" + collinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        write_text(dir.file("d.dat"), wide);
        write_text(dir.file("run.prg"), "DAT=d.dat;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=32;\nNCO=11;\nID=1;\nCH=5;\n" +
                                            c.program + "\n");
        write_text(dir.file("sav.txt"), "1\t0.5000\n");
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1);
        ASSERT_GE(run.screen.size(), c.message.size());
        EXPECT_EQ(run.screen.substr(run.screen.size() - c.message.size()), c.message);
        EXPECT_EQ(run.errors, "");
        const std::string out = read_text(dir.file("out.txt"));
        const std::string head = "   ---------   --------------\n";
        ASSERT_GE(out.size(), head.size());
        EXPECT_EQ(out.substr(out.size() - head.size()), head);
        EXPECT_EQ(out.find("Total No. of Iteration"), std::string::npos);
        EXPECT_EQ(read_text(dir.file("sav.txt")), "1\t0.5000\n");
    }
}

// The program file is read once into memory, so that it may come from a
// pipe; a folder and an endless or huge input are refused before the banner.
// A link to the data file is the data file.
TEST(Driver, ProgramFileFromAPipeAndOddPaths)
{
    TempDir dir;
    copy_fixture("grades", dir);
    RunResult run = run_logit(dir, "/dev/stdin < grades.prg");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen, read_text(dir.file("expected.screen")));
    EXPECT_EQ(read_text(dir.file("grades.out")), read_text(dir.file("expected.out")));

    run = run_logit(dir, "'" + dir.path() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.screen, "Can't open Program File: " + dir.path() + ": it is a directory\n");
    const std::string too_long = " is longer than 1048576 bytes: it is not a program file\n";
    run = run_logit(dir, "/dev/zero");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.screen, "Program File /dev/zero" + too_long);
    write_text(dir.file("huge.prg"), std::string(1048577, ' '));
    run = run_logit(dir, "huge.prg");
    EXPECT_EQ(run.screen, "Program File huge.prg" + too_long);

    ASSERT_EQ(symlink("grades.dat", dir.file("link.dat").c_str()), 0);
    const std::string before = read_text(dir.file("grades.dat"));
    write_text(dir.file("link.prg"), "DAT=grades.dat;\nOUT=link.dat;\nSAV=s.sav;\nNRO=32;\nNCO=5;\nID=1;\n"
                                     "COV=2,3,4;\nCH=5;\n");
    run = run_logit(dir, "link.prg");
    EXPECT_EQ(run.status, 1);
    const std::string message = "The Output File would overwrite the Data File: link.dat and grades.dat are the same file\n";
    ASSERT_GE(run.screen.size(), message.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - message.size()), message);
    EXPECT_EQ(read_text(dir.file("grades.dat")), before);
}

// A write that fails (a full disk) is a stop, not a success.
TEST(Driver, OutputsThatAreNoRegularFilesAreRefused)
{
    const std::pair<std::string, std::string> cases[] = {
        {"OUT=/dev/full;", "Can't create Output File: /dev/full: it is not a regular file\n"},
        {"SAV=/dev/full;", "Can't create Save File: /dev/full: it is not a regular file\n"},
        {"OUT=.;", "Can't create Output File: .: it is a directory\n"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        TempDir dir;
        copy_fixture("grades", dir);
        write_text(dir.file("run.prg"), program_with(line.substr(0, 3), line));
        ASSERT_EQ(std::rename(dir.file("grades.dat").c_str(), dir.file("d.dat").c_str()), 0);
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1);
        ASSERT_GE(run.screen.size(), message.size());
        EXPECT_EQ(run.screen.substr(run.screen.size() - message.size()), message);
        EXPECT_EQ(run.screen.find("Iteration"), std::string::npos);
    }
}

// The two refusals that come before the banner print nothing else.
TEST(Driver, NoArgumentAndMissingProgramFile)
{
    TempDir dir;
    RunResult run = run_logit(dir, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.screen, "Usage: logit PROGRAM_FILE\n");
    run = run_logit(dir, "missing.prg");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.screen, "Can't open Program File: missing.prg\n");
}

// "Bad numeric item" for ID, CH, COV or SEL with a name in its value, while line
// 1 of the data file holds names: a hint at HEADER=Y; on standard error.
// No hint for a value without a name or a first line of numbers.
TEST(Driver, BadNumericItemHintsAtHeader)
{
    const std::string names = "id,gpa,tuce,psi,grade\n1,2.66,20,0,0\n2,2.89,22,0,1\n";
    const std::string numbers = "1,2.66,20,0,0\n2,2.89,22,0,1\n";
    const std::string hint = "Hint: line 1 of d.csv holds text (\"id\"): if it names the columns, add HEADER=Y; to"
                             " the program file (columns may then be named, and NRO, NCO and ID left out)\n";
    struct Case {
        std::string id, cov, ch, data, message, errors;
    };
    const Case cases[] = {
        {"ID=id;", "COV=2,3;", "CH=5;", names, "Bad numeric item for ID\n", hint},
        {"ID=1;", "COV=gpa, tuce;", "CH=5;", names, "Bad numeric item for COV\n", hint},
        {"ID=1;", "COV=2,3;", "CH=grade;", "\xEF\xBB\xBF\"id\";gpa\n1;2\n", "Bad numeric item for CH\n", hint},
        {"ID=1;", "COV=2,3;", "CH= ;", names, "Bad numeric item for CH\n", ""},
        {"ID=1;", "COV=2,3;", "CH=5;\nSEL=(psi:1);", names, "Bad numeric item for SEL\n", hint},
        {"ID=id;", "COV=2,3;", "CH=5;", numbers, "Bad numeric item for ID\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + c.cov + c.ch);
        TempDir dir;
        write_text(dir.file("d.csv"), c.data);
        write_text(dir.file("run.prg"), c.id + "\n" + c.cov + "\n" + c.ch + "\nDAT=d.csv;\nOUT=o.txt;\nSAV=s.txt;\n"
                                        "NRO=2;\nNCO=5;\n");
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1);
        ASSERT_GE(run.screen.size(), c.message.size());
        EXPECT_EQ(run.screen.substr(run.screen.size() - c.message.size()), c.message);
        EXPECT_EQ(run.errors, c.errors);
    }
}

// The cells of a line split at ",", empty cells kept.
std::vector<std::string> program_cells(const std::string& line)
{
    std::vector<std::string> cells(1);
    for (char ch : line) {
        if (ch == ',') cells.emplace_back();
        else cells.back().push_back(ch);
    }
    return cells;
}

// A CAT column that the model does not use may hold missing cells in the
// rows used: a message that lists its levels leaves them out (no "nan",
// and number levels once each, in order).
TEST(Driver, CategoryLevelsWithoutMissingCells)
{
    struct Case {
        std::string column, levels;
    };
    const Case cases[] = {{"a,b,NA,a,b,a", "a, b"}, {"1,2,NA,1,2,1", "1, 2"}, {"2,,1,NaN,2,1", "1, 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        TempDir dir;
        std::string data = "id,g,x,y\n";
        const std::vector<std::string> g = program_cells(c.column);
        for (int k = 1; k <= 6; ++k)
            data += std::to_string(k) + "," + g[static_cast<std::size_t>(k - 1)] + "," + std::to_string(k % 4) + "," +
                    std::to_string(k % 2) + "\n";
        write_text(dir.file("c.csv"), data);
        write_text(dir.file("c.prg"), "DAT=c.csv;\nOUT=c.out;\nSAV=c.sav;\nHEADER=Y;\nCOV=x;\nCH=y;\nCAT=g(zz);\n");
        const RunResult run = run_logit(dir, "c.prg");
        EXPECT_EQ(run.status, 1);
        const std::string message = "CAT names the reference level \"zz\" of g, which no row used holds; its levels: " +
                                    c.levels + "\n";
        ASSERT_GE(run.screen.size(), message.size());
        EXPECT_EQ(run.screen.substr(run.screen.size() - message.size()), message);
    }
}

// Nor a collinearity verdict: GPA moved by 10^2 to 10^8 of its standard
// deviation (0.47, added in decimal) beside a constant column (6: 5
// everywhere) or the sum GPA + TUCE (7, in decimal): each is refused as
// at the origin, and GPA and TUCE alone are fitted.
TEST(Driver, CollinearityVerdictFreeOfOrigin)
{
    for (const long long sds : {0LL, 100LL, 10000LL, 1000000LL, 100000000LL}) {
        std::ifstream in(kExamples + "/grades/grades.dat");
        std::string data;
        for (int k = 1; k <= 32; ++k) {
            std::string id, gpa, tuce, psi, grade;
            in >> id >> gpa >> tuce >> psi >> grade;
            const long long hundredths = std::llround(std::stod(gpa) * 100) + 47 * sds;
            const long long sum = hundredths + 100 * std::stoll(tuce);
            char line[200];
            std::snprintf(line, sizeof line, "%s %lld.%02lld %s %s %s 5 %lld.%02lld\n", id.c_str(), hundredths / 100,
                          hundredths % 100, tuce.c_str(), psi.c_str(), grade.c_str(), sum / 100, sum % 100);
            data += line;
        }
        const std::string collinear = " is (nearly) a linear combination of the regressors before it; drop one of"
                                      " them from COV\n";
        const std::pair<std::string, std::string> cases[] = {
            {"COV=2,3;", "  Analysis Done\n\n\n"},
            {"COV=2,6;", "Collinear regressors: Col. No. 6" + collinear},
            {"COV=2,3,7;", "Collinear regressors: Col. No. 7" + collinear},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(sds) + " sd, " + c.first);
            TempDir dir;
            write_text(dir.file("d.dat"), data);
            write_text(dir.file("run.prg"),
                       "DAT=d.dat;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=32;\nNCO=7;\nID=1;\nCH=5;\n" + c.first + "\n");
            const RunResult run = run_logit(dir, "run.prg");
            EXPECT_EQ(run.status, c.second[0] == ' ' ? 0 : 1);
            ASSERT_GE(run.screen.size(), c.second.size());
            EXPECT_EQ(run.screen.substr(run.screen.size() - c.second.size()), c.second);
        }
    }
}

// PREDICT never writes nan: for covariates of 1e300 the fitted P and its
// limits are 0 or 1 (x'b = 2.83e300 with a standard deviation of 1.26e300:
// both limits lie on its side of 0, by hand from the grades fit), a wide
// interval (TUCE 1e306: x'b = 9.5e304, standard deviation 1.4e305) runs from
// 0 to 1, and a row whose x'b is no number (GPA 1e308 and PSI -1e308:
// inf - inf) gets NA.
TEST(Driver, PredictionsOfHugeCovariates)
{
    TempDir dir;
    copy_fixture("grades", dir);
    write_text(dir.file("new.dat"), "1 1e300 20 0 0\n3 -1e300 20 1 1\n6 1e308 20 -1e308 0\n7 3.0 1e306 1 0\n");
    write_text(dir.file("grades.prg"), grades_program("PREDICT=new.dat,new.csv;\n"));
    const RunResult run = run_logit(dir, "grades.prg");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_text(dir.file("new.csv")), "id,p,lower,upper\n1,1,1,1\n3,0,0,0\n6,NA,NA,NA\n7,1,0,1\n");
}

// The cells of every report line that names a regressor (the estimation
// table, the statistics section, the marginal effects) that no unit or
// origin may change: the estimation table's Z value, the statistics
// section's Z value and p-value, an effect's Z value and p-value.
std::vector<std::vector<std::string>> verdict_cells(const std::string& report, bool with_intercept)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        const bool intercept = line.rfind("\tIntercept ", 0) == 0;
        if (line.rfind("\tCol. No. ", 0) != 0 && !(intercept && with_intercept)) continue;
        std::istringstream cells(line);
        std::vector<std::string> r;
        for (std::string c; cells >> c;) r.push_back(c);
        const std::size_t n = r.size();
        const bool effect = std::find(r.begin(), r.end(), "derivative") != r.end() ||
                            std::find(r.begin(), r.end(), "to") != r.end();
        if (effect) rows.push_back({r[0] + r[1] + r[2], r[n - 4], r[n - 3]});
        else if (n >= 10) rows.push_back({r[0] + r[1] + r[2], r[n - 7], r[n - 6]});
        else rows.push_back({r[0] + r[1] + r[2], r[n - 1]});
    }
    return rows;
}

// The part of text from the line that starts with `from` up to the one that
// starts with `to` (the end without one).
std::string section(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t a = text.find("\n" + from);
    if (a == std::string::npos) return "";
    const std::size_t b = to.empty() ? std::string::npos : text.find("\n" + to, a + 1);
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// Standard error without the warnings on digits the estimation table hides
// (which depend on the units by their nature).
std::string verdict_warnings(const std::string& errors)
{
    std::istringstream in(errors);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("the estimation table shows") == std::string::npos) kept += line + "\n";
    return kept;
}

struct GradesRun {
    RunResult run;
    std::string out, predictions;
};

// The grades program with every added section that prints a verdict, on the
// given data (written as d.dat; its first three rows predicted).
GradesRun run_grades_data(const std::string& data)
{
    TempDir dir;
    write_text(dir.file("d.dat"), data);
    write_text(dir.file("new.dat"), data.substr(0, data.find('\n', data.find('\n', data.find('\n') + 1) + 1) + 1));
    write_text(dir.file("run.prg"), "DAT=d.dat;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\n"
                                    "CH=5;\nSTATS=Y;\nMARGINS=Y;\nTEST=3;\nTEST=2;\nPREDICT=new.dat,new.csv;\n");
    GradesRun r;
    r.run = run_logit(dir, "run.prg");
    r.out = read_text(dir.file("out.txt"));
    r.predictions = read_text(dir.file("new.csv"));
    return r;
}

// The grades data with column `column`'s items changed by `change`.
std::string grades_changed(int column, const std::function<std::string(const std::string&)>& change)
{
    std::ifstream in(kExamples + "/grades/grades.dat");
    std::string data;
    for (std::string line; std::getline(in, line);) {
        std::istringstream items(line);
        int c = 0;
        for (std::string item; items >> item;) {
            data += c > 0 ? " " : "";
            data += ++c == column ? change(item) : item;
        }
        data += "\n";
    }
    return data;
}

// No unit and no origin changes a verdict. GPA (column 2) or TUCE (column
// 3) of the grades data written in other units, from 1e-300 to 1e300 (the
// item with "e-300" appended: b then scales by 1e300), or moved by 10^2 to 10^8 of its standard
// deviation (0.47 and 4, added in decimal): every Z value and p-value, the
// Model block, the classification measures, the Hosmer-Lemeshow test, the
// likelihood-ratio tests, the predictions and the warnings are those of the
// data as given (but the warnings on digits the estimation table hides);
// the intercept's own numbers move with an origin, as they must. In other
// units the coefficient and standard deviation, scaled back, are the
// published ones (Spector and Mazzeo's fit, as in GradesAgreeWithPublished:
// GPA 2.8261 (1.2629), TUCE 0.0952 (0.1416)) to their four decimals: the
// statistics section stands on the converged maximum.
TEST(Driver, NoUnitAndNoOriginChangesAVerdict)
{
    const GradesRun base = run_grades_data(grades_changed(0, nullptr));
    ASSERT_EQ(base.run.status, 0);
    ASSERT_NE(base.out.find("Likelihood-Ratio Tests"), std::string::npos);
    const double published_b[] = {0, 0, 2.8261, 0.0952}, published_se[] = {0, 0, 1.2629, 0.1416};
    auto expect_same = [&](const GradesRun& r, bool units) {
        EXPECT_EQ(r.run.status, 0);
        EXPECT_EQ(verdict_cells(r.out, units), verdict_cells(base.out, units));
        EXPECT_EQ(section(r.out, "Model", "Classification Measures"), section(base.out, "Model", "Classification Measures"));
        EXPECT_EQ(section(r.out, "Classification Measures", "Warnings"), section(base.out, "Classification Measures",
                                                                                  "Warnings"));
        EXPECT_EQ(section(r.out, "Likelihood-Ratio Tests", ""), section(base.out, "Likelihood-Ratio Tests", ""));
        EXPECT_EQ(r.predictions, base.predictions);
        EXPECT_EQ(verdict_warnings(r.run.errors), verdict_warnings(base.run.errors));
    };
    for (const int column : {2, 3}) {
        for (const int power : {-300, -200, -100, -31, 31, 100, 160, 200, 300}) {
            SCOPED_TRACE("column " + std::to_string(column) + " in units of 1e" + std::to_string(power));
            const GradesRun r = run_grades_data(
                grades_changed(column, [&](const std::string& item) { return item + "e" + std::to_string(power); }));
            expect_same(r, true);
            // The statistics section's row: name (3 cells), estimate, standard deviation, ...
            const std::string head = "\tCol. No. " + std::to_string(column) + " ";
            const std::size_t at = r.out.find(head, r.out.find("\nCoefficients ("));
            ASSERT_NE(at, std::string::npos);
            std::istringstream cells(r.out.substr(at + head.size()));
            double b = 0, sd = 0;
            cells >> b >> sd;
            const double unit = std::pow(10.0, power);
            EXPECT_NEAR(b * unit, published_b[column], 5.01e-5);
            EXPECT_NEAR(sd * unit, published_se[column], 5.01e-5);
        }
        for (const long long sds : {100LL, 10000LL, 1000000LL, 100000000LL}) {
            SCOPED_TRACE("column " + std::to_string(column) + " moved by " + std::to_string(sds) + " sd");
            const GradesRun r = run_grades_data(grades_changed(column, [&](const std::string& item) {
                if (column == 3) return std::to_string(std::stoll(item) + 4 * sds);
                const long long hundredths = std::llround(std::stod(item) * 100) + 47 * sds;
                char text[40];
                std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
                return std::string(text);
            }));
            expect_same(r, false);
        }
    }
}

// The likelihood-based limits too: GPA written in units of 1e-200 or 1e200
// gives the same p-values in Firth's section, and Firth's and the profile's
// limits of GPA scaled back are those of the data as given (to the printed
// digits); the other coefficients' rows are the same.
TEST(Driver, LikelihoodLimitsFreeOfUnits)
{
    auto run = [](int power) {
        TempDir dir;
        write_text(dir.file("d.dat"), grades_changed(2, [&](const std::string& item) {
                       return power == 0 ? item : item + "e" + std::to_string(power);
                   }));
        write_text(dir.file("run.prg"), "DAT=d.dat;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\n"
                                        "CH=5;\nSTATS=Y;\nCI=PROFILE;\nFIRTH=Y;\n");
        const RunResult r = run_logit(dir, "run.prg");
        EXPECT_EQ(r.status, 0);
        return read_text(dir.file("out.txt"));
    };
    // The cells of the rows of a block (from its heading to the next empty
    // line) that name regressor `name`.
    auto cells = [](const std::string& out, const std::string& heading, const std::string& name) {
        const std::size_t at = out.find("\t" + name + " ", out.find(heading));
        std::istringstream line(out.substr(at, out.find('\n', at) - at));
        std::vector<std::string> c;
        for (std::string cell; line >> cell;) c.push_back(cell);
        return c;
    };
    const std::string base = run(0);
    for (const int power : {-200, 200}) {
        SCOPED_TRACE(power);
        const std::string out = run(power);
        EXPECT_EQ(out.find("Not computed"), std::string::npos);
        for (const char* name : {"Intercept", "Col. No. 3", "Col. No. 4"}) {
            EXPECT_EQ(cells(out, "Firth's Penalised Fit", name), cells(base, "Firth's Penalised Fit", name)) << name;
            EXPECT_EQ(cells(out, "Profile-likelihood", name), cells(base, "Profile-likelihood", name)) << name;
        }
        const std::vector<std::string> firth = cells(out, "Firth's Penalised Fit", "Col. No. 2"),
                                       firth0 = cells(base, "Firth's Penalised Fit", "Col. No. 2"),
                                       profile = cells(out, "Profile-likelihood", "Col. No. 2"),
                                       profile0 = cells(base, "Profile-likelihood", "Col. No. 2");
        ASSERT_EQ(firth.size(), 11u);
        ASSERT_EQ(profile.size(), 7u);
        EXPECT_EQ(firth[5], firth0[5]);  // the p-value
        // Estimate, Std. Err. and limits: printed six digits, scaled back.
        for (const std::size_t i : {3u, 4u, 6u, 7u})
            EXPECT_NEAR(std::stod(firth[i]) * std::pow(10.0, power), std::stod(firth0[i]),
                        6e-6 * std::fabs(std::stod(firth0[i])))
                << i;
        for (const std::size_t i : {3u, 4u})
            EXPECT_NEAR(std::stod(profile[i]) * std::pow(10.0, power), std::stod(profile0[i]),
                        6e-6 * std::fabs(std::stod(profile0[i])))
                << i;
    }
}

// Nor does the origin change a separation verdict: four rows x = c -+ 0.1,
// c -+ 0.2 (eight with -+ 0.3, -+ 0.4), choice 1 above c, are completely
// separated wherever c stands.
TEST(Driver, SeparationVerdictFreeOfOrigin)
{
    for (const int n : {4, 8})
        for (const char* c : {"0", "1", "100000", "1000000", "100000000", "-100000000"}) {
            SCOPED_TRACE(std::string(c) + ", " + std::to_string(n) + " rows");
            std::string data;
            const std::string offsets[] = {"-4", "-3", "-2", "-1", "1", "2", "3", "4"};
            for (int k = 0; k < n; ++k) {
                const std::string& d = offsets[n == 4 ? k + 2 : k];
                // c + d / 10 written in decimal: c is a whole number.
                const long long tenths = std::stoll(c) * 10 + std::stoll(d);
                const long long whole = tenths / 10, digit = std::llabs(tenths % 10);
                const std::string sign = tenths < 0 && whole == 0 ? "-" : "";
                data += std::to_string(k + 1) + " " + sign + std::to_string(whole) + "." + std::to_string(digit) + " " +
                        (d[0] == '-' ? "0" : "1") + "\n";
            }
            TempDir dir;
            write_text(dir.file("d.dat"), data);
            write_text(dir.file("run.prg"), "DAT=d.dat;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=" + std::to_string(n) +
                                                ";\nNCO=3;\nID=1;\nCOV=2;\nCH=3;\n");
            const RunResult run = run_logit(dir, "run.prg");
            EXPECT_EQ(run.status, 0) << run.screen;
            EXPECT_EQ(run.errors.rfind("Warning: complete separation: a combination of the regressors classifies every"
                                       " one of the " + std::to_string(n) + " rows exactly", 0), 0u)
                << data << run.errors;
            // The covariate's own bounds, told apart wherever c stands.
            if (std::string(c) == "1000000" && n == 4) {
                EXPECT_NE(run.errors.find("Warning: Col. No. 2 on its own separates the rows: choice 0 only where it is"
                                          " <= 999999.9, choice 1 only where it is >= 1000000.1\n"),
                          std::string::npos)
                    << run.errors;
            }
        }
}

}  // namespace
