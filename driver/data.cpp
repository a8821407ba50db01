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
//
// Reads RunSettings; writes Observations and the output file's first
// section.
#include "driver/driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "driver/course.h"
#include "driver/memory.h"
#include "driver/report.h"
#include "driver/status.h"
#include "driver/sums.h"
#include "driver/table.h"
#include "textio/textio.h"

namespace {

// A stop of the numeric reader ends the program inside the toolkit; a
// handler registered with atexit then looks at the file as a table and
// says on standard error what the reader met and what to do.
std::string g_hint_file;
std::vector<int> g_hint_columns;
bool g_hint_armed = false;

// The kind of cell (i, c) of a table: 1 text, -1 missing, 0 a number.
int data_cell(const CsvTable& t, int i, int c)
{
    const CsvColumn& column = t.column[static_cast<std::size_t>(c)];
    if (column.code.empty()) return std::isnan(t.values[i][c]) ? -1 : 0;
    const int code = column.code[static_cast<std::size_t>(i)];
    return code > 0 ? 1 : code;
}

// The hint on a data file the numeric reader refused: a line of column
// names (line 1 holds text where line 2 holds a number), else the first
// cell that is text or missing, in the columns the analysis uses first,
// by its line, column and text, and the statement that reads such files.
std::string data_hint(const std::string& path, const std::vector<int>& used)
{
    CsvOptions options;
    options.missing = true;
    CsvTable t;
    CsvError error;
    if (!READ_CSV(path.c_str(), &options, &t, &error)) return error.line == 0 ? "" : "Hint: " + error.message;
    auto text = [&t](int i, int c) {
        const CsvColumn& column = t.column[static_cast<std::size_t>(c)];
        return column.levels[static_cast<std::size_t>(column.code[static_cast<std::size_t>(i)] - 1)];
    };
    auto where = [&path](int i, int c) {
        return "line " + std::to_string(i) + " of " + path + ", column " + std::to_string(c);
    };
    std::string hint;
    for (int c = 1; c <= t.cols && t.rows >= 2 && hint.empty(); ++c)
        if (data_cell(t, 1, c) == 1 && data_cell(t, 2, c) != 1)
            hint = "Hint: " + where(1, c) + ", holds \"" + text(1, c) + "\", no number: if line 1 holds the column"
                   " names, add HEADER=Y; to the program file (NRO and NCO may then be left out, and columns named)\n";
    std::vector<int> order = used;
    for (int c = 1; c <= t.cols; ++c) order.push_back(c);
    for (int i = 1; i <= t.rows && hint.empty(); ++i)
        for (int c : order) {
            if (c < 1 || c > t.cols || data_cell(t, i, c) == 0) continue;
            if (data_cell(t, i, c) == 1)
                hint = "Hint: " + where(i, c) + ", holds the text \"" + text(i, c) + "\": a column of text is read"
                       " with HEADER=Y; (or NAMES=...;), as a category with CAT=... or as the choice with"
                       " CH=column(level);\n";
            else
                hint = "Hint: " + where(i, c) + ", is a missing cell: MISSING=; leaves out the rows with a missing"
                       " cell\n";
            break;
        }
    FREE_CSV(&t);
    return hint;
}

// Files larger than this are not read again for a hint: the stop's own
// message must do.
constexpr long long kHintLimit = 64LL << 20;

extern "C" void data_hint_at_exit()
{
    if (!g_hint_armed) return;
    g_hint_armed = false;
    std::fflush(stdout);
    struct stat status;
    if (stat(g_hint_file.c_str(), &status) != 0 || status.st_size > kHintLimit) return;
    try {
        std::fputs(data_hint(g_hint_file, g_hint_columns).c_str(), stderr);
    } catch (const std::exception&) {
        // No memory for a second look: the stop's message stands alone.
    }
}

// Arm the hint for a stop of the numeric reader (on), or disarm it (off).
void data_hint_arm(const RunSettings* s, bool on)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(data_hint_at_exit);
    }
    g_hint_file = s->data_file;
    g_hint_columns = {s->id_col, s->choice_col};
    for (int j = 1; j <= s->n_cov; ++j) g_hint_columns.push_back(s->cov[j]);
    if (s->select) g_hint_columns.push_back(s->select_col);
    g_hint_armed = on;
}

}  // namespace

// The lines of a file as the readers count them: its newlines, plus one
// unless the last character is a newline. One pass of memchr: cheap beside
// the reading of the items, and it comes before the data matrix is made.
long long data_count_lines(FILE* file)
{
    static char chunk[1 << 20];
    long long newlines = 0;
    char last = '\n';
    bool empty = true;
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        for (const char* at = chunk; (at = static_cast<const char*>(std::memchr(at, '\n', chunk + got - at))) != nullptr;
             ++at)
            ++newlines;
        last = chunk[got - 1];
        empty = false;
    }
    return empty ? 1 : newlines + (last == '\n' ? 0 : 1);
}

DriverStatus data_file_lines(const char* path, int* lines)
{
    FILE* file = nullptr;
    long long size = 0;
    DriverStatus status = data_open_regular(path, &file, &size);
    if (!status.ok) return status;
    const long long counted = data_count_lines(file);
    std::fclose(file);
    if (counted > 2147483647LL) return driver_fail("%s cannot hold %lld lines\n", path, counted);
    *lines = static_cast<int>(counted);
    return {};
}

DriverStatus data_open_regular(const char* path, FILE** file, long long* size)
{
    struct stat status;
    if (stat(path, &status) != 0) return driver_fail("Can't open %s\n", path);  // as the reader says it
    if (S_ISDIR(status.st_mode)) return driver_fail("Can't open %s: it is a directory\n", path);
    if (!S_ISREG(status.st_mode)) return driver_fail("Can't open %s: it is not a regular file\n", path);
    *file = std::fopen(path, "r");
    if (*file == nullptr) return driver_fail("Can't open %s\n", path);
    *size = static_cast<long long>(status.st_size);
    return {};
}

namespace {

// What can be known of the data file before its matrix is made: it must be a
// regular file (a device such as /dev/zero never ends, a folder holds no
// lines) that the reader's checker passes (NRO lines, NCO items on the
// first line), so that a file of another shape is refused without first
// making an NRO x NCO matrix for it; and large enough for NRO x NCO items
// (S bytes hold at most S / 2 + 1 items, each item and delimiter taking
// one byte at least). The reader then runs no checker of its own, and takes
// the split into two parts from the checker (*split).
DriverStatus data_check_file(const RunSettings* s, MatrixFileSplit* split)
{
    const char* path = s->data_file.c_str();
    FILE* file = nullptr;
    long long size = 0;
    DriverStatus opened = data_open_regular(path, &file, &size);
    if (!opened.ok) return opened;
    data_hint_arm(s, true);
    // Stops with the mismatch found; scanned on the threads the reader uses.
    CHECK_MATRIX_FILE_SPLIT(path, file, s->rows, s->cols, sums_thread_count(), split);
    data_hint_arm(s, false);
    std::fclose(file);
    const long long items = static_cast<long long>(s->rows) * s->cols;
    if (items > size / 2 + 1) return driver_fail("%s cannot hold %d lines of %d items\n", path, s->rows, s->cols);
    return {};
}

// Mark the rows that take part in flag[1..rows] (null when the selection
// is off: every row takes part) and count them; check every value the
// analysis reads. A row takes part when the selection is off, or when its
// selection column truncated toward zero equals the selection value. The
// test is made on the truncated double, so that a value beyond the int
// range is simply not selected.
// Every value the analysis reads must be a finite number ("inf", "nan" and
// "1e999" convert): the selection column of every row, and the ID, choice
// and covariates of the selected rows; the first other value is named by
// its line and column. The save file writes every ID as an int: a selected
// row whose ID has none is refused (the first such row is named). The
// blocks of rows are checked on the sums' threads, and the first finding
// taken in block order.
DriverStatus data_select(const RunSettings* s, DMatrix data, IVector flag, int* m)
{
    struct Finding {
        int count = 0;
        int bad_id_row = 0;
        int bad_line = 0, bad_column = 0;
    };
    std::vector<Finding> blocks(static_cast<std::size_t>(sums_block_count(s->rows)));
    sums_each_block(s->rows, [&](int block, int first, int last) {
        // The settings in locals, which no write of the loop can change.
        const int select = s->select, select_col = s->select_col, id_col = s->id_col, choice_col = s->choice_col;
        const int n_cov = s->n_cov;
        const int* cov = s->cov;
        const double value = static_cast<double>(s->select_value);
        Finding f;
        auto check = [&f, data](int i, int column) {
            if (f.bad_line == 0 && !std::isfinite(data[i][column])) {
                f.bad_line = i;
                f.bad_column = column;
            }
        };
        for (int i = first; i <= last; ++i) {
            if (select != 0) check(i, select_col);
            const int taking = select == 0 || std::trunc(data[i][select_col]) == value;
            if (flag != nullptr) flag[i] = taking;
            f.count += taking;
            if (!taking) continue;
            check(i, id_col);
            check(i, choice_col);
            for (int j = 1; j <= n_cov; ++j) check(i, cov[j]);
            const double id = std::trunc(data[i][id_col]);
            if (f.bad_id_row == 0 && std::isfinite(id) && !(id >= -2147483648.0 && id <= 2147483647.0))
                f.bad_id_row = i;
        }
        blocks[static_cast<std::size_t>(block)] = f;
    });
    Finding all;
    for (const Finding& f : blocks) {
        all.count += f.count;
        if (all.bad_line == 0) {
            all.bad_line = f.bad_line;
            all.bad_column = f.bad_column;
        }
        if (all.bad_id_row == 0) all.bad_id_row = f.bad_id_row;
    }
    *m = all.count;
    if (all.bad_line != 0)
        return driver_fail("Value in line %d, column %d of %s is not a finite number\n", all.bad_line,
                           all.bad_column, s->data_file.c_str());
    if (all.count == 0)
        return driver_fail("No observation has the value %d in Col. No. %d\n", s->select_value, s->select_col);
    if (all.bad_id_row != 0)
        return driver_fail("ID in row %d of %s is outside the int range\n", all.bad_id_row, s->data_file.c_str());
    return {};
}

// Observation row k from data row i: ID, [1.0,] covariates in list order,
// choice. It is gathered into row before it is stored over data row k, so
// that a row rearranged over itself (k = i) reads only its own values.
void data_gather_row(const RunSettings* s, const double* in, double* row, double* out, int p)
{
    const int first = s->intercept ? 3 : 2;  // column of covariate 1
    const int last = p + 2;                  // column of the choice
    row[1] = in[s->id_col];
    if (s->intercept) row[2] = 1.0;
    for (int j = 1; j <= s->n_cov; ++j) row[first + j - 1] = in[s->cov[j]];
    row[last] = in[s->choice_col];
    std::copy(row + 1, row + last + 1, out + 1);
}

// The observation rows over the data rows: observation row k from the k-th
// selected data row i >= k, in order. When every row takes part (flag
// null) each row is rearranged over itself, block by block on the sums'
// threads.
void data_gather(const RunSettings* s, DMatrix data, const IVector flag, int p)
{
    const std::size_t width = static_cast<std::size_t>(p) + 3;
    if (flag == nullptr) {
        sums_each_block(s->rows, [&](int, int first, int last) {
            std::vector<double> row(width);
            for (int i = first; i <= last; ++i) data_gather_row(s, data[i], row.data(), data[i], p);
        });
        return;
    }
    std::vector<double> row(width);
    for (int i = 1, k = 1; i <= s->rows; ++i)
        if (flag[i]) data_gather_row(s, data[i], row.data(), data[k++], p);
}

// SE=CLUSTER on a numeric file: the groups of the rows that take part by
// the value of the column (a number), read before the rows are gathered
// over the data.
DriverStatus data_clusters(const RunSettings* s, Observations* o)
{
    const std::string& ref = s->cluster_ref;
    const bool number = ref.size() <= 9 && std::all_of(ref.begin(), ref.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long c = number ? std::strtol(ref.c_str(), nullptr, 10) : 0;
    if (!number)
        return driver_fail("SE=CLUSTER names the column \"%s\", but %s is read without column names: write the"
                           " column's number\n", ref.c_str(), s->data_file.c_str());
    if (c < 1 || c > s->cols)
        return driver_fail("SE=CLUSTER column %s is outside the data file's columns 1..%d\n", ref.c_str(), s->cols);
    // The values sorted with their rows, the groups numbered in the order
    // of their values.
    std::vector<std::pair<double, int>> values;
    values.reserve(static_cast<std::size_t>(o->m));
    for (int i = 1, k = 0; i <= s->rows; ++i) {
        if (o->selected != nullptr && !o->selected[i]) continue;
        const double v = o->X[i][c];
        if (!std::isfinite(v))
            return driver_fail("Value in line %d, column %ld of %s is not a finite number\n", i, c,
                               s->data_file.c_str());
        values.emplace_back(v, ++k);
    }
    std::sort(values.begin(), values.end());
    o->cluster.assign(values.size() + 1, -1);
    o->clusters = 0;
    for (std::size_t r = 0; r < values.size(); ++r) {
        if (r > 0 && values[r].first != values[r - 1].first) ++o->clusters;
        o->cluster[static_cast<std::size_t>(values[r].second)] = o->clusters;
    }
    ++o->clusters;
    if (o->clusters < 2)
        return driver_fail("SE=CLUSTER: column %ld holds one value in every row used; clustered standard errors"
                           " need two groups or more\n", c);
    return {};
}

// WEIGHT on a numeric file: the weight of each row that takes part, by
// the column's number, read before the rows are gathered over the data.
DriverStatus data_weights(const RunSettings* s, Observations* o)
{
    const std::string& ref = s->weight_ref;
    const bool number = ref.size() <= 9 && std::all_of(ref.begin(), ref.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long c = number ? std::strtol(ref.c_str(), nullptr, 10) : 0;
    if (!number)
        return driver_fail("WEIGHT names the column \"%s\", but %s is read without column names: write the"
                           " column's number\n", ref.c_str(), s->data_file.c_str());
    if (c < 1 || c > s->cols)
        return driver_fail("WEIGHT column %s is outside the data file's columns 1..%d\n", ref.c_str(), s->cols);
    o->weights.assign(1, 0.0);
    o->weights.reserve(static_cast<std::size_t>(o->m) + 1);
    for (int i = 1; i <= s->rows; ++i) {
        if (o->selected != nullptr && !o->selected[i]) continue;
        const double w = o->X[i][c];
        if (!driver_whole_weight(w))
            return driver_fail("WEIGHT in line %d of %s is %.17g: a frequency weight is a whole number, 0 or more\n",
                               i, s->data_file.c_str(), w);
        o->weights.push_back(w);
    }
    return {};
}

// WEIGHT: the rows of weight 0 and the sum of the weights, in the notes of
// the description; o->m becomes the rows used (of weight 1 or more).
DriverStatus data_weigh(const RunSettings* s, Observations* o)
{
    double sum = 0.0;
    int zero = 0;
    for (int k = 1; k <= o->m; ++k) {
        sum += o->weights[static_cast<std::size_t>(k)];
        zero += o->weights[static_cast<std::size_t>(k)] == 0.0;
    }
    if (zero == o->m) return driver_fail("WEIGHT: every row used has a weight of 0\n");
    if (sum > 2147483647.0)
        return driver_fail("WEIGHT: the weights sum to %.0f, more than the 2147483647 observations a run can"
                           " count\n", sum);
    if (zero > 0) o->notes += "\tRows left out for a weight of 0: " + std::to_string(zero) + "\n";
    char line[160];
    std::snprintf(line, sizeof line, "\tFrequency weights (%s): the %d rows used stand for %.0f observations\n",
                  s->weight_ref.c_str(), o->m - zero, sum);
    o->notes += line;
    return driver_regressor_count(o->p, static_cast<int>(sum));
}

// WEIGHT: each row of X repeated as often as its weight says, in order
// (rows of weight 0 left out), with its ID, line and group. With no weight
// above 1 the rows are moved up in place (a row is never written before it
// is read), and each row used is its own first copy (first_copy stays
// empty); otherwise X becomes a matrix of its own.
void data_expand(Observations* o)
{
    const int rows = o->m;
    int n = 0;
    double most = 0.0;
    for (int k = 1; k <= rows; ++k) {
        n += static_cast<int>(o->weights[static_cast<std::size_t>(k)]);
        most = std::max(most, o->weights[static_cast<std::size_t>(k)]);
    }
    const bool in_place = most <= 1.0;
    if (o->lines.empty() && (n != rows || !in_place)) {
        // A numeric file's rows: the warnings name a row by its line, which
        // once rows are left out or repeated is no longer its place.
        o->lines.assign(1, 0);
        for (int i = 1; i <= o->rows; ++i)
            if (o->selected == nullptr || o->selected[i]) o->lines.push_back(i);
    }
    const int width = o->p + 2;
    DMatrix X = in_place ? o->X : MATRIX(1, n, 1, width);
    std::vector<std::string> ids;
    std::vector<int> lines, cluster;
    std::vector<double> slots;
    const std::size_t slot_count = o->slot_base.empty() ? 0 : o->slot_base.size() - 1;
    if (!o->ids.empty()) ids.assign(1, "");
    if (!o->lines.empty()) lines.assign(1, 0);
    if (!o->cluster.empty()) cluster.assign(1, -1);
    if (!o->slot_values.empty()) slots.assign(1, 0.0);  // [0] unused
    if (!in_place) o->first_copy.assign(1, 0);
    for (int k = 1, r = 0; k <= rows; ++k) {
        const int w = static_cast<int>(o->weights[static_cast<std::size_t>(k)]);
        if (w > 0 && !in_place) o->first_copy.push_back(r + 1);
        for (int c = 0; c < w; ++c) {
            ++r;
            if (X[r] != o->X[k]) std::copy(o->X[k] + 1, o->X[k] + width + 1, X[r] + 1);
            if (!ids.empty()) ids.push_back(o->ids[static_cast<std::size_t>(k)]);
            if (!lines.empty()) lines.push_back(o->lines[static_cast<std::size_t>(k)]);
            if (!cluster.empty()) cluster.push_back(o->cluster[static_cast<std::size_t>(k)]);
            if (!slots.empty()) {
                // Row k's values are [(k - 1) n + 1 .. k n].
                const auto from = o->slot_values.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(k - 1) * slot_count + 1);
                slots.insert(slots.end(), from, from + static_cast<std::ptrdiff_t>(slot_count));
            }
        }
    }
    if (!in_place) {
        if (o->block_rows > 0) FREE_MATRIX(o->X, 1, o->block_rows, 1, o->block_cols);
        o->X = X;
        o->block_rows = n;
        o->block_cols = width;
    }
    o->m = n;
    o->ids.swap(ids);
    o->lines.swap(lines);
    o->cluster.swap(cluster);
    o->slot_values.swap(slots);
    o->weights.clear();
}

}  // namespace

DriverStatus PREPARE_DATA(const RunSettings* s, Observations* o)
{
    if (RUN_READS_TABLE(s)) {
        DriverStatus status = table_prepare(s, o);
        if (status.ok && s->weight) status = data_weigh(s, o);
        if (!status.ok) return status;
        // The rows left out and the reference levels, on the screen too.
        std::fputs(o->notes.c_str(), stdout);
        const int rows = o->m;
        if (s->weight) o->m -= static_cast<int>(std::count(o->weights.begin() + 1, o->weights.end(), 0.0));
        status = report_description(s, o);
        o->m = rows;
        if (status.ok && s->weight) data_expand(o);
        return status;
    }
    const int rows = s->rows;
    const int coefficients = s->intercept ? s->n_cov + 1 : s->n_cov;
    const int width = std::max(s->cols, coefficients + 2);
    *o = Observations{};
    DriverStatus status = driver_regressor_count(coefficients, 0);
    if (!status.ok) return status;
    MatrixFileSplit split;
    status = data_check_file(s, &split);
    if (!status.ok) return status;
    o->X = MATRIX(1, rows, 1, width);
    o->block_rows = rows;
    o->block_cols = width;
    if (s->select != 0) o->selected = IVECTOR(1, rows);
    o->rows = rows;
    o->cols = s->cols;
    o->p = coefficients;
    o->intercept = s->intercept;
    {
        // The element block is contiguous.
        PageReadier data_readier(&o->X[1][1], &o->X[rows][width] + 1);
        const bool flags = o->selected != nullptr;  // none without a selection
        PageReadier flag_readier(flags ? &o->selected[1] : nullptr, flags ? &o->selected[rows] + 1 : nullptr);
        data_hint_arm(s, true);
        // Columns 1..NCO of each row, on the threads the sums use.
        READM_DOUBLE_CHECKED(o->X, rows, s->cols, s->data_file.c_str(), sums_thread_count(), &split);
        data_hint_arm(s, false);
    }
    status = data_select(s, o->X, o->selected, &o->m);
    if (status.ok) status = driver_regressor_count(coefficients, o->m);
    if (!status.ok) return status;
    if (!s->cluster_ref.empty()) status = data_clusters(s, o);
    if (status.ok && s->weight) status = data_weights(s, o);
    if (status.ok && s->weight) status = data_weigh(s, o);
    if (!status.ok) return status;
    if (s->weight) {
        std::fputs(o->notes.c_str(), stdout);
        const int rows = o->m;
        o->m -= static_cast<int>(std::count(o->weights.begin() + 1, o->weights.end(), 0.0));
        status = report_description(s, o);
        o->m = rows;
    } else {
        status = report_description(s, o);
    }
    if (!status.ok) return status;
    data_gather(s, o->X, o->selected, coefficients);
    if (s->weight) data_expand(o);
    return {};
}
