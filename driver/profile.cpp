// Profile-likelihood limits of the ordinary logit fit: for each coefficient
// the values either side of the estimate where twice the fall of the profile
// log-likelihood reaches the 95% point of chi-square 1 (see separation.h).
#include <cmath>

#include "driver/likelihood.h"
#include "driver/separation.h"

bool profile_limits(DMatrix X, int m, int p, const double* b_hat, double loglik_hat, double* lower,
                    double* upper, double threshold, std::vector<std::string>* why)
{
    if (p < 1) return false;
    for (int j = 1; j <= p; ++j) lower[j] = upper[j] = NAN;
    const LikelihoodModel model{X, m, p, false};
    std::vector<double> b(p + 1, 0.0);
    for (int j = 1; j <= p; ++j) b[j] = b_hat[j];
    LikelihoodPoint at;
    likelihood_at(model, b, &at);
    std::vector<double> cov;
    if (m < 1 || !likelihood_covariance(at, p, &cov)) return false;
    // Under quasi-complete separation the estimation stops at a finite point
    // below the supremum, which every profile, free to run along the
    // separating direction, rises above: the top is that supremum, reached
    // as closely as the profiles reach theirs. Elsewhere this is one step.
    double top = loglik_hat;
    std::vector<double> b_top = b;
    likelihood_maximise_from(model, 0, 200, kProfileRise, &b_top, &at, nullptr);
    if (at.value > top) {
        top = at.value;
        b = b_top;
    }
    likelihood_limits(model, b, top, cov, threshold, lower, upper, why);
    return true;
}
