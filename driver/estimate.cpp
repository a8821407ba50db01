// Newton-Raphson estimation of the binary logit model
//   P(y = 1 | x) = exp(x'b) / (exp(x'b) + 1),
//   LL(b) = sum_k [y_k ln P_k + (1 - y_k) ln(1 - P_k)],
//   g(b) = sum_k (y_k - P_k) x_k,   H(b) = sum_k P_k (1 - P_k) x_k x_k',
//   b_new = b + H^-1 g,
// from b = 0, until |LL(b_new) - LL(b)| <= 0.0001.
//
// No result is a failure dressed as success: P and the log-likelihood terms
// take their limits where exp overflows or P rounds to 0 or 1 (every finite
// value is the plain formula's); an information matrix that is not finite or
// not safely positive definite, and a log-likelihood that is not a number,
// stop the run with a message naming the cause.
//
// LOGIT_CONTRIB states one row's terms literally; the sums of the main loop
// (sums.h) form exactly the same floating-point values without the per-row
// copies and full outer products (a test holds the two to the same bits; data
// of more than one block of rows is summed block by block): x is read in
// place from the observation row, and only the lower triangle of x x' is
// accumulated (x_i x_j and x_j x_i are the same product, so the upper
// triangle is a copy), in a packed vector allocated once. The log-likelihood pass of
// iteration t evaluates exp(x'b_new) for every row, and iteration t + 1
// starts from b = b_new: those values are kept (one double per row) and
// reused instead of being computed a second time; after the converging
// iteration they are the classification's exponentials.
//
// Reads Observations and RunSettings; writes the Fit, and the iteration log
// on the screen and in the output file.
#include "driver/estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "algebra/algebra.h"
#include "driver/classes.h"
#include "driver/converge.h"
#include "driver/memory.h"
#include "driver/report.h"
#include "driver/rows.h"
#include "driver/status.h"
#include "driver/sums.h"
#include "driver/units.h"
#include "driver/warnings.h"

namespace {

// Convergence: largest change of the log-likelihood that ends the iterations.
constexpr double kTolerance = 0.0001;
// A Cholesky pivot of the information matrix at or below this share of its
// diagonal element counts as zero (see estimate_check_information).
constexpr double kNegligiblePivot = 1e-10;

}  // namespace

void COPY_ROW_V(DMatrix X, int k, int first, int last, DVector x)
{
    for (int i = 1; i <= last - first + 1; ++i) x[i] = X[k][first + i - 1];
}

void LOGIT_CONTRIB(DMatrix X, int k, int first, int last, DVector x, DVector b, int p, double* P,
                   DVector g, DMatrix H)
{
    COPY_ROW_V(X, k, first, last, x);
    const double eta = DOT_V(b, p, x);
    const double e = std::exp(eta);
    *P = driver_probability(e);
    // g = (y - P) x, with y = 1 only for a choice of exactly 1.0.
    COPY_V(x, p, g);
    SCALE_V(g, p, -*P);
    if (X[k][last + 1] == 1.0) ADD_V(g, p, x, g);
    // H = P (1 - P) x x', the factor written P / (e + 1).
    OUTER_V(x, p, x, H);
    SCALEM(H, p, p, *P / (e + 1.0));
}

namespace {

// The working storage of the iterations, allocated once; released before the
// loop returns or stops the run.
struct Work {
    int p;
    DVector b, g_sum, step;
    DVector h_sum;   // lower triangle of H_sum, packed
    DVector pivots;  // square roots of the Cholesky pivots of H_sum
    DMatrix H_sum, V, factor;
};

void work_make(Work* w, int p)
{
    w->p = p;
    w->b = VECTOR(1, p);
    w->g_sum = VECTOR(1, p);
    w->step = VECTOR(1, p);
    w->h_sum = VECTOR(1, p * (p + 1) / 2);
    w->pivots = VECTOR(1, p);
    w->H_sum = MATRIX(1, p, 1, p);
    w->V = MATRIX(1, p, 1, p);
    w->factor = MATRIX(1, p, 1, p);
}

void work_release(Work* w)
{
    const int p = w->p;
    FREE_MATRIX(w->factor, 1, p, 1, p);
    FREE_MATRIX(w->V, 1, p, 1, p);
    FREE_MATRIX(w->H_sum, 1, p, 1, p);
    FREE_VECTOR(w->pivots, 1, p);
    FREE_VECTOR(w->h_sum, 1, p * (p + 1) / 2);
    FREE_VECTOR(w->step, 1, p);
    FREE_VECTOR(w->g_sum, 1, p);
    FREE_VECTOR(w->b, 1, p);
}

// Why the information matrix was refused.
enum class Cause { kNone, kZero, kCollinear, kSeparated };

// Regressor i of the view as the observations number it.
int view_regressor(const RegressorView* v, int i)
{
    return v->keep == nullptr ? i : v->keep[i];
}

// Is the information matrix H_sum of iteration t fit to be inverted? It must
// be finite, and every Cholesky pivot (A(j, j) less the squares of row j of
// L before it) must be positive and not negligible against A(j, j): their
// ratio is 1 - R_j^2, R_j^2 the weighted share of regressor j explained by
// the regressors before it. An exact collinearity in decimal data leaves a
// ratio of rounding size (about 1e-16, of either sign); regressors of real
// data sets, badly scaled ones included, stay above 1e-5. 1e-10 lies between
// (a standard deviation inflated by 1e5 says nothing either). Otherwise the
// run stops with a message naming the regressor.
DriverStatus estimate_check_information(Work* w, const RegressorView* v, const RunSettings* s, int t,
                                        Cause* cause)
{
    const int p = w->p;
    for (int i = 1; i <= p; ++i) {
        const double* h = driver_packed_row(w->h_sum, i);
        for (int j = 1; j <= i; ++j) {
            if (std::isfinite(h[j])) continue;
            // A non-finite sum comes from a square that overflows: the
            // regressor with a non-finite diagonal is the one to name.
            int culprit = i;
            for (int k = p; k >= 1; --k)
                if (!std::isfinite(driver_packed_row(w->h_sum, k)[k])) culprit = k;
            return driver_fail("The values of %s are too large: the sums of the information matrix overflow;"
                               " rescale that column\n", driver_regressor_name(v->o, s, view_regressor(v, culprit)).c_str());
        }
    }
    COPYM(w->H_sum, p, p, w->factor);
    CHOLDC_FLAG(w->factor, p, w->pivots);
    for (int j = 1; j <= p; ++j) {
        const double diagonal = w->H_sum[j][j];
        // Not "<=": a NaN pivot (a negative one's square root) fails as well.
        if (w->pivots[j] * w->pivots[j] > kNegligiblePivot * diagonal && diagonal > 0.0) continue;
        const std::string name = driver_regressor_name(v->o, s, view_regressor(v, j));
        *cause = t > 1 ? Cause::kSeparated : diagonal == 0.0 ? Cause::kZero : Cause::kCollinear;
        if (t > 1)
            return driver_fail("The information matrix is not positive definite at iteration %d (%s): the"
                               " fitted probabilities have gone to 0 or 1, so the data are separated and the"
                               " estimates do not exist\n", t, name.c_str());
        if (diagonal == 0.0)
            return driver_fail("Collinear regressors: %s is 0 in every selected row\n", name.c_str());
        return driver_fail("Collinear regressors: %s is (nearly) a linear combination of the regressors before"
                           " it; drop one of them from COV\n", name.c_str());
    }
    return {};
}

}  // namespace

namespace {

// Gradient and information at b, summed over the rows in order, into the
// packed h_sum and its full copy H_sum. Row k's regressors are
// X[k][2..p + 1], that is x[1..p] with x = X[k] + 1, and its choice
// X[k][p + 2] = x[p + 1]; a refit's are those its view keeps.
void estimate_sums(const RegressorView* v, const double* e_at_b, Work* w)
{
    const int m = v->o->m, p = v->p;
    ZERO_V(w->g_sum, p);
    ZERO_V(w->h_sum, p * (p + 1) / 2);
    ZEROM(w->H_sum, p, p);
    sums_gradient_information(v->o->X, m, p, e_at_b, w->g_sum, w->h_sum, v->keep);
    for (int i = 1; i <= p; ++i) {
        const double* h = driver_packed_row(w->h_sum, i);
        for (int j = 1; j <= i; ++j) w->H_sum[i][j] = w->H_sum[j][i] = h[j];
    }
}

// The log-likelihood at b_new; e_at_b[k] becomes exp(x_k'b_new), the next
// iteration's exponentials at its b, or the classification's.
double estimate_log_likelihood(const RegressorView* v, const double* b_new, double* e_at_b)
{
    return sums_log_likelihood(v->o->X, v->o->m, v->p, b_new, e_at_b, v->keep);
}

// The iterations, from b = 0, into fit; fit->prob holds the exponentials
// of the rows at the current b. A quiet view (a refit) writes no log; the
// log's head is written once iteration 1's information matrix is accepted,
// or with its stop. *cause says why a matrix was refused (kNone when none
// was); with retry a collinearity at iteration 1 returns at once, before
// the head.
DriverStatus estimate_iterate(const RegressorView* v, const RunSettings* s, Fit* fit, int max_iterations,
                              Work* w, bool retry, Cause* cause)
{
    const int m = v->o->m, p = v->p;
    DVector b = w->b, e_at_b = fit->prob;
    ZERO_V(b, p);
    // exp(0 x) = 1 for every finite x; on the sums' threads, which share the
    // first writes to fresh pages.
    sums_each_block(m, [e_at_b](int, int first, int last) { std::fill(e_at_b + first, e_at_b + last + 1, 1.0); });
    double LL = m * std::log(0.5);                   // every P is 0.5 at b = 0

    *cause = Cause::kNone;
    DriverStatus status;
    for (int t = 1; status.ok; ++t) {
        ZERO_V(fit->b_new, p);
        const double LL_prev = LL;
        estimate_sums(v, e_at_b, w);
        status = estimate_check_information(w, v, s, t, cause);
        if (t == 1 && retry && *cause == Cause::kCollinear) return status;
        if (t == 1 && !v->quiet) {
            const DriverStatus head = report_log_head(s);
            if (!head.ok) return head;
        }
        if (!status.ok) break;
        CHOL_INV(w->H_sum, p, w->V);
        MULT_MV(w->V, p, p, w->g_sum, w->step);
        ADD_V(b, p, w->step, fit->b_new);
        LL = estimate_log_likelihood(v, fit->b_new, e_at_b);

        // Converged: the reported point is b, where this iteration started.
        const double change = std::fabs(LL - LL_prev);
        if (std::isnan(change))
            return driver_fail("The log-likelihood at iteration %d is not a number; the estimation cannot"
                               " go on\n", t);
        if (change <= kTolerance) {
            fit->LL_rep = LL_prev;
            COPY_V(b, p, fit->b_rep);
            COPYM(w->V, p, p, fit->V_rep);
            if (!v->quiet) std::printf("\n  Convergence Reached\n");
            fit->iterations = t - 1;
            return {};
        }
        COPY_V(fit->b_new, p, b);
        COPY_V(fit->b_new, p, fit->b_rep);
        if (t >= max_iterations) return driver_fail("Not Converged\n");
        if (!v->quiet) status = report_log_line(s, t, LL);  // LL_rep = LL
    }
    return status;
}

// The fit of a view into fit (made here; the caller releases it).
DriverStatus estimate_view(const RegressorView* v, const RunSettings* s, Fit* fit, int max_iterations, bool retry,
                           Cause* cause)
{
    fit_make(fit, v->o->m, v->p);
    PageReadier readier(&fit->prob[1], &fit->prob[v->o->m] + 1);
    Work w;
    work_make(&w, v->p);
    DriverStatus status = estimate_iterate(v, s, fit, max_iterations, &w, retry, cause);
    work_release(&w);
    readier.finish();
    return status;
}

// The fit of a view (all regressors, or a refit's), on the columns as given
// or on the working copy of units.h: scaled by powers of two where a
// column's size would under- or overflow the sums, centred where a covariate
// stands far from its origin, and centred too where the columns as given
// look collinear (the fit is then made again on the centred copy, which
// decides). Centring keeps the model only with the intercept in it.
DriverStatus estimate_units(RegressorView all, const RunSettings* s, Fit* fit, int max_iterations, Cause* cause)
{
    const Observations* o = all.o;
    UnitsCopy copy;
    Observations view;
    const bool constant = o->intercept != 0 && (all.keep == nullptr || all.keep[1] == 1);
    bool centre = false;
    if (units_needed(o, &centre)) {
        units_make(o, centre && constant, &copy, &view);
        all.o = &view;
    }
    const bool retry = constant && all.p > 1 && !copy.centred;
    DriverStatus status = estimate_view(&all, s, fit, max_iterations, retry, cause);
    if (retry && *cause == Cause::kCollinear) {
        const DriverStatus as_given = status;
        RELEASE_FIT(fit);
        units_release(&copy);
        units_make(o, true, &copy, &view);
        all.o = &view;
        status = estimate_view(&all, s, fit, max_iterations, false, cause);
        // Collinear also when centred (a constant column becomes 0): the
        // stop names the columns as given.
        if (*cause == Cause::kZero || *cause == Cause::kCollinear) status = as_given;
    }
    // The converged point on the same rows and units: for the fit of every
    // regressor when a section reads it, always for a refit.
    if (status.ok && (all.keep != nullptr || converge_wanted(s))) converge_view(&all, fit);
    if (status.ok && all.keep == nullptr) units_map_back(copy, fit);
    units_release(&copy);
    return status;
}

}  // namespace

DriverStatus estimate_run(const Observations* o, const RunSettings* s, Fit* fit, int max_iterations)
{
    Cause cause = Cause::kNone;
    DriverStatus status = estimate_units({o, o->p, nullptr, false}, s, fit, max_iterations, &cause);
    fit->stopped_separated = cause == Cause::kSeparated;
    if (!status.ok) return status;
    fit->cut = s->cut;
    fit_classify(o, fit);
    if (s->cut_best) fit_classify_best(o, fit);
    const std::string separating = warnings_separating_covariates(o, s);
    fit_check_separation(o, fit, false, !separating.empty());
    fit->warnings = fit_warnings_with(o, fit, s, separating) + fit_digit_warnings(o, fit, s);
    converge_settle(o, fit);
    return status;
}

Refit estimate_refit(const Observations* o, const RunSettings* s, const int* keep, int q)
{
    Refit r;
    if (q == 0) {  // no coefficient: every P is 0.5
        r.LL = o->m * std::log(0.5);
        return r;
    }
    // The view's columns and, after them, the choice's.
    std::vector<int> columns(keep, keep + q + 1);
    columns.push_back(o->p + 1);
    const RegressorView view = {o, q, columns.data(), true};
    Fit fit;
    Cause cause = Cause::kNone;
    const DriverStatus status = estimate_units(view, s, &fit, kMaxIterations, &cause);
    r.LL = fit.LL_star;
    r.converged = fit.star == kStarConverged;
    RELEASE_FIT(&fit);
    if (status.ok) return r;
    r.ok = false;
    const std::string& m = status.message;
    r.failure = m.compare(0, 10, "Collinear ") == 0 ? "collinear regressors"
                : m.compare(0, 13, "Not Converged") == 0 ? "not converged"
                : m.compare(0, 16, "The information ") == 0 ? "separated: the estimates do not exist"
                : "failed";
    return r;
}

DriverStatus ESTIMATE_LOGIT(const Observations* o, const RunSettings* s, Fit* fit)
{
    return estimate_run(o, s, fit, kMaxIterations);
}
