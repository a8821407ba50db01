// The binary logit analysis: one run of `logit PROGRAM_FILE`, its settings
// record and its phases.
//
// A run reads the program file (READ_PROGRAM_FILE), loads and selects the
// data (PREPARE_DATA), fits P(y = 1 | x) = exp(x'b) / (1 + exp(x'b)) by
// Newton-Raphson from b = 0 (ESTIMATE_LOGIT), writes the estimation report
// (WRITE_ESTIMATES) and the classification table and save file
// (CLASSIFY_AND_SAVE), in that order, each once; a program file with
// STATS=Y adds the statistics section (WRITE_STATISTICS) at the end, and one
// with PLOT=FILE the chart file (WRITE_CHARTS) before it. RUN_LOGIT strings
// them together.
//
// Channels: the driver's own messages, the banner, the statement echo and
// the iteration log go to standard output; the report goes to the output
// file, which PREPARE_DATA creates and every later section re-opens for
// appending and closes again, so that a stop leaves every finished section on
// disk. Every stop prints one message on standard output and ends the
// program with exit status 1 (allocation failures go through RUNTIME_ERROR on
// standard error). All checks of the program file and of the data are made
// before the output file is created, so that a refused run leaves the report
// of an earlier run as it was.
#ifndef DRIVER_DRIVER_H
#define DRIVER_DRIVER_H

#include <cstdio>

#include "arrays/arrays.h"

// Longest piece of a program-file line that one read takes (a line of up to
// 48 characters is read whole with its newline).
constexpr int kStatementRead = 49;

// Bits of RunSettings::given: which statements the program file held.
constexpr unsigned kGivenDat = 1u << 0;
constexpr unsigned kGivenOut = 1u << 1;
constexpr unsigned kGivenSav = 1u << 2;
constexpr unsigned kGivenNro = 1u << 3;
constexpr unsigned kGivenNco = 1u << 4;
constexpr unsigned kGivenId = 1u << 5;
constexpr unsigned kGivenCov = 1u << 6;
constexpr unsigned kGivenCh = 1u << 7;

// RunSettings - the values of the program file's statements.
//   Paths hold the whole value of their statement (a value can never be
//   longer than one read of kStatementRead characters, so nothing is cut).
//   Column numbers count the data file's columns from 1.
//   cov is an IVector 1..n_cov made by IVECTOR (null until a COV statement
//   is read); the caller releases it with FREE_IVECTOR(cov, 1, n_cov).
struct RunSettings {
    char data_file[kStatementRead + 1];    // DAT
    char output_file[kStatementRead + 1];  // OUT
    char save_file[kStatementRead + 1];    // SAV
    int rows;          // NRO: lines of the data file
    int cols;          // NCO: items per line of the data file
    int id_col;        // ID=: column of the observation ID
    IVector cov;       // COV: covariate columns, in model order
    int n_cov;         // COV: number of covariates (at least 1)
    int choice_col;    // CH=: column of the observed choice
    int intercept;     // INT: 1 = intercept in the model (default), 0 = not
    int select;        // SEL: 0 = all rows (default), 1 = a subset
    int select_col;    // SEL: column compared, when select is 1
    int select_value;  // SEL: value a row must hold there, when select is 1
    int stats;         // STA: 1 = the statistics section (STATS=Y), 0 = none (default)
    char plot_file[kStatementRead + 1];  // PLO: the chart file (PLOT=FILE), when plot is 1
    int plot;          // PLO: 1 = draw the charts (a PLOT statement was read), 0 = none (default)
    unsigned given;    // kGiven* bits of the required statements seen
};

// RUN_LOGIT - one whole analysis; argv[1] is the program file path (further
// arguments are ignored). Returns 0 after "\n  Analysis Done\n\n\n"; returns
// 1 after "Usage: logit PROGRAM_FILE\n" (no argument) or
// "Can't open Program File: %s\n"; every later stop ends the program inside
// the phase that meets it, with status 1.
int RUN_LOGIT(int argc, char** argv);

// READ_PROGRAM_FILE - read the statements of the program file into *s.
//   file (in): the program file, open for reading and positioned at its
//              start; statements (in): the number of ";" characters in the
//              whole file, which is the number of line reads made.
//   s (out): every field set; s->cov allocated.
// Each read takes one line, or its first kStatementRead characters (the rest
// is the next read). A statement is recognised by its first three characters
// (DAT OUT SAV NRO NCO ID= COV CH= INT SEL STA PLO, each in upper or lower case); its
// value is the text after the first "=" up to the next ";". Unrecognised
// reads are skipped silently. Every statement is echoed on standard output as
// it is read, except STATS: its value ("Y" or "y" asks for the statistics
// section, any other value for none) is echoed once, after every read, as
// "\tStatistics section requested\n" or "\tStatistics section not
// requested\n", and only when the program file holds the statement. PLOT
// names the chart file, a path taken verbatim like DAT, OUT and SAV, echoed
// "\tPlot File: %s\n". Integers are read as "%d" reads them (leading white space, a
// sign, digits; the rest ignored) and must lie in the int range.
// Stops (standard output, status 1):
//   "No \"=\" in the %s statement\n", "No \";\" after \"=\" in the %s
//   statement\n" (keyword in upper case);
//   "Bad numeric item for NRW\n" (NRO), "Bad numeric item for NCL\n" (NCO),
//   "Bad numeric item for ID\n", "Bad numeric item for COV\n",
//   "Bad numeric item for CH\n", "Bad numeric item for SEL\n" (also when a
//   selection lacks "(", ":" or ")");
// and, once all reads are done:
//   "Required statement missing: %s\n" (DAT OUT SAV NRO NCO ID COV CH, first
//   missing in that order);
//   "No. of rows (NRO) must be at least 1: %d\n",
//   "No. of columns (NCO) must be at least 1: %d\n";
//   "%s column %d is outside the data file's columns 1..%d\n" with "ID",
//   "Choice", "Covariate" or "Selection".
void READ_PROGRAM_FILE(FILE* file, int statements, RunSettings* s);

// PREPARE_DATA - load the data file, select the rows, create the output file
// with its banner and the description of the data and the model, and build
// the observation matrix.
//   s (in): the settings.
//   X (out): new DMatrix 1..m by 1..p + 2: column 1 the ID, columns 2..p + 1
//            the regressors in coefficient order (1.0 first when the model
//            has an intercept, then the COV columns in list order), column
//            p + 2 the choice; rows are the selected data rows in file order.
//            It is built in the data matrix's block (NRO rows of
//            max(NCO, p + 2) columns, the rows after m unused) and released
//            with FREE_MATRIX(X, 1, m, 1, p + 2) like any other.
//   m (out): number of selected rows; p (out): number of coefficients
//            (n_cov + 1 with an intercept, n_cov without).
//   selected (out): new IVector 1..rows, 1 for a selected data row.
// A row is selected when the selection is off, or when its selection column,
// truncated toward zero, equals the selection value.
// Stops (status 1): the data file messages of READM_DOUBLE; allocation
// failures (RUNTIME_ERROR); before the output file is touched:
//   "Value in line %d, column %d of %s is not a finite number\n" (the
//   selection column of any row, or the ID, choice or a covariate of a
//   selected row, holds inf or nan, or a value beyond the double range);
//   "No observation has the value %d in Col. No. %d\n" (selection empty);
//   "ID in row %d of %s is outside the int range\n" (a selected row's ID
//   that cannot be written as an integer);
// and "Can't create Output File: %s\n".
void PREPARE_DATA(const RunSettings* s, DMatrix* X, int* m, int* p, IVector* selected);

// COPY_ROW_V - x[i] = X[k][first + i - 1] for i = 1..last - first + 1.
void COPY_ROW_V(DMatrix X, int k, int first, int last, DVector x);

// LOGIT_CONTRIB - one row's terms of the logit likelihood, in their literal
// form: ESTIMATE_LOGIT and CLASSIFY_AND_SAVE form the same numbers in fused
// loops (a test holds them to the same bits) and do not call it.
//   X (in): observation matrix; k (in): its row; first, last (in): the
//   columns of the regressors (the choice is in column last + 1); x (work,
//   1..p): receives the regressors; b (in, 1..p): coefficients; p (in):
//   last - first + 1.
//   P (out): exp(eta) / (exp(eta) + 1) with eta = b'x;
//   g (out, 1..p): (y - P) x, formed as -P x, plus x when the choice is
//   exactly 1.0 (y = 0 for every other value);
//   H (out, p x p): x x' scaled by P / (exp(eta) + 1) = P (1 - P).
void LOGIT_CONTRIB(DMatrix X, int k, int first, int last, DVector x, DVector b, int p, double* P,
                   DVector g, DMatrix H);

// ESTIMATE_LOGIT - maximum-likelihood logit by Newton-Raphson from b = 0.
//   X, m, p (in): observation matrix of PREPARE_DATA; s (in): settings
//   (output file path).
//   b_rep (out, 1..p), V_rep (out, p x p), LL_rep (out): the reported point,
//   the coefficients b at the start of the converging iteration, the inverse
//   information matrix at b and the log-likelihood at b;
//   iterations (out): completed iterations (the converging one less one);
//   b_new (out, 1..p): the candidate of the converging iteration, one Newton
//   step beyond b_rep.
// Iteration t: g = sum (y_k - P_k) x_k, H = sum P_k (1 - P_k) x_k x_k',
// V = H^-1 (CHOL_INV), b_new = b + V g, LL = sum ln P_k (y_k = 1) or
// ln(1 - P_k) at b_new. It converges when |LL - LL_prev| <= 0.0001. Each
// iteration that does not converge logs "\t%d\t%.4f\n" on standard output
// and in the output file. Where exp(eta) overflows, P is 1; a log-likelihood
// term whose P has rounded to 0 or 1 is formed as eta - ln(1 + e) or
// -eta - ln(1 + exp(-eta)); every other value is the plain formula's.
// Stops (status 1; the output file keeps the log up to the stop):
//   "Not Converged\n" after 501 iterations;
//   "Collinear regressors: %s is 0 in every selected row\n" and
//   "Collinear regressors: %s is (nearly) a linear combination of the
//   regressors before it; drop one of them from COV\n" (iteration 1: a
//   Cholesky pivot of X'X/4 not above 1e-10 of its diagonal element);
//   "The information matrix is not positive definite at iteration %d (%s):
//   the fitted probabilities have gone to 0 or 1, so the data are separated
//   and the estimates do not exist\n" (the same at a later iteration);
//   "The values of %s are too large: the sums of the information matrix
//   overflow; rescale that column\n";
//   "The log-likelihood at iteration %d is not a number; the estimation
//   cannot go on\n";
//   (%s names the regressor as the report does: "Intercept", "Col. No. %d")
//   "Can't open Output File: %s\n" when the output file cannot be re-opened.
// Sums run over the rows in order; the result is bit for bit that of summing
// LOGIT_CONTRIB's terms with ADD_V and ADDM.
void ESTIMATE_LOGIT(DMatrix X, int m, int p, const RunSettings* s, DVector b_rep, DMatrix V_rep,
                    double* LL_rep, int* iterations, DVector b_new);

// WRITE_ESTIMATES - append the estimation report to the output file: the
// iterations, the log-likelihood, and per coefficient the estimate b_rep[j],
// its standard deviation sqrt(V_rep[j][j]) and Z value b_rep[j] / sd.
// Stops: "Can't open Output File: %s\n".
void WRITE_ESTIMATES(DVector b_rep, DMatrix V_rep, double LL_rep, int iterations, const RunSettings* s);

// CLASSIFY_AND_SAVE - classify every row by P > 0.5 at b_new, append the
// classification table and the note on the save file to the output file,
// and write the save file ("%d\t%.4f\n": ID truncated toward zero, P).
// A percentage of a class with no rows is printed "nan". With a PLOT
// statement the section ends with a note that names the chart file, which
// RUN_LOGIT then has WRITE_CHARTS draw.
// Stops: "Can't create Save File: %s\n" (checked before the section is
// written, without truncating an existing save file),
// "Can't open Output File: %s\n".
void CLASSIFY_AND_SAVE(DMatrix X, int m, int p, DVector b_new, const RunSettings* s);

// WRITE_STATISTICS - append the statistics section (asked for by STATS=Y) to
// the output file: five blocks, each with its heading.
//   X, m, p (in): observation matrix of PREPARE_DATA, m >= 1 rows, p >= 1
//   coefficients; b_rep (in, 1..p), V_rep (in, p x p), LL_rep (in): the
//   reported point of ESTIMATE_LOGIT; b_new (in, 1..p): its final candidate;
//   warnings (in): full lines ending in "\n" written under "Warnings", or
//   null or "" for "none"; s (in): settings (intercept, COV list, output
//   file).
// 1 Coefficients, at b_rep and V_rep: estimate b, sd = sqrt(V_jj), Z = b / sd,
//   the two-sided normal p-value ERFC(|Z| / sqrt 2), the 95% Wald limits
//   b -+ z sd with z = sqrt 2 ERFINV(0.95), the odds ratio exp(b) and its
//   limits exp(b -+ z sd); rows named as in the estimation table.
// 2 Model: m, the rows with choice 1 (n1) and 0 (n0); LL_rep; LL0 of the
//   model with the intercept alone, n1 ln(n1 / m) + n0 ln(n0 / m) (0 ln 0 =
//   0), or without an intercept of b = 0, m ln 0.5; -2 LL_rep; the
//   likelihood-ratio chi-square 2 (LL_rep - LL0) with df = p - 1 (intercept)
//   or p, and its p-value 1 - GAMMINC(chi2 / 2, df / 2) (1 for chi2 <= 0);
//   McFadden 1 - LL_rep / LL0, Cox-Snell 1 - exp(-chi2 / m), Nagelkerke
//   Cox-Snell / (1 - exp(2 LL0 / m)); AIC -2 LL_rep + 2 p, BIC -2 LL_rep +
//   p ln m.
// 3 Classification measures at b_new and the cut-off 0.5 (the counts of the
//   classification table): sensitivity, specificity, positive and negative
//   predictive value, accuracy; the area under the ROC curve as the share of
//   (choice 1, choice 0) pairs whose choice-1 row has the larger P, ties
//   counting one half; the Brier score, the mean of (P - y)^2.
// 4 Hosmer-Lemeshow test at b_new: the cut points q_g (g = 1..9) are the
//   ceil(g m / 10)-th smallest P; a row belongs to the first group g with
//   P <= q_g (group 10 when none), so that equal probabilities always share a
//   group and a tie across a cut point goes to the lower group; empty groups
//   are dropped. Per group: rows, observed and expected (sum of P) choices 1
//   and 0; chi-square sum (O - E)^2 / E over both choices and the G groups
//   kept, with G - 2 degrees of freedom and its p-value. With fewer than 10
//   distinct probabilities, fewer than 3 groups, or a P that is not a
//   number, a line says so instead.
// 5 Warnings: the text of warnings, or "none".
// A measure that divides by zero (a class with no rows, LL0 = 0) prints
// "nan"; so does every value that is not a number. p-values below 0.0001
// print "<0.0001".
// Work space: one vector of m doubles (the probabilities, choice-1 rows
// first, each class dealt into 1024 ranges of P and each range sorted with
// sort), O(m log m) time.
// Stops: "Can't open Output File: %s\n", "Can't write Output File: %s\n".
void WRITE_STATISTICS(DMatrix X, int m, int p, DVector b_rep, DMatrix V_rep, double LL_rep, DVector b_new,
                      const char* warnings, const RunSettings* s);

// WRITE_CHARTS - write the chart file (asked for by PLOT=FILE): one SVG 1.1
// document of 900 x 300 user units with three panels, each with a title,
// labelled axes with ticks and a one-line caption.
//   X, m, p (in): observation matrix of PREPARE_DATA, m >= 1 rows, p >= 1
//   coefficients; b_rep (in, 1..p), V_rep (in, p x p): the reported point
//   of ESTIMATE_LOGIT; prob (in, 1..m): the predicted probabilities P_k at
//   its final candidate b_new, as the classification table and the save
//   file have them (RUN_LOGIT passes those of the classification); s (in):
//   settings (intercept, COV list, plot file).
// 1 Predicted probabilities by observed class: P_k on [0, 1], one row for
//   each observed choice, a line at the cut-off 0.5. With m <= 2000 every
//   row is a dot, moved up or down within its row by a jitter that depends
//   on its rank in its class alone; above 2000 each class is a histogram of
//   50 bins, bin floor(50 P) + 1 (P = 1 in bin 50), bar heights proportional
//   to the counts, one scale for both classes.
// 2 ROC curve: the true-positive rate against the false-positive rate of
//   the cut-offs "P > v" for every distinct v, from (0, 0) to (1, 1), so
//   that the area under the polyline is the area of the statistics section
//   (ties give a diagonal piece, counted one half), given in the title;
//   vertices closer than 1/500 of the axis to the last one drawn are left
//   out (at most about 1000 vertices are drawn); the diagonal; the point of
//   the cut-off 0.5, (c12 / n0, c22 / n1) of the classification table.
// 3 Odds ratios exp(b_j) at b_rep with the 95% limits exp(b_j -+ z sd_j),
//   z = sqrt 2 ERFINV(0.95), one row per covariate (not the intercept), on a
//   logarithmic axis of whole decades that holds 0.1, 10 and every value,
//   at most 1e-4 to 1e4; a limit or an odds ratio beyond that range is drawn as an
//   arrow at its end, and a row whose values are not numbers is marked
//   "not available".
// A panel that cannot be drawn (a class without rows, a probability that is
// not a number) says so in its area. Numbers are written with fixed
// precision, so the file is byte for byte the same for the same input; it
// holds no script, no external reference and no image, and stays under
// 200 KB. Work space: two vectors of m doubles (the probabilities split by
// class, each class sorted by a radix sort that moves them through the
// other); O(m) time.
// Stops: "Can't create Plot File: %s\n", "Can't write Plot File: %s\n".
void WRITE_CHARTS(DMatrix X, int m, int p, DVector b_rep, DMatrix V_rep, DVector prob, const RunSettings* s);

#endif  // DRIVER_DRIVER_H
