// The converged point of the added sections: Newton's iterations continued
// past the estimation's candidate b_new until every step is negligible
// against its coefficient's standard deviation, so that the statistics
// section, the marginal effects, the predictions, the tests, the profile
// limits and the charts all stand on one maximum of the likelihood. The
// estimation table, the classification table and the save file keep the
// estimation's own points. Private to driver/.
#ifndef DRIVER_CONVERGE_H
#define DRIVER_CONVERGE_H

#include "driver/driver.h"
#include "driver/estimate.h"

// Steps of a converged point: every |step_j| below this share of sd_j.
constexpr double kConvergeStep = 1e-8;
// Newton passes past b_new at most (each forms the sums once).
constexpr int kConvergePasses = 5;

// Values of Fit::star.
constexpr int kStarNone = 0;         // not made: the sections read the estimation's points
constexpr int kStarConverged = 1;    // b_star is the converged point
constexpr int kStarNotReached = 2;   // no step fell below kConvergeStep sd in kConvergePasses passes: b_new
constexpr int kStarSeparated = 3;    // the data are separated: b_new, no step taken

// Does some section of s read the converged point (STATS, PLOT, MARGINS,
// TEST, PREDICT, CI=PROFILE, DIAG; VALIDATE needs PREDICT)?
bool converge_wanted(const RunSettings* s);

// On the view v that the estimation used (its rows and units), after it
// ended with fit->b_new: fit->b_star, V_star (the inverse information there,
// in the view's units) and LL_star made, and fit->star set (kStarConverged
// or kStarNotReached; then b_star = b_new with the inverse information and
// log-likelihood there). Newton from b_new: at b the gradient g and the
// information H, step = H^-1 g, and b + step is the next b; when every
// |step_j| <= kConvergeStep sqrt((H^-1)_jj), b + step is b_star (within
// about the square of that step of the maximum), and the inverse
// information and the log-likelihood formed at b_star are V_star and
// LL_star (one more pass over the rows). An
// information matrix that is not positive definite ends the passes as not
// reached. Uses m doubles and three p x p matrices of work space.
void converge_view(const RegressorView* v, Fit* fit);

// After the exact check of separation: where it found diverging
// coefficients, the converged point is b_new again (kStarSeparated), with
// the inverse information and log-likelihood at b_new formed on the rows in
// the fit's units; and, for every fit with a converged point, prob_star
// (1..m) made: P at b_star of every row, with brier_star and
// all_numbers_star.
void converge_settle(const Observations* o, Fit* fit);

// The largest |b_rep_j - b_star_j| / sd_j over the coefficients (sd_j by
// V_star), the distance of the estimation table's estimates from the
// converged point in standard deviations; 0 without a converged point.
double converge_distance(const Fit* fit);

// The point the added sections read: b_star, V_star, LL_star when made,
// otherwise (a fit made without them) the estimation table's b_rep, V_rep
// and LL_rep; with SE=ROBUST, V is the robust covariance V_robust; prob is P at that point (prob_star), or the fit's own prob.
struct FitPoint {
    const double* b;
    DMatrix V;
    double LL;
    const double* prob;
};
FitPoint fit_point(const Fit* fit);

// A copy of fit for the measures of the added sections that read the
// probabilities by class (area under the curve, Brier score,
// Hosmer-Lemeshow groups, the charts' P panel and ROC curve): prob, the
// blocks by class, brier and all_numbers are those at b_star (made once
// here, sorted like FIT_BY_CLASS's); the counts, the cut-off and every
// other field are the fit's. Without a converged point, the fit itself
// (after FIT_BY_CLASS). The copy owns nothing: never release it.
Fit fit_star_view(const Observations* o, Fit* fit);

#endif  // DRIVER_CONVERGE_H
