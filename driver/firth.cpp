// Firth's bias-reduced logit fit: the maximiser of the penalised
// log-likelihood l(b) + 0.5 ln det I(b), its standard errors from I^-1 at
// the estimate, and penalised-likelihood-ratio limits and p-values from the
// profiles of the penalised log-likelihood (see separation.h).
#include <cmath>
#include <cstdio>

#include "driver/likelihood.h"
#include "driver/separation.h"
#include "special/special.h"

namespace {

// Newton steps of the estimation at most.
constexpr int kFirthSteps = 100;

// Limits and p-value of coefficient j (1..p) into element j - 1 of fit;
// cov: I^-1 at the estimates b. The profile at 0 starts where the
// quadratic approximation puts its maximiser, b - b_j C_.j / C_jj.
void firth_profile(const LikelihoodModel& model, int j, const std::vector<double>& b, double top,
                   const std::vector<double>& cov, FirthFit* fit)
{
    fit->lower[j - 1] = likelihood_limit(model, j, -1, b, top, cov, kChiSquare95);
    fit->upper[j - 1] = likelihood_limit(model, j, +1, b, top, cov, kChiSquare95);
    const int stride = model.p + 1;
    std::vector<double> at_zero = b;
    for (int i = 1; i <= model.p; ++i)
        at_zero[i] -= b[j] * cov[static_cast<std::size_t>(i) * stride + j] / cov[static_cast<std::size_t>(j) * stride + j];
    at_zero[j] = 0.0;
    double value = 0.0;
    likelihood_maximise(model, j, 200, kProfileRise, &at_zero, &value, nullptr);
    const double statistic = std::fmax(0.0, 2.0 * (top - value));
    // The chi-square(1) upper tail: erfc(sqrt(x / 2)).
    fit->pvalue[j - 1] = ERFC(std::sqrt(0.5 * statistic));
}

}  // namespace

bool firth_fit(DMatrix X, int m, int p, FirthFit* fit)
{
    fit->b.assign(p, 0.0);
    fit->se.assign(p, 0.0);
    fit->lower.assign(p, 0.0);
    fit->upper.assign(p, 0.0);
    fit->pvalue.assign(p, 0.0);
    fit->loglik_penalised = 0.0;
    fit->iterations = 0;
    fit->converged = false;
    fit->why.clear();
    if (m < 1 || p < 1) {
        fit->why = "there are no rows or no regressors";
        return false;
    }
    const LikelihoodModel model{X, m, p, true};
    std::vector<double> b(p + 1, 0.0);
    LikelihoodPoint at;
    likelihood_at(model, b, &at);
    if (!std::isfinite(at.value)) {
        fit->why = "the information matrix is not positive definite: a regressor is 0 in every row or a linear"
                   " combination of the others";
        return false;
    }
    double top = 0.0;
    fit->converged = likelihood_maximise(model, 0, kFirthSteps, 0.0, &b, &top, &fit->iterations);
    fit->loglik_penalised = top;
    likelihood_at(model, b, &at);
    std::vector<double> cov;
    if (!likelihood_covariance(at, p, &cov)) {
        fit->why = "the information matrix at the estimates is not positive definite";
        return false;
    }
    for (int j = 1; j <= p; ++j) {
        fit->b[j - 1] = b[j];
        fit->se[j - 1] = std::sqrt(cov[static_cast<std::size_t>(j) * (p + 1) + j]);
        firth_profile(model, j, b, top, cov, fit);
    }
    return true;
}
