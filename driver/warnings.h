// The warnings of a fit that the numbers alone do not show. Private to
// driver/; calls status.h, report.h (the regressors' names) and
// separation.h (the exact check).
#ifndef DRIVER_WARNINGS_H
#define DRIVER_WARNINGS_H

#include <string>

#include "driver/driver.h"

// The warnings of the fit as whole lines of text (empty when there are
// none), from its probabilities and counts: choices other than 0 and 1,
// rows of one choice only, complete separation (both choices present, no
// row misclassified), quasi-complete separation (rows fitted within 10
// machine epsilons of 0 or 1), and each covariate that on its own separates
// the choices.
std::string fit_warnings(const Observations* o, const Fit* fit, const RunSettings* s);

// The exact check of separation (diagnosis.cpp): fills fit->separation by
// separation_detect on the rows and regressors of the fit, and sets
// fit->separation_checked (and separation_failed when the solver gave no
// answer). Made always up to 100,000 rows, above that only on a sign of
// separation (a fitted probability within 1e-6 of 0 or 1, every row
// classified right, or covariate_sign: a covariate separates on its own),
// and always when stopped (the estimation stopped on separated data). Not
// made when every row has one choice. fit->prob and counts are read unless
// stopped.
void fit_check_separation(const Observations* o, Fit* fit, bool stopped, bool covariate_sign);

// Benchmark hook: when fit_check_separation makes the check from now on:
// as above (kAsUsual), never, or whenever the rows have both choices.
enum class SeparationCheck { kAsUsual, kNever, kAlways };
void fit_check_separation_when(SeparationCheck when);

// The first warning of an exact check that found separation (kind 1 or 2):
// its kind, the rows classified exactly with their first data-file lines,
// the diverging coefficients with the way each goes.
std::string warnings_separation_found(const Observations* o, const Fit* fit, const RunSettings* s);

// The warning lines of the covariates that on their own separate the
// choices (one pass over the rows; empty when none does).
std::string warnings_separating_covariates(const Observations* o, const RunSettings* s);

// fit_warnings with those lines made already (warnings_separating_covariates).
std::string fit_warnings_with(const Observations* o, const Fit* fit, const RunSettings* s, const std::string& lines);

// The data-file line of observation row k (1..m): as the table reader
// noted it, or its place among the selected lines.
int driver_data_line(const Observations* o, int k);
// One warning line for each coefficient whose estimate b_rep[j] or standard
// deviation sqrt(V_rep[j][j]) is not zero but prints in the estimation
// table ("%.5f") as 0.00000 or -0.00000: it gives the value with 6
// significant digits and points at the statistics section, and for a
// covariate at rescaling its column. Empty when there are none.
std::string fit_digit_warnings(const Observations* o, const Fit* fit, const RunSettings* s);

#endif  // DRIVER_WARNINGS_H
