// The report sections after the estimation: the table of estimates with
// standard deviations sqrt(V_jj) and Z values b_j / sqrt(V_jj), and the
// classification of every row at the cut-off 0.5 with the save file of
// predicted probabilities.
#include "driver/driver.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "driver/driver_internal.h"

namespace {

// A row is classified as a predicted 1 when P exceeds this.
constexpr double kCutOff = 0.5;

// One estimation table row: estimate, standard deviation, Z value.
void report_coefficient(FILE* out, double b, double variance)
{
    const double sd = std::sqrt(variance);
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

// The save file's lines "%d\t%.4f\n" (ID truncated toward zero, P), formed
// with to_chars, which gives printf's text for an int and for a finite double
// at a fixed precision, into a buffer written in large blocks: a large run
// writes a million lines. A probability that is not finite goes through
// printf itself.
void report_save_lines(FILE* save, DMatrix X, int m, DVector prob)
{
    constexpr std::size_t kBlock = 1 << 16;
    constexpr std::size_t kLongestLine = 64;  // "-2147483648\t" and "0.xxxx\n" with room to spare
    char buffer[kBlock];
    char* const end = buffer + kBlock;
    char* at = buffer;
    for (int k = 1; k <= m; ++k) {
        if (static_cast<std::size_t>(end - at) < kLongestLine) {
            std::fwrite(buffer, 1, static_cast<std::size_t>(at - buffer), save);
            at = buffer;
        }
        at = std::to_chars(at, end, static_cast<int>(X[k][1])).ptr;
        *at++ = '\t';
        if (std::isfinite(prob[k]))
            at = std::to_chars(at, end, prob[k], std::chars_format::fixed, 4).ptr;
        else
            at += std::snprintf(at, static_cast<std::size_t>(end - at), "%.4f", prob[k]);
        *at++ = '\n';
    }
    std::fwrite(buffer, 1, static_cast<std::size_t>(at - buffer), save);
}

}  // namespace

void WRITE_ESTIMATES(DVector b_rep, DMatrix V_rep, double LL_rep, int iterations, const RunSettings* s)
{
    FILE* out = driver_open_output(s, "a");
    std::fputs("\n\n\n", out);
    std::fprintf(out, "Total No. of Iteration: %d\n\n", iterations);
    std::fprintf(out, "Log-likelihood: %.5f\n\n\n", LL_rep);
    std::fputs("Estimation Result\n\n", out);
    std::fputs("\tVariable      Estimated Beta    Std. Dev.       Z Value\n", out);
    std::fputs("\t---------    ----------------   ---------      -----------\n", out);
    int j = 1;  // coefficient number
    if (s->intercept) {
        std::fputs("\tIntercept  ", out);
        report_coefficient(out, b_rep[1], V_rep[1][1]);
        ++j;
    }
    for (int c = 1; c <= s->n_cov; ++c, ++j) {
        std::fprintf(out, "\tCol. No. %d  ", s->cov[c]);
        report_coefficient(out, b_rep[j], V_rep[j][j]);
    }
    driver_close(out, "Output File", s->output_file);
}

void CLASSIFY_AND_SAVE(DMatrix X, int m, int p, DVector b_new, const RunSettings* s)
{
    // counts[observed + 1][predicted + 1]
    IMatrix counts = IMATRIX(1, 2, 1, 2);
    for (int i = 1; i <= 2; ++i) counts[i][1] = counts[i][2] = 0;
    DVector prob = VECTOR(1, m);
    for (int k = 1; k <= m; ++k) {
        const double* x = X[k] + 1;  // regressors x[1..p], choice x[p + 1]
        const double e = driver_exp_eta(b_new, x, p);
        const double P = driver_probability(e);
        const int observed = x[p + 1] == 1.0 ? 1 : 0;
        const int predicted = P > kCutOff ? 1 : 0;  // 0.5 and NaN predict 0
        ++counts[observed + 1][predicted + 1];
        prob[k] = P;
    }

    // Make sure the save file can be written before the note that names it
    // goes into the report; "a" leaves an earlier save file as it is.
    FILE* probe = std::fopen(s->save_file, "a");
    if (probe == nullptr) driver_stop("Can't create Save File: %s\n", s->save_file);
    std::fclose(probe);

    const int c11 = counts[1][1], c12 = counts[1][2], c21 = counts[2][1], c22 = counts[2][2];
    char row0[32], row1[32], overall[32];
    report_percent(row0, sizeof row0, c11, c11 + c12);
    report_percent(row1, sizeof row1, c22, c21 + c22);
    report_percent(overall, sizeof overall, c11 + c22, m);
    FILE* out = driver_open_output(s, "a");
    std::fputs("\n\n\n", out);
    std::fputs("Classification Table\n", out);
    std::fputs("\t             |         Predicted            Percentage\n", out);
    std::fputs("\tObserved     |       0             1          correct\n", out);
    std::fputs("\t---------------------------------------------------------\n", out);
    std::fprintf(out, "\t   0         |      %d             %d           %s\n", c11, c12, row0);
    std::fprintf(out, "\t   1         |      %d             %d           %s\n", c21, c22, row1);
    std::fprintf(out, "\tOverall percentage                             %s\n", overall);
    std::fputs("\n\n\n", out);
    std::fprintf(out, "Note: Predicted choice probabilities are saved in a file %s\n", s->save_file);
    std::fputs("         In the file, there are two columns.\n", out);
    std::fputs("              1st col.: ID\n", out);
    std::fputs("              2nd col.: Predicted Choice Prob.\n", out);
    driver_close(out, "Output File", s->output_file);

    FILE* save = std::fopen(s->save_file, "w");
    if (save == nullptr) driver_stop("Can't create Save File: %s\n", s->save_file);
    report_save_lines(save, X, m, prob);
    driver_close(save, "Save File", s->save_file);

    FREE_VECTOR(prob, 1, m);
    FREE_IMATRIX(counts, 1, 2, 1, 2);
}
