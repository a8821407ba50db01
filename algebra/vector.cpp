// Vector operations on ranged DVectors over elements 1..n: fills, copies,
// element-wise arithmetic and functions, reductions, dot and outer products.
// Sums run in index order from 0, so results do not depend on the build.
// PROD_V multiplies through logarithms (sign and Σ ln|v[i]|), so that long
// products of large or small factors do not overflow on the way; MEAN_V
// takes a second pass that folds the rounding error of the first into the
// result.
#include "algebra/algebra.h"

#include <cmath>
#include <limits>

void ZERO_V(DVector v, int n)
{
    for (int i = 1; i <= n; ++i) v[i] = 0.0;
}

void ONES_V(DVector v, int n)
{
    for (int i = 1; i <= n; ++i) v[i] = 1.0;
}

void COPY_V(DVector a, int n, DVector b)
{
    for (int i = 1; i <= n; ++i) b[i] = a[i];
}

double SUM_V(DVector v, int n)
{
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += v[i];
    return sum;
}

double PROD_V(DVector v, int n)
{
    // Π v[i] = sign · exp(Σ ln|v[i]|). A zero factor ends the product at once
    // with 0: the logarithms summed so far may exceed what exp can hold
    // (1e300 · 1e300 · 0), and e^s · 0 would then be NaN.
    double sign = 1.0;
    double log_sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (v[i] < 0.0) {
            sign = -sign;
            log_sum += std::log(-v[i]);
        } else if (v[i] == 0.0) {
            return 0.0;
        } else {
            log_sum += std::log(v[i]);
        }
    }
    return std::exp(log_sum) * sign;
}

double MEAN_V(DVector v, int n)
{
    // Two passes: m = Σ v / n, then m + Σ (v − m) / n. In exact arithmetic the
    // correction is 0; in floating point it carries the first pass's rounding.
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    const double m = SUM_V(v, n) / n;
    double d = 0.0;
    for (int i = 1; i <= n; ++i) d += v[i] - m;
    return m + d / n;
}

double MAX_V(DVector v, int n)
{
    // The largest of no elements is not defined.
    if (n < 1) RUNTIME_ERROR("Error: MAX_V; n must be at least 1");
    double m = v[1];
    for (int i = 1; i <= n; ++i)
        if (v[i] > m) m = v[i];
    return m;
}

double MIN_V(DVector v, int n)
{
    if (n < 1) RUNTIME_ERROR("Error: MIN_V; n must be at least 1");
    double m = v[1];
    for (int i = 1; i <= n; ++i)
        if (v[i] < m) m = v[i];
    return m;
}

void EXP_V(DVector v, int n)
{
    for (int i = 1; i <= n; ++i) v[i] = std::exp(v[i]);
}

void LOG_V(DVector v, int n)
{
    for (int i = 1; i <= n; ++i) {
        if (!(v[i] > 0.0)) RUNTIME_ERROR("Non-Positive quantities in LOG_V()");
        v[i] = std::log(v[i]);
    }
}

void SQRT_V(DVector v, int n)
{
    for (int i = 1; i <= n; ++i) {
        if (!(v[i] > 0.0)) RUNTIME_ERROR("Non-positive quantities in SQRT_V()");
        v[i] = std::sqrt(v[i]);
    }
}

void ADDC_V(DVector v, int n, double x)
{
    for (int i = 1; i <= n; ++i) v[i] = x + v[i];
}

// In the three element-wise binary operations element i is read before it is
// written, so c may be a or b (an accumulator c = a is the common case).
void ADD_V(DVector a, int n, DVector b, DVector c)
{
    for (int i = 1; i <= n; ++i) c[i] = a[i] + b[i];
}

void SUB_V(DVector a, int n, DVector b, DVector c)
{
    for (int i = 1; i <= n; ++i) c[i] = a[i] - b[i];
}

void EMULT_V(DVector a, int n, DVector b, DVector c)
{
    for (int i = 1; i <= n; ++i) c[i] = a[i] * b[i];
}

void SCALE_V(DVector v, int n, double x)
{
    for (int i = 1; i <= n; ++i) v[i] = x * v[i];
}

double DOT_V(DVector a, int n, DVector b)
{
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += a[i] * b[i];
    return sum;
}

void OUTER_V(DVector a, int n, DVector b, DMatrix M)
{
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) M[i][j] = a[i] * b[j];
}
