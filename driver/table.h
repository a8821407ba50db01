// Data files read as tables, with names, quoted cells, text, categories and
// missing cells. Private to driver/; calls program.h and status.h.
#ifndef DRIVER_TABLE_H
#define DRIVER_TABLE_H

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"

// The most regressors a model may have.
constexpr int kMostRegressors = 10000;

// The bound on the model's size, checked as soon as the number of its
// regressors p is known (before the design matrix is made), with m the rows
// used (0: not yet known): stops "The model has %.0f regressors, more than
// %d: drop covariates or terms from COV\n" and "The model has %.0f
// regressors, more than the %d rows used: its estimates cannot all be
// determined; drop covariates or terms from COV\n".
DriverStatus driver_regressor_count(double p, int m);

// WEIGHT: is w a frequency weight (a whole number, 0 or more)?
inline bool driver_whole_weight(double w)
{
    return w >= 0.0 && w <= 2147483647.0 && w == std::floor(w);
}

// Read the data file as a table (RUN_READS_TABLE) and build the
// observations: the references of ID, CH, COV, SEL and CAT resolved to
// columns (a whole number is a column number, any other text a name,
// compared without regard to case); rows with a missing cell in a used
// column left out and counted; each category one 0/1 regressor per level
// but the reference; the regressors named. o->notes holds the lines on
// the rows left out and the reference levels. Stops name the line (the
// file's own), the column and the text, with a hint (status.hint).
DriverStatus table_prepare(const RunSettings* s, Observations* o);

// The regressors (numbered as the labels) that involve the covariate a
// TEST item names: by name (without regard to case) or by column number.
// False when no covariate of COV is so named.
bool table_test_regressors(const Observations* o, const std::string& item, std::vector<int>* regressors);

// The rows of the prediction data file (PREDICT=DATA,FILE), read as a table
// laid out like the data file: its columns found as the data file's are
// (by name with HEADER or NAMES, where the choice and selection columns may
// be absent, and with NAMES one column fewer means the choice's is left
// out; by number otherwise, the same columns), and each row's regressors
// made with the fit's category levels. Each row is handed, in file order,
// to a PredictionRow: its ID as written ("NA" for a missing cell; the row's
// number without an ID column) and its regressors x[1..p], or null for a
// row that cannot be predicted: one with a missing cell or a value that is
// not a finite number in a covariate, or with a category level the fit has
// not seen (counted in PredictionCounts, the first unseen level described
// as "sex=unknown in line 7").
using PredictionRow = std::function<void(const std::string& id, const double* x)>;
struct PredictionCounts {
    int missing = 0;
    int unseen = 0;
    std::string first_unseen;
};

// Stops: the table reader's, a column the statements name and the file
// lacks, a text cell in a number covariate; each names the file, and the
// line and column where there is one, with a hint. With o null (before the
// data are read), only a look at the file's names and first row: its
// columns and that row's cells; no row is handed on.
DriverStatus table_prediction_rows(const RunSettings* s, const Observations* o, const PredictionRow& each,
                                   PredictionCounts* counts);

#endif  // DRIVER_TABLE_H
