// The working copy of the observations with columns scaled by powers of two
// and, where needed, centred; the map of the estimates back (units.h).
#include "driver/units.h"

#include <cmath>

#include "driver/sums.h"

namespace {

// Columns whose largest absolute value lies inside [2^kLowest, 2^kHighest]
// are used as they are.
constexpr int kLowest = -100, kHighest = 100;
// A covariate whose spread (largest less smallest value) is below 2^-10 of
// its largest absolute value stands far from its origin: the information
// matrix of the columns as given then loses twice as many digits as the
// spread is small (its Cholesky pivot of that column is about
// (spread / size)^2 of its diagonal), so the copy is centred.
constexpr int kFarOrigin = 10;

// The smallest and largest value of every regressor column, 1..p: of each
// block of rows on the sums' threads, then of the blocks in order.
struct UnitsRange {
    std::vector<double> low, high;
};

UnitsRange units_range(const Observations* o)
{
    const int p = o->p;
    const std::size_t size = static_cast<std::size_t>(p) + 1;
    const std::size_t count = static_cast<std::size_t>(sums_block_count(o->m));
    std::vector<double> lows(size * count, HUGE_VAL), highs(size * count, -HUGE_VAL);
    // Comparisons pass a NaN by, as fmin and fmax would.
    auto lower = [](double v, double at) { return v < at ? v : at; };
    auto higher = [](double v, double at) { return v > at ? v : at; };
    sums_each_block(o->m, [&](int block, int first, int last) {
        double* low = &lows[size * static_cast<std::size_t>(block)];
        double* high = &highs[size * static_cast<std::size_t>(block)];
        for (int k = first; k <= last; ++k) {
            const double* x = OBS_ROW(o, k);
            for (int j = 1; j <= p; ++j) {
                low[j] = lower(x[j], low[j]);
                high[j] = higher(x[j], high[j]);
            }
        }
    });
    UnitsRange r{std::vector<double>(size, HUGE_VAL), std::vector<double>(size, -HUGE_VAL)};
    for (std::size_t at = 0; at < lows.size(); at += size)
        for (int j = 1; j <= p; ++j) {
            r.low[j] = lower(lows[at + j], r.low[j]);
            r.high[j] = higher(highs[at + j], r.high[j]);
        }
    return r;
}

// 2^-e with e the exponent of v (v * 2^-e in [1, 2)); 1 for 0.
double units_power(double v)
{
    return v == 0.0 ? 1.0 : std::ldexp(1.0, -std::ilogb(v));
}

}  // namespace

bool units_needed(const Observations* o, bool* centre)
{
    *centre = false;
    if (o->m < 1) return false;
    const UnitsRange r = units_range(o);
    bool needed = false;
    for (int j = 1; j <= o->p; ++j) {
        const double v = std::fmax(std::fabs(r.low[j]), std::fabs(r.high[j]));
        if (v != 0.0 && (std::ilogb(v) < kLowest || std::ilogb(v) > kHighest)) needed = true;
        // A covariate whose values all lie within 2^-kFarOrigin of their
        // size from one another (not a constant column: that is collinear
        // with the intercept wherever it stands).
        const double spread = r.high[j] - r.low[j];
        if (o->intercept != 0 && j > 1 && spread > 0.0 && spread < std::ldexp(v, -kFarOrigin)) *centre = true;
    }
    return needed || *centre;
}

void units_make(const Observations* o, bool centre, UnitsCopy* t, Observations* view)
{
    const int m = o->m, p = o->p;
    t->active = true;
    t->centred = centre && o->intercept != 0;
    t->m = m;
    t->p = p;
    t->shift.assign(static_cast<std::size_t>(p) + 1, 0.0);
    t->scale.assign(static_cast<std::size_t>(p) + 1, 1.0);
    // A constant column is left as it is: centred it would be 0, and its
    // collinearity with the intercept is said as for the columns as given.
    for (int j = 1 + o->intercept; t->centred && j <= p; ++j) {
        double sum = 0.0;
        bool constant = true;
        for (int k = 1; k <= m; ++k) {
            sum += OBS_ROW(o, k)[j];
            constant = constant && OBS_ROW(o, k)[j] == OBS_ROW(o, 1)[j];
        }
        t->shift[j] = constant ? 0.0 : sum / m;
    }
    t->X = MATRIX(1, m, 1, p + 2);
    for (int k = 1; k <= m; ++k) {
        const double* x = OBS_ROW(o, k);
        t->X[k][1] = OBS_ID(o, k);
        t->X[k][p + 2] = x[p + 1];
        for (int j = 1; j <= p; ++j) t->X[k][j + 1] = x[j] - t->shift[j];
    }
    for (int j = 1; j <= p; ++j) {
        double largest = 0.0;
        for (int k = 1; k <= m; ++k) largest = std::fmax(largest, std::fabs(t->X[k][j + 1]));
        t->scale[j] = units_power(largest);
        for (int k = 1; k <= m; ++k) t->X[k][j + 1] *= t->scale[j];
    }
    *view = *o;
    view->X = t->X;
    view->block_rows = 0;
    view->selected = nullptr;
    view->ids.clear();  // the estimation reads the regressors, the choice and the labels only
    view->lines.clear();
}

void units_map_back(const UnitsCopy& t, Fit* fit)
{
    if (!t.active) return;
    const int p = t.p;
    // b = T b' with T = D S: D = diag(scale) and S the identity but for row 1
    // (the intercept, when centred), which takes -shift_j scale_j / scale_1.
    // The covariance T V' T' is kept as V' with unit = scale (and shift, when
    // centred), so that no element of it under- or overflows for a column's
    // units alone, nor loses the digits of a column's distance from its
    // origin.
    std::vector<std::vector<double>> S(p + 1, std::vector<double>(p + 1, 0.0));
    for (int j = 1; j <= p; ++j) {
        S[j][j] = 1.0;
        if (t.centred && j > 1) S[1][j] = -t.shift[j] * t.scale[j] / t.scale[1];
    }
    auto apply = [&](DVector b) {
        std::vector<double> mapped(p + 1, 0.0);
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= p; ++j) mapped[i] += S[i][j] * b[j];
        for (int i = 1; i <= p; ++i) b[i] = mapped[i] * t.scale[i];
    };
    apply(fit->b_rep);
    apply(fit->b_new);
    if (fit->b_star != nullptr) apply(fit->b_star);
    for (int j = 1; j <= p; ++j) fit->unit[j] = t.scale[j];
    if (t.centred) fit->shift = t.shift;
}

void units_release(UnitsCopy* t)
{
    if (t->X != nullptr) FREE_MATRIX(t->X, 1, t->m, 1, t->p + 2);
    *t = UnitsCopy{};
}
