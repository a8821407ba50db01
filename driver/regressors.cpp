// The regressors of the model as functions of the base covariates, the items
// of a TEST statement, and the numbers the course sections print
// (course.h). Reads RunSettings and Observations.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "driver/course.h"
#include "driver/numbers.h"
#include "driver/status.h"
#include "special/special.h"

RegressorTerms regressor_terms(const Observations* o, const RunSettings* s)
{
    if (o->regressor_slots.empty()) return {s->n_cov + s->intercept, s->n_cov, s->intercept, nullptr};
    return {o->p, static_cast<int>(o->slot_base.size()) - 1, o->intercept, &o->regressor_slots};
}

void regressors_make(const RegressorTerms* t, const double* z, double* x)
{
    if (t->slots == nullptr) {
        if (t->intercept) x[1] = 1.0;
        for (int j = 1; j <= t->n; ++j) x[t->intercept + j] = z[j];
        return;
    }
    for (int i = 1; i <= t->p; ++i) {
        const std::vector<int>& factors = (*t->slots)[static_cast<std::size_t>(i)];
        double value = 1.0;
        for (std::size_t f = 0; f < factors.size(); ++f)
            value = f == 0 ? z[factors[f]] : value * z[factors[f]];
        x[i] = value;
    }
}

void regressors_slope(const RegressorTerms* t, const double* z, int j, double* d)
{
    if (t->slots == nullptr) {
        for (int i = 1; i <= t->p; ++i) d[i] = regressor_involves(t, i, j) ? 1.0 : 0.0;
        return;
    }
    // The product rule: one term per place where z_j stands in the product.
    for (int i = 1; i <= t->p; ++i) {
        const std::vector<int>& factors = (*t->slots)[static_cast<std::size_t>(i)];
        double sum = 0.0;
        for (std::size_t at = 0; at < factors.size(); ++at) {
            if (factors[at] != j) continue;
            double product = 1.0;
            for (std::size_t f = 0; f < factors.size(); ++f)
                if (f != at) product *= z[factors[f]];
            sum += product;
        }
        d[i] = sum;
    }
}

bool regressors_slope_fixed(const RegressorTerms* t, int j)
{
    if (t->slots == nullptr) return true;
    for (int i = 1; i <= t->p; ++i) {
        const std::vector<int>& factors = (*t->slots)[static_cast<std::size_t>(i)];
        if (std::find(factors.begin(), factors.end(), j) != factors.end() && factors.size() != 1) return false;
    }
    return true;
}

bool regressor_involves(const RegressorTerms* t, int i, int j)
{
    if (t->slots == nullptr) return i == t->intercept + j;
    const std::vector<int>& factors = (*t->slots)[static_cast<std::size_t>(i)];
    return std::find(factors.begin(), factors.end(), j) != factors.end();
}

const double* regressors_base(const Observations* o, int k, std::vector<double>* buffer)
{
    // Numeric data: row k holds ID, [1,] z_1 .. z_n, so z[j] =
    // X[k][intercept + 1 + j]; a table keeps the base values that are no
    // regressor of their own apart.
    if (o->regressor_slots.empty()) return o->X[k] + o->intercept + 1;
    const std::size_t n = o->slot_base.size() - 1;
    if (!o->slot_values.empty()) return o->slot_values.data() + static_cast<std::size_t>(k - 1) * n;
    const double* x = OBS_ROW(o, k);
    buffer->resize(n + 1);
    for (std::size_t v = 1; v <= n; ++v) (*buffer)[v] = x[o->slot_regressor[v]];
    return buffer->data();
}

bool test_each(const std::string& value)
{
    return value == "EACH" || value == "each";
}

DriverStatus test_item(const RunSettings* s, const std::string& item, int* covariate)
{
    // "[c]": the covariate's own regressor, which on a numeric file without
    // terms is every regressor that involves it.
    const bool bracket = item.size() > 2 && item.front() == '[' && item.back() == ']';
    const std::string inside = bracket ? item.substr(1, item.size() - 2) : item;
    const char* text = inside.c_str();
    char* end = nullptr;
    errno = 0;
    const long column = std::strtol(text, &end, 10);
    while (end != text && (*end == ' ' || *end == '\t')) ++end;
    if (end == text || *end != '\0' || errno != 0 || column < INT_MIN || column > INT_MAX)
        return driver_fail("Bad numeric item for TEST\n");
    for (int j = 1; j <= s->n_cov; ++j)
        if (s->cov[j] == column) {
            *covariate = j;
            return {};
        }
    return driver_fail("TEST column %ld is not a covariate (COV)\n", column);
}

DriverStatus test_covariates(const RunSettings* s, const std::string& value, std::vector<char>* named)
{
    named->assign(static_cast<std::size_t>(s->n_cov) + 1, 0);
    for (std::size_t from = 0;;) {
        const std::size_t comma = value.find(',', from);
        int covariate = 0;
        DriverStatus status = test_item(s, value.substr(from, comma - from), &covariate);
        if (!status.ok) return status;
        (*named)[static_cast<std::size_t>(covariate)] = 1;
        if (comma == std::string::npos) return {};
        from = comma + 1;
    }
}

DriverStatus course_check(const RunSettings* s)
{
    // With a table, TEST's items are names or columns of the terms, checked
    // when the data file is read.
    if (RUN_READS_TABLE(s)) return {};
    std::vector<char> named;
    for (const std::string& value : s->tests) {
        if (test_each(value)) continue;
        DriverStatus status = test_covariates(s, value, &named);
        if (!status.ok) return status;
    }
    return {};
}

Number6 course_number(double v, int width)
{
    Number6 t;
    std::snprintf(t.s, sizeof t.s, "%*s", width, number_g6(v).s);
    return t;
}

double course_normal_p(double Z)
{
    // The C library's erfc keeps its relative accuracy far into the tail,
    // where 1 - erf would print a p-value of 1e-70 as 0.
    return std::isnan(Z) ? Z : std::erfc(std::fabs(Z) / std::sqrt(2.0));
}

double course_chi2_p(double x, int df)
{
    if (std::isnan(x)) return x;
    if (x <= 0.0) return 1.0;
    return 1.0 - GAMMINC(x / 2.0, df / 2.0);
}

namespace {

// 10^k for k = 0..22, each exact in a double.
const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The six significant digits of v > 0 as the integer r (100000..999999) and
// the decimal exponent e of its first digit (v ~ r 10^(e - 5)); false when
// the rounding cannot be settled here: v outside [1e-16, 1e15), or the
// scaled value within 1e-6 of a half (only the exact decimal value of v can
// tell which way such a value rounds).
bool six_digits(double v, long* r, int* e)
{
    if (!(v >= 1e-16 && v < 1e15)) return false;
    // The decimal exponent, counted against the powers of ten (possibly one
    // off at a power's rounding; the loop below corrects it).
    int exponent = 0;
    if (v < 1.0)
        for (exponent = -1; exponent > -16 && v * kPowersOfTen[-exponent] < 1.0;) --exponent;
    else
        while (exponent < 14 && v >= kPowersOfTen[exponent + 1]) ++exponent;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int k = 5 - exponent;  // -9 .. 22
        if (k < -22 || k > 22) return false;
        const double scaled = k >= 0 ? v * kPowersOfTen[k] : v / kPowersOfTen[-k];
        const double whole = std::floor(scaled);
        if (std::fabs(scaled - whole - 0.5) < 1e-6) return false;
        const long rounded = static_cast<long>(scaled - whole > 0.5 ? whole + 1.0 : whole);
        if (rounded >= 1000000) exponent += 1;
        else if (rounded < 100000) exponent -= 1;
        else {
            *r = rounded;
            *e = exponent;
            return true;
        }
    }
    return false;
}

}  // namespace

int course_format_g6(double v, char* text)
{
    long r = 0;
    int e = 0;
    if (!six_digits(v, &r, &e)) return std::sprintf(text, "%.6g", v);
    char digits[7];
    for (int i = 5; i >= 0; --i, r /= 10) digits[i] = static_cast<char>('0' + r % 10);
    int used = 6;
    while (used > 1 && digits[used - 1] == '0') --used;  // "%g" drops trailing zeros
    char* at = text;
    if (e < -4 || e >= 6) {
        *at++ = digits[0];
        if (used > 1) *at++ = '.';
        for (int i = 1; i < used; ++i) *at++ = digits[i];
        return static_cast<int>(at - text) + std::sprintf(at, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    }
    if (e < 0) {
        *at++ = '0';
        *at++ = '.';
        for (int i = -1; i > e; --i) *at++ = '0';
        for (int i = 0; i < used; ++i) *at++ = digits[i];
    } else {
        for (int i = 0; i <= e; ++i) *at++ = digits[i];
        if (used > e + 1) *at++ = '.';
        for (int i = e + 1; i < used; ++i) *at++ = digits[i];
    }
    *at = '\0';
    return static_cast<int>(at - text);
}
