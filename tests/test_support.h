// Helpers shared by the test programs: tolerance classes, NaN-aware relative
// comparison, a fixed-seed generator and temporary files.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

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
