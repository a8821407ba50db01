// Special functions and sorting: hand-computed edge cases, every stop with
// its exact message, cross-checks against Boost.Math over grids that cover
// every branch, behaviour on non-finite arguments (in child processes under
// a time limit), and the quicksorts against std::sort.
#include "special/special.h"
#include "test_support.h"

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace bm = boost::math;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

// The statement must stop the program with the message (in a child).
#define EXPECT_STOP(statement, message) \
    EXPECT_EXIT({ alarm(10); (void)(statement); }, ::testing::ExitedWithCode(1), runtime_error_regex(message))

std::string trace(const char* what, double a, double b = 0, double c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s(%.17g, %.17g, %.17g)", what, a, b, c);
    return text;
}

// ------------------------------------------------------------- gamma family

// Exact factorials (hand-computed products); 3.7 truncates to 3. Up to 22!
// every product is exact in a double; 32! is built from 31 rounded products
// (16 ulps allowed). The calls run in this order on purpose: the table is
// extended to 10, then read below its count, then extended again.
TEST(GammaFamily, FactorialTable)
{
    const struct {
        double n, expected, tol;
    } cases[] = {
        {0, 1, 0},
        {4, 24, 0},
        {3.7, 6, 0},
        {10, 3628800, 0},
        {7, 5040, 0},
        {10.99, 3628800, 0},
        {22, 1124000727777607680000.0, 0},
        {12, 479001600, 0},
        {32, 263130836933693530167218012160000000.0, kTol1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace("FACTRL", c.n));
        expect_rel(FACTRL(c.n), c.expected, c.tol);
    }
    // Above the table: Gamma(n + 1) of the untruncated n. exp turns the
    // absolute error of ln Gamma(33.5) = 85.4 (a few ulps of 85) into the
    // relative error of the result.
    expect_rel(FACTRL(32.5), bm::tgamma(33.5), 8 * 86 * kEps);
    EXPECT_EQ(FACTRL(171), kInf);
    EXPECT_STOP(FACTRL(-0.5), "Error in FACTRL: Negative factorial");
}

TEST(GammaFamily, LogFactorialAndBinomial)
{
    // ln(j!) of the truncated argument; Boost's lgamma(j + 1) as truth,
    // with a few ulps of the Lanczos sum.
    const struct {
        double n, expected;
    } cases[] = {
        {0, 0}, {1, 0}, {-0.5, 0}, {1.9, 0}, {5, std::log(120.0)}, {5.9, std::log(120.0)},
        {100, bm::lgamma(101.0)}, {100, bm::lgamma(101.0)},  // second call from the cache
        {150.7, bm::lgamma(151.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace("FACTLN", c.n));
        expect_rel(FACTLN(c.n), c.expected, kTol2);
    }
    EXPECT_STOP(FACTLN(-1), "Error in FACTLN: Negative factorial");

    // Binomial coefficients rounded to whole numbers: exact.
    const struct {
        double n, k, expected;
    } binomials[] = {
        {5, 2, 10}, {5.9, 2.2, 10}, {10, 0, 1}, {10, 10, 1}, {52, 5, 2598960}, {30, 15, 155117520},
    };
    for (const auto& c : binomials) {
        SCOPED_TRACE(trace("BINCOEF", c.n, c.k));
        EXPECT_EQ(BINCOEF(c.n, c.k), c.expected);
    }
    EXPECT_STOP(BINCOEF(2, 5), "Error in FACTLN: Negative factorial");
}

TEST(GammaFamily, GammaAndBetaAtKnownPoints)
{
    EXPECT_NEAR(GAMMALN(1), 0.0, 1e-14);
    EXPECT_NEAR(GAMMALN(2), 0.0, 1e-14);
    EXPECT_TRUE(std::isnan(GAMMALN(0)));
    EXPECT_TRUE(std::isnan(GAMMALN(-1)));
    expect_rel(GAMMA(5), 24.0, 1e-13);
    expect_rel(GAMMA(0.5), std::sqrt(kPi), 1e-13);
    EXPECT_TRUE(std::isnan(GAMMA(0)));
    EXPECT_TRUE(std::isnan(GAMMA(-2.5)));
    expect_rel(BETA(2, 3), 1.0 / 12.0, 1e-13);
    EXPECT_TRUE(std::isnan(BETA(0, 1)));
    EXPECT_TRUE(std::isnan(BETA(1, -1)));
}

// GAMMALN against lgamma from 1e-3 to 1e5. The Lanczos sum alternates in
// sign and cancels for small x, up to a few hundred ulps of ln Gamma near
// x = 0.001 (measured 220); the error is judged against max(1, |ln Gamma|)
// because ln Gamma has roots at 1 and 2.
TEST(GammaFamily, LogGammaAgainstBoost)
{
    std::vector<double> xs;
    for (double x = 1e-3; x < 1e5; x *= 1.07) xs.push_back(x);
    for (double x = 0.5; x < 3; x += 0.01) xs.push_back(x);
    for (double x : xs) {
        SCOPED_TRACE(trace("GAMMALN", x));
        const double ref = bm::lgamma(x);
        EXPECT_LE(std::fabs(GAMMALN(x) - ref), kTol3 * std::max(1.0, std::fabs(ref)));
    }
}

// BETA against beta: the result is exp of a sum of three log-gammas, so its
// relative error is the absolute error of that sum, a few ulps of each term.
TEST(GammaFamily, BetaAgainstBoost)
{
    const double shapes[] = {0.1, 0.5, 1, 2, 3.5, 10, 30, 100};
    for (double z : shapes)
        for (double w : shapes) {
            SCOPED_TRACE(trace("BETA", z, w));
            const double scale = std::fabs(bm::lgamma(z)) + std::fabs(bm::lgamma(w)) + std::fabs(bm::lgamma(z + w));
            expect_rel(BETA(z, w), bm::beta(z, w), kTol2 + 4 * scale * kEps);
        }
}

TEST(GammaFamily, IncompleteGammaEdges)
{
    for (double a : {0.1, 1.0, 7.5}) {
        SCOPED_TRACE(trace("GAMMINC(0, a)", a));
        EXPECT_EQ(GAMMINC(0, a), 0.0);
    }
    // P(1, x) = 1 - e^-x, on both sides of the switch at x = 2.
    for (double x : {0.5, 1.999, 2.0, 3.0, 10.0}) {
        SCOPED_TRACE(trace("GAMMINC(x, 1)", x));
        expect_rel(GAMMINC(x, 1), 1 - std::exp(-x), 1e-11);
    }
    EXPECT_STOP(GAMMINC(-1, 1), "Error in GAMMINC; Invalid arguments");
    EXPECT_STOP(GAMMINC(1, 0), "Error in GAMMINC; Invalid arguments");
    EXPECT_STOP(GAMMINC(1, -2), "Error in GAMMINC; Invalid arguments");
    double out, gln;
    EXPECT_STOP(gser(&out, 1, -1, &gln), "x less than 0 in routine gser");
    gser(&out, 2.5, 0, &gln);
    EXPECT_EQ(out, 0.0);
    expect_rel(gln, bm::lgamma(2.5), kTol2);
}

// The switch at x = a + 1, made visible where the series cannot converge in
// 300 terms (a = 2000): just below a + 1 the series stops; at a + 1 the
// continued fraction gives P. Far beyond a + 1 the fraction needs too many
// steps for a = 1e5.
TEST(GammaFamily, IncompleteGammaBranchSwitch)
{
    const double a = 2000;
    EXPECT_STOP(GAMMINC(std::nextafter(a + 1, 0.0), a), "a too large, ITMAX too small in routine gser");
    const double p = GAMMINC(a + 1, a);
    EXPECT_NEAR(p, bm::gamma_p(a, a + 1), 1e-11 * bm::gamma_q(a, a + 1) + 4 * kEps);
    EXPECT_STOP(GAMMINC(1e5 + 1, 1e5), "a too large, ITMAX too small in gcf");
}

// GAMMINC against gamma_p on both branches. Each evaluator stops when its
// last term (series) or step (fraction) is below 3e-12 relative, so the
// series gives P and the fraction gives Q = 1 - P to about 3e-12 relative;
// P from the fraction carries that error times Q. The prefactor
// exp(-x + a ln x - ln Gamma(a)) adds a few ulps of its exponent. Measured
// worst: 2e-12 of P (series), 5e-13 of Q (fraction).
TEST(GammaFamily, IncompleteGammaAgainstBoost)
{
    const double shapes[] = {0.05, 0.1, 0.5, 1, 2.5, 5, 10, 20, 50, 100};
    const double limits[] = {1e-4, 0.01, 0.1, 0.5, 1, 1.5, 2, 3, 5, 10, 20, 40, 80, 101, 150, 300};
    for (double a : shapes)
        for (double x : limits) {
            SCOPED_TRACE(trace("GAMMINC", x, a));
            const double p = bm::gamma_p(a, x);
            const double q = bm::gamma_q(a, x);
            const double exponent = std::fabs(-x + a * std::log(x) - bm::lgamma(a));
            const double tol = 1e-11 * (x < a + 1 ? p : q) + 8 * exponent * kEps * std::min(p, q) + 2 * kEps;
            EXPECT_NEAR(GAMMINC(x, a), p, tol);
        }
}

// ---------------------------------------------------------- error functions

// erf(1), erfinv(0.5) and erfinv(0.9) to 16 digits (the known values, which
// Boost reproduces).
TEST(ErrorFunction, KnownValues)
{
    EXPECT_EQ(ERF(0), 0.0);
    EXPECT_EQ(ERF(kInf), 1.0);
    EXPECT_EQ(ERFC(0), 1.0);
    EXPECT_EQ(ERFC(kInf), 0.0);
    expect_rel(ERF(1), 0.8427007929497149, 1e-12);
    for (double x : {0.3, 1.0, 2.5}) {
        SCOPED_TRACE(trace("ERF(-x)", x));
        EXPECT_EQ(ERF(-x), -ERF(x));
    }

    EXPECT_EQ(ERFINV(0), 0.0);
    expect_rel(ERFINV(0.5), 0.4769362762044699, 1e-12);
    expect_rel(ERFINV(0.9), 1.1630871536766743, 1e-12);
    EXPECT_EQ(ERFINV(-0.9), -ERFINV(0.9));
    // 0.7 is the last point of the central first guess; either side is as
    // accurate after the Newton steps.
    for (double y : {0.7, std::nextafter(0.7, 1.0), std::nextafter(0.7, 0.0)}) {
        SCOPED_TRACE(trace("ERFINV", y));
        expect_rel(ERFINV(y), bm::erf_inv(y), 1e-12);
    }
    EXPECT_EQ(ERFINV(1), kInf);
    EXPECT_EQ(ERFINV(-1), -kInf);
    EXPECT_TRUE(std::isnan(ERFINV(1.5)));
    EXPECT_TRUE(std::isnan(ERFINV(-1.5)));
    EXPECT_TRUE(std::isnan(ERFINV(std::nextafter(1.0, 2.0))));
    EXPECT_STOP(ERFINV(kNaN), "Error in ERFINV: Non-finite input");
}

// ERF and ERFC (through GAMMINC with a = 1/2) against erf and erfc: ERF to
// 1e-12 relative (the 3e-12 stopping tests; measured 4e-13), ERFC = 1 - ERF
// to 1e-12 absolute (it inherits ERF's absolute error, not a relative one).
TEST(ErrorFunction, GammaBasedAgainstBoost)
{
    std::vector<double> xs;
    for (double x = -6; x <= 6.001; x += 0.05)
        if (std::fabs(x) > 1e-9) xs.push_back(x);
    for (double x = 1e-8; x < 1; x *= 1.5) xs.push_back(x);
    for (double x : {10.0, 27.0, -27.0, 1e3}) xs.push_back(x);
    for (double x : xs) {
        SCOPED_TRACE(trace("ERF", x));
        expect_rel(ERF(x), bm::erf(x), 1e-12);
        EXPECT_NEAR(ERFC(x), bm::erfc(x), 1e-12);
    }
}

// ERF_RAT and ERFC_RAT against erf and erfc on all three intervals, up to
// 9.268. The rational forms are good to a few ulps; exp(-y^2) of the rounded
// square y*y adds y^2 ulps of relative error to erfc (measured 33 at 8.15).
TEST(ErrorFunction, RationalAgainstBoost)
{
    std::vector<double> xs = {1e-300, 4.2e-16, 4.3e-16, 0.46875, std::nextafter(0.46875, 1.0), 4.0,
                              std::nextafter(4.0, 5.0), 9.268};
    for (double x = 0.001; x <= 9.268; x += 0.0137) xs.push_back(x);
    for (double y : xs)
        for (double x : {y, -y}) {
            SCOPED_TRACE(trace("ERF_RAT", x));
            const double tol = (8 + x * x) * kEps;
            expect_rel(ERF_RAT(x), bm::erf(x), tol);
            expect_rel(ERFC_RAT(x), bm::erfc(x), tol);
        }
}

TEST(ErrorFunction, RationalEdges)
{
    // erfc is cut to 0 from 9.269 on; just below it is about 3.0e-39.
    expect_rel(ERFC_RAT(9.268), 3.0051378676071002e-39, 100 * kEps);
    EXPECT_EQ(ERFC_RAT(9.269), 0.0);
    EXPECT_EQ(ERF_RAT(9.269), 1.0);
    EXPECT_EQ(ERF_RAT(-9.269), -1.0);
    EXPECT_EQ(ERFC_RAT(-9.269), 2.0);
    EXPECT_EQ(ERFC_RAT(-5), 2 - ERFC_RAT(5));
    // Below 4.2e-16 the square is taken as 0: erf(x) = x A4 / B4 exactly.
    EXPECT_EQ(ERF_RAT(1e-17), 1e-17 * 3209.3775891384694 / 2844.236833439171);
    EXPECT_EQ(ERF_RAT(0), 0.0);

    // The evaluator itself: selector 0 gives erf, any other value erfc.
    double arg = 0.3, result = -1;
    int selector = 0;
    EXPECT_EQ(ERF_RAT_EVAL(&arg, &result, &selector), 0);
    EXPECT_EQ(result, ERF_RAT(0.3));
    selector = 7;
    arg = 2.0;
    EXPECT_EQ(ERF_RAT_EVAL(&arg, &result, &selector), 0);
    EXPECT_EQ(result, ERFC_RAT(2.0));
}

// ERFINV against erf_inv over (-1, 1), out to 1 - 1e-15. Its error is ERF's
// error carried through the inverse: dx = d(erf) / erf'(x). ERF is good to
// 1e-12 relative and, near +-1, to a few ulps of 1 absolute, so the
// relative bound is (1e-12 |y| + 4 eps) / (|x| erf'(x)) plus 1e-13.
TEST(ErrorFunction, InverseAgainstBoost)
{
    std::vector<double> ys;
    for (double y = -0.999; y < 0.9995; y += 0.001)
        if (std::fabs(y) > 1e-9) ys.push_back(y);
    for (int k = 1; k <= 15; ++k) {
        ys.push_back(1 - std::pow(10.0, -k));
        ys.push_back(-1 + std::pow(10.0, -k));
    }
    for (double y : {1e-10, 1e-5, -3e-3}) ys.push_back(y);
    for (double y : ys) {
        SCOPED_TRACE(trace("ERFINV", y));
        const double x = bm::erf_inv(y);
        const double slope = 2 / std::sqrt(kPi) * std::exp(-x * x);
        const double tol = 1e-13 + (1e-12 * std::fabs(y) + 4 * kEps) / (std::fabs(x) * slope);
        expect_rel(ERFINV(y), x, tol);
    }
}

// ---------------------------------------------------------- incomplete beta

TEST(IncompleteBeta, Edges)
{
    const struct {
        double x, a, b, expected;
    } cases[] = {
        {0, 2, 3, 0}, {1, 2, 3, 1}, {0, 0.5, 0.5, 0}, {1, 0.5, 0.5, 1},
        {0.5, 2, 2, 0.5}, {0.25, 1, 1, 0.25}, {0.8, 1, 1, 0.8},
        // I_x(a, 1) = x^a and I_x(1, b) = 1 - (1 - x)^b, by hand.
        {0.3, 3, 1, 0.027}, {0.5, 1, 3, 0.875},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace("BETAINC", c.x, c.a, c.b));
        expect_rel(BETAINC(c.x, c.a, c.b), c.expected, 1e-12);
    }
    EXPECT_STOP(BETAINC(1.2, 1, 1), "Error in BETAINC: Bad x");
    EXPECT_STOP(BETAINC(-0.1, 1, 1), "Error in BETAINC: Bad x");
    EXPECT_STOP(BETAINC(0.5, 1e7, 1e7), "a or b too big, or MAXIT too small in betacf");
}

// Both branches give the same value to 1e-12, so the branch taken is seen
// bit for bit: at x = (a + 1)/(a + b + 2) exactly the swapped form
// 1 - bt betacf(1 - x, b, a) / b is returned, just below it the direct form
// bt betacf(x, a, b) / a, with bt = x^a (1-x)^b / B(a, b) by log-gammas.
TEST(IncompleteBeta, BranchAtTheSwitchPoint)
{
    const auto bt = [](double x, double a, double b) {
        return std::exp(GAMMALN(a + b) - GAMMALN(a) - GAMMALN(b) + a * std::log(x) + b * std::log(1.0 - x));
    };
    const struct {
        double a, b;
    } cases[] = {{3.5, 1.25}, {10, 4}, {0.7, 2.3}, {2, 5}, {0.5, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(trace("switch", c.a, c.b));
        const double at = (c.a + 1) / (c.a + c.b + 2);
        const double below = std::nextafter(at, 0.0);
        const double swapped = 1.0 - bt(at, c.a, c.b) * betacf(1.0 - at, c.b, c.a) / c.b;
        const double direct = bt(below, c.a, c.b) * betacf(below, c.a, c.b) / c.a;
        EXPECT_EQ(BETAINC(at, c.a, c.b), swapped);
        EXPECT_EQ(BETAINC(below, c.a, c.b), direct);
        // The two forms differ in the last bits, so the checks above can tell.
        EXPECT_NE(bt(at, c.a, c.b) * betacf(at, c.a, c.b) / c.a, swapped);
        expect_rel(BETAINC(at, c.a, c.b), bm::ibeta(c.a, c.b, at), 1e-11);
    }
}

// BETAINC against ibeta. betacf stops when a step is below 3e-12 relative,
// so the direct branch gives I and the swapped branch 1 - I to about that
// relative accuracy; the prefactor adds a few ulps of its exponent.
// Measured worst: 9e-13 relative.
TEST(IncompleteBeta, AgainstBoost)
{
    const double shapes[] = {0.2, 0.5, 1, 2, 5, 10, 30, 100};
    const double xs[] = {1e-3, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 0.999};
    for (double a : shapes)
        for (double b : shapes)
            for (double x : xs) {
                SCOPED_TRACE(trace("BETAINC", x, a, b));
                const double i = bm::ibeta(a, b, x);
                const double ic = bm::ibetac(a, b, x);
                const double exponent = std::fabs(bm::lgamma(a + b)) + std::fabs(bm::lgamma(a)) +
                                        std::fabs(bm::lgamma(b)) + std::fabs(a * std::log(x)) +
                                        std::fabs(b * std::log1p(-x));
                const double tol = 1e-11 * (x < (a + 1) / (a + b + 2) ? i : ic) +
                                   8 * exponent * kEps * std::min(i, ic) + 2 * kEps;
                EXPECT_NEAR(BETAINC(x, a, b), i, tol);
            }
}

// ------------------------------------------------------- non-finite input

// Infinite arguments with a plain limit give it; NaN gives NaN from the
// functions that answer out-of-domain arguments with a value (the functions
// that stop on them are in the next test). The whole table runs in one child
// under one alarm, so that a regression into an endless loop fails the test
// instead of hanging the suite; a row that differs is named on standard
// error, which must stay empty.
TEST(NonFiniteInput, LimitsAndNaN)
{
    struct Case {
        const char* call;
        double (*value)();
        double expected;
    };
#define LIMIT(call, expected) \
    Case { #call, [] { return static_cast<double>(call); }, expected }
    const Case cases[] = {
        LIMIT(GAMMINC(kInf, 0.5), 1.0),
        LIMIT(GAMMINC(kInf, 3.0), 1.0),
        LIMIT(GAMMINC(kInf, 1e-3), 1.0),
        LIMIT(GAMMINC(2.0, kInf), 0.0),
        LIMIT(GAMMINC(0.0, kInf), 0.0),
        LIMIT(ERF(-kInf), -1.0),
        LIMIT(ERFC(-kInf), 2.0),
        LIMIT(ERF(kInf), 1.0),
        LIMIT(ERFC(kInf), 0.0),
        // x^2 overflows to +inf: the same limits from finite arguments.
        LIMIT(ERF(1e200), 1.0),
        LIMIT(ERF(-1e200), -1.0),
        LIMIT(ERFC(-1e200), 2.0),
        LIMIT(ERF(kNaN), kNaN),
        LIMIT(ERFC(kNaN), kNaN),
        LIMIT(ERF_RAT(-kInf), -1.0),
        LIMIT(ERFC_RAT(-kInf), 2.0),
        LIMIT(ERFC_RAT(kInf), 0.0),
        LIMIT(ERF_RAT(kNaN), kNaN),
        LIMIT(ERFC_RAT(kNaN), kNaN),
        LIMIT(ERFINV(kInf), kNaN),
        LIMIT(ERFINV(-kInf), kNaN),
        LIMIT(GAMMALN(kInf), kInf),
        LIMIT(GAMMALN(kNaN), kNaN),
        LIMIT(GAMMA(kInf), kInf),
        LIMIT(GAMMA(kNaN), kNaN),
        LIMIT(FACTRL(kInf), kInf),
        LIMIT(FACTLN(kInf), kInf),
        LIMIT(BETA(kNaN, 1.0), kNaN),
        LIMIT(BETAINC(0.5, kNaN, 1.0), kNaN),
        LIMIT(BETAINC(0.5, 1.0, kNaN), kNaN),
    };
#undef LIMIT
    EXPECT_EXIT(
        {
            alarm(10);
            bool all_same = true;
            for (const Case& c : cases) {
                const double got = c.value();
                if (got == c.expected || (std::isnan(got) && std::isnan(c.expected))) continue;
                std::fprintf(stderr, "%s: got %.17g, expected %.17g\n", c.call, got, c.expected);
                all_same = false;
            }
            std::exit(all_same ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST(NonFiniteInput, Stops)
{
    EXPECT_STOP(GAMMINC(kInf, kInf), "Error in GAMMINC; Invalid arguments");
    EXPECT_STOP(GAMMINC(kNaN, 1), "Error in GAMMINC; Invalid arguments");
    EXPECT_STOP(GAMMINC(1, kNaN), "Error in GAMMINC; Invalid arguments");
    EXPECT_STOP(FACTRL(kNaN), "Error in FACTRL: Negative factorial");
    EXPECT_STOP(FACTLN(kNaN), "Error in FACTLN: Negative factorial");
    EXPECT_STOP(FACTLN(-kInf), "Error in FACTLN: Negative factorial");
    EXPECT_STOP(BINCOEF(kNaN, 1), "Error in FACTLN: Negative factorial");
    EXPECT_STOP(BETAINC(kNaN, 1, 1), "Error in BETAINC: Bad x");
    // An infinite shape: the fraction cannot converge and says so.
    EXPECT_STOP(BETAINC(0.5, kInf, 1), "a or b too big, or MAXIT too small in betacf");
    EXPECT_STOP(BETAINC(0.5, 1, kInf), "a or b too big, or MAXIT too small in betacf");
    // The evaluators called directly end through their term limits.
    double out, gln;
    EXPECT_STOP(gser(&out, 1, kInf, &gln), "a too large, ITMAX too small in routine gser");
    EXPECT_STOP(gser(&out, kNaN, 2, &gln), "a too large, ITMAX too small in routine gser");
    EXPECT_STOP(gcf(&out, 1, kInf, &gln), "a too large, ITMAX too small in gcf");
    EXPECT_STOP(gcf(&out, kNaN, 2, &gln), "a too large, ITMAX too small in gcf");
}

// ------------------------------------------------------------------ sorting

std::vector<double> pattern(const std::string& kind, unsigned n, TestRandom& random)
{
    std::vector<double> values(n);
    for (unsigned i = 0; i < n; ++i) {
        if (kind == "random") values[i] = random.uniform(-1e3, 1e3);
        else if (kind == "sorted") values[i] = i;
        else if (kind == "reversed") values[i] = n - i;
        else if (kind == "equal") values[i] = 4.5;
        else if (kind == "few") values[i] = static_cast<double>(random.raw() % 3);
        else values[i] = i < n / 2 ? i : n - i;  // organ pipe
    }
    return values;
}

// True when keys[1..n] ascend and companions[1..n] is a permutation of the
// original indices 0..n-1 that keeps each companion beside its own key:
// keys[i] == values[companions[i]]. The order of the companions of equal
// keys is not promised (the sort is not stable).
bool sorted_with_companions(const std::vector<double>& values, const GuardedVec& keys, const GuardedVec& companions)
{
    const std::vector<double> k = keys.body();
    std::vector<double> c = companions.body();
    bool ok = std::is_sorted(k.begin(), k.end()) && keys.guards_intact() && companions.guards_intact();
    for (std::size_t i = 0; i < c.size(); ++i) ok = ok && values[static_cast<std::size_t>(c[i])] == k[i];
    std::sort(c.begin(), c.end());
    for (std::size_t i = 0; i < c.size(); ++i) ok = ok && c[i] == static_cast<double>(i);
    return ok;
}

TEST(Sorting, AgainstStdSort)
{
    TestRandom random(2024);
    const unsigned sizes[] = {1, 2, 3, 6, 7, 8, 9, 13, 31, 64, 100, 257, 1000, 5000};
    for (const char* kind : {"random", "sorted", "reversed", "equal", "few", "organ"})
        for (unsigned n : sizes) {
            SCOPED_TRACE(std::string(kind) + " n=" + std::to_string(n));
            const std::vector<double> values = pattern(kind, n, random);
            std::vector<double> expected = values;
            std::sort(expected.begin(), expected.end());

            GuardedVec one(values);
            sort(one.v, n);
            EXPECT_EQ(one.body(), expected);
            EXPECT_TRUE(one.guards_intact());

            // sort2 with each element's original index as its companion:
            // the keys sort, and every companion still names its key.
            GuardedVec keys(values);
            std::vector<double> index(n);
            for (unsigned i = 0; i < n; ++i) index[i] = i;
            GuardedVec companions(index);
            sort2(n, keys.v, companions.v);
            EXPECT_EQ(keys.body(), expected);
            EXPECT_TRUE(sorted_with_companions(values, keys, companions));
        }
}

TEST(Sorting, CompanionsAndEqualKeys)
{
    GuardedVec a({3, 1, 2}), b({30, 10, 20});
    sort2(3, a.v, b.v);
    EXPECT_EQ(a.body(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(b.body(), (std::vector<double>{10, 20, 30}));

    // Equal keys, by straight insertion alone (4 elements) and through a
    // partition (8 and 40 elements): the companions are a permutation that
    // keeps every companion beside its key.
    const std::vector<std::vector<double>> cases = {
        {2, 1, 2, 1}, std::vector<double>(8, 1.0), {3, 1, 3, 1, 2, 2, 3, 1, 2, 2, 1, 3, 3, 1, 2, 1, 1, 2, 3, 3,
                                                   1, 2, 2, 1, 3, 1, 2, 3, 1, 1, 2, 3, 3, 2, 1, 2, 1, 3, 2, 1}};
    for (const std::vector<double>& values : cases) {
        SCOPED_TRACE("n = " + std::to_string(values.size()));
        std::vector<double> index(values.size());
        for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<double>(i);
        GuardedVec keys(values), companions(index);
        sort2(static_cast<unsigned>(keys.n), keys.v, companions.v);
        EXPECT_TRUE(sorted_with_companions(values, keys, companions));
    }
}

// Sorts 3000 values of which every fifth is NaN with sort, then with sort2;
// true when the guards are intact and the non-NaN values are kept.
bool sorts_with_nan_keys()
{
    TestRandom random(7);
    std::vector<double> mixed(3000);
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = i % 5 == 0 ? kNaN : random.uniform();
    GuardedVec h(mixed);
    GuardedVec k(mixed);
    sort(h.v, h.n);
    sort2(k.n, k.v, h.v);
    const auto finite_sorted = [](std::vector<double> v) {
        v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
        std::sort(v.begin(), v.end());
        return v;
    };
    return h.guards_intact() && k.guards_intact() && finite_sorted(mixed) == finite_sorted(k.body());
}

TEST(Sorting, EmptyAndNonFinite)
{
    // n = 0 touches nothing: null vectors would fault on any access.
    sort(nullptr, 0);
    sort2(0, nullptr, nullptr);

    // Infinities sort like any value.
    const std::vector<double> values = {3, kInf, -1, -kInf, 0, kInf, 2, -kInf, 7, 1, 5};
    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.end());
    GuardedVec g(values);
    sort(g.v, static_cast<unsigned>(values.size()));
    EXPECT_EQ(g.body(), expected);

    // NaN keys have no order; the sort still ends promptly, stays inside the
    // vector and keeps every element.
    EXPECT_EXIT(
        {
            alarm(10);
            std::exit(sorts_with_nan_keys() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
