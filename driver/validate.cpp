// The Validation section (VALIDATE=Y), diag.h: the fit's probabilities on
// the rows of the prediction data file, which it was not fitted to, against
// their choices. Reads Observations, Fit and RunSettings and the prediction
// data file; writes the output file's section.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "driver/classes.h"
#include "driver/converge.h"
#include "driver/course.h"
#include "driver/diag.h"
#include "driver/infer.h"
#include "driver/numbers.h"
#include "driver/report.h"
#include "driver/status.h"
#include "driver/table.h"
#include "textio/textio.h"

namespace {

// The mark of a choice that is not a finite number, which validate_take counts as left out, and
// the calibration's result when Newton's method does not converge.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows validated: x'b and the choice of each, and those left out.
struct Rows {
    // x'b of each validated row in file order; y holds, index by index, 1 where that row's choice
    // is exactly 1 and 0 otherwise.
    std::vector<double> eta;
    std::vector<char> y;
    // Rows with no regressors (null x) or a NaN choice.
    int left_out = 0;
};

// A row counts only with both its regressors and a choice; any choice but exactly 1 is taken as 0
// (a choice of 2 counts as 0). Both b and x are read at 1..p.
void validate_take(const double* x, double choice, int p, const double* b, Rows* rows)
{
    if (x == nullptr || std::isnan(choice)) {
        ++rows->left_out;
        return;
    }
    double eta = 0.0;
    for (int j = 1; j <= p; ++j) eta += b[j] * x[j];
    rows->eta.push_back(eta);
    rows->y.push_back(choice == 1.0 ? 1 : 0);
}

// The rows of a data file read as a table: the choice is x[p + 1].
DriverStatus validate_table_rows(const Observations* o, const RunSettings* s, const double* b, Rows* rows)
{
    const int p = o->p;
    PredictionCounts counts;
    // The table reader hands each row's x[1..p] with its choice at x[p + 1]; a row it cannot
    // predict comes as null, and the NaN passed with it sends it to left_out.
    return table_prediction_rows(
        s, o,
        [&](const std::string&, const double* x) { validate_take(x, x == nullptr ? kNaN : x[p + 1], p, b, rows); },
        &counts);
}

// The rows of a numeric data file, read whole: a covariate or choice that is
// not a finite number leaves the row out.
DriverStatus validate_matrix_rows(const Observations* o, const RunSettings* s, const double* b, Rows* rows)
{
    // The whole file is read as a matrix of lines by s->cols; s->cov[j] is the column of covariate
    // j and s->choice_col that of the choice.
    const char* path = s->predict_data.c_str();
    int lines = 0;
    DriverStatus status = data_file_lines(path, &lines);
    if (!status.ok) return status;
    DMatrix data = MATRIX(1, lines, 1, s->cols);
    READM_DOUBLE(data, lines, s->cols, path);
    const RegressorTerms t = regressor_terms(o, s);
    std::vector<double> z(static_cast<std::size_t>(t.n) + 1), x(static_cast<std::size_t>(t.p) + 1);
    for (int i = 1; i <= lines; ++i) {
        bool finite = true;
        for (int j = 1; j <= t.n; ++j) {
            z[j] = data[i][s->cov[j]];
            finite = finite && std::isfinite(z[j]);
        }
        const double choice = data[i][s->choice_col];
        // regressors_make runs only on rows whose covariates are all finite; x keeps the last
        // row's values otherwise, but a null is passed instead.
        if (finite) regressors_make(&t, z.data(), x.data());
        validate_take(finite ? x.data() : nullptr, std::isfinite(choice) ? choice : kNaN, t.p, b, rows);
    }
    // No failure of the read itself is checked here, so the status is always success.
    FREE_MATRIX(data, 1, lines, 1, s->cols);
    return {};
}

// The logistic function through exp(-|eta|), which never overflows: at eta = -800, e underflows to
// 0 and P is 0 rather than exp(800)/(1 + exp(800)), which would be infinity over infinity.
double validate_probability(double eta)
{
    const double e = std::exp(-std::fabs(eta));
    return eta >= 0.0 ? 1.0 / (1.0 + e) : e / (1.0 + e);
}

}  // namespace

// The logistic regression of y on eta (intercept a, slope c) by Newton's
// method from (0, 1): the calibration intercept and slope. NaN when it does
// not converge (the choices are separated by eta).
void validate_calibration(const std::vector<double>& eta, const std::vector<char>& y, double* a, double* c);

// g is the log-likelihood's gradient in (u, v) and h its 2-by-2 information matrix; each step
// solves h d = g by Cramer's rule. The start (0, 1) is P as the fit gives it.
void validate_calibration(const std::vector<double>& eta, const std::vector<char>& y, double* a, double* c)
{
    double u = 0.0, v = 1.0;
    for (int step = 0; step < 100; ++step) {
        double g0 = 0.0, g1 = 0.0, h00 = 0.0, h01 = 0.0, h11 = 0.0;
        for (std::size_t k = 0; k < eta.size(); ++k) {
            const double P = validate_probability(u + v * eta[k]);
            const double r = y[k] - P, w = P * (1.0 - P);
            g0 += r;
            g1 += r * eta[k];
            h00 += w;
            h01 += w * eta[k];
            h11 += w * eta[k] * eta[k];
        }
        const double det = h00 * h11 - h01 * h01;
        // A singular or NaN information matrix ends the loop, as do 100 steps without convergence;
        // both give NaN.
        if (!(det > 0.0)) break;
        const double du = (h11 * g0 - h01 * g1) / det, dv = (h00 * g1 - h01 * g0) / det;
        u += du;
        v += dv;
        // Converged once both steps are within 1e-12 of 1 + the value's size.
        if (std::fabs(du) <= 1e-12 * (1.0 + std::fabs(u)) && std::fabs(dv) <= 1e-12 * (1.0 + std::fabs(v))) {
            *a = u;
            *c = v;
            return;
        }
    }
    *a = *c = kNaN;
}

DriverStatus CHECK_VALIDATION(const RunSettings* s)
{
    // Checked before any data are read, so the run stops before the fit.
    if (s->validate && !s->predict)
        return driver_fail("VALIDATE=Y needs a PREDICT statement: the rows to validate the fit on\n");
    return {};
}

DriverStatus WRITE_VALIDATION(const Observations* o, Fit* fit, const RunSettings* s)
{
    const double* b = fit_point(fit).b;
    Rows rows;
    DriverStatus status = RUN_READS_TABLE(s) ? validate_table_rows(o, s, b, &rows)
                                             : validate_matrix_rows(o, s, b, &rows);
    if (!status.ok) return status;
    const int n = static_cast<int>(rows.eta.size());
    // Index 0 of ones, zeros, P and y holds a placeholder, so each is read from 1: the
    // probabilities of the choice-1 rows, of the choice-0 rows, and all rows with their choices.
    std::vector<double> ones{0.0}, zeros{0.0}, P(static_cast<std::size_t>(n) + 1);
    std::vector<char> y(static_cast<std::size_t>(n) + 1);
    double brier = 0.0;
    for (int k = 1; k <= n; ++k) {
        P[k] = validate_probability(rows.eta[static_cast<std::size_t>(k - 1)]);
        y[k] = rows.y[static_cast<std::size_t>(k - 1)];
        (y[k] ? ones : zeros).push_back(P[k]);
        // The Brier score is the mean of (P - y)^2: a row at P = 0.8 with choice 1 adds 0.04.
        brier += (P[k] - y[k]) * (P[k] - y[k]);
    }
    const int n1 = static_cast<int>(ones.size()) - 1, n0 = static_cast<int>(zeros.size()) - 1;
    // The area and the groups compare the two choices; this also keeps n above 0 for the division
    // below.
    if (n1 == 0 || n0 == 0)
        return driver_fail("VALIDATE=Y needs rows of both choices in %s: it has %d of choice 1 and %d of choice 0\n",
                           s->predict_data.c_str(), n1, n0);
    brier /= n;
    // Each list sorted ascending from index 1 before the area is computed.
    std::sort(ones.begin() + 1, ones.end());
    std::sort(zeros.begin() + 1, zeros.end());
    const AucDeLong auc = diag_auc_delong(ones.data(), n1, zeros.data(), n0);
    double intercept = kNaN, slope = kNaN;
    // The calibration takes the 0-based rows directly, not the 1-based copies.
    validate_calibration(rows.eta, rows.y, &intercept, &slope);
    const std::vector<DiagGroup> groups = diag_groups(P.data(), y.data(), n);

    FILE* out = nullptr;
    status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fprintf(out, "\n\n\nValidation (the fit's P on every row of %s against its choice, SEL not applied;"
                      " %s%% limits)\n\n", s->predict_data.c_str(), infer_level(s).c_str());
    std::fprintf(out, "\tRows validated: %d (choice 1: %d, choice 0: %d); left out for a missing choice or covariate:"
                      " %d\n", n, n1, n0, rows.left_out);
    const double z = infer_z(s);
    // The limits are clipped to [0, 1]: 0.95 with Std. Err. 0.04 and z = 1.96 gives 0.8716 to 1,
    // the upper 1.0284 cut.
    const double lower = std::max(0.0, auc.auc - z * auc.se), upper = std::min(1.0, auc.auc + z * auc.se);
    std::fprintf(out, "\tArea under the ROC curve: %s (DeLong's Std. Err. %s; %s%% limits %s to %s)\n",
                 number_g6(auc.auc).s, number_g6(auc.se).s, infer_level(s).c_str(), number_g6(lower).s, number_g6(upper).s);
    std::fprintf(out, "\tBrier score: %s\n", number_g6(brier).s);
    std::fprintf(out, "\tCalibration intercept: %s, slope: %s (the logit of y on the logit of P; 0 and 1 when P is"
                      " calibrated)\n", number_g6(intercept).s, number_g6(slope).s);
    std::fprintf(out, "\n\tObserved and expected choices in %d groups at the deciles of P:\n",
                 static_cast<int>(groups.size()));
    std::vector<std::vector<std::string>> table = {
        {"Group", "Rows", "Observed 1", "Expected 1", "Observed 0", "Expected 0"},
        {"-----", "----", "----------", "----------", "----------", "----------"}};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const DiagGroup& group = groups[g];
        // Observed 0 is rows less observed 1, and expected 0 is rows less expected 1.
        table.push_back({std::to_string(g + 1), std::to_string(group.rows), std::to_string(group.ones),
                         number_g6(group.expected).s, std::to_string(group.rows - group.ones),
                         number_g6(group.rows - group.expected).s});
    }
    number_table(out, table, std::vector<int>(6, 0));
    // The status of closing the output file is the section's result.
    return report_close(out, s);
}
