// The regularised incomplete beta function
//   I_x(a, b) = B_x(a, b) / B(a, b) = x^a (1-x)^b / (a B(a, b)) * F(x, a, b),
// where F is a continued fraction evaluated by the modified Lentz method.
// The fraction converges fast for x < (a + 1)/(a + b + 2); above that point
// the symmetry I_x(a, b) = 1 - I_(1-x)(b, a) is used instead.
#include "special/special.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kBetaMaxit = 300;       // at most this many double steps
constexpr double kBetaEps = 3e-12;    // relative size of the step that ends it
constexpr double kBetaFpmin = 1e-30;  // Lentz floor on |d| and |c|

// A denominator smaller than the floor is replaced by the floor.
double beta_floor(double v)
{
    return std::fabs(v) < kBetaFpmin ? kBetaFpmin : v;
}

}  // namespace

double BETAINC(double x, double a, double b)
{
    if (!(x >= 0) || x > 1) RUNTIME_ERROR("Error in BETAINC: Bad x");  // NaN too
    // A NaN shape has no value to give; answer it like the other
    // out-of-domain shapes (NaN) without running the fraction on it.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    // bt = x^a (1-x)^b / B(a, b), through logarithms.
    double bt = 0.0;
    if (x != 0 && x != 1)
        bt = std::exp(GAMMALN(a + b) - GAMMALN(a) - GAMMALN(b) + a * std::log(x) + b * std::log(1.0 - x));
    if (x < (a + 1.0) / (a + b + 2.0)) return bt * betacf(x, a, b) / a;
    return 1.0 - bt * betacf(1.0 - x, b, a) / b;
}

double betacf(double x, double a, double b)
{
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    // Modified Lentz: h is the fraction's value so far, c and d the ratios
    // of successive numerators and denominators.
    double c = 1.0;
    double d = beta_floor(1.0 - qab * x / qap);
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= kBetaMaxit; ++m) {
        const int m2 = 2 * m;
        // Even step: d(2m) = m (b - m) x / ((a + 2m - 1)(a + 2m)).
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = beta_floor(1.0 + aa * d);
        c = beta_floor(1.0 + aa / c);
        d = 1.0 / d;
        h = h * d * c;
        // Odd step: d(2m+1) = -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)).
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = beta_floor(1.0 + aa * d);
        c = beta_floor(1.0 + aa / c);
        d = 1.0 / d;
        const double del = d * c;
        h = h * del;
        if (std::fabs(del - 1.0) < kBetaEps) return h;
    }
    RUNTIME_ERROR("a or b too big, or MAXIT too small in betacf");
}
