// The statistics section, asked for by STATS=Y: p-values and 95% limits of
// the coefficients with their odds ratios, the likelihood-ratio test of the
// model with pseudo R-squared and information criteria, measures of the
// classification with the area under the ROC curve and the Brier score, and
// the Hosmer-Lemeshow goodness-of-fit test.
//
// Every coefficient, standard error, log-likelihood and probability is that
// of the converged point (converge.h: b_star, V_star, LL_star and the P
// there); only the measures that restate the classification table (its
// counts, sensitivity, specificity, predictive values and accuracy) keep
// the table's probabilities at b_new, so that they never contradict it. The
// section's first line says so, with the distance of the estimation
// table's estimates from the converged point. Reads the Fit and
// RunSettings; writes the output file's section.
#include "driver/driver.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "driver/classes.h"
#include "driver/converge.h"
#include "driver/infer.h"
#include "driver/numbers.h"
#include "driver/report.h"
#include "driver/remedies.h"
#include "special/special.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What a coefficient row of a diverging coefficient says instead of its
// p-value and limits.
constexpr char kNotEstimable[] = "not estimable: separation";
// ... and on rows of one choice only.
constexpr char kNotEstimableOneChoice[] = "not estimable: every row has the same choice";
// Groups of the Hosmer-Lemeshow test.
constexpr int kGroups = 10;

// The text of one number.
struct Text {
    char s[64];
};

// printf's text of v in format, or "nan" for every NaN: a division by zero
// has no sign worth printing, and printf would show some NaNs as "-nan".
Text stats_number(const char* format, double v)
{
    Text t;
    if (std::isnan(v)) std::snprintf(t.s, sizeof t.s, "nan");
    else std::snprintf(t.s, sizeof t.s, format, v);
    return t;
}

// A p-value with four decimals, "<0.0001" below 0.0001, "nan" for NaN.
Text stats_p(double p)
{
    Text t;
    if (std::isnan(p)) std::snprintf(t.s, sizeof t.s, "nan");
    else if (p < 0.0001) std::snprintf(t.s, sizeof t.s, "<0.0001");
    else std::snprintf(t.s, sizeof t.s, "%.4f", p);
    return t;
}

// a / b, NaN when b is 0 (a measure of an empty class).
double stats_ratio(double a, double b)
{
    return b == 0.0 ? kNaN : a / b;
}

// P(chi-square with df degrees of freedom > x) = 1 - P(df / 2, x / 2), the
// regularised lower incomplete gamma function; 1 for x <= 0 (a statistic at
// a point short of the maximum can come out slightly negative), NaN for NaN.
double stats_chi2_p(double x, int df)
{
    if (std::isnan(x)) return kNaN;
    if (x <= 0.0) return 1.0;
    return 1.0 - GAMMINC(x / 2.0, df / 2.0);
}

// n ln(n / m), 0 for n = 0 (the limit of x ln x).
double stats_n_ln(int n, int m)
{
    return n == 0 ? 0.0 : n * std::log(static_cast<double>(n) / m);
}

// The section's first line: the point its numbers stand on.
void stats_point(FILE* out, const Fit* fit)
{
    const NumberText distance = number_g6(converge_distance(fit));
    if (fit->star == kStarConverged)
        std::fprintf(out, "\n\n\nEvery number below is at the converged estimates (Newton's steps continued until each"
                          " is below 1e-8 Std. Err.; the estimation table's estimates lie up to %s Std. Err. from"
                          " them), except the classification measures that restate the classification table\n",
                     distance.s);
    else if (fit->star == kStarNotReached)
        std::fprintf(out, "\n\n\nEvery number below is at the final coefficients: Newton's steps past them did not"
                          " fall below 1e-8 Std. Err. within %d more; the estimation table's estimates lie up to %s"
                          " Std. Err. from them\n", kConvergePasses, distance.s);
    else if (fit->star == kStarSeparated)
        std::fprintf(out, "\n\n\nEvery number below is at the final coefficients: the data are separated, so no"
                          " further Newton step is taken; the estimation table's estimates lie up to %s Std. Err."
                          " from them\n", distance.s);
}

void stats_coefficients(FILE* out, const Observations* o, const Fit* fit, const RunSettings* s)
{
    const int p = fit->p;
    const FitPoint point = fit_point(fit);
    const double* b = point.b;
    const DMatrix V = point.V;
    const double z = infer_z(s);
    const std::string level = infer_level(s);
    std::fprintf(out, "\n\n\nCoefficients (%s%% limits: estimate -+ %.6f Std. Err.%s)\n\n", level.c_str(), z,
                 infer_se_words(s).c_str());
    // Every column widens to its widest cell: long names, long numbers.
    std::vector<std::vector<std::string>> rows = {
        {"Variable", "Estimate", "Std. Err.", "Z Value", "P-value", "Lower " + level + "%", "Upper " + level + "%",
         "Odds Ratio", "OR Lower", "OR Upper"},
        {"---------", "--------", "---------", "-------", "-------", "---------", "---------", "----------",
         "--------", "--------"}};
    for (int j = 1; j <= p; ++j) {
        const double sd = FIT_SD(fit, V, j);
        const double Z = b[j] / sd;
        if (driver_diverges(fit, j)) {
            rows.push_back({driver_regressor_name(o, s, j), number_g6(b[j]).s, number_g6(sd).s,
                            stats_number("%.4f", Z).s, kNotEstimable});
            continue;
        }
        // Rows of one choice only: the likelihood rises as the coefficients
        // run off, so no p-value or limit of them means anything.
        if (fit->n1 == 0 || fit->n0 == 0) {
            rows.push_back({driver_regressor_name(o, s, j), number_g6(b[j]).s, number_g6(sd).s,
                            stats_number("%.4f", Z).s, kNotEstimableOneChoice});
            continue;
        }
        const double pvalue = std::isnan(Z) ? kNaN : ERFC(std::fabs(Z) / std::sqrt(2.0));
        const double lower = b[j] - z * sd;
        const double upper = b[j] + z * sd;
        rows.push_back({driver_regressor_name(o, s, j), number_g6(b[j]).s, number_g6(sd).s,
                        stats_number("%.4f", Z).s, stats_p(pvalue).s, number_g6(lower).s, number_g6(upper).s,
                        number_odds(std::exp(b[j])).s, number_odds(std::exp(lower)).s,
                        number_odds(std::exp(upper)).s});
    }
    number_table(out, rows, {14, 12, 12, 10, 10, 12, 12, 12, 12, 12});
}

// The profile-likelihood limits of the ordinary fit, from the converged
// point and the log-likelihood there.
void stats_profile_limits(FILE* out, const Observations* o, const Fit* fit, const RunSettings* s)
{
    const int p = fit->p;
    std::vector<double> lower(static_cast<std::size_t>(p) + 1), upper(static_cast<std::size_t>(p) + 1);
    std::vector<std::string> why;
    const bool found = driver_profile_limits(o, fit, lower.data(), upper.data(), infer_chi2(s), &why);
    const std::string level = infer_level(s);
    std::fprintf(out, "\n\n\nProfile-likelihood %s%% limits%s\n\n", level.c_str(), infer_likelihood_words(s).c_str());
    if (!found) {
        std::fputs("\tNot computed: the information matrix at the estimates is not positive definite\n", out);
        return;
    }
    std::vector<std::vector<std::string>> rows = {{"Variable", "Lower " + level + "%", "Upper " + level + "%",
                                                   "OR Lower", "OR Upper"},
                                                  {"---------", "---------", "---------", "--------", "--------"}};
    std::string notes;
    for (int j = 1; j <= p; ++j) {
        const std::string name = driver_regressor_name(o, s, j);
        if (driver_diverges(fit, j)) rows.push_back({name, kNotEstimable});
        else rows.push_back({name, driver_limit_text(lower[j], false), driver_limit_text(upper[j], false),
                             driver_limit_text(lower[j], true), driver_limit_text(upper[j], true)});
        if (!driver_diverges(fit, j)) notes += driver_limit_notes(name, lower[j], upper[j], why, j);
    }
    number_table(out, rows, {14, 12, 12, 12, 12});
    if (!notes.empty()) std::fprintf(out, "\n%s", notes.c_str());
}

void stats_model(FILE* out, const Fit* fit, const RunSettings* s)
{
    const int m = fit->m, p = fit->p, n1 = fit->n1;
    const double LL = fit_point(fit).LL;
    const int n0 = m - n1;
    const double LL0 = s->intercept ? stats_n_ln(n1, m) + stats_n_ln(n0, m) : m * std::log(0.5);
    const int df = s->intercept ? p - 1 : p;
    const double chi2 = 2.0 * (LL - LL0);
    const double cox_snell = 1.0 - std::exp(-chi2 / m);
    std::fputs("\n\n\nModel\n\n", out);
    std::fprintf(out, "\tObservations used: %d\n", m);
    std::fprintf(out, "\tRows with choice 1: %d\n", n1);
    std::fprintf(out, "\tRows with choice 0: %d\n", n0);
    std::fprintf(out, "\tLog-likelihood: %s\n", stats_number("%.5f", LL).s);
    std::fprintf(out, s->intercept ? "\tLog-likelihood, intercept only: %s\n"
                                   : "\tLog-likelihood, all coefficients 0: %s\n",
                 stats_number("%.5f", LL0).s);
    std::fprintf(out, "\t-2 Log-likelihood: %s\n", stats_number("%.5f", -2.0 * LL).s);
    std::fprintf(out, "\tLR chi-square: %s\n", stats_number("%.5f", chi2).s);
    std::fprintf(out, "\tLR degrees of freedom: %d\n", df);
    std::fprintf(out, "\tLR p-value: %s\n", stats_p(stats_chi2_p(chi2, df)).s);
    std::fprintf(out, "\tMcFadden R-squared: %s\n", stats_number("%.4f", 1.0 - stats_ratio(LL, LL0)).s);
    std::fprintf(out, "\tCox-Snell R-squared: %s\n", stats_number("%.4f", cox_snell).s);
    std::fprintf(out, "\tNagelkerke R-squared: %s\n",
                 stats_number("%.4f", stats_ratio(cox_snell, 1.0 - std::exp(2.0 * LL0 / m))).s);
    std::fprintf(out, "\tAIC: %s\n", stats_number("%.5f", -2.0 * LL + 2.0 * p).s);
    std::fprintf(out, "\tBIC: %s\n", stats_number("%.5f", -2.0 * LL + p * std::log(static_cast<double>(m))).s);
}

// The counts of the classification table, c<observed><predicted> from 0,
// and of the probabilities at the converged point (star) the area under the
// ROC curve and the Brier score.
void stats_classification(FILE* out, const Fit* fit, const Fit* star)
{
    const Classification* counts = &fit->counts;
    const int m = fit->m;
    const double c00 = counts->c11, c01 = counts->c12, c10 = counts->c21, c11 = counts->c22;
    std::fprintf(out, "\n\n\nClassification Measures (cut-off %s; sensitivity to accuracy restate the classification"
                      " table, at the final coefficients)\n\n", driver_cut_text(fit).c_str());
    std::fprintf(out, "\tSensitivity: %s\n", stats_number("%.4f", stats_ratio(c11, c10 + c11)).s);
    std::fprintf(out, "\tSpecificity: %s\n", stats_number("%.4f", stats_ratio(c00, c00 + c01)).s);
    std::fprintf(out, "\tPositive predictive value: %s\n", stats_number("%.4f", stats_ratio(c11, c01 + c11)).s);
    std::fprintf(out, "\tNegative predictive value: %s\n", stats_number("%.4f", stats_ratio(c00, c00 + c10)).s);
    std::fprintf(out, "\tAccuracy: %s\n", stats_number("%.4f", stats_ratio(c00 + c11, m)).s);
    std::fprintf(out, "\tArea under the ROC curve: %s\n", stats_number("%.4f", driver_auc(star)).s);
    std::fprintf(out, "\tBrier score: %s\n", stats_number("%.4f", star->brier).s);
}

// The Hosmer-Lemeshow groups: the breaks are the distinct quantiles (type 7)
// of P at 0, 0.1, ..., 1, and group g holds the P in (break g, break g + 1],
// the first group [break 1, break 2]; with one distinct break every row is
// in the one group.
struct HosmerGroups {
    std::vector<double> breaks;  // at most kGroups + 1
    int groups = 0;              // breaks - 1, at least 1
    int rows[kGroups] = {0}, observed1[kGroups] = {0};
    double expected1[kGroups] = {0.0}, expected0[kGroups] = {0.0};
};

// The distinct deciles of the sorted probabilities (driver_decile_breaks).
void hosmer_breaks(const Fit* fit, HosmerGroups* h)
{
    h->breaks = driver_decile_breaks(driver_walk(fit), fit->m);
    h->groups = h->breaks.size() > 1 ? static_cast<int>(h->breaks.size()) - 1 : 1;
}

// The rows of each group, in one walk in ascending order of P.
void hosmer_count(const Fit* fit, HosmerGroups* h)
{
    double P = 0.0;
    int y = 0;
    ProbabilityWalk w = driver_walk(fit);
    for (int g = 0; driver_walk_next(&w, &P, &y);) {
        while (g < h->groups - 1 && P > h->breaks[static_cast<std::size_t>(g) + 1]) ++g;
        ++h->rows[g];
        h->observed1[g] += y;
        h->expected1[g] += P;
        h->expected0[g] += 1.0 - P;
    }
}

// (O - E)^2 / E of one cell; a cell whose expected count is 0 adds nothing
// and is said in *notes.
double hosmer_cell(int group, int choice, double o, double e, std::string* notes)
{
    if (e != 0.0) return (o - e) * (o - e) / e;
    char line[160];
    std::snprintf(line, sizeof line,
                  "\tGroup %d: the expected count of choice %d is 0 (observed %.0f); the cell adds nothing\n",
                  group, choice, o);
    *notes += line;
    return 0.0;
}

// The Hosmer-Lemeshow block of the probabilities split by class (sorted when
// they are all numbers).
void stats_hosmer_lemeshow(FILE* out, const Fit* fit)
{
    std::fputs("\n\n\nHosmer-Lemeshow Test (10 groups at the distinct deciles of P, quantile type 7;"
               " groups (a, b], the first [a, b]; df = 10 - 2)\n\n", out);
    if (!fit->all_numbers) {
        std::fputs("\tNot computed: a predicted probability is not a number\n", out);
        return;
    }
    HosmerGroups h;
    hosmer_breaks(fit, &h);
    hosmer_count(fit, &h);
    std::vector<std::vector<std::string>> rows = {
        {"Group", "Rows", "Observed 1", "Expected 1", "Observed 0", "Expected 0"},
        {"-----", "----", "----------", "----------", "----------", "----------"}};
    std::string notes;
    double chi2 = 0.0;
    for (int g = 0; g < h.groups; ++g) {
        const int o1 = h.observed1[g], o0 = h.rows[g] - h.observed1[g];
        rows.push_back({std::to_string(g + 1), std::to_string(h.rows[g]), std::to_string(o1),
                        number_g6(h.expected1[g]).s, std::to_string(o0), number_g6(h.expected0[g]).s});
        if (h.rows[g] == 0) {
            notes += "\tGroup " + std::to_string(g + 1) + " holds no rows; it adds nothing\n";
            continue;
        }
        chi2 += hosmer_cell(g + 1, 1, o1, h.expected1[g], &notes);
        chi2 += hosmer_cell(g + 1, 0, o0, h.expected0[g], &notes);
    }
    number_table(out, rows, {5, 10, 11, 11, 11, 11});
    std::fputs("\n", out);
    if (h.groups < kGroups)
        std::fprintf(out, "\tTied deciles leave %d group%s of the %d asked for; the degrees of freedom stay %d\n",
                     h.groups, h.groups == 1 ? "" : "s", kGroups, kGroups - 2);
    std::fputs(notes.c_str(), out);
    std::fprintf(out, "\tChi-square: %s\n", stats_number("%.5f", chi2).s);
    std::fprintf(out, "\tDegrees of freedom: %d\n", kGroups - 2);
    std::fprintf(out, "\tP-value: %s\n", stats_p(stats_chi2_p(chi2, kGroups - 2)).s);
}

// The warnings as given, each line indented like the other blocks.
void stats_warnings(FILE* out, const std::string& warnings)
{
    std::fputs("\n\n\nWarnings\n\n", out);
    if (warnings.empty()) {
        std::fputs("\tnone\n", out);
        return;
    }
    bool line_start = true;
    for (const char* c = warnings.c_str(); *c != '\0'; ++c) {
        if (line_start) std::fputc('\t', out);
        std::fputc(*c, out);
        line_start = *c == '\n';
    }
    if (!line_start) std::fputc('\n', out);
}

}  // namespace

DriverStatus WRITE_STATISTICS(const Observations* o, Fit* fit, const RunSettings* s)
{
    FIT_BY_CLASS(o, fit);
    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    const Fit star = fit_star_view(o, fit);
    stats_point(out, fit);
    stats_coefficients(out, o, fit, s);
    if (s->ci_profile) stats_profile_limits(out, o, fit, s);
    stats_model(out, fit, s);
    stats_classification(out, fit, &star);
    stats_hosmer_lemeshow(out, &star);
    stats_warnings(out, fit->warnings);
    return report_close(out, s);
}
