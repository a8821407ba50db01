// The statistics section, asked for by STATS=Y: p-values and 95% limits of
// the coefficients with their odds ratios, the likelihood-ratio test of the
// model with pseudo R-squared and information criteria, measures of the
// classification with the area under the ROC curve and the Brier score, and
// the Hosmer-Lemeshow goodness-of-fit test.
//
// The coefficients and the log-likelihood are those of the estimation report
// (the reported point b_rep, where the converging iteration started); every
// probability is that of the classification table and the save file (b_new),
// formed by the same helpers, so that the counts agree with the table.
//
// The probabilities are kept in one vector of m doubles: the rows with choice
// 1 first, those with choice 0 from the end backwards. Each block is sorted
// on its own (dealt into ranges of P, each range ordered by sort); a walk
// that merges the two sorted blocks then visits every row in ascending order
// of P together with its choice, which is all that the area under the curve
// and the Hosmer-Lemeshow groups need. No second vector
// of companions is carried through the sort.
#include "driver/driver.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "driver/driver_internal.h"
#include "special/special.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A row is classified as a predicted 1 when P exceeds this (as in the
// classification table).
constexpr double kCutOff = 0.5;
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

// Ranges of probability that stats_sort deals the values into.
constexpr int kRanges = 1024;

// The range of a probability P in [0, 1]: floor(P kRanges), 1 in the last.
int stats_range(double P)
{
    const int r = static_cast<int>(P * kRanges);
    return r < 0 ? 0 : (r >= kRanges ? kRanges - 1 : r);
}

// Sort a[1..n], probabilities in [0, 1] (no NaN), into ascending order. One
// pass deals the values in place into kRanges ranges of equal width (each
// value is moved along a cycle to the next free place of its range), then
// sort orders each range on its own: the ranges are already in order, and
// sorting many short ranges costs n log(n / ranges) comparisons instead of
// n log n, with the same worst case when every value falls into one range.
void stats_sort(DVector a, int n)
{
    int start[kRanges + 1] = {0};  // start[r]: first index of range r; start[kRanges] = n + 1
    int next[kRanges];             // next free index of each range
    for (int i = 1; i <= n; ++i) ++start[stats_range(a[i]) + 1];
    start[0] = 1;
    for (int r = 1; r <= kRanges; ++r) start[r] += start[r - 1];
    for (int r = 0; r < kRanges; ++r) next[r] = start[r];
    for (int r = 0; r < kRanges; ++r) {
        while (next[r] < start[r + 1]) {
            double v = a[next[r]];
            for (int home = stats_range(v); home != r; home = stats_range(v)) {
                const double moved = a[next[home]];
                a[next[home]++] = v;
                v = moved;
            }
            a[next[r]++] = v;
        }
    }
    for (int r = 0; r < kRanges; ++r) {
        const int count = start[r + 1] - start[r];
        if (count > 1) sort(a + start[r] - 1, static_cast<unsigned>(count));
    }
}

void stats_coefficients(FILE* out, int p, DVector b, DMatrix V, const RunSettings* s)
{
    const double z = driver_wald_z();
    std::fprintf(out, "\n\n\nCoefficients at the reported estimates (95%% limits: estimate -+ %.5f Std. Dev.)\n\n",
                 z);
    const char* row = "\t%-14s %11s %11s %10s %10s %11s %11s %12s %11s %11s\n";
    std::fprintf(out, row, "Variable", "Estimate", "Std. Dev.", "Z Value", "P-value", "Lower 95%", "Upper 95%",
                 "Odds Ratio", "OR Lower", "OR Upper");
    std::fprintf(out, row, "---------", "--------", "---------", "-------", "-------", "---------", "---------",
                 "----------", "--------", "--------");
    for (int j = 1; j <= p; ++j) {
        char name[32];
        driver_regressor_name(s, j, name, sizeof name);
        const double sd = std::sqrt(V[j][j]);
        const double Z = b[j] / sd;
        const double pvalue = std::isnan(Z) ? kNaN : ERFC(std::fabs(Z) / std::sqrt(2.0));
        const double lower = b[j] - z * sd;
        const double upper = b[j] + z * sd;
        std::fprintf(out, row, name,
                     stats_number("%.5f", b[j]).s, stats_number("%.5f", sd).s, stats_number("%.4f", Z).s,
                     stats_p(pvalue).s, stats_number("%.5f", lower).s, stats_number("%.5f", upper).s,
                     stats_number("%.5g", std::exp(b[j])).s, stats_number("%.5g", std::exp(lower)).s,
                     stats_number("%.5g", std::exp(upper)).s);
    }
}

void stats_model(FILE* out, int m, int p, int n1, double LL, const RunSettings* s)
{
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

// The counts of the classification table, c<observed><predicted> from 0.
void stats_classification(FILE* out, const Classification* counts, int m, double auc, double brier)
{
    const double c00 = counts->c11, c01 = counts->c12, c10 = counts->c21, c11 = counts->c22;
    std::fputs("\n\n\nClassification Measures (cut-off 0.5, final coefficients)\n\n", out);
    std::fprintf(out, "\tSensitivity: %s\n", stats_number("%.4f", stats_ratio(c11, c10 + c11)).s);
    std::fprintf(out, "\tSpecificity: %s\n", stats_number("%.4f", stats_ratio(c00, c00 + c01)).s);
    std::fprintf(out, "\tPositive predictive value: %s\n", stats_number("%.4f", stats_ratio(c11, c01 + c11)).s);
    std::fprintf(out, "\tNegative predictive value: %s\n", stats_number("%.4f", stats_ratio(c00, c00 + c10)).s);
    std::fprintf(out, "\tAccuracy: %s\n", stats_number("%.4f", stats_ratio(c00 + c11, m)).s);
    std::fprintf(out, "\tArea under the ROC curve: %s\n", stats_number("%.4f", auc).s);
    std::fprintf(out, "\tBrier score: %s\n", stats_number("%.4f", brier).s);
}

// The Hosmer-Lemeshow block of the probabilities split by class (sorted when
// they are all numbers).
void stats_hosmer_lemeshow(FILE* out, const ClassProbabilities* c)
{
    const int m = c->n1 + c->n0;
    const bool all_numbers = c->all_numbers;
    std::fputs("\n\n\nHosmer-Lemeshow Test (groups by deciles of the predicted probability)\n\n", out);
    if (!all_numbers) {
        std::fputs("\tNot computed: a predicted probability is not a number\n", out);
        return;
    }

    // Pass 1: the cut points and the number of distinct probabilities.
    double cut[kGroups] = {0.0};  // cut[g - 1] = q_g, g = 1..9
    int distinct = 0;
    double P = 0.0, previous = 0.0;
    int y = 0;
    ProbabilityWalk w = driver_walk(c);
    for (long long i = 1, g = 1; driver_walk_next(&w, &P, &y); ++i) {
        if (i == 1 || P != previous) ++distinct;
        previous = P;
        // q_g is the value at position ceil(g m / 10).
        while (g < kGroups && i == (g * m + kGroups - 1) / kGroups) cut[g++ - 1] = P;
    }
    if (distinct < kGroups) {
        std::fprintf(out, "\tNot computed: fewer than %d distinct predicted probabilities (%d)\n", kGroups,
                     distinct);
        return;
    }

    // Pass 2: the groups.
    int rows[kGroups] = {0}, observed[kGroups] = {0};
    double expected[kGroups] = {0.0};
    w = driver_walk(c);
    for (int g = 0; driver_walk_next(&w, &P, &y);) {
        while (g < kGroups - 1 && P > cut[g]) ++g;
        ++rows[g];
        observed[g] += y;
        expected[g] += P;
    }
    int kept = 0;
    for (int g = 0; g < kGroups; ++g) kept += rows[g] > 0;
    if (kept < 3) {
        std::fprintf(out, "\tNot computed: the probabilities form fewer than 3 groups (%d)\n", kept);
        return;
    }

    const char* head = "\t%-5s %10s %11s %11s %11s %11s\n";
    std::fprintf(out, head, "Group", "Rows", "Observed 1", "Expected 1", "Observed 0", "Expected 0");
    std::fprintf(out, head, "-----", "----", "----------", "----------", "----------", "----------");
    double chi2 = 0.0;
    for (int g = 0, number = 0; g < kGroups; ++g) {
        if (rows[g] == 0) continue;
        const double o1 = observed[g], e1 = expected[g];
        const double o0 = rows[g] - observed[g], e0 = rows[g] - expected[g];
        chi2 += stats_ratio((o1 - e1) * (o1 - e1), e1) + stats_ratio((o0 - e0) * (o0 - e0), e0);
        std::fprintf(out, "\t%-5d %10d %11d %11s %11d %11s\n", ++number, rows[g], observed[g],
                     stats_number("%.4f", e1).s, rows[g] - observed[g], stats_number("%.4f", e0).s);
    }
    std::fputs("\n", out);
    std::fprintf(out, "\tChi-square: %s\n", stats_number("%.5f", chi2).s);
    std::fprintf(out, "\tDegrees of freedom: %d\n", kept - 2);
    std::fprintf(out, "\tP-value: %s\n", stats_p(stats_chi2_p(chi2, kept - 2)).s);
}

// The warnings as given, each line indented like the other blocks.
void stats_warnings(FILE* out, const char* warnings)
{
    std::fputs("\n\n\nWarnings\n\n", out);
    if (warnings == nullptr || warnings[0] == '\0') {
        std::fputs("\tnone\n", out);
        return;
    }
    bool line_start = true;
    for (const char* c = warnings; *c != '\0'; ++c) {
        if (line_start) std::fputc('\t', out);
        std::fputc(*c, out);
        line_start = *c == '\n';
    }
    if (!line_start) std::fputc('\n', out);
}

}  // namespace

// ------------------------------------------- shared with the charts (chart.cpp)

double driver_wald_z()
{
    return std::sqrt(2.0) * ERFINV(0.95);  // the 97.5% point of the normal
}

void driver_class_probabilities(DMatrix X, int m, int p, DVector b_new, DVector given, bool sort_blocks,
                                ClassProbabilities* c)
{
    // The probabilities (given, or formed at b_new): choice-1 rows into
    // prob[1..n1] from the front, the others into prob[n1 + 1..m] from the
    // back.
    DVector prob = VECTOR(1, m);
    Classification counts{};
    int n1 = 0;
    bool all_numbers = true;
    double brier = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double P = given != nullptr ? given[k] : driver_probability(std::exp(driver_eta(b_new, X[k] + 1, p)));
        const int y = X[k][p + 2] == 1.0 ? 1 : 0;
        const bool predicted = P > kCutOff;  // 0.5 and NaN predict 0
        if (y == 1) ++(predicted ? counts.c22 : counts.c21);
        else ++(predicted ? counts.c12 : counts.c11);
        brier += (P - y) * (P - y);
        all_numbers = all_numbers && !std::isnan(P);
        if (y == 1) prob[++n1] = P;
        else prob[m - (k - 1 - n1)] = P;
    }
    const int n0 = m - n1;
    DVector ones = prob;
    DVector zeros = prob + n1;  // zeros[1..n0] = prob[n1 + 1..m]

    // Probabilities that are not numbers are not sorted: every comparison
    // with a NaN is false, so a quicksort scan that waits for an element not
    // below a NaN pivot would run off its range.
    if (all_numbers && sort_blocks) {
        stats_sort(ones, n1);
        stats_sort(zeros, n0);
    }
    *c = ClassProbabilities{prob, ones, n1, zeros, n0, all_numbers, counts, brier / m};
}

void driver_release_class_probabilities(ClassProbabilities* c)
{
    FREE_VECTOR(c->prob, 1, c->n1 + c->n0);
    c->prob = c->ones = c->zeros = nullptr;
}

ProbabilityWalk driver_walk(const ClassProbabilities* c)
{
    return ProbabilityWalk{c->ones, c->n1, c->zeros, c->n0, 1, 1};
}

// Equal probabilities of the two classes may come in either order.
bool driver_walk_next(ProbabilityWalk* w, double* P, int* y)
{
    const bool one_left = w->i1 <= w->n1;
    const bool zero_left = w->i0 <= w->n0;
    if (!one_left && !zero_left) return false;
    if (one_left && (!zero_left || w->ones[w->i1] <= w->zeros[w->i0])) {
        *P = w->ones[w->i1++];
        *y = 1;
    } else {
        *P = w->zeros[w->i0++];
        *y = 0;
    }
    return true;
}

// For each choice-1 probability in ascending order, below counts the
// choice-0 probabilities smaller than it and upto those not larger; both
// only grow, so one pass over each block suffices. Twice the count is summed
// in integers (exact up to 2 n1 n0 < 2^63).
double driver_auc(const ClassProbabilities* c)
{
    if (!c->all_numbers) return kNaN;
    const DVector ones = c->ones, zeros = c->zeros;
    const int n1 = c->n1, n0 = c->n0;
    long long twice = 0;
    int below = 0, upto = 0;
    for (int i = 1; i <= n1; ++i) {
        const double P = ones[i];
        while (below < n0 && zeros[below + 1] < P) ++below;
        if (upto < below) upto = below;
        while (upto < n0 && zeros[upto + 1] <= P) ++upto;
        twice += 2LL * below + (upto - below);
    }
    return stats_ratio(static_cast<double>(twice), 2.0 * n1 * n0);
}

namespace {

// The section from the probabilities at b_new: given (1..m), or formed at
// b_new when given is null.
void stats_section(DMatrix X, int m, int p, DVector b_rep, DMatrix V_rep, double LL_rep, DVector b_new,
                   DVector given, const char* warnings, const RunSettings* s)
{
    ClassProbabilities c;
    driver_class_probabilities(X, m, p, b_new, given, true, &c);
    const double auc = driver_auc(&c);

    FILE* out = report_open(s, "a");
    stats_coefficients(out, p, b_rep, V_rep, s);
    stats_model(out, m, p, c.n1, LL_rep, s);
    stats_classification(out, &c.counts, m, auc, c.brier);
    stats_hosmer_lemeshow(out, &c);
    stats_warnings(out, warnings);
    report_close(out, s);
    driver_release_class_probabilities(&c);
}

}  // namespace

void WRITE_STATISTICS(DMatrix X, int m, int p, DVector b_rep, DMatrix V_rep, double LL_rep, DVector b_new,
                      const char* warnings, const RunSettings* s)
{
    stats_section(X, m, p, b_rep, V_rep, LL_rep, b_new, nullptr, warnings, s);
}

void driver_statistics(DMatrix X, int m, int p, DVector b_rep, DMatrix V_rep, double LL_rep, DVector prob,
                       const char* warnings, const RunSettings* s)
{
    stats_section(X, m, p, b_rep, V_rep, LL_rep, nullptr, prob, warnings, s);
}
