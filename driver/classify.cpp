// Classification and saved predictions: every row's choice probability at
// the candidate b_new of the converging iteration, the row predicted 1 when
// P > 0.5, the counts of observed against predicted choices, and the save
// file of IDs and probabilities. In a run the exponentials exp(x'b_new) come
// from the last log-likelihood pass of the estimation, which formed exactly
// these numbers.
#include "driver/driver.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "driver/driver_internal.h"

namespace {

// A row is classified as a predicted 1 when P exceeds this.
constexpr double kCutOff = 0.5;

}  // namespace

// The lines are formed with to_chars, which gives printf's text for an int
// and for a finite double at a fixed precision, into a buffer written in
// large blocks: a large run writes a million lines. A probability that is not
// finite goes through printf itself.
void driver_save_lines(FILE* save, DMatrix X, int m, DVector prob)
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

void driver_classify(DMatrix X, int m, int p, DVector fitted, const RunSettings* s, Classification* c)
{
    c->c11 = c->c12 = c->c21 = c->c22 = c->other = 0;
    c->first_other = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double P = driver_probability(fitted[k]);
        const double choice = X[k][p + 2];
        const bool observed = choice == 1.0;
        const bool predicted = P > kCutOff;  // 0.5 and NaN predict 0
        if (observed) ++(predicted ? c->c22 : c->c21);
        else ++(predicted ? c->c12 : c->c11);
        if (!observed && choice != 0.0 && c->other++ == 0) c->first_other = choice;
        fitted[k] = P;
    }

    // Make sure the save file can be written before the note that names it
    // goes into the report; "a" leaves an earlier save file as it is.
    FILE* probe = std::fopen(s->save_file, "a");
    if (probe == nullptr) driver_stop("Can't create Save File: %s\n", s->save_file);
    std::fclose(probe);

    report_classification(s, c, m);

    FILE* save = std::fopen(s->save_file, "w");
    if (save == nullptr) driver_stop("Can't create Save File: %s\n", s->save_file);
    driver_save_lines(save, X, m, fitted);
    driver_close(save, "Save File", s->save_file);
}

void CLASSIFY_AND_SAVE(DMatrix X, int m, int p, DVector b_new, const RunSettings* s)
{
    DVector fitted = VECTOR(1, m);
    for (int k = 1; k <= m; ++k) fitted[k] = std::exp(driver_eta(b_new, X[k] + 1, p));
    Classification counts;
    driver_classify(X, m, p, fitted, s, &counts);
    FREE_VECTOR(fitted, 1, m);
}

namespace {

// A fitted probability within this many machine epsilons of 0 or 1 counts as
// numerically 0 or 1. Real data sets without separation reach |eta| of about
// 21 at their maximum (P within 1e-9 of 0 or 1), so a looser limit would
// warn about data that are fine.
constexpr double kSaturated = 10 * std::numeric_limits<double>::epsilon();

// The smallest and largest value of every covariate among the rows of each
// choice, in one pass over the rows: covariate j (observation column
// first + j - 1) has extremes[1][j] = min0, extremes[2][j] = max0,
// extremes[3][j] = min1 and extremes[4][j] = max1 (choice 0 and choice 1).
// "x <= min" and "x >= max" keep the later of two equal values (+0 and -0)
// and pass over a value that is not a number, as fmin and fmax do.
void classify_extremes(DMatrix X, int m, int p, int first, int n, DMatrix extremes)
{
    for (int j = 1; j <= n; ++j) {
        extremes[1][j] = extremes[3][j] = HUGE_VAL;
        extremes[2][j] = extremes[4][j] = -HUGE_VAL;
    }
    for (int k = 1; k <= m; ++k) {
        const double* x = X[k] + first - 1;  // x[j]: covariate j
        const int at = X[k][p + 2] == 1.0 ? 3 : 1;
        double* low = extremes[at];
        double* high = extremes[at + 1];
        for (int j = 1; j <= n; ++j) {
            if (x[j] <= low[j]) low[j] = x[j];
            if (x[j] >= high[j]) high[j] = x[j];
        }
    }
}

// Does covariate j on its own separate the choices (both of which have
// rows)? Every row with choice 1 on one side of a value v, every row with
// choice 0 on the other side or on it, and not every row on v. Without an
// intercept only v = 0 is a separation of the model. On success
// *low_side_choice is the choice on the low side, *low_max_out the largest
// value on that side and *high_min_out the smallest on the other.
bool classify_separates(DMatrix extremes, int j, bool intercept, int* low_side_choice, double* low_max_out,
                        double* high_min_out)
{
    const double min0 = extremes[1][j], max0 = extremes[2][j], min1 = extremes[3][j], max1 = extremes[4][j];
    // Choice 0 below (max0 <= v <= min1), or choice 1 below (max1 <= v <= min0).
    for (int low = 0; low <= 1; ++low) {
        const double low_max = low == 0 ? max0 : max1, high_min = low == 0 ? min1 : min0;
        const double low_min = low == 0 ? min0 : min1, high_max = low == 0 ? max1 : max0;
        if (!(low_max <= high_min)) continue;
        const double at = intercept ? low_max : 0.0;
        if (!(low_max <= at && at <= high_min)) continue;
        if (low_min == at && high_max == at) continue;  // every row on v
        *low_side_choice = low;
        *low_max_out = low_max;
        *high_min_out = high_min;
        return true;
    }
    return false;
}

}  // namespace

void driver_separation(DMatrix X, int m, int p, DVector prob, const Classification* c, const RunSettings* s,
                       char* text, std::size_t room)
{
    // Append formatted text to a buffer of `size` characters, `used` of which
    // are taken (the text is cut at the end of the buffer).
    auto append = [](char* buffer, std::size_t size, std::size_t* used, const char* format, auto... values) {
        if (*used < size)
            *used += static_cast<std::size_t>(std::snprintf(buffer + *used, size - *used, format, values...));
    };
    text[0] = '\0';
    std::size_t used = 0;
    auto say = [&](const char* format, auto... values) { append(text, room, &used, format, values...); };

    // A choice coded otherwise than 0 and 1 (1 and 2, say) counts as 0
    // wherever it is not exactly 1: said first, as it may explain the rest.
    if (c->other > 0)
        say("Warning: %d of the %d rows have a choice other than 0 and 1 (the first: %g); a choice counts as 1"
            " only where it is exactly 1, every other value counts as 0\n", c->other, m, c->first_other);
    const int ones = c->c21 + c->c22;
    if (ones == 0 || ones == m) {
        say("Warning: all %d rows have choice %d: a logit model needs rows of both choices, and its"
            " estimates are not meaningful\n", m, ones == 0 ? 0 : 1);
        return;
    }
    int saturated = 0;
    for (int k = 1; k <= m; ++k)
        if (prob[k] < kSaturated || prob[k] > 1.0 - kSaturated) ++saturated;
    const bool complete = c->c12 == 0 && c->c21 == 0;

    char lines[1024] = "";
    std::size_t lines_used = 0;
    const int first = s->intercept ? 3 : 2;  // observation column of covariate 1
    DMatrix extremes = MATRIX(1, 4, 1, s->n_cov);
    classify_extremes(X, m, p, first, s->n_cov, extremes);
    for (int j = 1; j <= s->n_cov; ++j) {
        int low = 0;
        double low_max = 0.0, high_min = 0.0;
        if (!classify_separates(extremes, j, s->intercept != 0, &low, &low_max, &high_min)) continue;
        append(lines, sizeof lines, &lines_used,
               "Warning: Col. No. %d on its own separates the rows: choice %d only where it is <= %g,"
               " choice %d only where it is >= %g\n",
               s->cov[j], low, low_max, 1 - low, high_min);
    }
    FREE_MATRIX(extremes, 1, 4, 1, s->n_cov);
    if (!complete && saturated == 0 && lines_used == 0) return;

    if (complete)
        say("Warning: complete separation: the model classifies every one of the %d rows correctly, so the"
            " maximum-likelihood estimates do not exist (they grow without bound); %d rows are fitted at"
            " probability 0 or 1\n", m, saturated);
    else
        say("Warning: quasi-complete separation: some maximum-likelihood estimates do not exist (they grow"
            " without bound); %d of the %d rows are fitted at probability 0 or 1\n", saturated, m);
    say("%s", lines);
    say("Warning: the reported estimates, standard deviations and Z values of a separated model are not"
        " meaningful (see \"Separation\" in the user guide)\n");
}
