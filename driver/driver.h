// The binary logit analysis: one run of `logit PROGRAM_FILE`, its settings
// record and its phases.
//
// A run reads the program file (READ_PROGRAM_FILE), loads and selects the
// data (PREPARE_DATA), fits P(y = 1 | x) = exp(x'b) / (1 + exp(x'b)) by
// Newton-Raphson from b = 0 (ESTIMATE_LOGIT), writes the estimation report
// (WRITE_ESTIMATES) and the classification table and save file
// (CLASSIFY_AND_SAVE), in that order, each once. RUN_LOGIT strings them
// together.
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
// (DAT OUT SAV NRO NCO ID= COV CH= INT SEL, each in upper or lower case); its
// value is the text after the first "=" up to the next ";". Unrecognised
// reads are skipped silently. Every statement is echoed on standard output as
// it is read. Integers are read as "%d" reads them (leading white space, a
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
// A percentage of a class with no rows is printed "nan".
// Stops: "Can't create Save File: %s\n" (checked before the section is
// written, without truncating an existing save file),
// "Can't open Output File: %s\n".
void CLASSIFY_AND_SAVE(DMatrix X, int m, int p, DVector b_new, const RunSettings* s);

#endif  // DRIVER_DRIVER_H
