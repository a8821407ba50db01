// Separation of the choices and its remedies, private to driver/: exact
// detection by linear programming (separation.cpp), the bias-reduced fit of
// Firth's penalised likelihood (firth.cpp) and profile-likelihood limits of
// the ordinary fit (profile.cpp).
//
// Every routine reads the observation matrix as the driver holds it: a
// ranged DMatrix X with rows 1..m, row k holding X[k][1] = ID, the p
// regressors in X[k][2..p + 1] (the constant 1.0 first when the model has an
// intercept) and the choice in X[k][p + 2], which counts as 1 only when it is
// exactly 1.0. X is not changed. Every value is taken to be finite (the
// driver refuses other data before).
#ifndef DRIVER_SEPARATION_H
#define DRIVER_SEPARATION_H

#include <string>
#include <vector>

#include "arrays/arrays.h"
#include "driver/driver.h"

// ------------------------------------------------ detection (separation.cpp)

// SeparationReport (driver.h): what the detection found.

// separation_detect - is there a separating direction, which rows can it
// classify exactly, which coefficients can it move, and which way?
//   X, m, p (in): the observation matrix, m >= 1 rows, p >= 1 regressors.
//   report (out): every field set (why only on failure).
// Returns false, with report->why, when the linear-programming solver
// cannot be loaded (solver.h: the reason ends in ": separation was not
// checked exactly"), does not reach an optimum or gives a direction that the
// check of every row's margin refutes; report then says "none".
//
// Units and origins: where regressor 1 is one constant in every row the
// program looks at (an intercept), every other column is first centred at
// its mean over those rows (x_j - mean_j x_1, a linear map of the rows that
// keeps every separation); then column j is divided by its largest absolute
// value (1 for an all-zero column), d is held in the box -1 <= d_j <= 1,
// and a row's margin s_k x_k'd (at most p in size) counts as 0 within
// +-1e-7. So the result depends neither on the units of the columns nor on
// their origins (a covariate 1e8 of its spread from 0 included); a
// separation whose best margin is below 1e-7 is not counted. The ways of
// the diverging coefficients are those of the columns as given (the
// intercept's read back from the centred frame).
//
// Method. No separation holds exactly when there are weights w_k >= 1 with
// sum_k w_k s_k x_k = 0 (the theorem of the alternative), which the linear
// program  min sum_j |sum_k w_k s_k x_kj|  over w_k >= 1  (p rows, m
// columns) decides: its optimum equals max sum_k s_k x_k'd over the
// directions in the box, and the row prices of its p rows are such a d.
//   1. The program of a sample of full rank proves the absence of
//      separation for all rows: a d with every margin >= 0 has margin 0 in
//      every sample row, so x_k'd = 0 for the sample, so d = 0. The sample:
//      max(300, 25 p) rows, half from each choice where the rows allow,
//      picked from 4 times as many candidates spread evenly (with a jitter)
//      through the rows, so without a pass over all rows; when it proves
//      nothing, a sample 8 times larger. This is the whole cost on most data
//      sets: 0.4 to 0.8 ms, 2 to 3% of the fit, at 100,000 rows and 12
//      coefficients; 4 to 8 ms with the larger sample (a regressor that is
//      rarely nonzero) (bench/driver_separation.cpp).
//   2. Otherwise the same program over all rows decides (0.2 s at 100,000
//      rows and 12 coefficients, some 10 fits; its matrix takes about 12
//      bytes per value in each of the solver's few copies).
//   3. With separation: regressors that are (nearly) linear combinations of
//      the ones before them are held at 0 (Cholesky of the scaled X'X, a
//      pivot at or below 1e-10 of its diagonal element), as an aliased
//      coefficient is (never listed as diverging). The rows that some
//      separating direction classifies exactly are found by repeating the
//      program with w_k >= 1 only on the rows not yet found (0 on the
//      others) until it finds none more; the sum d* of the directions found
//      has a positive margin in every one of them.
//   4. Coefficient j can move (diverges) when some separating direction has
//      d_j != 0. One program per coefficient, max or min of d_j over the
//      separating directions: when d*_j > 0, min d_j >= 0 means sign +1 and a
//      negative min means sign 0; when d*_j < 0 the mirror; when d*_j = 0,
//      a positive max d_j means the coefficient diverges with sign 0 (d* lies
//      inside the cone of separating directions, so both signs occur).
// Complete separation: every row is classified exactly; quasi-complete:
// some rows but not all.
// Solver: COIN-OR CLP, loaded at the first call (solver.h) (primal simplex,
// warm-started dual simplex for the
// later programs), tolerances 1e-9.
bool separation_detect(DMatrix X, int m, int p, SeparationReport* report);

// ---------------------------------------------------- Firth (firth.cpp)

// The fit that maximises the penalised log-likelihood
//   l*(b) = l(b) + 0.5 ln det I(b),   I(b) = sum_k P_k (1 - P_k) x_k x_k'
// (Jeffreys prior): finite also under separation. Vectors are indexed
// 0..p-1 (coefficient j + 1 of X in element j).
struct FirthFit {
    std::vector<double> b;       // estimates
    std::vector<double> se;      // sqrt(diag I(b)^-1)
    std::vector<double> lower;   // 95% penalised-likelihood-ratio limits
    std::vector<double> upper;
    std::vector<std::string> lower_why, upper_why;  // why a limit is NaN (not found); "" when found
    std::vector<double> pvalue;  // penalised-likelihood-ratio test of b_j = 0, chi-square 1
    // The p-value and the limits disagree (0 lies outside the limits but
    // the profile at 0 is below the level, or the reverse): the profile is
    // not monotone between the estimate and 0 or the limit.
    std::vector<char> not_monotone;
    double loglik_penalised;     // l*(b)
    int iterations;              // steps of the estimation
    bool converged;              // the estimation converged within kFirthSteps steps
    std::string why;             // when firth_fit returns false: the reason
};

// firth_fit - the penalised estimates, standard errors, limits and p-values.
//   X, m, p (in): the observation matrix, m >= 1, p >= 1.
//   fit (out): every field.
//   start (in, 1..p, may be null): where the estimation starts (the
//   ordinary fit's estimates), when the objective is finite there.
// Method: from start or b = 0, modified-score steps b += I^-1 U*, with
// U*_j = sum_k (y_k - P_k + h_k (1/2 - P_k)) x_kj (the gradient of l*) and
// h_k = P_k (1 - P_k) x_k' I^-1 x_k (the leverages), and once these shrink
// slowly Newton steps with the Hessian of l* (differenced from U*), each
// step halved (up to 30 times) until l* does not fall; converged when no
// coordinate's Newton step is 1e-8 of its standard deviation sqrt(diag
// I^-1) (likelihood.h); at most kFirthSteps steps, which no data set of
// full rank needs (one that does is a failure, with the reason). Limits:
// for coefficient j, b_j is fixed at c and l* maximised over the others,
// l_prof(c); the limits are the first c either side of b_j, on the way out,
// where 2 (l*(b) - l_prof(c)) = 3.841459 (the 95% point of chi-square 1),
// certified as likelihood_limits (likelihood.h) describes; NaN, with the
// reason in lower_why / upper_why, where that fails. p-value from 2 (l*(b)
// - l_prof(0)) on chi-square 1, l_prof(0) from the quadratic prediction of
// its maximiser (the p first points evaluated together); a p-value surely
// below 0.0001 is that bound, not the p-value itself: the profile at its
// start, risen by ten times the rise its Newton step foretells and by 1,
// still gives one, and so it does at the point that step reaches, where it
// rose by half to twice what was foretold (the Newton points evaluated
// together). Where the p-value is below 0.05 but 0 lies between the
// limits, or the reverse, not_monotone is set.
// Returns false (fit->why) when the information matrix is not positive
// definite at b = 0 (collinear regressors, no rows), or the estimation
// does not converge.
// threshold: the chi-square point of the limits (qchisq(level, 1); the 95%
// point by default).
bool firth_fit(DMatrix X, int m, int p, FirthFit* fit, const double* start = nullptr,
               double threshold = 3.8414588206941236);

// --------------------------------------- profile limits (profile.cpp)

// profile_limits - 95% profile-likelihood limits of the ordinary fit.
//   X, m, p (in): the observation matrix; b_hat (in, 1..p) the estimates and
//   loglik_hat (in) the log-likelihood there (as the estimation reports
//   them).
//   lower, upper (out, 1..p): the c either side of b_hat[j] where
//   2 (LL_top - LL_prof(c)) = 3.841459, LL_top the largest log-likelihood
//   reached by Newton steps from b_hat (under quasi-complete separation
//   the supremum along the separating direction; elsewhere loglik_hat),
//   LL_prof(c) the largest
//   log-likelihood with b_j = c (Newton steps on the other coefficients);
//   -inf / +inf when the profile never falls that far on that side (a
//   coefficient that separation lets run to infinity). Found and certified
//   as in firth_fit (likelihood_limits, likelihood.h); the profile of the
//   log-likelihood is concave, so a crossing whose maximum is certified is
//   the first. NaN where a limit cannot be certified, the reason in
//   (*why)[2 j] (lower) or (*why)[2 j + 1] (upper) when why is given.
// Returns false when the information matrix at b_hat is not positive
// definite or p < 1; the limits are then NaN.
// threshold: the chi-square point in place of 3.841459 (qchisq(level, 1)).
bool profile_limits(DMatrix X, int m, int p, const double* b_hat, double loglik_hat, double* lower,
                    double* upper, double threshold = 3.8414588206941236,
                    std::vector<std::string>* why = nullptr);

#endif  // DRIVER_SEPARATION_H
