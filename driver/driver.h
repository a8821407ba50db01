// The binary logit analysis: one run of `logit PROGRAM_FILE`, the three
// records that carry it, and its phases.
//
// A run reads the program file into RunSettings (READ_PROGRAM_FILE), loads
// and selects the data into Observations (PREPARE_DATA), fits
// P(y = 1 | x) = exp(x'b) / (1 + exp(x'b)) by Newton-Raphson from b = 0 into
// a Fit (ESTIMATE_LOGIT), and writes the estimation report
// (WRITE_ESTIMATES), the classification table and save file
// (CLASSIFY_AND_SAVE), the chart file (WRITE_CHARTS, with a PLOT statement),
// the statistics section (WRITE_STATISTICS, with STATS=Y) and the section of
// cut-offs (WRITE_CUTOFFS, with STATS=Y), then the marginal effects
// (WRITE_MARGINS, with MARGINS=Y), the likelihood-ratio tests (WRITE_TESTS,
// with TEST statements) and the prediction file (WRITE_PREDICTIONS, with
// PREDICT), then the section of Firth's fit (FIRTH=Y), the diagnostics file
// and section (WRITE_DIAGNOSTICS, with DIAG, diag.h) and the Validation
// section (WRITE_VALIDATION, with VALIDATE=Y), in that order, each once. Each record is made once and only read by what follows;
// the sections compute nothing that another section computes. RUN_LOGIT
// strings the phases together.
//
// Stops. A phase returns a DriverStatus: ok, or the one message of the stop
// it met. RUN_LOGIT is the one place that prints a driver stop (on standard
// output), releases what was made and ends the run with status 1. The
// toolkit's own stops (the data file readers, RUNTIME_ERROR on an
// allocation failure) end the program where they happen, as the toolkit
// defines them.
//
// Channels: the banner, the statement echo, the iteration log and the stop
// messages go to standard output; warnings go to standard error; the report
// goes to the output file, which PREPARE_DATA creates and every later
// section re-opens for appending and closes again, so that a stop leaves
// every finished section on disk. All checks of the program file and of the
// data are made before the output file is created, so that a refused run
// leaves the report of an earlier run as it was.
#ifndef DRIVER_DRIVER_H
#define DRIVER_DRIVER_H

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "arrays/arrays.h"

// Bits of RunSettings::given: which statements the program file held.
constexpr unsigned kGivenDat = 1u << 0;
constexpr unsigned kGivenOut = 1u << 1;
constexpr unsigned kGivenSav = 1u << 2;
constexpr unsigned kGivenNro = 1u << 3;
constexpr unsigned kGivenNco = 1u << 4;
constexpr unsigned kGivenId = 1u << 5;
constexpr unsigned kGivenCov = 1u << 6;
constexpr unsigned kGivenCh = 1u << 7;

// What a phase returns: ok, or the text of the stop it met (a whole message
// ending in "\n", printed by RUN_LOGIT).
struct DriverStatus {
    bool ok = true;
    std::string message;
    bool write_failed = false;  // a file could not be written: no new output is kept
    std::string hint;           // what to do, for standard error after the message ("" none)
};

// RunSettings - the values of the program file's statements, filled once by
// READ_PROGRAM_FILE and read by every later phase.
//   Paths hold the whole value of their statement. Column numbers count the
//   data file's columns from 1. cov is an IVector 1..n_cov made by IVECTOR
//   (null until a COV statement is read); RELEASE_SETTINGS releases it.
struct RunSettings {
    std::string data_file;    // DAT
    std::string output_file;  // OUT
    std::string save_file;    // SAV
    int rows = 0;             // NRO: lines of the data file
    int cols = 0;             // NCO: items per line of the data file
    int id_col = 0;           // ID=: column of the observation ID
    IVector cov = nullptr;    // COV: covariate columns, in model order
    int n_cov = 0;            // COV: number of covariates (at least 1)
    int choice_col = 0;       // CH=: column of the observed choice
    int intercept = 1;        // INT: 1 = intercept in the model (default), 0 = not
    int select = 0;           // SEL: 0 = all rows (default), 1 = a subset
    int select_col = 0;       // SEL: column compared, when select is 1
    int select_value = 0;     // SEL: value a row must hold there, when select is 1
    int stats = 0;            // STA: 1 = the statistics section (STATS=Y), 0 = none (default)
    std::string plot_file;    // PLO: the chart file (PLOT=FILE), when plot is 1
    int plot = 0;             // PLO: 1 = draw the charts (a PLOT statement was read)
    int firth = 0;            // FIR: 1 = the section of Firth's penalised fit (FIRTH=Y)
    int ci_profile = 0;       // CI=: 1 = profile-likelihood limits in the statistics section (CI=PROFILE)
    double cut = 0.5;         // CUT: P > cut predicts 1 (default 0.5; 0.5 until the fit with CUT=BEST)
    int cut_best = 0;         // CUT: 1 = the cut-off is the fitted P of the largest Youden index (CUT=BEST)
    int cut_given = 0;        // CUT: 1 = a CUT statement was read
    unsigned given = 0;       // kGiven* bits of the required statements seen

    // Data files with names. With HEADER=Y or NAMES (named), the columns of
    // ID, CH, COV and SEL are references as written, a column number or a
    // name, resolved when the data file is read; the int fields above are
    // then filled by PREPARE_DATA's reading of them, not here.
    int header = 0;                       // HEA: 1 = the data file's first line holds the column names
    std::vector<std::string> names;       // NAM: the column names of a file without a header line
    std::vector<std::string> missing;     // MIS: further codes of a missing cell
    int missing_given = 0;                // MIS: 1 = a MISSING statement was read
    int missing_stop = 0;                 // MIS: 1 = a missing cell in a used column stops the run
    std::vector<std::string> categories;  // CAT: the category columns, "column" or "column(reference level)"
    bool named = false;                   // HEADER=Y or NAMES: references may be names
    bool terms = false;                   // COV holds products or powers (":", "*", "^")
    std::string id_ref;                   // ID: the reference as written (named), empty: the row number
    std::string choice_ref;               // CH: the reference as written (named)
    std::string choice_level;             // CH: the level that counts as 1, "column(level)"; empty: the value 1
    std::vector<std::string> cov_refs;    // COV: the references as written (named)
    std::string select_ref;               // SEL: the column's reference as written (named)
    std::string select_text;              // SEL: the value as written (named)
    int margins = 0;          // MAR: 1 = the marginal effects section (MARGINS=Y)
    std::vector<std::string> tests;  // TES: the value of each TEST statement, in order
    std::string predict_data;  // PRE: the data file of the rows to predict (PREDICT=DATA,FILE)
    std::string predict_file;  // PRE: the prediction file written for them
    int predict = 0;           // PRE: 1 = a PREDICT statement was read
    std::string diag_file;     // DIA: the diagnostics file, one line per row used (DIAG=FILE)
    int diag = 0;              // DIA: 1 = a DIAG statement was read (the file and the Diagnostics section)
    int validate = 0;          // VAL: 1 = the Validation section on the rows of PREDICT's data (VALIDATE=Y)
    // Inference of the added sections (infer.h).
    double level = 95.0;       // LEV: the level of every limit of the added sections, in percent (50, 100)
    int level_given = 0;       // LEV: 1 = a LEVEL statement was read
    int vcov = 0;              // VCO: 1 = the covariance and correlation matrices (VCOV=Y)
    std::vector<std::string> lincoms;  // LIN: the value of each LINCOM statement, in order
    int se_robust = 0;         // SE=: 1 = robust (sandwich) standard errors in the added sections (SE=ROBUST),
                               // 2 = clustered by a column (SE=CLUSTER(col))
    std::string cluster_ref;   // SE=CLUSTER(col): the column as written (a number or a name)
    std::vector<std::string> at;  // AT: the value of each AT statement (col or col(v1,...)), in order
    int weight = 0;            // WEI: 1 = a WEIGHT statement was read
    std::string weight_ref;    // WEI: the column of frequency weights as written (a number or a name); empty: none
};

// Does the run read its data file as a table of names, quoted cells,
// text and missing cells (HEADER, NAMES or MISSING given, or terms in COV)?
// Otherwise it is read as a numeric text file.
inline bool RUN_READS_TABLE(const RunSettings* s)
{
    return s->named || s->missing_given || s->terms;
}

// Observations - the rows that take part, as the estimation reads them,
// filled once by PREPARE_DATA.
//   X: rows 1..m; row k holds the ID in column 1, the p regressors in
//   coefficient order in columns 2..p + 1 (1.0 first when the model has an
//   intercept, then the COV columns in list order) and the choice in column
//   p + 2. The block X points into may be larger (block_rows x block_cols:
//   PREPARE_DATA builds the rows in the data matrix's own block);
//   RELEASE_OBSERVATIONS releases it as it was made. A caller that fills X
//   itself leaves block_rows at 0 and releases X itself.
//   selected: IVector 1..rows, 1 for a data row that takes part (null when
//   every data row takes part, and when the caller made X itself).
//   With a data file read as a table (HEADER, NAMES or MISSING given), the
//   rows that take part are those selected that hold no missing cell in a
//   column the analysis uses, and the description below is filled.
struct Observations {
    DMatrix X = nullptr;
    int m = 0;          // rows that take part
    int p = 0;          // coefficients: the intercept and one per covariate (one per level but the
                        // reference of a category)
    int intercept = 1;  // 1 when regressor 1 is the constant
    IVector selected = nullptr;
    int rows = 0;       // data rows (the range of selected)
    int cols = 0;       // data columns
    int block_rows = 0, block_cols = 0;

    // Read from a table with names: labels[j] (j = 1..p) names regressor j
    // in every output ("age", "passengerClass=2nd"); ids[k] (k = 1..m) is
    // row k's ID as text when the ID column holds text. Both empty
    // otherwise (regressors are then named "Intercept" and "Col. No. %d").
    std::vector<std::string> labels;
    std::vector<std::string> ids;
    // Read from a table: lines[k] (k = 1..m) is row k's line in the data
    // file (the warnings name rows by it); empty otherwise (row k is then
    // the k-th selected line).
    std::vector<int> lines;
    // The description of a table's columns in the output file: the ID, the
    // choice, the covariates and the selection as they are named, and lines
    // that follow the count of the rows used (rows left out for a missing
    // cell, reference levels), each ending in "\n", shown on the screen too.
    std::string id_text, choice_text, covariates_text, select_text;
    std::string notes;
    // Read from a table: the covariates as the data hold them (each column
    // of COV's terms once, in order of first appearance), by name, and the
    // regressors that involve each (for tests that drop a covariate).
    std::vector<std::string> base_names;
    std::vector<int> base_columns;
    std::vector<std::vector<int>> base_regressors;
    // Read from a table: the regressors as products of base values. Base
    // value v (1..n) is a number column's value or the 0/1 indicator of one
    // level (not the reference) of a category, in the order of base_names;
    // slot_base[v] is its covariate (index into base_names), slot_level[v]
    // its level ("" for a number column); regressor_slots[i] (i = 1..p)
    // lists the base values whose product is regressor i, one once per power
    // (empty for the intercept). slot_regressor[v] is the regressor that is
    // base value v alone (0 when none is); slot_values[(k - 1) n + v] is row
    // k's base value v, made only when MARGINS=Y asks for it and some base
    // value is no regressor of its own ([0] unused).
    std::vector<int> slot_base;
    std::vector<std::string> slot_level;
    std::vector<std::vector<int>> regressor_slots;
    std::vector<int> slot_regressor;
    std::vector<double> slot_values;
    // Read from a table: the column of each category of CAT (in CAT's
    // order), its levels among the rows used and the index of its reference
    // level; the rows to predict are read with them.
    std::vector<int> category_columns;
    std::vector<std::vector<std::string>> category_levels;
    std::vector<std::size_t> category_reference;
    // SE=CLUSTER: cluster[k] (k = 1..m) is row k's group, 0..clusters - 1,
    // by the values of the cluster column ([0] unused); empty otherwise.
    std::vector<int> cluster;
    int clusters = 0;
    // WEIGHT: weights[k] (k = 1..m, [0] unused) is row k's frequency weight
    // while the data are prepared; the rows are then repeated, each as often
    // as its weight says (a row of weight 0 is left out), so that every
    // phase sees the observations the weights stand for. first_copy[r]
    // (r = 1..rows used) is then the row of X that is row r's first copy,
    // for the files written one line per row used (empty when no weight is
    // above 1: each row used is then one row of X); all empty without
    // WEIGHT.
    std::vector<double> weights;
    std::vector<int> first_copy;
};

// Row k's regressors x[1..p]; x[p + 1] is its choice value.
inline const double* OBS_ROW(const Observations* o, int k)
{
    return o->X[k] + 1;
}
inline double OBS_ID(const Observations* o, int k)
{
    return o->X[k][1];
}
inline double OBS_CHOICE(const Observations* o, int k)
{
    return o->X[k][o->p + 2];
}
// The choice rule: a choice counts as 1 only where it is exactly 1.0.
inline bool OBS_Y(const Observations* o, int k)
{
    return o->X[k][o->p + 2] == 1.0;
}

// With s_k = +1 for a row of choice 1 and -1 otherwise, a separating
// direction is a d != 0 with s_k x_k'd >= 0 in every row and > 0 in at least
// one: along it the log-likelihood rises without bound towards its supremum,
// so the maximum-likelihood estimates do not exist.
struct SeparationReport {
    int kind = 0;                // 0 none, 1 quasi-complete, 2 complete separation
    std::vector<int> diverging;  // coefficient numbers 1..p that can run to +-infinity
    std::vector<int> sign;       // for each: +1 or -1 where every separating direction agrees, 0 otherwise
    int rows_exact = 0;          // rows that a separating direction classifies exactly (x'd != 0)
    std::vector<int> first_rows; // the first few (up to 5) of them, row numbers k of X (1..m)
    std::string why;             // when separation_detect returns false: the reason
};

// Counts of the classification table at the cut-off: c<observed + 1><predicted + 1>.
struct Classification {
    int c11 = 0, c12 = 0;  // observed 0: predicted 0, predicted 1
    int c21 = 0, c22 = 0;  // observed 1: predicted 0, predicted 1
    int other = 0;            // rows whose choice is neither 0 nor 1 (observed 0)
    double first_other = 0.0; // the first such choice value
};

// Fit - the result of the estimation, filled once by ESTIMATE_LOGIT (the
// probabilities by class on first need, by FIT_BY_CLASS).
//   b_rep (1..p), V_rep (p x p), LL_rep: the reported point, the
//   coefficients b at the start of the converging iteration, the inverse
//   information matrix at b and the log-likelihood at b; iterations: the
//   completed iterations (the converging one less one); b_new (1..p): the
//   candidate of the converging iteration, one Newton step beyond b_rep.
//   prob (1..m): P_k at b_new of every row, in row order; cut: the
//   cut-off of the classification (RunSettings::cut, or the decimal of the
//   one CUT=BEST found, when cut_best); counts: the classification at P > cut (cut and
//   NaN predict 0); brier: the mean of
//   (P_k - y_k)^2; all_numbers: no P_k is a NaN; n1, n0: rows of choice 1
//   and of every other choice.
//   by_class (1..m, null until FIT_BY_CLASS): the probabilities split by
//   class, ones[1..n1] those of the rows of choice 1 and zeros[1..n0] the
//   others, each block ascending when all_numbers (unsorted otherwise).
//   warnings: the warnings of the fit, whole lines ending in "\n" (empty
//   when there are none).
struct Fit {
    int m = 0, p = 0;
    DVector b_rep = nullptr, b_new = nullptr;
    DMatrix V_rep = nullptr;
    double LL_rep = 0.0;
    int iterations = 0;
    DVector prob = nullptr;
    double cut = 0.5;
    bool cut_best = false;
    Classification counts;
    double brier = 0.0;
    bool all_numbers = true;
    int n1 = 0, n0 = 0;
    DVector by_class = nullptr, ones = nullptr, zeros = nullptr;
    std::string warnings;
    // The exact check of separation (fit_check_separation): run or not, its
    // report when it succeeded, its reason when it failed.
    bool separation_checked = false;
    bool separation_failed = false;
    SeparationReport separation;
    // ESTIMATE_LOGIT stopped because the information matrix of a later
    // iteration was not positive definite (the data are separated).
    bool stopped_separated = false;
    // unit (1..p): powers of two, all 1 unless a column's size needed the
    // scaled working copy of the estimation. A covariance matrix of the fit
    // (V_rep, V_star) is kept in those units: the covariance of coefficients
    // i and j is unit[i] unit[j] V[i][j], so that a standard deviation of
    // 1e200 never meets its square. Read it through FIT_SD, and form a
    // quadratic form g'Vg as (g_i unit_i)' V (g_j unit_j) (FIT_IN_UNITS).
    DVector unit = nullptr;
    // shift (1..p; empty unless the working copy was centred, shift[1] = 0):
    // the covariance matrices are then those of the centred columns
    // x_j - shift_j, the ones the estimation worked on, so that a covariate
    // at 1e8 of its spread from its origin loses no digits of them. The
    // variance of g'b is then h'Vh with h_1 = g_1 unit_1 and h_j = (g_j -
    // shift_j g_1) unit_j (FIT_IN_UNITS; FIT_SD forms it for the intercept).
    std::vector<double> shift;
    // The converged point of the added sections (converge.h; made only when
    // one of them is asked for; star is 0 until then): b_star (1..p), V_star
    // (p x p, the inverse information at b_star, in the units above),
    // LL_star, and prob_star (1..m): P at b_star of every row, with its
    // Brier score and whether every P is a number; by_class_star: prob_star
    // split by class and sorted, as by_class (null until fit_star_view).
    DVector b_star = nullptr;
    DMatrix V_star = nullptr;
    double LL_star = 0.0;
    int star = 0;
    DVector prob_star = nullptr, by_class_star = nullptr;
    double brier_star = 0.0;
    bool all_numbers_star = true;
    // CUT=BEST: the cut-off as printed, the shortest decimal that gives the
    // table when typed back as CUT= (cut is its value), and the fitted P it
    // was chosen at; empty and 0 otherwise.
    std::string cut_text;
    double cut_fitted = 0.0;
    // SE=ROBUST: the sandwich covariance V B V m / (m - 1) at the converged
    // point (SE=CLUSTER: B of the groups' score sums, times G / (G - 1)), in the units above (infer.h); null otherwise. fit_point gives
    // it in place of V_star.
    DMatrix V_robust = nullptr;
};

// The standard deviation of coefficient j by the covariance matrix V of fit
// (V_rep or V_star): unit[j] sqrt(V[j][j]); for the intercept of a centred
// copy sqrt(h'Vh), h_1 = unit_1, h_i = -shift_i unit_i.
inline double FIT_SD(const Fit* fit, const DMatrix V, int j)
{
    if (j != 1 || fit->shift.empty()) return fit->unit[j] * std::sqrt(V[j][j]);
    double q = 0.0;
    for (int i = 1; i <= fit->p; ++i) {
        const double hi = i == 1 ? fit->unit[1] : -fit->shift[i] * fit->unit[i];
        for (int k = 1; k <= fit->p; ++k) q += hi * V[i][k] * (k == 1 ? fit->unit[1] : -fit->shift[k] * fit->unit[k]);
    }
    return std::sqrt(q);
}

// The covariance of coefficients i and j by the covariance matrix V of fit:
// unit[i] unit[j] V[i][j], or, with a centred copy and the intercept among
// them, e_i'Ve_j of the unit vectors taken into V's columns (FIT_IN_UNITS).
inline double FIT_COV(const Fit* fit, const DMatrix V, int i, int j)
{
    if (fit->shift.empty() || (i != 1 && j != 1)) return fit->unit[i] * fit->unit[j] * V[i][j];
    auto h = [fit](int of, int k) {
        if (of != 1) return k == of ? fit->unit[k] : 0.0;
        return k == 1 ? fit->unit[1] : -fit->shift[k] * fit->unit[k];
    };
    double q = 0.0;
    for (int a = 1; a <= fit->p; ++a)
        for (int b = 1; b <= fit->p; ++b) q += h(i, a) * V[a][b] * h(j, b);
    return q;
}

// g[1..p] in the units (and, centred, the columns) of the fit's covariance
// matrices: scaled[i] = g[i] unit[i], or (g[i] - shift[i] g[1]) unit[i]
// with a centred copy (scaled may be g itself).
inline void FIT_IN_UNITS(const Fit* fit, const double* g, double* scaled)
{
    const double g1 = g[1];
    for (int i = 1; i <= fit->p; ++i)
        scaled[i] = (fit->shift.empty() || i == 1 ? g[i] : g[i] - fit->shift[i] * g1) * fit->unit[i];
}

// RUN_LOGIT - one whole analysis; argv[1] is the program file path (further
// arguments are ignored). Returns 0 after "\n  Analysis Done\n\n\n"; returns
// 1 after "Usage: logit PROGRAM_FILE\n" (no argument), "Can't open Program
// File: %s\n" or any other driver stop.
int RUN_LOGIT(int argc, char** argv);

// READ_PROGRAM_FILE - read the statements of the program file into *s.
//   file (in): the program file, open for reading and positioned at its
//              start; statements (in): the number of ";" characters in the
//              whole file, which is the number of line reads made.
//   s (out): every field set; s->cov allocated.
// Each read takes one whole line, of any length; a UTF-8 byte-order mark at
// the start of the file is dropped. A statement is recognised by its first three characters
// (DAT OUT SAV NRO NCO ID= COV CH= INT SEL STA PLO HEA NAM MIS CAT CUT MAR
// TES PRE DIA VAL LEV VCO LIN SE= AT= WEI, each in upper or lower case); its value is the text after the
// first "=" up to the next ";".
// Unrecognised reads are skipped silently. Every statement is echoed on
// standard output as it is read, except STATS: its value ("Y" or "y" asks
// for the statistics section, any other value for none) is echoed once,
// after every read, as "\tStatistics section requested\n" or "\tStatistics
// section not requested\n", and only when the program file holds the
// statement. PLOT names the chart file, a path taken verbatim like DAT, OUT
// and SAV, echoed "\tPlot File: %s\n". Blanks around a path are dropped.
// CUT=c sets the cut-off c (a number from 0 to 1 as strtod reads it, blanks
// around it allowed), echoed "\tCut-off: P > %.6g predicts 1\n"; CUT=BEST
// or CUT=best asks for the cut-off of the largest Youden index, echoed
// "\tCut-off: BEST (the fitted P with the largest sensitivity + specificity
// - 1)\n"; the last CUT holds.
// MARGINS (a yes or no like STATS) is echoed as it is read, "\tMarginal
// effects section requested\n" or "... not requested\n"; each TEST adds its
// value to s->tests, echoed "\tLikelihood-ratio test without covariates:
// %s\n" (or, for EACH or each, "\tLikelihood-ratio test of each covariate on
// its own\n"); PREDICT=IN,OUT splits at the first "," (stop "No \",\"
// between the two files of the PREDICT statement\n"), echoed "\tPrediction
// data file: %s, prediction file: %s\n". DIAG names the diagnostics file
// (a path like PLOT's), echoed "\tDiagnostics File: %s\n"; VALIDATE (a yes
// or no like MARGINS) is echoed "\tValidation section requested\n" or
// "\tValidation section not requested\n".
// LEVEL=l (a percentage strictly
// between 50 and 100, as strtod reads it, blanks around it allowed) is
// echoed "\tLevel of the limits: %.15g%%\n" (stop "Bad value for LEVEL: %s
// (a percentage between 50 and 100, such as 90 or 99)\n"); VCOV (Y or N,
// like FIRTH) "\tCovariance and correlation matrices of the estimates
// requested\n" or "... not requested\n"; each LINCOM adds its trimmed
// value to s->lincoms, echoed "\tLinear combination of coefficients: %s\n"
// (stop "LINCOM holds no linear combination\n" when empty). Integers are read as "%d" reads them
// (leading white space, a sign, digits; the rest ignored) and must lie in
// the int range.
// Stops:
//   "No \"=\" in the %s statement\n", "No \";\" after \"=\" in the %s
//   statement\n" (keyword in upper case);
//   "Bad numeric item for NRW\n" (NRO), "Bad numeric item for NCL\n" (NCO),
//   "Bad numeric item for ID\n", "Bad numeric item for COV\n",
//   "Bad numeric item for CH\n", "Bad numeric item for SEL\n" (also when a
//   selection lacks "(", ":" or ")");
//   "Bad value for CUT: %s (a number from 0 to 1, or BEST)\n";
// and, once all reads are done:
//   "Required statement missing: %s\n" (DAT OUT SAV NRO NCO ID COV CH, first
//   missing in that order);
//   "No. of rows (NRO) must be at least 1: %d\n",
//   "No. of columns (NCO) must be at least 1: %d\n";
//   "%s column %d is outside the data file's columns 1..%d\n" with "ID",
//   "Choice", "Covariate" or "Selection"; "Bad numeric item for TEST\n",
//   "TEST column %d is not a covariate (COV)\n".
DriverStatus READ_PROGRAM_FILE(FILE* file, int statements, RunSettings* s);

// PREPARE_DATA - load the data file, select the rows, create the output file
// with its banner and the description of the data and the model, and build
// the observations.
//   s (in): the settings; o (out): the observations, the rows that take
//   part in file order (release with RELEASE_OBSERVATIONS).
// A row is selected when the selection is off, or when its selection column,
// truncated toward zero, equals the selection value.
// Stops: the data file messages of READM_DOUBLE and allocation failures
// (toolkit stops); before the output file is touched:
//   "Can't open %s\n", "Can't open %s: it is a directory\n", "Can't open %s:
//   it is not a regular file\n", "%s cannot hold %d lines of %d items\n";
//   "Value in line %d, column %d of %s is not a finite number\n" (the
//   selection column of any row, or the ID, choice or a covariate of a
//   selected row, holds inf or nan, or a value beyond the double range);
//   "No observation has the value %d in Col. No. %d\n" (selection empty);
//   "ID in row %d of %s is outside the int range\n" (a selected row's ID
//   that cannot be written as an integer);
// and "Can't create Output File: %s\n", "Can't write Output File: %s\n".
DriverStatus PREPARE_DATA(const RunSettings* s, Observations* o);

// COPY_ROW_V - x[i] = X[k][first + i - 1] for i = 1..last - first + 1.
void COPY_ROW_V(DMatrix X, int k, int first, int last, DVector x);

// LOGIT_CONTRIB - one row's terms of the logit likelihood, in their literal
// form: the estimation forms the same numbers in fused loops (a test holds
// them to the same bits) and does not call it.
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
//   o (in): the observations; s (in): settings (output file, names, the
//   cut-off); fit (out): every field but by_class, which only CUT=BEST
//   makes, and the converged point, made only when a section added after
//   the save file is asked for (converge.h) (release with RELEASE_FIT); its warnings are those of the
//   separation (warnings.h) and of coefficients that the estimation table
//   shows as 0.00000.
// Iteration t: g = sum (y_k - P_k) x_k, H = sum P_k (1 - P_k) x_k x_k',
// V = H^-1 (CHOL_INV), b_new = b + V g, LL = sum ln P_k (y_k = 1) or
// ln(1 - P_k) at b_new. It converges when |LL - LL_prev| <= 0.0001. Each
// iteration that does not converge logs "\t%d\t%.4f\n" on standard output
// and in the output file. Where exp(eta) overflows, P is 1; a log-likelihood
// term whose P has rounded to 0 or 1 is formed as eta - ln(1 + e) or
// -eta - ln(1 + exp(-eta)); every other value is the plain formula's.
// Stops (the output file keeps the log up to the stop):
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
//   "Can't open Output File: %s\n", "Can't write Output File: %s\n".
// Sums run over the rows in order; the result is bit for bit that of summing
// LOGIT_CONTRIB's terms with ADD_V and ADDM.
DriverStatus ESTIMATE_LOGIT(const Observations* o, const RunSettings* s, Fit* fit);

// WRITE_ESTIMATES - append the estimation report to the output file: the
// iterations, the log-likelihood, and per coefficient the estimate b_rep[j],
// its standard deviation sqrt(V_rep[j][j]) and Z value b_rep[j] / sd.
// Stops: "Can't open Output File: %s\n", "Can't write Output File: %s\n".
DriverStatus WRITE_ESTIMATES(const Observations* o, const Fit* fit, const RunSettings* s);

// CLASSIFY_AND_SAVE - append the classification table of the fit's counts
// and the note on the save file to the output file, and write the save file
// ("%d\t%.4f\n": ID truncated toward zero, P at b_new). A percentage of a
// class with no rows is printed "nan". With a CUT statement the table is
// followed by the line of the cut-off used: "\tCut-off used: P > %s predicts
// 1 (CUT=%s)\n" (cut-offs "%.6g"), for CUT=BEST "\tCut-off used: P > %s
// predicts 1 (CUT=BEST: the largest sensitivity + specificity - 1 = %.4f +
// %.4f - 1 is at the fitted P %.6g, the smallest such P on a tie; %s is the
// shortest decimal from that P up to the next larger fitted P, so CUT=%s
// gives this table)\n" (the decimal fit->cut_text), or, when it found none,
// "\tCut-off used: P > 0.5 predicts 1 (CUT=BEST needs rows of both choices,
// and probabilities that are numbers)\n". With a PLOT statement the section
// ends with a note that names the chart file.
// Stops: "Can't create Save File: %s\n" (checked before the section is
// written, without truncating an existing save file), "Can't write Save
// File: %s\n", "Can't open Output File: %s\n", "Can't write Output File:
// %s\n".
DriverStatus CLASSIFY_AND_SAVE(const Observations* o, const Fit* fit, const RunSettings* s);

// The sections after the estimation table (statistics, profile limits,
// charts, margins, predictions, Firth's section, the covariance matrix and
// linear combinations) take the level of their limits from a LEVEL
// statement (95% below unless it says otherwise; infer.h: z and the
// chi-square point of the level, the level in every heading), and with
// SE=ROBUST their standard errors from the sandwich covariance
// (Fit::V_robust, which fit_point gives); the likelihood-ratio tests, the
// profile limits and Firth's section stay likelihood-based.
//
// WRITE_STATISTICS - append the statistics section (asked for by STATS=Y) to
// the output file: a line that names its point (the converged point of
// converge.h, or why the final coefficients b_new stand in, with the largest
// |b_rep_j - b_star_j| / sd_j), then five blocks, each with its heading.
// Every coefficient, covariance, log-likelihood and probability is that of
// the converged point (b_star, V_star, LL_star, prob_star), but the
// measures that restate the classification table (block 3's counts).
// 1 Coefficients: estimate b, sd (FIT_SD), "Std. Err.", Z = b / sd,
//   the two-sided normal p-value ERFC(|Z| / sqrt 2), the 95% Wald limits
//   b -+ z sd with z = sqrt 2 ERFINV(0.95) (written "1.959964" in the
//   heading), the odds ratio exp(b) and its limits exp(b -+ z sd); rows named
//   as in the estimation table. Estimates, sd and limits print "%.6g", odds
//   ratios too, with more digits (up to 17) where a value other than 1 would
//   print "1"; every column is as wide as its widest cell.
// 2 Model: m, the rows with choice 1 (n1) and 0 (n0); LL_star; LL0 of the
//   model with the intercept alone, n1 ln(n1 / m) + n0 ln(n0 / m) (0 ln 0 =
//   0), or without an intercept of b = 0, m ln 0.5; -2 LL_rep; the
//   likelihood-ratio chi-square 2 (LL_rep - LL0) with df = p - 1 (intercept)
//   or p, and its p-value 1 - GAMMINC(chi2 / 2, df / 2) (1 for chi2 <= 0);
//   McFadden 1 - LL_rep / LL0, Cox-Snell 1 - exp(-chi2 / m), Nagelkerke
//   Cox-Snell / (1 - exp(2 LL0 / m)); AIC -2 LL_rep + 2 p, BIC -2 LL_rep +
//   p ln m.
// 3 Classification measures at b_new and the cut-off fit->cut (the counts
//   of the classification table): sensitivity, specificity, positive and negative
//   predictive value, accuracy; at the converged point, the area under the ROC curve as the share of
//   (choice 1, choice 0) pairs whose choice-1 row has the larger P, ties
//   counting one half; the Brier score.
// 4 Hosmer-Lemeshow test at the converged point, grouped as R's hoslem.test(y, P, g = 10)
//   groups: the breaks are the distinct type 7 quantiles of P at i * 0.1,
//   i = 0..10 (index 1 + (m - 1) i * 0.1 into the sorted P, interpolated
//   (1 - h) x[lo] + h x[hi]); group g holds the P in (break g, break g + 1],
//   the first [break 1, break 2], one group for one distinct break. Per
//   group: rows, observed and expected choices 1 (sum of P) and 0 (sum of
//   1 - P); chi-square sum (O - E)^2 / E over both choices and every group,
//   with 8 degrees of freedom whatever the number of groups, and its p-value.
//   Fewer than 10 groups, a group without rows and a cell of expected count
//   exactly 0 (left out of the sum) are each said in a line. With a P that is
//   not a number a line says so instead.
// 5 Warnings: the fit's warnings, or "none".
// A measure that divides by zero (a class with no rows, LL0 = 0) prints
// "nan"; so does every value that is not a number. p-values below 0.0001
// print "<0.0001". The probabilities by class are made once (FIT_BY_CLASS).
// Stops: "Can't open Output File: %s\n", "Can't write Output File: %s\n".
DriverStatus WRITE_STATISTICS(const Observations* o, Fit* fit, const RunSettings* s);

// WRITE_CUTOFFS - append the section of cut-offs (with STATS=Y, after the
// statistics section) to the output file: for "P > c predicts 1" at c =
// 0.1, 0.2, ..., 0.9 and at the cut-off used (fit->cut), the sensitivity,
// specificity and accuracy at b_new, each row with the accuracy of always
// predicting the larger class (the share of the rows it holds), and a line
// that names that class. Measures of a class with no rows print "nan"; with
// a probability that is not a number a line says that the table is not
// computed. The probabilities by class are made once (FIT_BY_CLASS).
// Stops: "Can't open Output File: %s\n", "Can't write Output File: %s\n".
DriverStatus WRITE_CUTOFFS(const Observations* o, Fit* fit, const RunSettings* s);

// WRITE_CHARTS - write the chart file (asked for by PLOT=FILE): one SVG 1.1
// document of 900 x 300 user units with three panels, each with a title,
// labelled axes with ticks and a one-line caption, from the fit.
// The probabilities and odds ratios are those of the converged point
// (converge.h); the cut-off and the point of the classification counts are
// the classification table's.
// 1 Predicted probabilities by observed class: P_k on [0, 1], one row for
//   each observed choice, a line at the cut-off fit->cut (named "%.6g" in the
//   caption, as in the ROC panel's). With m <= 2000 every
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
//   cut-off, (c12 / n0, c22 / n1) of the classification table, labelled
//   with it.
// 3 Odds ratios exp(b_j) with the 95% limits exp(b_j -+ z sd_j),
//   z = sqrt 2 ERFINV(0.95), one row per covariate (not the intercept), on a
//   logarithmic axis of whole decades that holds 0.1, 10 and every value,
//   at most 1e-4 to 1e4; a limit or an odds ratio beyond that range is drawn
//   as an arrow at its end, and a row whose values are not numbers is marked
//   "not available".
// 4 With DIAG=FILE, a fourth panel (the document 1200 units wide):
//   calibration, the observed share of choice 1 against the mean P in each
//   Hosmer-Lemeshow group of the statistics section, with 95% Wilson limits,
//   and the diagonal.
// A panel that cannot be drawn (a class without rows, a probability that is
// not a number) says so in its area. Numbers are written with fixed
// precision, so the file is byte for byte the same for the same input; it
// holds no script, no external reference and no image, and stays under
// 200 KB. The probabilities by class are made once (FIT_BY_CLASS).
// Stops: "Can't create Plot File: %s\n", "Can't write Plot File: %s\n".
DriverStatus WRITE_CHARTS(const Observations* o, Fit* fit, const RunSettings* s);

// WRITE_FIRTH - append the section of Firth's penalised fit (asked for by
// FIRTH=Y) to the output file, after every other section: the maximiser b
// of l(b) + 0.5 ln det I(b) (firth_fit, separation.h), finite also on
// separated data, with sqrt(diag I(b)^-1), the two-sided p-value and 95%
// limits of the penalised likelihood ratio, the odds ratios and their
// limits. With save (the maximum-likelihood estimation stopped on separated
// data, and the run went on without its sections), the section notes that
// the save file holds this fit's probabilities and repeats the fit's
// warnings, and the save file is written from them.
// Stops: "Firth's penalised fit could not be made: %s\n" (with save),
// "Can't open Output File: %s\n", "Can't write Output File: %s\n", "Can't
// create Save File: %s\n", "Can't write Save File: %s\n".
DriverStatus WRITE_FIRTH(const Observations* o, const Fit* fit, const RunSettings* s, bool save);

// WRITE_MARGINS - append the marginal effects section (asked for by
// MARGINS=Y) to the output file: for every covariate of COV, the average
// marginal effect (AME) over the rows and the marginal effect at the means
// of the covariates (MEM) of P(y = 1), at the converged point b_star, with
// delta-method standard errors from V_star, Z, two-sided p-value (four
// decimals, "<0.0001" below) and 95% limits. A covariate whose
// values in the rows are all 0 or 1 takes the change of P from 0 to 1 (the
// other covariates at their values for the AME, at their means for the
// MEM); any other the derivative of P, b_j P (1 - P) for a regressor that is
// the covariate itself (averaged over the rows, or at the means). With a
// data file read as a table, one row per number column of COV's terms and
// one per level but the reference of a category (the change of P from the
// reference to that level, the category's other levels at 0); a column in
// products or powers takes its total effect through every term that holds
// it, and the MEM holds the columns (not the regressors) at their means, a
// category at the shares of its levels. Six significant digits.
// Stops: "Can't open Output File: %s\n", "Can't write Output File: %s\n".
DriverStatus WRITE_MARGINS(const Observations* o, const Fit* fit, const RunSettings* s);

// WRITE_TESTS - append the likelihood-ratio tests (one per TEST statement,
// TEST=EACH one per covariate) to the output file: each fits the model again
// without the regressors that involve the named covariates (with a table,
// an item may also be a term, a regressor's label or [name]: infer.h), from b = 0, by
// the estimation's iterations on the same observation rows (no log), and
// prints the log-likelihoods of both models (each at its converged point,
// converge.h; a refit whose steps did not settle says so in its row),
// LR = 2 (LL - LL_without), its degrees of freedom (the regressors dropped)
// and the chi-square p-value. A refit that fails says so in its row.
// Stops: "Can't open Output File: %s\n", "Can't write Output File: %s\n".
DriverStatus WRITE_TESTS(const Observations* o, const Fit* fit, const RunSettings* s);

// CHECK_PREDICTION_DATA - with a PREDICT statement, check the shape of its
// data file before anything is written: a regular file of some number of
// lines (at least 1) with NCO items on its first line (the reader's own
// messages), "Can't open %s\n", "Can't open %s: it is a directory\n",
// "Can't open %s: it is not a regular file\n". With a data file read as a
// table, a look at its names and first row: the table reader's messages,
// the columns the statements name (found as in the data file), and no text
// in a number covariate of that row (the other rows are checked when the
// file is read whole, after the fit).
DriverStatus CHECK_PREDICTION_DATA(const RunSettings* s);

// WRITE_PREDICTIONS - write the prediction file (asked for by
// PREDICT=DATA,FILE): the header "id,p,lower,upper" and, for each line of
// the prediction data file (laid out like the data file, NCO columns; every
// line, no selection), its ID truncated to an integer, P = exp(x'b) / (1 +
// exp(x'b)) at the converged point b = b_star and the 95% limits of P, the
// transforms of x'b -+ z sqrt(x'V_star x), each "%.6g". A line with a covariate that is not a finite
// number gets "NA" in all three, and their count is noted on standard error:
// "Note: rows of %s with a covariate that is not a finite number: %d; their
// predictions are NA\n".
// With a data file read as a table, the rows to predict are read as one
// (table.h: columns by name, the choice column may be absent, categories
// with the fit's levels); the ID as written, quoted where it holds a comma
// or a quote (the row's number without ID); a row with a missing cell or a
// level the fit has not seen gets "NA" in all three, noted on standard
// error.
// Stops: the reader's messages on the file; "ID in line %d, column %d of %s
// is not a finite number in the int range\n"; "Can't write Prediction File:
// %s\n".
DriverStatus WRITE_PREDICTIONS(const Observations* o, const Fit* fit, const RunSettings* s);

// FIT_BY_CLASS - make fit->by_class, ones and zeros from fit->prob, once
// (later calls return at once). Work space: one more vector of m doubles
// while each class is sorted by a radix sort of the bit patterns, O(m).
void FIT_BY_CLASS(const Observations* o, Fit* fit);

// The releases of the three records; each leaves its record empty, and may
// be called on an empty record.
void RELEASE_SETTINGS(RunSettings* s);
void RELEASE_OBSERVATIONS(Observations* o);
void RELEASE_FIT(Fit* fit);

#endif  // DRIVER_DRIVER_H
