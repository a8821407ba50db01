// Helpers shared by the test programs: tolerance classes, NaN-aware relative
// comparison, ranged vector and matrix fixtures, a fixed-seed generator and
// temporary files.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include "arrays/arrays.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kTol0 = 2 * kEps;
constexpr double kTol1 = 16 * kEps;
constexpr double kTol2 = 256 * kEps;
constexpr double kTol3 = 2048 * kEps;
constexpr double kTol4 = 16384 * kEps;
constexpr double kTol5 = 131072 * kEps;
constexpr double kTol6 = 1048576 * kEps;

// |actual - expected| <= tol * |expected| (absolute when expected is 0);
// NaN matches NaN and infinities must match exactly.
inline ::testing::AssertionResult rel_close(double actual, double expected, double tol)
{
    bool ok;
    if (std::isnan(expected)) ok = std::isnan(actual);
    else if (std::isinf(expected)) ok = actual == expected;
    else if (expected == 0) ok = std::fabs(actual) <= tol;
    else ok = std::fabs(actual - expected) <= tol * std::fabs(expected);
    if (ok) return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "actual %.17g, expected %.17g, tolerance %.3g", actual, expected, tol);
    return ::testing::AssertionFailure() << text;
}
#define expect_rel(actual, expected, tol) EXPECT_TRUE(rel_close((actual), (expected), (tol)))

// Ranged arrays indexed from 1 (v[1..n], a[1..rows][1..cols]), released with
// the object. They convert to the toolkit's DVector / DMatrix handles, so they
// can be passed straight to the routines under test.
struct Vec {
    int n;
    DVector v;
    explicit Vec(int size, double fill = 0.0) : n(size), v(VECTOR(1, size))
    {
        for (int i = 1; i <= n; ++i) v[i] = fill;
    }
    Vec(std::initializer_list<double> init) : Vec(static_cast<int>(init.size()))
    {
        int i = 1;
        for (double x : init) v[i++] = x;
    }
    ~Vec() { FREE_VECTOR(v, 1, n); }
    Vec(const Vec&) = delete;
    Vec& operator=(const Vec&) = delete;
    double& operator[](int i) const { return v[i]; }
    operator DVector() const { return v; }
    // The elements v[1..n] in order.
    std::vector<double> values() const { return std::vector<double>(v + 1, v + n + 1); }
};

struct Mat {
    int rows, cols;
    DMatrix a;
    Mat(int r, int c, double fill = 0.0) : rows(r), cols(c), a(MATRIX(1, r, 1, c))
    {
        for (int i = 1; i <= r; ++i)
            for (int j = 1; j <= c; ++j) a[i][j] = fill;
    }
    Mat(std::initializer_list<std::initializer_list<double>> init)
        : Mat(static_cast<int>(init.size()), static_cast<int>(init.begin()->size()))
    {
        int i = 1;
        for (const auto& row : init) {
            int j = 1;
            for (double x : row) a[i][j++] = x;
            ++i;
        }
    }
    ~Mat() { FREE_MATRIX(a, 1, rows, 1, cols); }
    Mat(const Mat&) = delete;
    Mat& operator=(const Mat&) = delete;
    double* operator[](int i) const { return a[i]; }
    operator DMatrix() const { return a; }
    // The elements row by row, for LAPACK's row-major layout.
    std::vector<double> row_major() const
    {
        std::vector<double> out;
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= cols; ++j) out.push_back(a[i][j]);
        return out;
    }
    // Element-by-element copy of a matrix of the same shape.
    void copy_from(const Mat& other)
    {
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= cols; ++j) a[i][j] = other.a[i][j];
    }
};

// The whole of standard error after RUNTIME_ERROR(message), as an anchored
// regex for a death test: the two fixed lines around the message, which is
// matched literally.
inline std::string runtime_error_regex(const std::string& message)
{
    std::string escaped;
    for (char ch : message) {
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) escaped += '\\';
        escaped += ch;
    }
    return "^Run-time error\\.\\.\\.\n" + escaped + "\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";
}

// Deterministic uniform doubles in [lo, hi) from a fixed-seed mt19937 (the
// engine's sequence is fixed by the standard, the distributions' are not).
class TestRandom {
public:
    explicit TestRandom(std::uint32_t seed = 12345) : engine_(seed) {}
    double uniform(double lo = 0.0, double hi = 1.0)
    {
        const double u = static_cast<double>(engine_()) / 4294967296.0;
        return lo + (hi - lo) * u;
    }
    std::uint32_t raw() { return engine_(); }

private:
    std::mt19937 engine_;
};

// A file in a fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/logit-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~TempDir()
    {
        const std::string command = "rm -rf '" + path_ + "'";
        if (path_ != "/tmp") (void)std::system(command.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

#endif  // TESTS_TEST_SUPPORT_H
