// Helpers shared by the test programs: tolerance classes, NaN-aware relative
// comparison, ranged vector and matrix fixtures, a fixed-seed generator and
// temporary files.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include "arrays/arrays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// The orders of every size sweep, as LAPACK's tests take them: 0 (a routine
// must then read and write nothing), the small orders at which each branch
// of a method is reached, and 50.
constexpr int kOrders[] = {0, 1, 2, 3, 5, 10, 50};

// The one threshold of every scale-free residual ratio, such as
// ‖A − L·Lᵀ‖ / (n·ε·‖A‖): a few units are normal, a fault gives 1/ε.
constexpr double kResidualRatio = 50.0;

// The value of the guard slots around an array under test: a routine that
// writes outside the range it was given changes it.
constexpr double kGuard = -12345.25;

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

// A vector v[1..n] between two guard slots, v[0] and v[n+1].
struct GuardedVec {
    explicit GuardedVec(const std::vector<double>& values)
        : n(static_cast<int>(values.size())), v(VECTOR(0, n + 1))
    {
        v[0] = v[n + 1] = kGuard;
        for (int i = 1; i <= n; ++i) v[i] = values[i - 1];
    }
    ~GuardedVec() { FREE_VECTOR(v, 0, n + 1); }
    GuardedVec(const GuardedVec&) = delete;
    GuardedVec& operator=(const GuardedVec&) = delete;
    std::vector<double> body() const { return std::vector<double>(v + 1, v + 1 + n); }
    bool guards_intact() const { return v[0] == kGuard && v[n + 1] == kGuard; }
    int n;
    DVector v;
};

// Arrays for a call with every size 0: vectors, matrices and a pivot record
// over the empty range 1..0. Guarded, each is allocated over 0..1 (0..1 by
// 0..1) with every slot a guard, so that a write shows; unguarded, each is
// allocated exactly over 1..0, so that in the sanitizer build any read or
// write of an element is reported.
class EmptyArrays {
public:
    static constexpr int kCount = 4;
    explicit EmptyArrays(bool guarded) : lo_(guarded ? 0 : 1), hi_(guarded ? 1 : 0)
    {
        for (int k = 0; k < kCount; ++k) {
            v[k] = VECTOR(lo_, hi_);
            m[k] = MATRIX(lo_, hi_, lo_, hi_);
            for (int i = lo_; i <= hi_; ++i) {
                v[k][i] = kGuard;
                for (int j = lo_; j <= hi_; ++j) m[k][i][j] = kGuard;
            }
        }
        indx = IVECTOR(lo_, hi_);
        for (int i = lo_; i <= hi_; ++i) indx[i] = kIndexGuard;
    }
    ~EmptyArrays()
    {
        for (int k = 0; k < kCount; ++k) {
            FREE_VECTOR(v[k], lo_, hi_);
            FREE_MATRIX(m[k], lo_, hi_, lo_, hi_);
        }
        FREE_IVECTOR(indx, lo_, hi_);
    }
    EmptyArrays(const EmptyArrays&) = delete;
    EmptyArrays& operator=(const EmptyArrays&) = delete;
    bool guards_intact() const
    {
        bool intact = true;
        for (int i = lo_; i <= hi_; ++i) {
            intact = intact && indx[i] == kIndexGuard;
            for (int k = 0; k < kCount; ++k) {
                intact = intact && v[k][i] == kGuard;
                for (int j = lo_; j <= hi_; ++j) intact = intact && m[k][i][j] == kGuard;
            }
        }
        return intact;
    }
    DVector v[kCount];
    DMatrix m[kCount];
    IVector indx;

private:
    static constexpr int kIndexGuard = -999;
    int lo_, hi_;
};

// Runs each call of a table with every size 0, once over guarded and once
// over unguarded empty arrays (see EmptyArrays), and expects every guard
// intact. The calls check their own results (a sum of nothing is 0, ...).
struct EmptyCall {
    const char* name;
    void (*call)(EmptyArrays& z);
};
template <std::size_t N>
void expect_empty_calls_touch_nothing(const EmptyCall (&calls)[N])
{
    for (bool guarded : {true, false})
        for (const EmptyCall& c : calls) {
            SCOPED_TRACE(std::string(c.name) + (guarded ? " (guarded)" : " (exact)"));
            EmptyArrays z(guarded);
            c.call(z);
            EXPECT_TRUE(z.guards_intact());
        }
}

// The Hilbert matrix H(i, j) = 1/(i + j − 1), a classic ill-conditioned
// matrix: its condition number grows to about 1e16 at the largest order the
// cross-checks take.
constexpr int kLargestHilbertOrder = 12;
inline void fill_hilbert(const Mat& H)
{
    for (int i = 1; i <= H.rows; ++i)
        for (int j = 1; j <= H.cols; ++j) H[i][j] = 1.0 / (i + j - 1);
}

// The 1-norm (largest column sum of magnitudes) of a matrix, or of a vector
// (sum of magnitudes), for the residual ratios below, which follow LAPACK's
// tests and are each judged against kResidualRatio.
inline double norm1(const Mat& A)
{
    double m = 0;
    for (int j = 1; j <= A.cols; ++j) {
        double s = 0;
        for (int i = 1; i <= A.rows; ++i) s += std::fabs(A[i][j]);
        m = std::max(m, s);
    }
    return m;
}

inline double norm1(const Vec& v)
{
    double s = 0;
    for (int i = 1; i <= v.n; ++i) s += std::fabs(v[i]);
    return s;
}

// num / (n·ε·den), 0 when there is nothing to measure (n = 0).
inline double residual_ratio(double num, int n, double den)
{
    return num == 0 ? 0 : num / (n * kEps * den);
}

// ‖A·x − b‖ / (n·ε·‖A‖·‖x‖) for a square A.
inline double solve_ratio(const Mat& A, const Vec& x, const Vec& b)
{
    Vec r(A.rows);
    for (int i = 1; i <= A.rows; ++i) {
        double s = -b[i];
        for (int j = 1; j <= A.cols; ++j) s += A[i][j] * x[j];
        r[i] = s;
    }
    return residual_ratio(norm1(r), A.rows, norm1(A) * norm1(x));
}

// ‖B − X·Y‖ for n × n matrices.
inline double product_residual(const Mat& B, const Mat& X, const Mat& Y)
{
    const int n = B.rows;
    Mat D(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = B[i][j];
            for (int k = 1; k <= n; ++k) s -= X[i][k] * Y[k][j];
            D[i][j] = s;
        }
    return norm1(D);
}

// ‖B − X·Y‖ / (n·ε·‖B‖): a factorisation X·Y of B.
inline double product_ratio(const Mat& B, const Mat& X, const Mat& Y)
{
    return residual_ratio(product_residual(B, X, Y), B.rows, norm1(B));
}

// ‖I − A·Ainv‖ / (n·ε·‖A‖·‖Ainv‖): an inverse of A.
inline double inverse_ratio(const Mat& A, const Mat& Ainv)
{
    const int n = A.rows;
    Mat I(n, n);
    for (int i = 1; i <= n; ++i) I[i][i] = 1.0;
    return residual_ratio(product_residual(I, A, Ainv), n, norm1(A) * norm1(Ainv));
}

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
