// The gamma family: ln Gamma(x) by the Lanczos approximation (g = 7, nine
// coefficients), Gamma, factorials and their logarithms, the binomial
// coefficient, the beta function, and the regularised lower incomplete gamma
// function P(a, x) = gamma(a, x) / Gamma(a), by its power series below
// x = a + 1 and by the continued fraction of Q = 1 - P (modified Lentz) from
// there on.
//
// Kept at file level for the life of the program: the table of factorials
// 0!..32! (filled on demand, never emptied) and the cache of ln(j!) for
// j = 2..100 (0 marks an entry not yet computed).
#include "special/special.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lanczos coefficients for g = 7 with nine terms: c0 alone, then c1..c8,
// each divided by x + i - 1 in ln Gamma(x).
constexpr double kLanczosC0 = 0.9999999999995183;
constexpr double kLanczosC[9] = {
    0.0,  // unused: c_i is kLanczosC[i]
    676.5203681218835,     -1259.139216722289,    771.3234287757674,
    -176.6150291498386,    12.50734324009056,     -0.1385710331296526,
    9.934937113930748e-06, 1.659470187408462e-07,
};
constexpr double kLnSqrtTwoPi = 0.9189385332046727;  // ln sqrt(2 pi)

// Incomplete gamma: at most this many series terms or fraction steps.
constexpr int kGammaItmax = 300;
// Relative size of the last term (series) or step (fraction) that ends it.
constexpr double kGammaEps = 3e-12;
// Lentz floor: a denominator smaller than this is replaced by it.
constexpr double kGammaFpmin = 1e-30;

// Factorial table: entries 0..factorial_count hold their factorials.
constexpr int kFactorialTop = 32;
double factorial_table[kFactorialTop + 1] = {1.0, 1.0, 2.0, 6.0, 24.0};
int factorial_count = 4;

// ln(j!) for j = 2..100, 0 until first computed (ln(j!) > 0 for j >= 2).
constexpr int kLogFactorialTop = 100;
double log_factorial_cache[kLogFactorialTop + 1];

}  // namespace

double GAMMALN(double x)
{
    if (!(x > 0)) return kNaN;  // x <= 0 or NaN
    // ln Gamma grows without bound; the formula below would give inf - inf.
    if (x == kInf) return kInf;
    // Smallest terms first: c8 / (x + 7) down to c1 / x.
    double sum = 0.0;
    double t = x + 7.0;
    for (int i = 8; i >= 1; --i) {
        sum = sum + kLanczosC[i] / t;
        t = t - 1.0;
    }
    sum = sum + kLanczosC0;
    return (std::log(sum) + kLnSqrtTwoPi - (x + 6.5)) + (x - 0.5) * std::log(x + 6.5);
}

double GAMMA(double x)
{
    if (x > 0) return std::exp(GAMMALN(x));
    return kNaN;
}

double FACTRL(double n)
{
    if (!(n >= 0)) RUNTIME_ERROR("Error in FACTRL: Negative factorial");  // NaN too
    // Beyond the table, Gamma(n + 1) of the untruncated argument.
    if (n > kFactorialTop) return std::exp(GAMMALN(n + 1.0));
    const int j = static_cast<int>(n);  // 0 <= n <= 32: truncation toward zero
    // Extend the table up to j; entries below the count are already final.
    while (factorial_count < j) {
        ++factorial_count;
        factorial_table[factorial_count] = factorial_table[factorial_count - 1] * factorial_count;
    }
    return factorial_table[j];
}

double FACTLN(double n)
{
    // Truncate in double: a NaN or a huge n has no int value.
    const double j = std::trunc(n);
    if (!(j >= 0)) RUNTIME_ERROR("Error in FACTLN: Negative factorial");  // -0.5 gives -0, no stop
    if (j <= 1) return 0.0;
    if (j <= kLogFactorialTop) {
        const int index = static_cast<int>(j);
        if (log_factorial_cache[index] == 0.0) log_factorial_cache[index] = GAMMALN(j + 1.0);
        return log_factorial_cache[index];
    }
    return GAMMALN(j + 1.0);
}

double BINCOEF(double n, double k)
{
    // The three logarithms in a fixed order, so that the first argument that
    // truncates to a negative number is the one that stops.
    const double ln_n = FACTLN(n);
    const double ln_k = FACTLN(k);
    const double ln_n_k = FACTLN(n - k);
    return std::floor(0.5 + std::exp(ln_n - ln_k - ln_n_k));
}

double BETA(double z, double w)
{
    if (z > 0 && w > 0) return std::exp(GAMMALN(z) + GAMMALN(w) - GAMMALN(z + w));
    return kNaN;
}

double GAMMINC(double x, double a)
{
    if (!(x >= 0) || !(a > 0)) RUNTIME_ERROR("Error in GAMMINC; Invalid arguments");  // NaN too
    // Infinite arguments never reach the evaluators, whose iterations cannot
    // converge on them: P(a, +inf) = 1 and P(+inf, x) = 0 for finite x; with
    // both infinite there is no limit.
    if (std::isinf(x) && std::isinf(a)) RUNTIME_ERROR("Error in GAMMINC; Invalid arguments");
    if (std::isinf(x)) return 1.0;
    if (std::isinf(a)) return 0.0;
    double gln;
    if (x < a + 1.0) {
        double gamser;
        gser(&gamser, a, x, &gln);
        return gamser;
    }
    double gammcf;
    gcf(&gammcf, a, x, &gln);
    return 1.0 - gammcf;
}

void gser(double* gamser, double a, double x, double* gln)
{
    *gln = GAMMALN(a);
    if (x <= 0) {
        if (x < 0) RUNTIME_ERROR("x less than 0 in routine gser");
        *gamser = 0.0;
        return;
    }
    // sum = sum_{k=0}^{n} x^k / (a (a+1) ... (a+k)), term its last addend.
    double ap = a;
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n <= kGammaItmax; ++n) {
        ap = ap + 1.0;
        term = term * (x / ap);
        sum = sum + term;
        if (std::fabs(term) < std::fabs(sum) * kGammaEps) {
            *gamser = sum * std::exp(-x + a * std::log(x) - *gln);
            return;
        }
    }
    RUNTIME_ERROR("a too large, ITMAX too small in routine gser");
}

void gcf(double* gammcf, double a, double x, double* gln)
{
    *gln = GAMMALN(a);
    // Modified Lentz: h is the fraction's value so far, c and d the ratios
    // of successive numerators and denominators, each kept away from 0.
    double b = x + 1.0 - a;
    double c = 1.0 / kGammaFpmin;
    double d = 1.0 / b;
    double h = d;
    int i = 1;
    for (; i <= kGammaItmax; ++i) {
        const double an = -i * (i - a);
        b = b + 2.0;
        d = an * d + b;
        if (std::fabs(d) < kGammaFpmin) d = kGammaFpmin;
        c = b + an / c;
        if (std::fabs(c) < kGammaFpmin) c = kGammaFpmin;
        d = 1.0 / d;
        const double del = d * c;
        h = h * del;
        if (std::fabs(del - 1.0) < kGammaEps) break;
    }
    if (i > kGammaItmax) RUNTIME_ERROR("a too large, ITMAX too small in gcf");
    *gammcf = std::exp(-x + a * std::log(x) - *gln) * h;
}
