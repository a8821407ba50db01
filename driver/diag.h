// The diagnostics of a fit (DIAG=FILE) and its validation on other rows
// (VALIDATE=Y): the per-row measures of influence and fit, the variance
// inflation of the covariates, and the uncertainty of the area under the
// ROC curve. Private to driver/.
//
// Every measure is taken at one point b with the covariance matrix V of the
// coefficients there (the inverse information matrix, kept in the units of
// the fit: cov(i, j) = unit[i] unit[j] V[i][j], driver.h). For row k with
// regressors x_k, eta_k = x_k'b, P_k = 1 / (1 + exp(-eta_k)), w_k = P_k (1 -
// P_k) and y_k its choice (1 only where it is exactly 1.0):
//   leverage h_k            w_k x_k' V x_k
//   Pearson residual        r_k = (y_k - P_k) / sqrt(w_k)
//   standardised Pearson    r_k / sqrt(1 - h_k)
//   deviance residual       d_k = sign(y_k - P_k) sqrt(-2 ln(P_k or 1 - P_k))
//   standardised deviance   d_k / sqrt(1 - h_k)
//   Cook's distance         r_k^2 h_k / (p (1 - h_k)^2)
//   DFBETA                  V x_k sqrt(w_k) d_k / (1 - h_k): the one-step
//                           change of b when row k is left out (b - b_(k)),
//                           V x_k (y_k - P_k) / (1 - h_k), with the deviance
//                           residual in place of the Pearson residual, as
//                           R's dfbeta of a glm forms it
// as R's hatvalues, residuals, rstandard, cooks.distance and dfbeta of the
// same glm give them.
#ifndef DRIVER_DIAG_H
#define DRIVER_DIAG_H

#include <string>
#include <vector>

#include "driver/driver.h"

// One row's measures (the DFBETA apart).
struct DiagRow {
    double eta, P, leverage, pearson, std_pearson, deviance, std_deviance, cook;
};

// The measures of the row with regressors x[1..p] and choice y at b (1..p)
// with V (p x p, both triangles read) in the units of fit's covariance
// matrices (FIT_IN_UNITS); dfbeta
// (out, 1..p, may be null); work: 2 p + 2 doubles.
void diag_row(const double* x, bool y, int p, const double* b, const DMatrix V, const Fit* fit, DiagRow* r,
              double* dfbeta, double* work);

// The generalised variance inflation of groups of coefficients, from V
// (p x p, lower triangle, any units: only its correlations count) without
// the coefficients in `left_out` (the intercept): for the group G of the
// others and the rest R, GVIF = det(C_GG) det(C_RR) / det(C) with C the
// correlation matrix of the others. groups: lists of coefficient numbers
// 1..p. NaN for a group when C is not positive definite or there is no rest.
std::vector<double> diag_gvif(const DMatrix V, int p, int left_out, const std::vector<std::vector<int>>& groups);

// The area under the ROC curve of the probabilities ones[1..n1] (choice 1)
// and zeros[1..n0] (choice 0), each ascending, with DeLong's standard error:
// from the placements V10_i (the share of choice-0 P below choice-1 P_i,
// ties one half) and V01_j (the share of choice-1 P above choice-0 P_j),
// se^2 = var(V10) / n1 + var(V01) / n0 (variances with n - 1). O(n1 + n0).
// se is NaN with fewer than two rows of a choice.
struct AucDeLong {
    double auc, se;
};
AucDeLong diag_auc_delong(const double* ones, int n1, const double* zeros, int n0);

// The Hosmer-Lemeshow groups of the statistics section (deciles of P, as
// R's hoslem.test groups), for P[1..m] and choices y[1..m]: per group the
// rows, the choices 1 and the sum of P.
struct DiagGroup {
    int rows;
    int ones;
    double expected;
};
std::vector<DiagGroup> diag_groups(const double* P, const char* y, int m);
// The same from the probabilities of each class, ascending: ones[1..n1]
// (choice 1) and zeros[1..n0] (choice 0).
std::vector<DiagGroup> diag_groups_sorted(const double* ones, int n1, const double* zeros, int n0);

// The Wilson score interval of the proportion k / n at the normal point z.
void diag_wilson(int k, int n, double z, double* lower, double* upper);


// WRITE_DIAGNOSTICS - the diagnostics file (DIAG=FILE) and the Diagnostics
// section of the output file, after every other section: the five rows of
// largest Cook's distance and of largest |standardised deviance residual|,
// the largest leverage against 2p/n and 3p/n, the generalised VIF of each
// covariate term, the AUC with DeLong's standard error and 95% limits, and
// notes in plain words. At b_star and V_star when fit->star, else at b_new
// and V_rep.
// Stops: "Can't create Diagnostics File: %s\n", "Can't write Diagnostics
// File: %s\n", "Can't open Output File: %s\n", "Can't write Output File:
// %s\n".
DriverStatus WRITE_DIAGNOSTICS(const Observations* o, Fit* fit, const RunSettings* s);

// CHECK_VALIDATION - VALIDATE=Y, before anything is written: it needs a
// PREDICT statement, and the prediction data file must hold the choice
// column. Stops: "VALIDATE=Y needs a PREDICT statement: the rows to validate
// the fit on\n", "VALIDATE=Y needs the choice column %s in %s\n".
DriverStatus CHECK_VALIDATION(const RunSettings* s);

// WRITE_VALIDATION - the Validation section (VALIDATE=Y), on the rows of the
// prediction data file: their number (and those left out for a missing
// choice or covariate), the AUC with DeLong's standard error and 95%
// limits, the Brier score, the calibration intercept and slope (the logit
// of y on the logit of P, as rms::val.prob), and observed against expected
// choices 1 in the ten groups of their P. Stops: the reader's messages on
// the file, "VALIDATE=Y needs rows of both choices in %s: it has %d of
// choice 1 and %d of choice 0\n", "Can't open Output File: %s\n", "Can't
// write Output File: %s\n".
DriverStatus WRITE_VALIDATION(const Observations* o, Fit* fit, const RunSettings* s);

#endif  // DRIVER_DIAG_H
