// The output file, section by section, and the iteration log on the screen.
// Every text of the output file is written here: the banner and the
// description of the data and the model (which create the file), the head
// and the lines of the iteration log, the estimation report (estimate,
// standard deviation sqrt(V_jj) and Z value b_j / sqrt(V_jj) of every
// coefficient) and the classification table with the notes on the save file
// and, when one is asked for, the chart file (written after this section).
// Each section opens the file, writes and closes it again, so that a stop
// leaves every finished section on disk. Reads RunSettings and Fit; writes
// the output file and the screen.
#include "driver/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/outputs.h"
#include "driver/infer.h"
#include "driver/status.h"

namespace {

// One estimation table row: estimate, standard deviation, Z value.
void report_coefficient(FILE* out, double b, double sd)
{
    std::fprintf(out, "\t%.5f  \t%.5f  \t%.4f\n", b, sd, b / sd);
}

// "%.2f" of 100 count / total, or "nan" when the class is empty (0 / 0 has
// no sign worth printing).
void report_percent(char* text, std::size_t room, int count, int total)
{
    const double percent = static_cast<double>(count) * 100.0 / static_cast<double>(total);
    if (std::isnan(percent)) std::snprintf(text, room, "nan");
    else std::snprintf(text, room, "%.2f", percent);
}

// The estimation table of a run with names: the same columns, the names
// padded to the longest so that the numbers stand in line.
void report_named_table(FILE* out, const Observations* o, const Fit* fit)
{
    const int w = static_cast<int>(driver_label_width(o, 9));
    std::fprintf(out, "\t%-*s %16s %12s %12s\n", w, "Variable", "Estimated Beta", "Std. Dev.", "Z Value");
    std::fprintf(out, "\t%s %16s %12s %12s\n", std::string(static_cast<std::size_t>(w), '-').c_str(),
                 "--------------", "---------", "-------");
    for (int j = 1; j <= fit->p; ++j) {
        const double b = fit->b_rep[j], sd = FIT_SD(fit, fit->V_rep, j);
        std::fprintf(out, "\t%-*s %16.5f %12.5f %12.4f\n", w, o->labels[static_cast<std::size_t>(j)].c_str(), b, sd,
                     b / sd);
    }
}

const char kLogHead[] = "   Iteration   Log-likelihood\n   ---------   --------------\n";

}  // namespace

DriverStatus report_open(const RunSettings* s, const char* mode, FILE** out)
{
    *out = std::fopen(output_path(kOutputReport, s).c_str(), mode);
    if (*out != nullptr) {
        if (mode[0] == 'w') output_started(kOutputReport);
        return {};
    }
    DriverStatus status = mode[0] == 'w' ? driver_fail("Can't create Output File: %s\n", s->output_file.c_str())
                                         : driver_fail("Can't open Output File: %s\n", s->output_file.c_str());
    status.write_failed = true;
    return status;
}

DriverStatus report_close(FILE* out, const RunSettings* s)
{
    return driver_close(out, "Output File", s->output_file);
}

std::string driver_regressor_name(const Observations* o, const RunSettings* s, int j)
{
    if (!o->labels.empty()) return o->labels[static_cast<std::size_t>(j)];
    if (s->intercept && j == 1) return "Intercept";
    return "Col. No. " + std::to_string(s->cov[s->intercept ? j - 1 : j]);
}

std::size_t driver_label_width(const Observations* o, std::size_t least)
{
    for (const std::string& label : o->labels) least = std::max(least, label.size());
    return least;
}

void report_banner(FILE* out, const char* purpose_verb)
{
    static const char border[] =
        "+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++\n";
    std::fputs(border, out);
    std::fputs("+ Binary Logit Analysis \n", out);
    std::fputs("+     (c) 2026 the logit project authors\n", out);
    std::fputs("+     A teaching program with its own numerical toolkit\n", out);
    std::fputs("+     Questions and reports: the project's issue tracker\n", out);
    std::fputs("+\n", out);
    std::fprintf(out, "+     This program %s coded to supplement class discussions.\n", purpose_verb);
    std::fputs("+     Free to use, copy and change for teaching; it comes with no warranty.\n", out);
    std::fputs(border, out);
}

DriverStatus report_description(const RunSettings* s, const Observations* o)
{
    const int n = s->n_cov, m = o->m, p = o->p;
    const bool named = !o->labels.empty();
    // Linear combinations name the regressors: checked before the output file is made.
    DriverStatus status = CHECK_LINCOMS(o, s);
    if (status.ok) status = CHECK_AT(o, s);
    if (!status.ok) return status;
    FILE* out = nullptr;
    status = report_open(s, "w", &out);
    if (!status.ok) return status;
    report_banner(out, "was");
    std::fputs("\n\n\n", out);
    std::fprintf(out, "\tData File : %s \n", s->data_file.c_str());
    std::fprintf(out, "\t\tNo. of rows        : %d\n", o->rows);
    std::fprintf(out, "\t\tNo. of columns     : %d\n", o->cols);
    if (named) {
        std::fprintf(out, "\t\tID                 : %s\n", o->id_text.c_str());
        std::fprintf(out, "\t\tChoice observation : %s\n", o->choice_text.c_str());
    } else {
        std::fprintf(out, "\t\tID                 : Column No. %d\n", s->id_col);
        std::fprintf(out, "\t\tChoice observation : Column No. %d\n", s->choice_col);
    }
    std::fputs("\n", out);
    std::fprintf(out, "\t%d Covariates\n", p);
    if (named) {
        std::fprintf(out, "\t\t%s\n", o->covariates_text.c_str());
    } else {
        std::fputs(s->intercept ? "\t\tIntercept and Col. No. " : "\t\tCol. No. ", out);
        for (int j = 1; j <= n; ++j) std::fprintf(out, j < n ? " %d, " : " %d\n", s->cov[j]);
    }
    std::fputs("\n", out);
    if (s->select == 0) {
        std::fprintf(out, "\tAll %d observations are used\n", m);
    } else {
        if (named)
            std::fprintf(out, "\tA subset of choice observations is used when %s\n", o->select_text.c_str());
        else
            std::fprintf(out, "\tA subset of choice observations is used when Col. No. %d has a value %d\n",
                         s->select_col, s->select_value);
        std::fprintf(out, "\t\t%d observations is used\n", m);
    }
    std::fputs(o->notes.c_str(), out);
    return report_close(out, s);
}

DriverStatus report_log_head(const RunSettings* s)
{
    std::printf("\n\n%s", kLogHead);
    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fprintf(out, "\n\n\n%s", kLogHead);
    return report_close(out, s);
}

DriverStatus report_log_line(const RunSettings* s, int t, double LL)
{
    std::printf("\t%d\t%.4f\n", t, LL);
    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fprintf(out, "\t%d\t%.4f\n", t, LL);
    return report_close(out, s);
}

DriverStatus WRITE_ESTIMATES(const Observations* o, const Fit* fit, const RunSettings* s)
{
    const DVector b_rep = fit->b_rep;
    const DMatrix V_rep = fit->V_rep;
    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fputs("\n\n\n", out);
    std::fprintf(out, "Total No. of Iteration: %d\n\n", fit->iterations);
    std::fprintf(out, "Log-likelihood: %.5f\n\n\n", fit->LL_rep);
    std::fputs("Estimation Result\n\n", out);
    if (!o->labels.empty()) {
        report_named_table(out, o, fit);
        return report_close(out, s);
    }
    std::fputs("\tVariable      Estimated Beta    Std. Dev.       Z Value\n", out);
    std::fputs("\t---------    ----------------   ---------      -----------\n", out);
    int j = 1;  // coefficient number
    if (s->intercept) {
        std::fputs("\tIntercept  ", out);
        report_coefficient(out, b_rep[1], FIT_SD(fit, V_rep, 1));
        ++j;
    }
    for (int c = 1; c <= s->n_cov; ++c, ++j) {
        std::fprintf(out, "\tCol. No. %d  ", s->cov[c]);
        report_coefficient(out, b_rep[j], FIT_SD(fit, V_rep, j));
    }
    return report_close(out, s);
}

DriverStatus report_classification(const RunSettings* s, const Classification* c, int m,
                                   const std::string& cut_line)
{
    char row0[32], row1[32], overall[32];
    report_percent(row0, sizeof row0, c->c11, c->c11 + c->c12);
    report_percent(row1, sizeof row1, c->c22, c->c21 + c->c22);
    report_percent(overall, sizeof overall, c->c11 + c->c22, m);
    FILE* out = nullptr;
    DriverStatus status = report_open(s, "a", &out);
    if (!status.ok) return status;
    std::fputs("\n\n\n", out);
    std::fputs("Classification Table\n", out);
    std::fputs("\t             |         Predicted            Percentage\n", out);
    std::fputs("\tObserved     |       0             1          correct\n", out);
    std::fputs("\t---------------------------------------------------------\n", out);
    std::fprintf(out, "\t   0         |      %d             %d           %s\n", c->c11, c->c12, row0);
    std::fprintf(out, "\t   1         |      %d             %d           %s\n", c->c21, c->c22, row1);
    std::fprintf(out, "\tOverall percentage                             %s\n", overall);
    std::fputs(cut_line.c_str(), out);
    std::fputs("\n\n\n", out);
    std::fprintf(out, "Note: Predicted choice probabilities are saved in a file %s\n", s->save_file.c_str());
    std::fputs("         In the file, there are two columns.\n", out);
    std::fputs("              1st col.: ID\n", out);
    std::fputs("              2nd col.: Predicted Choice Prob.\n", out);
    if (s->plot) {
        std::fputs("\n", out);
        std::fprintf(out, "Note: Charts of the fitted model are drawn in a file %s\n", s->plot_file.c_str());
        std::fputs("         It is an SVG picture of three panels: predicted probabilities\n", out);
        std::fprintf(out, "         by observed class, ROC curve, odds ratios with %s%% limits.\n",
                     infer_level(s).c_str());
    }
    return report_close(out, s);
}
