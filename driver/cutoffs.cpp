// The cut-off of the classification in the report: the line after the
// classification table that names it (with a CUT statement), and the
// section of measures at other cut-offs (with STATS=Y). Reads the Fit (its
// counts and probabilities by class) and RunSettings; writes the output
// file.
#include "driver/cutoffs.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/classes.h"
#include "driver/numbers.h"
#include "driver/report.h"

namespace {

// Cut-offs of the table besides the one used: 0.1, 0.2, ..., 0.9.
constexpr int kTableCuts = 9;

// a / b with four decimals, "nan" when b is 0 (a class with no rows).
std::string cutoff_share(long long a, long long b)
{
    if (b == 0) return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(a) / static_cast<double>(b));
    return text;
}

// Rows of the sorted block v[1..n] with P > cut.
long long cutoff_above(const DVector v, int n, double cut)
{
    return n - (std::upper_bound(v + 1, v + n + 1, cut) - (v + 1));
}

// The table's row at cut, labelled label: sensitivity, specificity,
// accuracy and the accuracy of always predicting the larger class.
std::vector<std::string> cutoff_row(const Fit* fit, double cut, const std::string& label, const std::string& larger)
{
    const long long n1 = fit->n1, n0 = fit->n0;
    const long long right1 = cutoff_above(fit->ones, fit->n1, cut);
    const long long right0 = n0 - cutoff_above(fit->zeros, fit->n0, cut);
    return {label, cutoff_share(right1, n1), cutoff_share(right0, n0), cutoff_share(right1 + right0, n1 + n0),
            larger};
}

}  // namespace

std::string cutoff_line(const Fit* fit, const RunSettings* s)
{
    if (!s->cut_given) return "";
    char line[512];
    const Classification& c = fit->counts;
    if (s->cut_best && fit->cut_best) {
        const long long n1 = fit->n1, n0 = fit->n0;
        const std::string cut = driver_cut_text(fit);
        std::snprintf(line, sizeof line,
                      "\tCut-off used: P > %s predicts 1 (CUT=BEST: the largest sensitivity + specificity - 1 ="
                      " %s + %s - 1 is at the fitted P %s, the smallest such P on a tie; %s is the shortest"
                      " decimal from that P up to the next larger fitted P, so CUT=%s gives this table)\n",
                      cut.c_str(), cutoff_share(c.c22, n1).c_str(), cutoff_share(c.c11, n0).c_str(),
                      number_g6(fit->cut_fitted).s, cut.c_str(), cut.c_str());
    } else if (s->cut_best) {
        std::snprintf(line, sizeof line,
                      "\tCut-off used: P > %s predicts 1 (CUT=BEST needs rows of both choices, and probabilities"
                      " that are numbers)\n",
                      number_g6(fit->cut).s);
    } else {
        std::snprintf(line, sizeof line, "\tCut-off used: P > %s predicts 1 (CUT=%s)\n", number_g6(fit->cut).s,
                      number_g6(fit->cut).s);
    }
    return line;
}

DriverStatus WRITE_CUTOFFS(const Observations* o, Fit* fit, const RunSettings* s)
{
    FIT_BY_CLASS(o, fit);
    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fputs("\n\n\nCut-offs (P > cut-off predicts 1, final coefficients; the last row is the cut-off used)\n\n",
               out);
    const int n1 = fit->n1, n0 = fit->n0, m = n1 + n0;
    if (!fit->all_numbers) {
        std::fputs("\tNot computed: a predicted probability is not a number\n", out);
        return report_close(out, s);
    }
    const std::string larger = cutoff_share(n1 > n0 ? n1 : n0, m);
    std::vector<std::vector<std::string>> rows = {
        {"Cut-off", "Sensitivity", "Specificity", "Accuracy", "Larger class"},
        {"-------", "-----------", "-----------", "--------", "------------"}};
    for (int i = 1; i <= kTableCuts; ++i) {
        const double cut = i / 10.0;
        rows.push_back(cutoff_row(fit, cut, number_g6(cut).s, larger));
    }
    rows.push_back(cutoff_row(fit, fit->cut, driver_cut_text(fit) + " (used)", larger));
    number_table(out, rows, {7, 11, 11, 8, 12});
    std::fputs("\n", out);
    if (n1 == n0)
        std::fprintf(out, "\tLarger class: neither (%d rows of each choice); always predicting one choice is right"
                          " for %s of the rows\n", n1, larger.c_str());
    else
        std::fprintf(out, "\tLarger class: choice %d (%d of %d rows); always predicting it is right for %s of the"
                          " rows, the accuracy to beat\n", n1 > n0 ? 1 : 0, n1 > n0 ? n1 : n0, m, larger.c_str());
    return report_close(out, s);
}
