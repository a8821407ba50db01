// The separation check and its solver: clean data settled by the fit's
// proof (certificate.h) without the solver, the solver loaded at its first
// use (driver/solver.h), what a run says when it cannot be loaded, and the
// one BLAS thread it is loaded on. Data sets of tests/data/driver/separation
// (oracle.R there) and the grades example; which of them are separated is
// known from the exact check (test_separation.cpp) and R's fits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/estimate.h"
#include "driver/separation.h"
#include "driver/solver.h"
#include "driver/warnings.h"
#include "textio/textio.h"
#include "driver_test_support.h"

namespace {

// The data files of the tests: lines and items a line.
struct DataFile {
    const char* name;
    int rows, cols;
};
const DataFile kFiles[] = {{"grades", 32, 5}, {"birthwt", 189, 8}, {"quasi", 11, 3}};

// A data set of lines "ID covariates... choice" (read by the toolkit's
// reader), repeated, as the driver holds it: ID, 1.0, the covariates, the
// choice; settings naming the covariates (columns 2...) for the warnings.
struct DataSet {
    explicit DataSet(const std::string& name, int repeat = 1)
    {
        DataFile f{nullptr, 0, 0};
        for (const DataFile& known : kFiles)
            if (name == known.name) f = known;
        EXPECT_GT(f.rows, 0) << name;
        const std::string path =
            name == "grades" ? kExamples + "/grades/grades.dat" : kFixtures + "/separation/" + name + ".dat";
        DMatrix lines = MATRIX(1, f.rows, 1, f.cols);
        READM_DOUBLE(lines, f.rows, f.cols, path.c_str());
        const int covariates = f.cols - 2;
        o.p = covariates + 1;
        o.m = f.rows * repeat;
        o.X = MATRIX(1, o.m, 1, o.p + 2);
        for (int k = 1; k <= o.m; ++k) {
            const double* v = lines[(k - 1) % f.rows + 1];
            o.X[k][1] = v[1];
            o.X[k][2] = 1.0;
            for (int c = 2; c <= f.cols; ++c) o.X[k][c + 1] = v[c];
        }
        FREE_MATRIX(lines, 1, f.rows, 1, f.cols);
        s.output_file = dir.file("out.txt");
        s.n_cov = covariates;
        s.cov = IVECTOR(1, covariates);
        for (int c = 1; c <= covariates; ++c) s.cov[c] = c + 1;
    }
    ~DataSet()
    {
        RELEASE_FIT(&fit);
        RELEASE_SETTINGS(&s);
        FREE_MATRIX(o.X, 1, o.m, 1, o.p + 2);
    }
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    DriverStatus estimate() { return estimate_run(&o, &s, &fit, kMaxIterations); }

    TempDir dir;
    RunSettings s;
    Observations o;
    Fit fit;
};

// The solver of every later test is the real one again.
struct SolverRestored : testing::Test {
    ~SolverRestored() override { lp_solver_use(nullptr); }
};

const char kMissing[] = "liblogit-no-such-solver.so.0";
const std::string kMissingWhy =
    "the linear-programming solver could not be loaded (liblogit-no-such-solver.so.0: cannot open shared "
    "object file: No such file or directory; the Debian package coinor-libclp1 holds it): separation was "
    "not checked exactly";

// Clean data sets, whose maximum-likelihood fits converge (R's glm), with
// no row fitted near 0 or 1, repeated up to 20,000 rows (all checked): their
// fits prove that nothing is separated, so the check never needs the
// solver, which here is missing. (crabs, whose fit has rows within 1e-15
// of 0 or 1, is left to the solver.)
TEST_F(SolverRestored, CleanDataAreSettledByTheFitWithoutTheSolver)
{
    lp_solver_use(kMissing);
    for (const char* name : {"grades", "birthwt"}) {
        for (int repeat : {1, 100}) {
            SCOPED_TRACE(testing::Message() << name << " x " << repeat);
            DataSet d(name, repeat);
            ASSERT_TRUE(d.estimate().ok);
            EXPECT_TRUE(d.fit.separation_checked);
            EXPECT_FALSE(d.fit.separation_failed) << d.fit.separation.why;
            EXPECT_EQ(d.fit.separation.kind, 0);
            EXPECT_EQ(d.fit.warnings.find("not checked exactly"), std::string::npos) << d.fit.warnings;
        }
    }
}

// A solver that cannot be loaded is no crash: separation_detect gives the
// reason, and a run on separated data warns of it and goes on with the
// quick test of the fitted probabilities. A library without the solver's
// entry points is refused the same way; the real one loads again after.
TEST_F(SolverRestored, ASolverThatCannotBeLoadedIsSaidAndTheQuickTestStays)
{
    lp_solver_use(kMissing);
    DataSet d("quasi");
    SeparationReport report;
    EXPECT_FALSE(separation_detect(d.o.X, d.o.m, d.o.p, &report));
    EXPECT_EQ(report.why, kMissingWhy);
    EXPECT_EQ(report.kind, 0);
    std::string why;
    EXPECT_EQ(lp_solver(&why), nullptr);  // not tried again: the same reason
    EXPECT_EQ(why, kMissingWhy);

    ASSERT_TRUE(d.estimate().ok);
    EXPECT_TRUE(d.fit.separation_failed);
    const std::string& w = d.fit.warnings;
    EXPECT_NE(w.find("Warning: the exact check of separation gave no answer: " + kMissingWhy + "\n"),
              std::string::npos) << w;
    EXPECT_NE(w.find("Warning: quasi-complete separation: some maximum-likelihood estimates do not exist"),
              std::string::npos) << w;

    lp_solver_use("libm.so.6");
    EXPECT_EQ(lp_solver(&why), nullptr);
    EXPECT_EQ(why, "the linear-programming solver could not be loaded (libm.so.6 has no Clp_newModel; the "
                   "Debian package coinor-libclp1 holds it): separation was not checked exactly");

    lp_solver_use(nullptr);
    ASSERT_TRUE(separation_detect(d.o.X, d.o.m, d.o.p, &report)) << report.why;
    EXPECT_EQ(report.kind, 1);
}

// solver_probe (tests/solver_probe.cpp) in a fresh process, with the
// environment's OPENBLAS_NUM_THREADS set to value (unset when empty): its
// report of the load.
std::string probe(const std::string& value)
{
    TempDir dir;
    const std::string setting =
        value.empty() ? "env -u OPENBLAS_NUM_THREADS" : "env OPENBLAS_NUM_THREADS=" + value;
    const std::string command = setting + " '" + std::string(SOLVER_PROBE) + "' > '" + dir.file("out") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_text(dir.file("out"));
}

// The solver's load starts no thread while OPENBLAS_NUM_THREADS is unset,
// and leaves it unset; a value the user sets holds, and the threads it
// starts hold the signals the outputs settle, so that only the main thread
// takes them.
TEST(SolverLoad, OneBlasThreadUnlessTheUserSaysOtherwise)
{
    const std::string alone = probe("");
    EXPECT_NE(alone.find("loaded\nthreads 1\nOPENBLAS_NUM_THREADS unset\n"), std::string::npos) << alone;
    const std::string two = probe("2");
    if (two.find("openblas yes") == std::string::npos) GTEST_SKIP() << "the BLAS is not OpenBLAS";
    EXPECT_NE(two.find("loaded\nthreads 2\nOPENBLAS_NUM_THREADS 2\nsignals held yes\n"), std::string::npos)
        << two;
}

}  // namespace
