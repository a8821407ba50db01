// What the sections make of separation: which coefficients diverge, the
// profile-likelihood limits of the ordinary fit (CI=PROFILE), and the
// warnings of a run whose maximum-likelihood fit stopped on separated data
// and goes on to Firth's fit (FIRTH=Y). Private to driver/.
#ifndef DRIVER_REMEDIES_H
#define DRIVER_REMEDIES_H

#include <string>
#include <vector>

#include "driver/driver.h"

// Did the exact check find that coefficient j (1..p) diverges?
bool driver_diverges(const Fit* fit, int j);

// The 95% profile-likelihood limits lower[1..p], upper[1..p] of the
// ordinary fit, from the converged point b_star and LL_star (converge.h;
// from b_new and the log-likelihood there for a fit without it); false when
// the information matrix there is not positive definite.
// threshold: the chi-square point of the limits (qchisq(level, 1)). A limit
// that could not be certified is NaN, its reason in (*why)[2 j] (lower) or
// (*why)[2 j + 1] (upper) when why is given.
bool driver_profile_limits(const Observations* o, const Fit* fit, double* lower, double* upper,
                           double threshold = 3.8414588206941236, std::vector<std::string>* why = nullptr);

// A limit as its table prints it (number_g6, or with odds its odds ratio
// exp(limit), number_odds): "not found" for NaN.
std::string driver_limit_text(double limit, bool odds);

// The lines under a table of limits that give why a limit of name was not
// found (NaN), each "\tThe lower limit of NAME was not found: WHY\n";
// why[2 j], why[2 j + 1] the reasons of limits lower and upper ("" when
// why is empty).
std::string driver_limit_notes(const std::string& name, double lower, double upper,
                               const std::vector<std::string>& why, int j);

// The rows of o, or, where a column's size would under- or overflow the
// sums of the likelihood, a copy of them with every column scaled by a power
// of two (view, into copy: release with units_release). A coefficient of the
// copy times copy->scale[j] is the columns' own.
struct UnitsCopy;
const Observations* driver_scaled_rows(const Observations* o, UnitsCopy* copy, Observations* view);

// The warnings of a run whose maximum-likelihood estimation stopped with
// message on separated data while FIRTH=Y: the stop as a warning, what the
// exact check found, and where the estimates and probabilities are instead.
// Makes the exact check (fit_check_separation).
std::string driver_stop_warnings(const Observations* o, const RunSettings* s, Fit* fit, const std::string& message);

#endif  // DRIVER_REMEDIES_H
