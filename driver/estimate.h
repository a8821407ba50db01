// The estimation's own limit, for the phase and for the tests that lower
// it. Private to driver/.
#ifndef DRIVER_ESTIMATE_H
#define DRIVER_ESTIMATE_H

#include <string>

#include "driver/driver.h"

// Iterations run at most this many times; the last one that does not
// converge stops the run.
constexpr int kMaxIterations = 501;

// ESTIMATE_LOGIT with a limit of max_iterations: iteration max_iterations,
// if it does not converge, is the stop "Not Converged\n" after the log lines
// 1 .. max_iterations - 1.
DriverStatus estimate_run(const Observations* o, const RunSettings* s, Fit* fit, int max_iterations);

// A view of the observations with some of their regressors: regressor i
// (1..p) of the view is regressor keep[i] of the observation rows and
// keep[p + 1] = o->p + 1 the place of their choice (keep null: all of them,
// p = o->p). The rows are read where they are (the sums take them panel by
// panel, as for the main fit); no copy of the matrix is made. A quiet view's
// fit writes no log.
struct RegressorView {
    const Observations* o;
    int p;
    const int* keep;
    bool quiet;
};

// The result of a refit: the log-likelihood at its converged point (as
// LL_star of the main fit, converge.h; at b_new when the continuation did
// not converge), or, when it failed, a short reason.
struct Refit {
    bool ok = true;
    double LL = 0.0;
    bool converged = true;  // the continuation reached a negligible step
    std::string failure;  // "collinear regressors", "not converged", ...
};

// The model of the regressors keep[1..q] of the observations fitted again by
// the estimation's Newton-Raphson iterations, from b = 0, and continued as
// the main fit's converged point is (converge_view), quietly (no log, no
// stop: a failure is returned in the result), on the working copy of
// units.h where the fit of every regressor would use one (centred only with
// the intercept kept), so that its verdict is as free of units and origins.
// q = 0 is the model with no coefficient, LL = m ln 0.5.
Refit estimate_refit(const Observations* o, const RunSettings* s, const int* keep, int q);

#endif  // DRIVER_ESTIMATE_H
