// What the sections of marginal effects, likelihood-ratio tests and
// predictions share: the regressors of the model described as functions of
// the base covariates, the items of a TEST statement, the numbers they
// print, and the data-file helpers of data.cpp they reuse. Private to
// driver/.
#ifndef DRIVER_COURSE_H
#define DRIVER_COURSE_H

#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"

// The regressors x[1..p] of the model as functions of the base values
// z[1..n]. Numeric data: the COV columns in list order, and x is the
// intercept (the constant 1, regressor 1 when the model has one) and one
// regressor per covariate, x = (1, z_1, ..., z_n) or (z_1, ..., z_n). A
// table: the base values of Observations (a number column's value, or a
// category's indicator of one level), and regressor i the product of the
// base values slots[i] lists (empty: the constant 1), so that products,
// powers and category levels are described here and nowhere else.
struct RegressorTerms {
    int p;          // regressors
    int n;          // base values
    int intercept;  // 1 when regressor 1 is the constant
    const std::vector<std::vector<int>>* slots;  // a table's products; null for numeric data
};
RegressorTerms regressor_terms(const Observations* o, const RunSettings* s);

// x[1..p] of the base values z[1..n].
void regressors_make(const RegressorTerms* t, const double* z, double* x);

// d[1..p] = the derivative of x with respect to z_j at z.
void regressors_slope(const RegressorTerms* t, const double* z, int j, double* d);

// True when the derivative of x with respect to z_j is the same at every z
// (every regressor that involves z_j is z_j itself).
bool regressors_slope_fixed(const RegressorTerms* t, int j);

// Does regressor i involve the base value j?
bool regressor_involves(const RegressorTerms* t, int i, int j);

// The base values z[1..n] of observation row k: read in place, or gathered
// into *buffer (n + 1 values) from the row's regressors or a table's base
// values (made only with MARGINS=Y).
const double* regressors_base(const Observations* o, int k, std::vector<double>* buffer);

// A TEST statement's value: "EACH" (or "each") asks for one test per
// covariate.
bool test_each(const std::string& value);

// One item of a TEST statement: the covariate (1..n_cov, its place in COV)
// it names. Today an item is a data column number that COV holds. Stops:
// "Bad numeric item for TEST\n", "TEST column %d is not a covariate (COV)\n".
DriverStatus test_item(const RunSettings* s, const std::string& item, int* covariate);

// The covariates the items of a TEST statement's value (not EACH) name:
// named[j] = 1 for each covariate j (1..n_cov) named (the stops of
// test_item).
DriverStatus test_covariates(const RunSettings* s, const std::string& value, std::vector<char>* named);

// The checks of TEST once the program file is read: with a numeric data
// file every item of every TEST statement (the stops of test_item); with a
// table the items are checked when it is read.
DriverStatus course_check(const RunSettings* s);

// number_g6 of v (numbers.h: "%.6g", "nan" for every NaN) right aligned in a
// field of width characters.
struct Number6 {
    char s[48];
};
Number6 course_number(double v, int width);

// Write v as printf's "%.6g" writes it at text (terminated); returns its
// length. A value near a rounding tie, or outside [1e-16, 1e15), is left to
// printf; the others are formatted here, several times faster.
int course_format_g6(double v, char* text);

// The two-sided normal p-value of Z, and the chi-square upper tail of x with
// df degrees of freedom (1 for x <= 0).
double course_normal_p(double Z);
double course_chi2_p(double x, int df);

// Defined in data.cpp: the lines of an open file as the readers count them
// (the file is read to its end), and the opening of a file that must be a
// regular one ("Can't open %s\n", "Can't open %s: it is a directory\n",
// "Can't open %s: it is not a regular file\n"), with its size in bytes.
long long data_count_lines(FILE* file);
DriverStatus data_open_regular(const char* path, FILE** file, long long* size);
// The lines of the regular file at path, as the readers count them, or a
// stop (those of data_open_regular, "%s cannot hold %lld lines\n").
DriverStatus data_file_lines(const char* path, int* lines);

#endif  // DRIVER_COURSE_H
