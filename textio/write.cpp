// Vector and matrix writers: a ranged vector or matrix as a numeric text
// file that the readers load back. Doubles "%15.12e" (13 significant
// digits), floats "%f", ints "% 10d"; double and float elements on a line are
// tab-separated, int elements only by their fields' leading spaces.
// Order of the checks: file option, open, layout option (so a wrong layout
// after "N" leaves the file created or emptied, after "A" unchanged).
#include "textio/textio.h"

#include "textio/textio_private.h"

#include <cstdio>
#include <cstring>

namespace {

// Is `option` exactly the one-letter string `wanted` (whole, with case)?
bool write_option_is(const char* option, const char* wanted)
{
    return option != nullptr && std::strcmp(option, wanted) == 0;
}

// Opens path as the file option says, or stops with the writer's message.
FILE* write_open(const char* path, const char* file_option, const char* writer)
{
    const char* mode = nullptr;
    if (write_option_is(file_option, "N")) mode = "w";
    else if (write_option_is(file_option, "A")) mode = "a";
    if (mode == nullptr) textio_stop("Wrong file option for %s()\n", writer);
    FILE* file = std::fopen(path, mode);
    if (file == nullptr) textio_stop("Can't create or open %s\n", path);
    return file;
}

[[noreturn]] void write_wrong_layout(const char* kind, const char* writer)
{
    textio_stop("Wrong %s option for %s()\n", kind, writer);
}

// One element with its format, for doubles, floats (widened) and ints.
void write_element(FILE* file, double x, const char* end)
{
    std::fprintf(file, "%15.12e%s", x, end);
}
void write_element(FILE* file, float x, const char* end)
{
    std::fprintf(file, "%f%s", static_cast<double>(x), end);
}

// Double or float elements x(1..count) on one line: each followed by a tab,
// the last by a newline; nothing at all when count is 0.
template <class T, class At>
void write_line(FILE* file, long long count, At at)
{
    for (long long k = 1; k <= count; ++k) write_element(file, at(k), k < count ? "\t" : "\n");
}

template <class T>
void write_vector(T* v, int n, const char* path, const char* file_option, const char* layout_option,
                  const char* writer)
{
    FILE* file = write_open(path, file_option, writer);
    if (write_option_is(layout_option, "R")) {
        write_line<T>(file, n, [v](long long k) { return v[k]; });
    } else if (write_option_is(layout_option, "C")) {
        for (int i = 1; i <= n; ++i) write_element(file, v[i], "\n");
    } else {
        write_wrong_layout("vector", writer);
    }
    std::fclose(file);
}

template <class T>
void write_matrix(T** a, int rows, int cols, const char* path, const char* file_option,
                  const char* layout_option, const char* writer)
{
    FILE* file = write_open(path, file_option, writer);
    if (write_option_is(layout_option, "M")) {
        for (int i = 1; i <= rows; ++i) {
            T* row = a[i];
            write_line<T>(file, cols, [row](long long k) { return row[k]; });
        }
    } else if (write_option_is(layout_option, "V")) {
        for (int j = 1; j <= cols; ++j)
            for (int i = 1; i <= rows; ++i) write_element(file, a[i][j], "\n");
    } else if (write_option_is(layout_option, "X")) {
        // Element k = (i - 1) * cols + j, row after row.
        const long long count = rows > 0 && cols > 0 ? static_cast<long long>(rows) * cols : 0;
        write_line<T>(file, count, [a, cols](long long k) {
            return a[1 + (k - 1) / cols][1 + (k - 1) % cols];
        });
    } else {
        write_wrong_layout("matrix", writer);
    }
    std::fclose(file);
}

void write_int(FILE* file, int x)
{
    std::fprintf(file, "% 10d", x);
}

}  // namespace

void WRITEV_DOUBLE(DVector v, int n, const char* path, const char* file_option, const char* layout_option)
{
    write_vector(v, n, path, file_option, layout_option, "WRITEV_DOUBLE");
}

void WRITEV_FLOAT(FVector v, int n, const char* path, const char* file_option, const char* layout_option)
{
    write_vector(v, n, path, file_option, layout_option, "WRITEV_FLOAT");
}

void WRITEM_DOUBLE(DMatrix a, int rows, int cols, const char* path, const char* file_option,
                   const char* layout_option)
{
    write_matrix(a, rows, cols, path, file_option, layout_option, "WRITEM_DOUBLE");
}

void WRITEM_FLOAT(FMatrix a, int rows, int cols, const char* path, const char* file_option,
                  const char* layout_option)
{
    write_matrix(a, rows, cols, path, file_option, layout_option, "WRITEM_FLOAT");
}

void WRITEV_INT(IVector v, int n, const char* path, const char* file_option, const char* layout_option)
{
    FILE* file = write_open(path, file_option, "WRITEV_INT");
    if (write_option_is(layout_option, "R")) {
        for (int i = 1; i <= n; ++i) write_int(file, v[i]);
        std::fputc('\n', file);
    } else if (write_option_is(layout_option, "C")) {
        for (int i = 1; i <= n; ++i) {
            write_int(file, v[i]);
            std::fputc('\n', file);
        }
    } else {
        write_wrong_layout("vector", "WRITEV_INT");
    }
    std::fclose(file);
}

void WRITEM_INT(IMatrix a, int rows, int cols, const char* path, const char* file_option,
                const char* layout_option)
{
    FILE* file = write_open(path, file_option, "WRITEM_INT");
    if (write_option_is(layout_option, "M")) {
        for (int i = 1; i <= rows; ++i) {
            for (int j = 1; j <= cols; ++j) write_int(file, a[i][j]);
            std::fputc('\n', file);
        }
    } else if (write_option_is(layout_option, "V")) {
        // Column order, on one line.
        for (int j = 1; j <= cols; ++j)
            for (int i = 1; i <= rows; ++i) write_int(file, a[i][j]);
        std::fputc('\n', file);
    } else if (write_option_is(layout_option, "X")) {
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= cols; ++j) write_int(file, a[i][j]);
        std::fputc('\n', file);
    } else {
        write_wrong_layout("matrix", "WRITEM_INT");
    }
    std::fclose(file);
}
