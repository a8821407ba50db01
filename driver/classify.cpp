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
    c->c11 = c->c12 = c->c21 = c->c22 = 0;
    for (int k = 1; k <= m; ++k) {
        const double P = driver_probability(fitted[k]);
        const bool observed = X[k][p + 2] == 1.0;
        const bool predicted = P > kCutOff;  // 0.5 and NaN predict 0
        if (observed) ++(predicted ? c->c22 : c->c21);
        else ++(predicted ? c->c12 : c->c11);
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
