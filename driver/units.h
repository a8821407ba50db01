// The estimation free of the regressors' units: a working copy of the
// observations whose regressor columns are scaled by powers of two (and,
// where the raw columns look collinear only because of a large origin, the
// covariates centred at their means), and the map of its estimates back to
// the columns as given. Private to driver/.
//
// Scaling a column by a power of two changes no bit of the arithmetic while
// nothing under- or overflows: the estimates of the copy are those of the
// raw columns times the same powers. So the copy is made only where some
// column's largest absolute value lies outside [2^-100, 2^100], or where a
// covariate stands so far from its origin that the columns as given lose
// the digits of its spread, and every other run computes exactly what it
// always did.
#ifndef DRIVER_UNITS_H
#define DRIVER_UNITS_H

#include <vector>

#include "driver/driver.h"

// The working copy: column j (1..p) of the copy is (x_j - shift[j]) * scale[j].
struct UnitsCopy {
    bool active = false;         // a copy was made (view points into it)
    bool centred = false;        // the covariates are centred (shift[j] != 0 possible)
    std::vector<double> shift;   // 1..p; 0 for the intercept and every column when not centred
    std::vector<double> scale;   // 1..p; powers of two
    DMatrix X = nullptr;
    int m = 0, p = 0;
};

// Is a working copy needed: does some regressor column's largest absolute
// value lie outside [2^-100, 2^100] (zero columns aside), or (centre, only
// with an intercept) does some covariate stand far from its origin (its
// values within 2^-10 of their size from one another)? One pass over the
// rows.
bool units_needed(const Observations* o, bool* centre);

// Make the copy of o's rows into t and a view of it (view: o with X the
// copy); centre: centre every covariate at its mean (only with an
// intercept). Release with units_release.
void units_make(const Observations* o, bool centre, UnitsCopy* t, Observations* view);

// The fit's b_rep and b_new (b_star where made) of the copy mapped back to
// the columns as given: b_j = scale_j b'_j for each covariate and the
// intercept b_1 = scale_1 b'_1 - sum_j shift_j b_j; the covariance matrices
// (V_rep, V_star) kept as the copy's, with fit->unit = scale and, when
// centred, fit->shift = shift (driver.h).
void units_map_back(const UnitsCopy& t, Fit* fit);

void units_release(UnitsCopy* t);

#endif  // DRIVER_UNITS_H
