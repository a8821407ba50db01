// Helpers shared by the files of driver/: the stop routine, the sections of
// the output file, the choice probability, and the forms of the phases that
// a run chains together. Private to the folder.
//
// A run's data flows one way: program file -> RunSettings -> observation
// matrix -> estimates -> report. The output file is opened and closed only by
// report.cpp (report_open, report_close), which writes every section but the
// statistics section, whose text stats.cpp formats.
#ifndef DRIVER_DRIVER_INTERNAL_H
#define DRIVER_DRIVER_INTERNAL_H

#include <cmath>
#include <cstdio>
#include <thread>

#include "driver/driver.h"

// Iterations run at most this many times; the last one that does not
// converge stops the run.
constexpr int kMaxIterations = 501;

// Print a message on standard output and end the program with status 1.
[[noreturn]] void driver_stop(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Close a file written by the driver; a write error (disk full) stops with
// "Can't write %s: %s\n" (what, path).
void driver_close(FILE* file, const char* what, const char* path);

// Refuse a run that would overwrite one of its own files: the output file or
// the save file naming the data file or the program file, the save file
// naming the output file, or the chart file (with a PLOT statement) naming
// any of the other four, compared as files (device and inode, so that
// "./a", "a" and a link to it are one file), not as spellings. Stops with
// "The %s would overwrite the %s: %s and %s are the same file\n" (what and
// path of each), or "The %s would overwrite the %s: both are %s\n" when the
// two paths are spelled alike, before anything is written.
void driver_check_files(const RunSettings* s, const char* program_path);

// Refuse a chart file (PLOT) that cannot be created, before anything is
// written: it is opened for appending, which truncates nothing, and a file
// that did not exist before is removed again. Stops with "Can't create Plot
// File: %s\n". Nothing is done without a PLOT statement.
void driver_check_plot_file(const RunSettings* s);

// ------------------------------------------------------------- probability

// eta = b'x of coefficients b and regressors x[1..p], summed from 0 in index
// order as DOT_V does.
inline double driver_eta(const double* b, const double* x, int p)
{
    double eta = 0.0;
    for (int i = 1; i <= p; ++i) eta += b[i] * x[i];
    return eta;
}

// The choice probability P = e / (e + 1) from e = exp(eta); every P of the
// estimation, the classification and the save file is formed here. When exp
// has overflowed (eta > 709.78) the quotient would be inf / inf: P is then
// its limit 1.
inline double driver_probability(double e)
{
    return std::isinf(e) ? 1.0 : e / (e + 1.0);
}

// One row's log-likelihood term at eta, e = exp(eta), P =
// driver_probability(e): ln P for a choice of 1 (y), ln(1 - P) otherwise.
// Where P has rounded to 0 or 1 that logarithm is -inf, and the same term is
// formed without the rounding: ln P = eta - ln(1 + e), ln(1 - P) = -eta -
// ln(1 + exp(-eta)). Every finite plain term is kept as it is.
inline double driver_log_term(double eta, double e, double P, bool y)
{
    if (y) return P > 0.0 ? std::log(P) : eta - std::log1p(e);
    return P < 1.0 ? std::log(1.0 - P) : -eta - std::log1p(std::exp(-eta));
}

// The packed lower triangle of a symmetric p x p matrix, row after row:
// element (i, j), j <= i, is driver_packed_row(h, i)[j] for a vector h
// indexed from 1.
inline double* driver_packed_row(double* h, int i)
{
    return h + i * (i - 1) / 2;
}

// ------------------------------------------------ output file (report.cpp)

// Counts of the classification table: c<observed + 1><predicted + 1>.
struct Classification {
    int c11, c12;  // observed 0: predicted 0, predicted 1
    int c21, c22;  // observed 1: predicted 0, predicted 1
    int other;           // rows whose choice is neither 0 nor 1 (observed 0)
    double first_other;  // the first such choice value
};

// The name of coefficient j as the estimation table prints it: "Intercept",
// or "Col. No. %d" with its data column.
void driver_regressor_name(const RunSettings* s, int j, char* name, std::size_t room);

// Open the output file for one section: mode "w" creates it (stop "Can't
// create Output File: %s\n"), mode "a" re-opens it for appending (stop
// "Can't open Output File: %s\n"); report_close closes it again (stop
// "Can't write Output File: %s\n" when a write failed).
FILE* report_open(const RunSettings* s, const char* mode);
void report_close(FILE* out, const RunSettings* s);

// The nine-line banner; purpose_verb is "is" (screen) or "was" (file).
void report_banner(FILE* out, const char* purpose_verb);

// Create the output file (stop "Can't create Output File: %s\n") with its
// banner and the description of the data and the model: m selected rows,
// p coefficients.
void report_description(const RunSettings* s, int m, int p);

// The head of the iteration log, and log line t with the log-likelihood LL,
// each on the screen and appended to the output file (stop "Can't open
// Output File: %s\n").
void report_log_head(const RunSettings* s);
void report_log_line(const RunSettings* s, int t, double LL);

// Append the classification table of m rows, the note on the save file and,
// with a PLOT statement, the note on the chart file.
void report_classification(const RunSettings* s, const Classification* c, int m);

// --------------------------- probabilities by class (stats.cpp; the charts use them too)

// The 97.5% point of the standard normal, z = sqrt(2) ERFINV(0.95): the 95%
// Wald limits of a coefficient are b -+ z sd.
double driver_wald_z();

// The predicted probabilities P_k at b_new of the m rows, split by observed
// choice into one vector of m doubles: ones[1..n1] those of the rows with
// choice 1, zeros[1..n0] those with choice 0, each block sorted ascending
// (dealt into ranges of P, each range sorted with the toolkit's sort) when
// sort_blocks is true and every P is a number, unsorted otherwise
// (a NaN stops no scan of the quicksort).
struct ClassProbabilities {
    DVector prob;   // 1..m, made by VECTOR: ones = prob, zeros = prob + n1
    DVector ones;
    int n1;
    DVector zeros;
    int n0;
    bool all_numbers;       // no P is a NaN
    Classification counts;  // at the cut-off 0.5 (P > 0.5 predicts 1), as the table
    double brier;           // the mean of (P_k - y_k)^2
};

// Fill *c from the observation matrix X (m >= 1 rows, p coefficients) and
// either given (1..m), the probabilities P_k when the caller holds them, or
// with given null, b_new (1..p), at which P is formed as in the
// classification. With sort_blocks false the blocks are left in row order
// for a caller that sorts them itself. O(m log m) time. Release with
// driver_release_class_probabilities.
void driver_class_probabilities(DMatrix X, int m, int p, DVector b_new, DVector given, bool sort_blocks,
                                ClassProbabilities* c);
void driver_release_class_probabilities(ClassProbabilities* c);

// A walk over the rows of sorted ClassProbabilities in ascending order of P:
// driver_walk_next gives the next row's P and choice y, false when every row
// was visited. Equal probabilities of the two classes come in either order.
struct ProbabilityWalk {
    DVector ones;
    int n1;
    DVector zeros;
    int n0;
    int i1, i0;  // next unvisited index of each block
};
ProbabilityWalk driver_walk(const ClassProbabilities* c);
bool driver_walk_next(ProbabilityWalk* w, double* P, int* y);

// The area under the ROC curve of sorted ClassProbabilities: the share of
// the n1 n0 pairs of a choice-1 and a choice-0 row in which the choice-1 row
// has the larger P, a tie counting one half; NaN when a class has no rows or
// a P is not a number. O(m).
double driver_auc(const ClassProbabilities* c);

// -------------------------------------------------- the phases of a run

// The Newton-Raphson iterations of ESTIMATE_LOGIT, which runs them with its
// limit of kMaxIterations: iteration max_iterations, if it does not
// converge, stops the run with "Not Converged\n" after the log lines 1 ..
// max_iterations - 1. fitted (out, 1..m): exp(x_k'b_new) of every row at the
// returned candidate b_new.
void driver_estimate(DMatrix X, int m, int p, const RunSettings* s, DVector b_rep, DMatrix V_rep,
                     double* LL_rep, int* iterations, DVector b_new, int max_iterations, DVector fitted);

// CLASSIFY_AND_SAVE from the exponentials of the estimation: fitted (in,
// 1..m) exp(x_k'b_new), replaced by P_k; c (out): the counts of the table.
void driver_classify(DMatrix X, int m, int p, DVector fitted, const RunSettings* s, Classification* c);

// The save file's lines "%d\t%.4f\n" of rows 1..m: the ID X[k][1] truncated
// toward zero, and prob[k].
void driver_save_lines(FILE* save, DMatrix X, int m, DVector prob);

// The warnings of a separated fit, as lines of text (empty when there is no
// sign of separation), from the probabilities prob (1..m) at b_new and the
// classification counts c: complete separation (both choices present, no
// row misclassified), quasi-complete separation (rows fitted within 10
// machine epsilons of 0 or 1), and each covariate that on its own separates
// the choices. text (out) holds at most room characters.
void driver_separation(DMatrix X, int m, int p, DVector prob, const Classification* c, const RunSettings* s,
                       char* text, std::size_t room);

// WRITE_STATISTICS from the probabilities of the classification: prob (in,
// 1..m) P_k at b_new, as driver_classify leaves them; prob is not changed.
void driver_statistics(DMatrix X, int m, int p, DVector b_rep, DMatrix V_rep, double LL_rep, DVector prob,
                       const char* warnings, const RunSettings* s);

// Has the pages of [begin, end) made ready for writing by a second thread
// (MADV_POPULATE_WRITE: the kernel clears and maps them and changes no value
// in them), so that the clearing of fresh pages, which a virtual machine
// makes dear, overlaps the work that first writes them instead of adding to
// it. Only blocks of 32 MiB and more are worth a thread. Where the call is
// missing or refused, the first write clears each page as before. finish()
// waits for the thread; a stop ends the process with the thread, which
// writes no value.
class PageReadier {
public:
    PageReadier(const void* begin, const void* end);
    PageReadier(const PageReadier&) = delete;
    PageReadier& operator=(const PageReadier&) = delete;
    ~PageReadier() { finish(); }
    void finish()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

#endif  // DRIVER_DRIVER_INTERNAL_H
