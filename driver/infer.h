// Inference of the added sections beyond the estimation table: the level of
// their limits (LEVEL), the covariance and correlation matrices of the
// estimates (VCOV) and linear combinations of the coefficients (LINCOM).
// Private to driver/.
#ifndef DRIVER_INFER_H
#define DRIVER_INFER_H

#include <string>
#include <vector>

#include "driver/driver.h"

// The normal point of the two-sided limits at s->level percent,
// z = sqrt(2) ERFINV(level / 100) (1.959964 at 95): Wald limits are
// estimate -+ z Std. Err.
double infer_z(const RunSettings* s);

// The chi-square point with one degree of freedom at s->level percent,
// qchisq(level / 100, 1) = z^2 (3.841459 at 95): the likelihood limits are
// where twice the fall of the log-likelihood reaches it.
double infer_chi2(const RunSettings* s);

// The level as the headings print it: "95", "90", "99.5".
std::string infer_level(const RunSettings* s);

// The prediction file's first line: "id,p,lower,upper\n", and with a LEVEL
// statement "id,p,lower_90,upper_90\n" (the level in the limits' names).
std::string infer_predict_head(const RunSettings* s);

// One term of a linear combination: coefficient number and its factor.
struct LincomTerm {
    int j = 0;
    double factor = 0.0;
};

// Parse one LINCOM value into terms against the regressors' labels
// (driver_regressor_name); a regressor named twice adds its factors. On a
// label that names no regressor: false and *why the whole message.
bool infer_lincom_parse(const Observations* o, const RunSettings* s, const std::string& text,
                        std::vector<LincomTerm>* terms, std::string* why);

// Check every LINCOM statement against the regressors once the data file is
// read (before the output file is made); the first that does not parse
// stops the run.
DriverStatus CHECK_LINCOMS(const Observations* o, const RunSettings* s);

// One AT statement read against the covariates: the base values (course.h)
// that the column sets (a number column's one, or a category's indicators
// of its levels), their values at each value of the statement, the values
// as the headings print them, and the covariate (index into base_names; on
// a numeric file the base value).
struct AtColumn {
    std::string name;
    int base = 0;
    std::vector<int> slots;
    std::vector<std::vector<double>> settings;
    std::vector<std::string> values;
};

// Parse one AT value, "col" (a category: each of its levels, in the order
// of the report) or "col(v1,v2,...)" (a category's levels, or numbers),
// col a covariate of COV by name or number. False and *why the message.
bool infer_at_parse(const Observations* o, const RunSettings* s, const std::string& text, AtColumn* at,
                    std::string* why);

// Check every AT statement once the data file is read (before the output
// file is made); the first that does not parse stops the run.
DriverStatus CHECK_AT(const Observations* o, const RunSettings* s);

// A TEST item that is no covariate's name, read from a table: "[name]" the
// covariate's own regressors (its main effect, one per level but the
// reference of a category) while its products and powers stay; a term of
// covariates' names, "a:b" (factors in either order) or "a^2", the
// regressors of exactly that term; otherwise a regressor's label as the
// report prints it ("sex=male:age", "age^2"), that regressor. Appends them
// to *regressors; false when the item is none of these.
bool infer_test_regressors(const Observations* o, const std::string& item, std::vector<int>* regressors);

// SE=ROBUST: fit->V_robust made at the point of the added sections (b_star
// and the P there): V B V m / (m - 1), V the inverse information, B the sum
// over the rows of s_k s_k', s_k = (y_k - P_k) x_k the row's score, all in
// the units of the fit. One pass over the rows. SE=CLUSTER (o->cluster
// made): B the sum over the G groups of S_g S_g', S_g the sum of the
// scores of group g's rows, and G / (G - 1) in place of m / (m - 1).
void infer_robust(const Observations* o, Fit* fit);

// The words the headings add under SE=ROBUST or SE=CLUSTER ("" otherwise): for the
// sections that use the robust covariance, and for those that stay
// likelihood-based.
std::string infer_se_words(const RunSettings* s);
std::string infer_likelihood_words(const RunSettings* s);

// WRITE_INFERENCE - append, after the likelihood-ratio tests, the
// covariance and correlation matrices (VCOV=Y) and the linear combinations
// (LINCOM statements) at the point of the added sections.
DriverStatus WRITE_INFERENCE(const Observations* o, const Fit* fit, const RunSettings* s);

#endif  // DRIVER_INFER_H
