// The converged point of the added sections (converge.h): Newton's
// iterations continued from the estimation's b_new on the same view of the
// rows, with the estimation's own sums.
#include "driver/converge.h"

#include <cmath>
#include <vector>

#include "algebra/algebra.h"
#include "driver/classes.h"
#include "driver/remedies.h"
#include "driver/rows.h"
#include "driver/sums.h"

namespace {

// The inverse of the symmetric matrix H (p x p, lower triangle packed in
// h) into V; false when H is not finite or not positive definite.
bool converge_inverse(const double* h_packed, int p, DMatrix H, DMatrix V)
{
    std::vector<double> h(h_packed, h_packed + p * (p + 1) / 2 + 1);
    for (int i = 1; i <= p; ++i) {
        const double* row = driver_packed_row(h.data(), i);
        for (int j = 1; j <= i; ++j) {
            if (!std::isfinite(row[j])) return false;
            H[i][j] = H[j][i] = row[j];
        }
    }
    if (CHOL_INV_FLAG(H, p, V) == 0) return false;
    for (int j = 1; j <= p; ++j)
        if (!(V[j][j] > 0.0) || !std::isfinite(V[j][j])) return false;
    return true;
}

}  // namespace

bool converge_wanted(const RunSettings* s)
{
    return s->stats != 0 || s->plot != 0 || s->margins != 0 || !s->tests.empty() || s->predict != 0 ||
           s->ci_profile != 0 || s->diag != 0 || s->vcov != 0 || !s->lincoms.empty() || s->se_robust != 0;
}

void converge_view(const RegressorView* v, Fit* fit)
{
    const int m = v->o->m, p = v->p;
    if (fit->b_star == nullptr) fit->b_star = VECTOR(1, p);
    if (fit->V_star == nullptr) fit->V_star = MATRIX(1, p, 1, p);
    DVector b = VECTOR(1, p), g = VECTOR(1, p), step = VECTOR(1, p);
    DVector h = VECTOR(1, p * (p + 1) / 2);
    DMatrix H = MATRIX(1, p, 1, p), V = MATRIX(1, p, 1, p);
    std::vector<double> e(static_cast<std::size_t>(m) + 1);
    COPY_V(fit->b_new, p, b);
    COPY_V(fit->b_new, p, fit->b_star);
    COPYM(fit->V_rep, p, p, fit->V_star);
    double LL = sums_log_likelihood(v->o->X, m, p, b, e.data(), v->keep);
    fit->LL_star = LL;
    fit->star = kStarNotReached;
    // Passes 0..kConvergePasses: at most kConvergePasses steps past b_new,
    // the last pass only to see that its step is negligible.
    for (int pass = 0; pass <= kConvergePasses; ++pass) {
        ZERO_V(g, p);
        ZERO_V(h, p * (p + 1) / 2);
        sums_gradient_information(v->o->X, m, p, e.data(), g, h, v->keep);
        if (!converge_inverse(h, p, H, V)) break;
        if (pass == 0) COPYM(V, p, p, fit->V_star);  // the fallback: b_new with its own information
        MULT_MV(V, p, p, g, step);
        bool negligible = true;
        for (int j = 1; j <= p; ++j)
            negligible = negligible && std::fabs(step[j]) <= kConvergeStep * std::sqrt(V[j][j]);
        if (negligible) {
            // The negligible step is taken too: b + step is the maximum to
            // about the square of the step. The log-likelihood and the
            // inverse information are formed there once more, so that what
            // is derived from V (leverages, DFBETA) belongs to b_star to
            // the last digits too.
            ADD_V(b, p, step, b);
            COPY_V(b, p, fit->b_star);
            COPYM(V, p, p, fit->V_star);
            fit->LL_star = LL;
            fit->star = kStarConverged;
            const double LL_at = sums_log_likelihood(v->o->X, m, p, b, e.data(), v->keep);
            ZERO_V(g, p);
            ZERO_V(h, p * (p + 1) / 2);
            sums_gradient_information(v->o->X, m, p, e.data(), g, h, v->keep);
            if (!std::isnan(LL_at) && converge_inverse(h, p, H, V)) {
                COPYM(V, p, p, fit->V_star);
                fit->LL_star = LL_at;
            }
            break;
        }
        if (pass == kConvergePasses) break;
        ADD_V(b, p, step, b);
        LL = sums_log_likelihood(v->o->X, m, p, b, e.data(), v->keep);
        if (std::isnan(LL)) break;
    }
    FREE_MATRIX(V, 1, p, 1, p);
    FREE_MATRIX(H, 1, p, 1, p);
    FREE_VECTOR(h, 1, p * (p + 1) / 2);
    FREE_VECTOR(step, 1, p);
    FREE_VECTOR(g, 1, p);
    FREE_VECTOR(b, 1, p);
}

namespace {

// b_star = b_new with the inverse information there in the fit's units
// (the information of the columns x_j unit_j) and the log-likelihood there,
// on the rows as given: the point of separated data, where no step is taken.
void converge_at_b_new(const Observations* o, Fit* fit)
{
    const int m = o->m, p = o->p;
    COPY_V(fit->b_new, p, fit->b_star);
    std::vector<double> h(static_cast<std::size_t>(p * (p + 1) / 2) + 1, 0.0), x(static_cast<std::size_t>(p) + 1);
    double LL = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double* row = OBS_ROW(o, k);
        const double eta = driver_eta(fit->b_new, row, p);
        const double e = std::exp(eta), P = driver_probability(e);
        LL += driver_log_term(eta, e, P, OBS_Y(o, k));
        const double w = P / (e + 1.0);
        // In the columns of the fit's covariance matrices (units.h: scaled,
        // and centred where the working copy was).
        for (int i = 1; i <= p; ++i) {
            const double centred = i == 1 || fit->shift.empty() ? row[i] : row[i] - fit->shift[i];
            x[static_cast<std::size_t>(i)] = centred * fit->unit[i];
        }
        for (int i = 1; i <= p; ++i) {
            double* packed = driver_packed_row(h.data(), i);
            const double xi = x[static_cast<std::size_t>(i)];
            for (int j = 1; j <= i; ++j) packed[j] += xi * x[static_cast<std::size_t>(j)] * w;
        }
    }
    fit->LL_star = LL;
    DMatrix H = MATRIX(1, p, 1, p), V = MATRIX(1, p, 1, p);
    if (converge_inverse(h.data(), p, H, V)) COPYM(V, p, p, fit->V_star);
    FREE_MATRIX(V, 1, p, 1, p);
    FREE_MATRIX(H, 1, p, 1, p);
}

}  // namespace

void converge_settle(const Observations* o, Fit* fit)
{
    if (fit->star == kStarNone) return;
    const int m = o->m, p = o->p;
    bool diverging = false;
    for (int j = 1; j <= p; ++j) diverging = diverging || driver_diverges(fit, j);
    if (diverging) {
        converge_at_b_new(o, fit);
        fit->star = kStarSeparated;
    }
    if (fit->prob_star == nullptr) fit->prob_star = VECTOR(1, m);
    double squares = 0.0;
    bool numbers = true;
    for (int k = 1; k <= m; ++k) {
        const double P = driver_probability(std::exp(driver_eta(fit->b_star, OBS_ROW(o, k), p)));
        const double y = OBS_Y(o, k) ? 1.0 : 0.0;
        squares += (P - y) * (P - y);
        numbers = numbers && !std::isnan(P);
        fit->prob_star[k] = P;
    }
    fit->brier_star = squares / m;
    fit->all_numbers_star = numbers;
}

double converge_distance(const Fit* fit)
{
    if (fit->star == kStarNone) return 0.0;
    double largest = 0.0;
    for (int j = 1; j <= fit->p; ++j) {
        const double d = std::fabs(fit->b_rep[j] - fit->b_star[j]) / FIT_SD(fit, fit->V_star, j);
        if (d > largest || std::isnan(d)) largest = d;
    }
    return largest;
}

FitPoint fit_point(const Fit* fit)
{
    if (fit->star == kStarNone) return FitPoint{fit->b_rep, fit->V_rep, fit->LL_rep, fit->prob};
    return FitPoint{fit->b_star, fit->V_robust != nullptr ? fit->V_robust : fit->V_star, fit->LL_star, fit->prob_star};
}

Fit fit_star_view(const Observations* o, Fit* fit)
{
    FIT_BY_CLASS(o, fit);
    Fit view = *fit;
    if (fit->star == kStarNone) return view;
    if (fit->by_class_star == nullptr)
        fit->by_class_star = driver_by_class(o, fit->prob_star, fit->n1, fit->all_numbers_star);
    view.prob = fit->prob_star;
    view.by_class = fit->by_class_star;
    view.ones = fit->by_class_star;
    view.zeros = fit->by_class_star + fit->n1;
    view.brier = fit->brier_star;
    view.all_numbers = fit->all_numbers_star;
    return view;
}
