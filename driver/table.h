// Data files read as tables, with names, quoted cells, text, categories and
// missing cells. Private to driver/; calls program.h and status.h.
#ifndef DRIVER_TABLE_H
#define DRIVER_TABLE_H

#include <string>
#include <vector>

#include "driver/driver.h"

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
// made with the fit's category levels, in the layout of an observation
// row (ID, regressors, choice 0).
struct PredictionRows {
    int rows = 0;
    int width = 0;                  // p + 2
    std::vector<double> x;          // row r at x[(r - 1) width + 1 .. r width]; [0] unused
    std::vector<std::string> ids;   // [1..rows]: the ID as written ("NA" for a missing cell), or the row's number
    std::vector<char> usable;       // [1..rows]: 0 for a row left as NA
    int missing = 0;                // rows with a missing cell or a value that is not finite in a covariate
    int unseen = 0;                 // rows with a category level the fit has not seen
    std::string first_unseen;       // the first such: "sex=unknown in line 7"
};

// With o null (before the data are read), only the checks: the file reads
// as a table, every column the statements name is there, the number
// covariates hold no text. Stops name the file, the line and the column,
// with a hint.
DriverStatus table_prediction_rows(const RunSettings* s, const Observations* o, PredictionRows* rows);

#endif  // DRIVER_TABLE_H
