// Data loading and observation selection: the data file is read whole into
// an NRO x NCO matrix, the selected rows are marked, the output file is
// created with the description of the data and the model, and the columns
// the model needs are copied, row by row, into the observation matrix.
//
// The observation matrix is built in place, in the data matrix's own block:
// that block is made max(NCO, p + 2) columns wide, and observation row k is
// written over data row k once data row i >= k has been read out. Holding
// one matrix of NRO rows instead of two halves the memory of a run, and
// fresh memory is the dearest part of loading a large file: the kernel must
// clear every page before its first use. For a large block that clearing is
// moreover done by a second thread while the reader parses (PageReadier),
// for the selection flags too.
#include "driver/driver.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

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

PageReadier::PageReadier(const void* begin, const void* end)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096, kWorth = std::uintptr_t{32} << 20;
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(begin) & ~(kPage - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end);
    if (to - from < kWorth) return;
    thread_ = std::thread([from, to] {
        // In steps of 8 MiB, front to back, ahead of the first writes.
        const std::uintptr_t step = std::uintptr_t{8} << 20;
        for (std::uintptr_t at = from; at < to; at += step)
            if (madvise(reinterpret_cast<void*>(at), std::min(step, to - at), MADV_POPULATE_WRITE) != 0) return;
    });
#else
    (void)begin;
    (void)end;
#endif
}

void PREPARE_DATA(const RunSettings* s, DMatrix* X, int* m, int* p, IVector* selected)
{
    const int rows = s->rows;
    const int n = s->n_cov;
    const int coefficients = s->intercept ? n + 1 : n;
    const int width = std::max(s->cols, coefficients + 2);
    data_check_file(s);
    DMatrix data = MATRIX(1, rows, 1, width);
    IVector flag = IVECTOR(1, rows);
    PageReadier data_readier(&data[1][1], &data[rows][width] + 1);  // the element block is contiguous
    PageReadier flag_readier(&flag[1], &flag[rows] + 1);
    READM_DOUBLE(data, rows, s->cols, s->data_file);  // columns 1..NCO of each row
    data_readier.finish();
    flag_readier.finish();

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
        flag[i] = taking;
        count += taking;
        if (!taking) continue;
        check(i, s->id_col);
        check(i, s->choice_col);
        for (int j = 1; j <= n; ++j) check(i, s->cov[j]);
        const double id = std::trunc(data[i][s->id_col]);
        if (bad_id_row == 0 && std::isfinite(id) && !(id >= -2147483648.0 && id <= 2147483647.0)) bad_id_row = i;
    }
    if (bad_line != 0 || count == 0 || bad_id_row != 0) {
        FREE_IVECTOR(flag, 1, rows);
        FREE_MATRIX(data, 1, rows, 1, width);
        if (bad_line != 0)
            driver_stop("Value in line %d, column %d of %s is not a finite number\n", bad_line, bad_column,
                        s->data_file);
        if (count == 0)
            driver_stop("No observation has the value %d in Col. No. %d\n", s->select_value, s->select_col);
        driver_stop("ID in row %d of %s is outside the int range\n", bad_id_row, s->data_file);
    }

    report_description(s, count, coefficients);

    // Observation row k: ID, [1.0,] covariates in list order, choice. It is
    // gathered from data row i >= k before it is stored over data row k, so
    // that a row rearranged over itself (k = i) reads only its own values.
    const int first = s->intercept ? 3 : 2;  // column of covariate 1
    const int last = coefficients + 2;       // column of the choice
    std::vector<double> gathered(static_cast<std::size_t>(last) + 1);
    double* row = gathered.data();
    for (int i = 1, k = 1; i <= rows; ++i) {
        if (!flag[i]) continue;
        const double* in = data[i];
        row[1] = in[s->id_col];
        if (s->intercept) row[2] = 1.0;
        for (int j = 1; j <= n; ++j) row[first + j - 1] = in[s->cov[j]];
        row[last] = in[s->choice_col];
        std::copy(row + 1, row + last + 1, data[k] + 1);
        ++k;
    }

    *X = data;
    *m = count;
    *p = coefficients;
    *selected = flag;
}
