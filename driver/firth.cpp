// Firth's bias-reduced logit fit: the maximiser of the penalised
// log-likelihood l(b) + 0.5 ln det I(b), its standard errors from I^-1 at
// the estimate, and penalised-likelihood-ratio limits and p-values from the
// profiles of the penalised log-likelihood (see separation.h).
#include <cmath>
#include <cstdio>
#include <string>

#include "driver/likelihood.h"
#include "driver/separation.h"
#include "special/special.h"

namespace {

// Steps of the estimation at most: the scoring steps close in on the
// maximum linearly, the Newton steps that follow when they close in slowly
// quadratically, so that no data set of full rank needs nearly as many.
constexpr int kFirthSteps = 1000;

// Estimations started again from a higher point that a profile found, at
// most.
constexpr int kFirthRestarts = 5;

// A rise of the objective above the estimate's within this share of its
// size is rounding.
constexpr double kValueNoise = 1e-9;

// A p-value below this prints as "<0.0001".
constexpr double kSmallestPrinted = 0.0001;

// The profile at 0 of coefficient j starts where the quadratic
// approximation puts its maximiser, b - b_j C_.j / C_jj.
std::vector<double> zero_start(const LikelihoodModel& model, int j, const std::vector<double>& b,
                               const std::vector<double>& cov)
{
    const int stride = model.p + 1;
    std::vector<double> at_zero = b;
    for (int i = 1; i <= model.p; ++i)
        at_zero[i] -= b[j] * cov[static_cast<std::size_t>(i) * stride + j] / cov[static_cast<std::size_t>(j) * stride + j];
    at_zero[j] = 0.0;
    return at_zero;
}

// The p-values: 2 (top - prof(0)) on chi-square 1, each profile at 0
// maximised from zero_start. A p-value that prints as "<0.0001" need not
// be profiled to the end: where, at the start, the profile even risen by
// ten times what the Newton step foretells and by 1 more stays so low that
// the p-value falls below kSmallestPrinted, the full Newton step is taken;
// where it rose as the quadratic model foretold (by half to twice that) and
// the same bound holds at the point it reached, that bound is the p-value.
// Every other profile is maximised. The first points, then the Newton
// points, of all the coefficients are evaluated together.
void firth_pvalues(const LikelihoodModel& model, const std::vector<double>& b, double top,
                   const std::vector<double>& cov, FirthFit* fit, double* highest, std::vector<double>* highest_b)
{
    *highest = -HUGE_VAL;
    const int p = model.p;
    std::vector<std::vector<double>> starts, nexts(static_cast<std::size_t>(p));
    for (int j = 1; j <= p; ++j) starts.push_back(zero_start(model, j, b, cov));
    std::vector<double> start_value(static_cast<std::size_t>(p)), start_rise(static_cast<std::size_t>(p));
    // erfc(sqrt(statistic / 2)) for the highest the profile might rise to.
    auto bound = [top](double value, double foretold) {
        return ERFC(std::sqrt(std::fmax(0.0, top - (value + 10.0 * foretold + 1.0))));
    };
    auto maximise = [&](int j, std::vector<double>* from, LikelihoodPoint* at) {
        likelihood_maximise_from(model, j, 200, kProfileRise, from, at, nullptr);
        if (at->value > *highest) {
            *highest = at->value;
            *highest_b = *from;
        }
        // The chi-square(1) upper tail: erfc(sqrt(x / 2)).
        fit->pvalue[j - 1] = ERFC(std::sqrt(0.5 * std::fmax(0.0, 2.0 * (top - at->value))));
    };
    std::vector<const std::vector<double>*> bs, confirming;
    std::vector<int> confirming_j;
    for (const std::vector<double>& start : starts) bs.push_back(&start);
    likelihood_at_each(model, bs, [&](std::size_t q, LikelihoodPoint& at) {
        const int j = static_cast<int>(q) + 1;
        start_rise[q] = likelihood_foretold_rise(at, p, j);
        if (std::isfinite(at.value) && bound(at.value, start_rise[q]) < kSmallestPrinted &&
            likelihood_newton_point(at, p, j, starts[q], &nexts[q])) {
            start_value[q] = at.value;
            confirming.push_back(&nexts[q]);
            confirming_j.push_back(j);
            return;
        }
        maximise(j, &starts[q], &at);
    });
    if (confirming.empty()) return;
    likelihood_at_each(model, confirming, [&](std::size_t c, LikelihoodPoint& at) {
        const int j = confirming_j[c];
        const std::size_t q = static_cast<std::size_t>(j - 1);
        const double rose = at.value - start_value[q];
        if (std::isfinite(at.value) && rose >= 0.5 * start_rise[q] && rose <= 2.0 * start_rise[q]) {
            const double p_bound = bound(at.value, likelihood_foretold_rise(at, p, j));
            if (p_bound < kSmallestPrinted) {
                fit->pvalue[j - 1] = p_bound;
                return;
            }
        }
        // From the Newton point where the step rose, else from the start again.
        if (!(rose > 0.0)) likelihood_at(model, starts[q], &at);
        maximise(j, rose > 0.0 ? &nexts[q] : &starts[q], &at);
    });
}

// The estimation from start (1..p) when it is given and the objective is
// higher there than at 0 (where the ordinary fit ran far out along a
// separation, the penalised objective is low and may hold other stationary
// points on the way back), otherwise from 0 (false, fit->why, when the
// objective is not finite there); b and at (out): the estimates and the
// point there.
bool firth_estimate(const LikelihoodModel& model, const double* start, std::vector<double>* b, LikelihoodPoint* at,
                    FirthFit* fit)
{
    b->assign(model.p + 1, 0.0);
    likelihood_at(model, *b, at);
    if (start != nullptr) {
        std::vector<double> from(model.p + 1, 0.0);
        for (int j = 1; j <= model.p; ++j) from[j] = start[j];
        LikelihoodPoint there;
        likelihood_at(model, from, &there);
        if (std::isfinite(there.value) && !(there.value < at->value)) {
            *b = from;
            *at = std::move(there);
        }
    }
    if (!std::isfinite(at->value)) {
        fit->why = "the information matrix is not positive definite: a regressor is 0 in every row or a linear"
                   " combination of the others";
        return false;
    }
    fit->converged = likelihood_maximise_from(model, 0, kFirthSteps, 0.0, b, at, &fit->iterations);
    fit->loglik_penalised = at->value;
    if (!fit->converged) {
        fit->why = "the maximum of the penalised log-likelihood was not reached in " +
                   std::to_string(fit->iterations) + " steps" +
                   (fit->iterations < kFirthSteps ? " (no step along the last direction rose)" : "") +
                   "; please report the data set";
        return false;
    }
    return true;
}

}  // namespace

bool firth_fit(DMatrix X, int m, int p, FirthFit* fit, const double* start, double threshold)
{
    fit->b.assign(p, 0.0);
    fit->se.assign(p, 0.0);
    fit->lower.assign(p, 0.0);
    fit->upper.assign(p, 0.0);
    fit->pvalue.assign(p, 0.0);
    fit->lower_why.assign(p, std::string());
    fit->upper_why.assign(p, std::string());
    fit->not_monotone.assign(p, 0);
    fit->loglik_penalised = 0.0;
    fit->iterations = 0;
    fit->converged = false;
    fit->why.clear();
    if (m < 1 || p < 1) {
        fit->why = "there are no rows or no regressors";
        return false;
    }
    const LikelihoodModel model{X, m, p, true};
    std::vector<double> b(p + 1, 0.0), from, highest_b;
    LikelihoodPoint at;
    std::vector<double> cov;
    // The penalised objective may have more than one maximum: a profile at 0
    // that rises above the estimate's shows a higher one, from which the
    // estimation starts again (up to kFirthRestarts times).
    int steps = 0;
    for (int round = 0;; ++round) {
        if (!firth_estimate(model, round == 0 ? start : from.data(), &b, &at, fit)) return false;
        steps += fit->iterations;
        fit->iterations = steps;
        if (!likelihood_covariance(at, p, &cov)) {
            fit->why = "the information matrix at the estimates is not positive definite";
            return false;
        }
        double highest = -HUGE_VAL;
        firth_pvalues(model, b, fit->loglik_penalised, cov, fit, &highest, &highest_b);
        if (!(highest > fit->loglik_penalised + kValueNoise * (1.0 + std::fabs(fit->loglik_penalised)))) break;
        if (round == kFirthRestarts) {
            fit->why = "the penalised log-likelihood has several maxima, and the highest was not found in " +
                       std::to_string(kFirthRestarts + 1) + " estimations";
            return false;
        }
        from = highest_b;
    }
    const double top = fit->loglik_penalised;
    std::vector<double> lower(p + 1), upper(p + 1);
    std::vector<std::string> why;
    likelihood_limits(model, b, top, cov, threshold, lower.data(), upper.data(), &why);
    for (int j = 1; j <= p; ++j) {
        fit->b[j - 1] = b[j];
        fit->se[j - 1] = std::sqrt(cov[static_cast<std::size_t>(j) * (p + 1) + j]);
        fit->lower[j - 1] = lower[j];
        fit->upper[j - 1] = upper[j];
        fit->lower_why[j - 1] = why[2 * static_cast<std::size_t>(j)];
        fit->upper_why[j - 1] = why[2 * static_cast<std::size_t>(j) + 1];
    }
    // The limits are the first crossings of the level on the way out, the
    // p-value the profile at 0: they agree unless the profile crosses the
    // level between the estimate and 0 and falls back below it, or the
    // reverse.
    // alpha: the chi-square tail beyond the level's point, 0.05 at 95%.
    const double alpha = std::erfc(std::sqrt(threshold / 2.0));
    for (int j = 0; j < p; ++j) {
        // (A p-value within rounding of alpha has 0 within rounding of a limit.)
        if (std::isnan(fit->lower[j]) || std::isnan(fit->upper[j]) || std::fabs(fit->pvalue[j] - alpha) < 1e-6)
            continue;
        const bool inside = fit->lower[j] < 0.0 && 0.0 < fit->upper[j];
        const bool below = fit->pvalue[j] > alpha;
        fit->not_monotone[j] = inside != below;
    }
    return true;
}
