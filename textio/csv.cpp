// Data tables: files of cells as spreadsheets and R save them.
//
// Two passes through one buffer. The first counts the file's lines, so that
// the value matrix is allocated once at its final size (it is skipped when
// the caller gives the row count). The second takes the file line by line:
// a line is found with memchr and split into cells in place (a quoted cell
// is unescaped over its own characters), and each cell is classified on
// the spot as a number, a missing cell or a text. Numbers go through the
// numeric readers' own plain decimal parser and exact fast path; the rare
// rest through std::from_chars (correctly rounded), so the values are
// those READM_DOUBLE gives. A failure fills the caller's CsvError and
// unwinds to READ_CSV by an exception private to this file.
#include "textio/textio.h"

#include "textio/textio_private.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

// Bytes read from the file at a time; the line buffer starts at this size.
constexpr std::size_t kCsvChunk = 64 * 1024;
constexpr int kMostLines = 2147483646;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Thrown once the CsvError is filled; caught in READ_CSV only.
struct CsvFailure {};

[[noreturn, gnu::format(printf, 5, 6)]] void fail(CsvError* error, int line, int column, std::string text,
                                                  const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::vsnprintf(&message[0], message.size() + 1, format, again);
    va_end(again);
    error->line = line;
    error->column = column;
    error->text = std::move(text);
    error->message = std::move(message);
    throw CsvFailure{};
}

const char* cells(int count)
{
    return count == 1 ? "cell" : "cells";
}

// ---- the file ---------------------------------------------------------------

FILE* open_table(const char* path, CsvError* error)
{
    struct stat info;
    if (stat(path, &info) != 0) fail(error, 0, 0, "", "Can't open %s.\n", path);
    if (!S_ISREG(info.st_mode)) fail(error, 0, 0, "", "%s is not a regular file.\n", path);
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) fail(error, 0, 0, "", "Can't open %s.\n", path);
    return file;
}

[[noreturn]] void fail_read(const char* path, CsvError* error)
{
    fail(error, 0, 0, "", "%s could not be read to its end.\n", path);
}

// The lines of the file: its newlines, and one more when the last
// character is not a newline. The file is rewound after.
long long count_lines(FILE* file, const char* path, CsvError* error)
{
    std::vector<char> buffer(kCsvChunk);
    long long newlines = 0;
    char last = '\n';
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, kCsvChunk, file)) > 0) {
        const char* p = buffer.data();
        long long count = 0;
        for (std::size_t k = 0; k < got; ++k) count += (p[k] == '\n');
        newlines += count;
        last = p[got - 1];
    }
    if (std::ferror(file)) fail_read(path, error);
    std::rewind(file);
    return newlines + (last != '\n' ? 1 : 0);
}

// The file's lines one by one, each without its line end: the LF, and one
// CR before it (CR LF) or before the end of the file (a lone CR ending it).
// The character after each line is an LF or a CR (the data end in an LF
// sentinel), so that a scan for either stops there without a bounds test.
class LineSource {
public:
    LineSource(FILE* file, const char* path, CsvError* error)
        : file_(file), path_(path), error_(error), buffer_(kCsvChunk + 1, '\n')
    {
    }

    // The next line as [*first, *last), writable in place; false at the end.
    bool next(char** first, char** last)
    {
        for (;;) {
            char* data = buffer_.data();
            char* newline = static_cast<char*>(std::memchr(data + begin_, '\n', end_ - begin_));
            if (newline != nullptr) {
                *first = data + begin_;
                *last = newline;
                begin_ = static_cast<std::size_t>(newline - data) + 1;
                break;
            }
            if (eof_) {
                if (begin_ == end_) return false;
                *first = data + begin_;
                *last = data + end_;
                begin_ = end_;
                break;
            }
            fill();
        }
        ++number;
        if (*last > *first && (*last)[-1] == '\r') --*last;
        return true;
    }

    long long number = 0;  // the line last returned, from 1

private:
    // Keeps the unread part, at the front, and reads more behind it; the
    // buffer doubles when a single line fills it.
    void fill()
    {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        const std::size_t room = buffer_.size() - 1;
        if (end_ == room) buffer_.resize(2 * room + 1);
        const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - 1 - end_, file_);
        end_ += got;
        buffer_[end_] = '\n';  // the sentinel that ends a cell scan
        if (got == 0) {
            if (std::ferror(file_)) fail_read(path_, error_);
            eof_ = true;
        }
    }

    FILE* file_;
    const char* path_;
    CsvError* error_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
};

// ---- cells --------------------------------------------------------------------

// The delimiter of a table whose first line is [p, e): the first comma,
// semicolon or tab outside quoted cells; ' ' (whitespace mode) for none. A
// quote opens a quoted cell where a cell may start: at the line's start,
// after a blank or after a candidate delimiter.
char find_delimiter(const char* p, const char* e)
{
    bool cell_start = true;
    for (; p < e; ++p) {
        const char c = *p;
        if (c == ',' || c == ';' || c == '\t') return c;
        if (c == '"' && cell_start) {
            for (++p; p < e; ++p) {
                if (*p != '"') continue;
                if (p + 1 < e && p[1] == '"') ++p;
                else break;
            }
            cell_start = false;
            continue;
        }
        cell_start = c == ' ';
    }
    return ' ';
}

// The cells of one line, left to right. A quoted cell is unescaped in place
// ("" to "), so each line is split once.
class CellScanner {
public:
    CellScanner(char delimiter, const char* path, CsvError* error)
        : delimiter_(delimiter), whitespace_(delimiter == ' '), path_(path), error_(error)
    {
        blank_[static_cast<unsigned char>(' ')] = true;
        if (delimiter != '\t') blank_[static_cast<unsigned char>('\t')] = true;
        // An unquoted cell ends at the delimiter, or at a blank in
        // whitespace mode; a CR inside it is refused; the line ends at an LF
        // or CR (LineSource's guarantee).
        stop_[static_cast<unsigned char>(delimiter)] = true;
        stop_[static_cast<unsigned char>('\r')] = true;
        stop_[static_cast<unsigned char>('\n')] = true;
        if (delimiter == ' ') stop_[static_cast<unsigned char>('\t')] = true;
    }

    bool is_blank(char c) const { return blank_[static_cast<unsigned char>(c)]; }

    // True when the line holds nothing but blanks.
    bool empty(const char* p, const char* e) const
    {
        while (p < e && is_blank(*p)) ++p;
        return p == e;
    }

    void start(char* first, char* last, long long line)
    {
        p_ = first;
        e_ = last;
        line_ = static_cast<int>(line);
        column_ = 0;
    }

    // The next cell as [*s, *s + *n); false when the line has no more. In
    // delimiter mode the position passes the delimiter after each cell, and
    // so passes the line end after the last one.
    bool next(const char** s, std::size_t* n)
    {
        char* p = p_;
        char* const e = e_;
        if (p > e) return false;
        while (is_blank(*p)) ++p;  // the line end is no blank
        if (whitespace_ && p == e) return false;
        ++column_;
        if (p < e && *p == '"') {
            p_ = p;
            quoted(s, n);
            p = p_;
        } else {
            const char* first = p;
            while (!stop_[static_cast<unsigned char>(*p)]) ++p;  // stops at e at the latest
            if (p < e && *p == '\r') fail_cr();
            const char* last = p;
            while (last > first && is_blank(last[-1])) --last;
            *s = first;
            *n = static_cast<std::size_t>(last - first);
        }
        if (!whitespace_) ++p;  // the delimiter, or the line end
        p_ = p;
        return true;
    }

    int column() const { return column_; }

private:
    // A quoted cell from its opening quote at p_: unescaped in place; only
    // blanks may follow the closing quote before the delimiter or line end.
    void quoted(const char** s, std::size_t* n)
    {
        char* const text = p_ + 1;
        char* out = text;
        char* q = text;
        for (;;) {
            if (q == e_)
                fail(error_, line_, column_, std::string(text, out),
                     "Line %d of %s, column %d: the quote is not closed before the line ends.\n", line_, path_, column_);
            const char c = *q;
            if (c == '"') {
                if (q + 1 < e_ && q[1] == '"') {
                    *out++ = '"';
                    q += 2;
                    continue;
                }
                ++q;
                break;
            }
            if (c == '\r') fail_cr();
            *out++ = c;
            ++q;
        }
        *s = text;
        *n = static_cast<std::size_t>(out - text);
        p_ = q;
        while (p_ < e_ && is_blank(*p_)) ++p_;
        const bool separated = whitespace_ ? (p_ > q || p_ == e_) : (p_ == e_ || *p_ == delimiter_);
        if (!separated)
            fail(error_, line_, column_, std::string(text, out),
                 "Line %d of %s, column %d: text follows the closing quote.\n", line_, path_, column_);
    }

    [[noreturn]] void fail_cr()
    {
        fail(error_, line_, column_, "", "Line %d of %s, column %d: a carriage return stands inside the line.\n", line_,
             path_, column_);
    }

    char delimiter_;
    bool whitespace_;
    bool blank_[256] = {};
    bool stop_[256] = {};
    const char* path_;
    CsvError* error_;
    char* p_ = nullptr;
    char* e_ = nullptr;
    int line_ = 0;
    int column_ = 0;
};

// ---- numbers and missing codes ----------------------------------------------

// A plain decimal that the exact fast path does not take: from_chars on
// its magnitude (the point made '.'); a value out of range goes to strtod,
// which gives what "%lf" gives. Out of line: the rare path.
[[gnu::noinline]] double number_rest(const char* s, std::size_t n, const PlainDecimal& d, bool comma)
{
    std::string t(s + d.sign_size, n - d.sign_size);
    if (comma) std::replace(t.begin(), t.end(), ',', '.');
    double x = 0;
    const auto result = std::from_chars(t.data(), t.data() + t.size(), x);
    if (result.ec != std::errc()) x = std::strtod(t.c_str(), nullptr);
    return d.negative ? -x : x;
}

// A number written with a decimal comma, in a semicolon file.
[[gnu::noinline]] bool comma_number(const char* s, std::size_t n, double* value)
{
    PlainDecimal d;
    if (!parse_plain(s, n, &d, ',')) return false;
    if (!plain_decimal_exact(d, value)) *value = number_rest(s, n, d, true);
    return true;
}

// Is the whole text s[0..n), n > 0, a plain decimal? Its value in *value;
// *comma says that the point was a comma (allowed when `comma_point`).
inline bool cell_number(const char* s, std::size_t n, bool comma_point, double* value, bool* comma)
{
    const char c = s[0];
    if (!is_digit(c) && c != '-' && c != '+' && c != '.' && c != ',') return false;
    PlainDecimal d;
    if (parse_plain(s, n, &d)) {
        *comma = false;
        if (!plain_decimal_exact(d, value)) *value = number_rest(s, n, d, false);
        return true;
    }
    *comma = true;
    return comma_point && comma_number(s, n, value);
}

// The missing codes of a table: the fixed texts and the caller's codes,
// those that are numbers by value.
struct MissingCodes {
    bool on = false;
    std::vector<std::string> texts;
    std::vector<double> values;

    MissingCodes(const CsvOptions& options, bool comma_point) : on(options.missing)
    {
        if (!on) return;
        for (const char* fixed : {"NA", "N/A", ".", "NaN"}) texts.emplace_back(fixed);
        for (const std::string& code : options.codes) {
            double v;
            bool comma;
            if (!code.empty() && cell_number(code.data(), code.size(), comma_point, &v, &comma)) values.push_back(v);
            else texts.push_back(code);
        }
    }

    bool text(const char* s, std::size_t n) const
    {
        if (n == 0) return true;
        for (const std::string& t : texts)
            if (t.size() == n && std::memcmp(t.data(), s, n) == 0) return true;
        return false;
    }

    bool value(double v) const
    {
        for (double x : values)
            if (x == v) return true;
        return false;
    }
};

// The levels of one column while it is read: texts in order of first
// appearance (a deque, so that the map's views into them stay valid).
struct LevelIndex {
    std::deque<std::string> texts;
    std::unordered_map<std::string_view, int> number;
    int last = 0;

    int find_or_add(const char* s, std::size_t n)
    {
        const std::string_view text(s, n);
        if (last != 0 && texts[last - 1] == text) return last;
        const auto found = number.find(text);
        if (found != number.end()) return last = found->second;
        texts.emplace_back(text);
        last = static_cast<int>(texts.size());
        number.emplace(std::string_view(texts.back()), last);
        return last;
    }
};

// ---- the table ----------------------------------------------------------------

class TableReader {
public:
    TableReader(const char* path, const CsvOptions& options, CsvTable* table, CsvError* error)
        : path_(path), options_(options), table_(table), error_(error)
    {
    }

    void read(FILE* file)
    {
        long long capacity = options_.expect_rows != 0 ? options_.expect_rows : options_.most_rows;
        if (capacity == 0) capacity = count_lines(file, path_, error_) - (options_.header ? 1 : 0);
        LineSource lines(file, path_, error_);
        read_first_line(lines);
        allocate(capacity);
        if (!options_.header) store_row(first_cells_);
        read_rows(lines);
        finish();
    }

private:
    // The first line that holds a cell: it sets the delimiter and the
    // column count, and holds the names or the first row.
    void read_first_line(LineSource& lines)
    {
        char* first;
        char* last;
        bool seen = false;
        while (lines.next(&first, &last)) {
            if (lines.number == 1 && last - first >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0) first += 3;
            if (!CellScanner(' ', path_, error_).empty(first, last)) {
                seen = true;
                break;
            }
        }
        if (!seen) fail(error_, 0, 0, "", "%s is empty.\n", path_);
        if (lines.number > 1) fail_empty_line(1);
        table_->delimiter = find_delimiter(first, last);
        scanner_ = CellScanner(table_->delimiter, path_, error_);
        scanner_.start(first, last, 1);
        const char* s;
        std::size_t n;
        while (scanner_.next(&s, &n)) first_cells_.emplace_back(s, n);
        table_->cols = static_cast<int>(first_cells_.size());
        if (options_.expect_cols != 0 && table_->cols != options_.expect_cols)
            fail(error_, 1, 0, "", "Line 1 of %s holds %d %s, where %d columns were expected.\n", path_, table_->cols,
                 cells(table_->cols), options_.expect_cols);
        table_->column.assign(static_cast<std::size_t>(table_->cols) + 1, CsvColumn{});
        if (options_.header) take_names();
    }

    // The header's cells as the column names; two non-empty names equal
    // without regard to case are refused.
    void take_names()
    {
        table_->header_lines = 1;
        std::unordered_map<std::string, int> seen;
        for (int j = 1; j <= table_->cols; ++j) {
            std::string& name = first_cells_[static_cast<std::size_t>(j) - 1];
            const std::size_t first = name.find_first_not_of(" \t");
            name.erase(0, first == std::string::npos ? name.size() : first);
            name.erase(name.find_last_not_of(" \t") + 1);
            table_->column[static_cast<std::size_t>(j)].name = name;
            if (name.empty()) continue;
            std::string key = name;
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const auto found = seen.emplace(key, j);
            if (!found.second)
                fail(error_, 1, j, name, "Line 1 of %s, columns %d and %d: the name \"%s\" is given twice.\n", path_,
                     found.first->second, j, name.c_str());
        }
    }

    void allocate(long long capacity)
    {
        if (capacity > kMostLines) fail(error_, 0, 0, "", "%s holds more lines than %d.\n", path_, kMostLines);
        if (capacity < 1) fail_no_data();
        table_->allocated_rows = static_cast<int>(capacity);
        table_->values = MATRIX(1, table_->allocated_rows, 1, table_->cols);
        levels_.resize(static_cast<std::size_t>(table_->cols) + 1);
        comma_point_ = table_->delimiter == ';';
        codes_ = MissingCodes(options_, comma_point_);
        numeric_codes_ = !codes_.values.empty();
    }

    // Every line after the first: empty lines are held back until the file
    // ends (ignored) or a line with cells follows (refused).
    void read_rows(LineSource& lines)
    {
        char* first;
        char* last;
        long long pending_empty = 0;
        while ((options_.most_rows == 0 || table_->rows < options_.most_rows) && lines.next(&first, &last)) {
            if (scanner_.empty(first, last)) {
                if (pending_empty == 0) pending_empty = lines.number;
                continue;
            }
            if (pending_empty != 0) fail_empty_line(static_cast<int>(pending_empty));
            if (lines.number > kMostLines) fail(error_, 0, 0, "", "%s holds more lines than %d.\n", path_, kMostLines);
            const int row = table_->rows + 1;
            if (row > table_->allocated_rows)
                fail(error_, static_cast<int>(lines.number), 0, "",
                     "Line %lld of %s holds data row %d, where %d rows were expected.\n", lines.number, path_, row,
                     table_->allocated_rows);
            table_->rows = row;
            scanner_.start(first, last, lines.number);
            read_row(row);
        }
    }

    // The cells of the line just started into row `row`.
    void read_row(int row)
    {
        const int cols = table_->cols;
        const char* s;
        std::size_t n;
        int j = 0;
        while (scanner_.next(&s, &n)) {
            if (++j > cols) {
                while (scanner_.next(&s, &n)) ++j;
                fail_ragged(row, j);
            }
            store(row, j, s, n);
        }
        if (j < cols) fail_ragged(row, j);
    }

    // The first line's cells as row 1 (no header).
    void store_row(const std::vector<std::string>& cells)
    {
        table_->rows = 1;
        for (int j = 1; j <= table_->cols; ++j) {
            const std::string& cell = cells[static_cast<std::size_t>(j) - 1];
            store(1, j, cell.data(), cell.size());
        }
    }

    // One cell: a number, a missing cell, or a text.
    void store(int row, int j, const char* s, std::size_t n)
    {
        double v;
        bool comma;
        if (n != 0 && cell_number(s, n, comma_point_, &v, &comma)) {
            if (numeric_codes_ && codes_.value(v)) {
                mark_missing(row, j);
                return;
            }
            table_->values[row][j] = v;
            if (comma) table_->decimal_comma = true;
            return;
        }
        if (codes_.on && codes_.text(s, n)) mark_missing(row, j);
        else mark_text(row, j, s, n);
    }

    void mark_missing(int row, int j)
    {
        CsvColumn& c = table_->column[static_cast<std::size_t>(j)];
        table_->values[row][j] = kNaN;
        ++c.missing;
        if (c.first_missing_row == 0) c.first_missing_row = row;
        if (!c.code.empty()) c.code[static_cast<std::size_t>(row)] = -1;
    }

    // A text cell; the column's first one gives it its codes, where every
    // earlier NaN is a missing cell.
    void mark_text(int row, int j, const char* s, std::size_t n)
    {
        CsvColumn& c = table_->column[static_cast<std::size_t>(j)];
        table_->values[row][j] = kNaN;
        ++c.texts;
        if (c.first_text_row == 0) {
            c.first_text_row = row;
            c.code.assign(static_cast<std::size_t>(table_->allocated_rows) + 1, 0);
            for (int i = 1; i < row; ++i)
                if (std::isnan(table_->values[i][j])) c.code[static_cast<std::size_t>(i)] = -1;
        }
        c.code[static_cast<std::size_t>(row)] = levels_[static_cast<std::size_t>(j)].find_or_add(s, n);
    }

    void finish()
    {
        if (table_->rows == 0) fail_no_data();
        if (options_.expect_rows != 0 && table_->rows != options_.expect_rows)
            fail(error_, table_->line_of(table_->rows), 0, "",
                 "%s ends at line %d after %d data rows, where %d were expected.\n", path_,
                 table_->line_of(table_->rows), table_->rows, options_.expect_rows);
        for (int j = 1; j <= table_->cols; ++j) {
            CsvColumn& c = table_->column[static_cast<std::size_t>(j)];
            if (!c.code.empty()) c.code.resize(static_cast<std::size_t>(table_->rows) + 1);
            std::deque<std::string>& texts = levels_[static_cast<std::size_t>(j)].texts;
            c.levels.assign(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
        }
    }

    [[noreturn]] void fail_no_data()
    {
        fail(error_, 1, 0, "", "%s holds a header and no data line.\n", path_);
    }

    [[noreturn]] void fail_empty_line(int line)
    {
        fail(error_, line, 0, "", "Line %d of %s is empty; only the end of the file may hold empty lines.\n", line,
             path_);
    }

    [[noreturn]] void fail_ragged(int row, int found)
    {
        const int line = table_->line_of(row);
        fail(error_, line, 0, "", "Line %d of %s holds %d %s, where line 1 holds %d.\n", line, path_, found,
             cells(found), table_->cols);
    }

    const char* path_;
    const CsvOptions& options_;
    CsvTable* table_;
    CsvError* error_;
    CellScanner scanner_{' ', nullptr, nullptr};
    std::vector<std::string> first_cells_;
    std::vector<LevelIndex> levels_;
    bool comma_point_ = false;
    MissingCodes codes_{CsvOptions{}, false};
    bool numeric_codes_ = false;  // some missing codes are numbers
};

}  // namespace

bool READ_CSV(const char* path, const CsvOptions* options, CsvTable* table, CsvError* error)
{
    *table = CsvTable{};
    *error = CsvError{};
    FILE* file = nullptr;
    try {
        file = open_table(path, error);
        TableReader(path, *options, table, error).read(file);
    } catch (const CsvFailure&) {
        if (file != nullptr) std::fclose(file);
        FREE_CSV(table);
        return false;
    }
    std::fclose(file);
    return true;
}

void FREE_CSV(CsvTable* table)
{
    if (table->values != nullptr) FREE_MATRIX(table->values, 1, table->allocated_rows, 1, table->cols);
    *table = CsvTable{};
}
