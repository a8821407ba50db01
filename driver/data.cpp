// Data loading and observation selection: the data file is read whole into
// an NRO x NCO matrix, the selected rows are marked, the output file is
// created with the description of the data and the model, and the columns
// the model needs are copied, row by row, into the observation matrix.
#include "driver/driver.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "driver/driver_internal.h"
#include "textio/textio.h"

namespace {

// What can be known of the data file before its matrix is made: it must be a
// regular file (a device such as /dev/zero never ends, a folder holds no
// lines), and a shape it cannot hold is refused by the reader's own check
// without first making an NRO x NCO matrix for it (S bytes hold at most
// S / 2 + 1 items, each item and delimiter taking one byte at least).
void data_check_file(const RunSettings* s)
{
    const char* path = s->data_file;
    struct stat status;
    if (stat(path, &status) != 0) driver_stop("Can't open %s\n", path);  // as the reader says it
    if (S_ISDIR(status.st_mode)) driver_stop("Can't open %s: it is a directory\n", path);
    if (!S_ISREG(status.st_mode)) driver_stop("Can't open %s: it is not a regular file\n", path);
    const long long items = static_cast<long long>(s->rows) * s->cols;
    if (items <= status.st_size / 2 + 1) return;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) driver_stop("Can't open %s\n", path);
    CHECK_MATRIX_FILE(path, file, s->rows, s->cols);  // stops with the mismatch found
    std::fclose(file);
    driver_stop("%s cannot hold %d lines of %d items\n", path, s->rows, s->cols);
}

}  // namespace

void PREPARE_DATA(const RunSettings* s, DMatrix* X, int* m, int* p, IVector* selected)
{
    const int rows = s->rows;
    const int n = s->n_cov;
    data_check_file(s);
    DMatrix data = MATRIX(1, rows, 1, s->cols);
    READM_DOUBLE(data, rows, s->cols, s->data_file);

    // A row takes part when the selection is off, or when its selection
    // column truncated toward zero equals the selection value. The test is
    // made on the truncated double, so that a value beyond the int range is
    // simply not selected.
    // Every value the analysis reads must be a finite number ("inf", "nan"
    // and "1e999" convert): the selection column of every row, and the ID,
    // choice and covariates of the selected rows; the first other value is
    // named by its line and column.
    // The save file writes every ID as an int: a selected row whose ID has
    // none is refused (the first such row is named).
    // Without a selection every flag is 1: the flags are then made only once
    // the data matrix is released, so that the data matrix, the observation
    // matrix and the flags are never held at once (4 bytes a row less at the
    // peak of the run's memory).
    IVector flag = s->select != 0 ? IVECTOR(1, rows) : nullptr;
    int count = 0;
    int bad_id_row = 0;
    int bad_line = 0, bad_column = 0;
    auto check = [&](int i, int column) {
        if (bad_line == 0 && !std::isfinite(data[i][column])) {
            bad_line = i;
            bad_column = column;
        }
    };
    for (int i = 1; i <= rows; ++i) {
        if (s->select != 0) check(i, s->select_col);
        const int taking = s->select == 0 || std::trunc(data[i][s->select_col]) == static_cast<double>(s->select_value);
        if (flag != nullptr) flag[i] = taking;
        count += taking;
        if (!taking) continue;
        check(i, s->id_col);
        check(i, s->choice_col);
        for (int j = 1; j <= n; ++j) check(i, s->cov[j]);
        const double id = std::trunc(data[i][s->id_col]);
        if (bad_id_row == 0 && std::isfinite(id) && !(id >= -2147483648.0 && id <= 2147483647.0)) bad_id_row = i;
    }
    if (bad_line != 0 || count == 0 || bad_id_row != 0) {
        if (flag != nullptr) FREE_IVECTOR(flag, 1, rows);
        FREE_MATRIX(data, 1, rows, 1, s->cols);
        if (bad_line != 0)
            driver_stop("Value in line %d, column %d of %s is not a finite number\n", bad_line, bad_column,
                        s->data_file);
        if (count == 0)
            driver_stop("No observation has the value %d in Col. No. %d\n", s->select_value, s->select_col);
        driver_stop("ID in row %d of %s is outside the int range\n", bad_id_row, s->data_file);
    }
    const int coefficients = s->intercept ? n + 1 : n;

    report_description(s, count, coefficients);

    // Observation row k: ID, [1.0,] covariates in list order, choice.
    DMatrix obs = MATRIX(1, count, 1, coefficients + 2);
    const int first = s->intercept ? 3 : 2;  // column of covariate 1
    for (int i = 1, k = 1; i <= rows; ++i) {
        if (flag != nullptr && !flag[i]) continue;
        double* row = obs[k];
        row[1] = data[i][s->id_col];
        if (s->intercept) row[2] = 1.0;
        for (int j = 1; j <= n; ++j) row[first + j - 1] = data[i][s->cov[j]];
        row[coefficients + 2] = data[i][s->choice_col];
        ++k;
    }
    FREE_MATRIX(data, 1, rows, 1, s->cols);
    if (flag == nullptr) {
        flag = IVECTOR(1, rows);
        for (int i = 1; i <= rows; ++i) flag[i] = 1;
    }

    *X = obs;
    *m = count;
    *p = coefficients;
    *selected = flag;
}
