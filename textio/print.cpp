// Console printers: a ranged vector or matrix on standard output, "%e" for
// doubles, "%f" for floats (widened to double), "%d" for ints. A line's
// elements are tab-separated and the line ends with its last element's
// newline; zero elements print nothing, not even a newline.
#include "textio/textio.h"

#include <cstdio>

namespace {

void print_element(double x, const char* end)
{
    std::printf("%e%s", x, end);
}
void print_element(float x, const char* end)
{
    std::printf("%f%s", static_cast<double>(x), end);
}
void print_element(int x, const char* end)
{
    std::printf("%d%s", x, end);
}

// v[1..n] on one line.
template <class T>
void print_row(const T* v, int n)
{
    for (int i = 1; i <= n; ++i) print_element(v[i], i < n ? "\t" : "\n");
}

template <class T>
void print_column(const T* v, int n)
{
    for (int i = 1; i <= n; ++i) print_element(v[i], "\n");
}

template <class T>
void print_matrix(T* const* a, int rows, int cols)
{
    for (int i = 1; i <= rows; ++i) print_row(a[i], cols);
}

}  // namespace

void PRINTRV_DOUBLE(DVector v, int n) { print_row(v, n); }
void PRINTCV_DOUBLE(DVector v, int n) { print_column(v, n); }
void PRINTM_DOUBLE(DMatrix a, int rows, int cols) { print_matrix(a, rows, cols); }
void PRINTRV_FLOAT(FVector v, int n) { print_row(v, n); }
void PRINTCV_FLOAT(FVector v, int n) { print_column(v, n); }
void PRINTM_FLOAT(FMatrix a, int rows, int cols) { print_matrix(a, rows, cols); }
void PRINTRV_INT(IVector v, int n) { print_row(v, n); }
void PRINTCV_INT(IVector v, int n) { print_column(v, n); }
void PRINTM_INT(IMatrix a, int rows, int cols) { print_matrix(a, rows, cols); }
