// Separation in a run and its remedies: the exact check's warnings, the
// diverging rows of the statistics section, FIRTH=Y (also standing in for a
// fit stopped on separated data), CI=PROFILE, and an estimation free of the
// columns' units. Reference numbers: R (tests/data/driver/remedies/oracle.R
// prints them into oracle.txt; brglm2 for Firth's fit, glm for the
// log-likelihoods) and the R profiles of tests/data/driver/separation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/certificate.h"
#include "driver/estimate.h"
#include "driver/separation.h"
#include "driver_test_support.h"

namespace {

const std::string kRemedies = kFixtures + "/remedies";

// The numbers of the row of the table that starts with "\t" + name, after
// the name, in a section of the output text that starts at heading.
std::vector<double> row_numbers(const std::string& out, const std::string& heading, const std::string& name)
{
    const std::size_t at = out.find(heading);
    EXPECT_NE(at, std::string::npos) << heading;
    const std::size_t row = out.find("\t" + name + " ", at);
    EXPECT_NE(row, std::string::npos) << name;
    std::istringstream line(out.substr(row + name.size() + 1, out.find('\n', row) - row - name.size() - 1));
    std::vector<double> values;
    for (std::string word; line >> word;) values.push_back(word[0] == '<' ? 0.0 : std::stod(word));
    return values;
}

// A number the report prints with six significant digits.
void expect_6_digits(double got, double want)
{
    EXPECT_NEAR(got, want, 5.01e-6 * std::fabs(want));
}

// The Firth section's row of name: estimate, standard deviation (when
// se > 0), and limits, each to six digits.
void expect_firth_row(const std::string& out, const char* name, double b, double se, double lower, double upper)
{
    SCOPED_TRACE(name);
    const std::vector<double> f = row_numbers(out, "Firth's Penalised Fit", name);
    ASSERT_EQ(f.size(), 8u);
    expect_6_digits(f[0], b);
    if (se > 0.0) expect_6_digits(f[1], se);
    expect_6_digits(f[3], lower);
    expect_6_digits(f[4], upper);
}

// The profile block's row of name: its limits, each to six digits.
void expect_profile_row(const std::string& out, const char* name, double lower, double upper)
{
    SCOPED_TRACE(name);
    const std::vector<double> v = row_numbers(out, "Profile-likelihood 95% limits", name);
    ASSERT_EQ(v.size(), 4u);
    expect_6_digits(v[0], lower);
    expect_6_digits(v[1], upper);
}

// The p-value of name's row of the Firth section, as printed ("<0.0001").
std::string firth_pvalue(const std::string& out, const char* name)
{
    const std::size_t row = out.find("\t" + std::string(name) + " ", out.find("Firth's Penalised Fit"));
    std::istringstream words(out.substr(row + std::strlen(name) + 1));
    std::string estimate, deviation, p;
    words >> estimate >> deviation >> p;
    return p;
}

std::string grades_program(const std::string& extra)
{
    return "DAT=grades.dat;\nOUT=g.out;\nSAV=g.sav;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\n" + extra;
}

// The grades model with GPA (column 2) or TUCE (column 3) replaced by
// c (a sd + x): every case is fitted, to R's log-likelihood within 1e-6 of
// its size (the log-likelihood at b_new, summed here in long double).
// Before, a large origin was refused as collinear, GPA x 1e-155 logged
// -inf and stopped as separated, and GPA x 1e-200 stopped as "0 in every
// selected row".
TEST(Remedies, FitFreeOfUnitsAgreesWithR)
{
    const double offsets[] = {0.0, 1e4, 1e8};
    const double scales[] = {1e-200, 1e-155, 1e-8, 1.0, 1e8, 1e155, 1e200};
    // oracle.txt: glm's logLik in the order of the loops (column, a, c).
    std::ifstream oracle(kRemedies + "/oracle.txt");
    std::vector<double> r_loglik;
    for (std::string line; std::getline(oracle, line);)
        if (line.find("loglik=") != std::string::npos) r_loglik.push_back(std::stod(line.substr(line.find("loglik=") + 7)));
    ASSERT_EQ(r_loglik.size(), 42u);
    std::size_t next = 0;
    for (int column : {3, 4}) {  // X: ID, 1, GPA, TUCE, PSI, GRADE
        for (double a : offsets)
            for (double c : scales) {
                SCOPED_TRACE("column " + std::to_string(column) + " a " + std::to_string(a) + " c " +
                             std::to_string(c));
                DMatrix X = grades_observations();
                double mean = 0.0, ss = 0.0;
                for (int k = 1; k <= 32; ++k) mean += X[k][column] / 32;
                for (int k = 1; k <= 32; ++k) ss += (X[k][column] - mean) * (X[k][column] - mean);
                const double sd = std::sqrt(ss / 31);
                for (int k = 1; k <= 32; ++k) X[k][column] = c * (a * sd + X[k][column]);
                TempDir dir;
                RunSettings s;
                s.output_file = dir.file("out.txt");
                s.n_cov = 3;
                s.cov = IVECTOR(1, 3);
                for (int j = 1; j <= 3; ++j) s.cov[j] = j + 1;
                Observations o;
                o.X = X;
                o.m = 32;
                o.p = 4;
                Fit fit;
                const DriverStatus status = estimate_run(&o, &s, &fit, kMaxIterations);
                RELEASE_SETTINGS(&s);
                ASSERT_TRUE(status.ok) << status.message;
                long double LL = 0.0L;
                for (int k = 1; k <= 32; ++k) {
                    long double eta = 0.0L;
                    for (int j = 1; j <= 4; ++j) eta += static_cast<long double>(fit.b_new[j]) * X[k][j + 1];
                    const long double z = X[k][6] == 1.0 ? eta : -eta;
                    LL -= z >= 0 ? std::log1p(std::exp(-z)) : -z + std::log1p(std::exp(z));
                }
                EXPECT_NEAR(static_cast<double>(LL), r_loglik[next], 1e-6 * std::fabs(r_loglik[next]));
                ++next;
                RELEASE_FIT(&fit);
                FREE_MATRIX(X, 1, 32, 1, 6);
            }
    }
}

// Scaling a column by a power of two changes no bit: GPA times 2^-300 (below
// 2^-100, so the estimation works on a scaled copy) gives the raw fit's
// iterations, log-likelihood and estimates times 2^300.
TEST(Remedies, PowerOfTwoScalingChangesNoBit)
{
    Fit fits[2];
    for (int scaled = 0; scaled <= 1; ++scaled) {
        DMatrix X = grades_observations();
        if (scaled) for (int k = 1; k <= 32; ++k) X[k][3] = std::ldexp(X[k][3], -300);
        TempDir dir;
        RunSettings s;
        s.output_file = dir.file("out.txt");
        Observations o;
        o.X = X;
        o.m = 32;
        o.p = 4;
        ASSERT_TRUE(estimate_run(&o, &s, &fits[scaled], kMaxIterations).ok);
        FREE_MATRIX(X, 1, 32, 1, 6);
    }
    EXPECT_EQ(fits[0].iterations, fits[1].iterations);
    EXPECT_EQ(fits[0].LL_rep, fits[1].LL_rep);
    for (int j = 1; j <= 4; ++j) {
        const int power = j == 2 ? 300 : 0;
        EXPECT_EQ(fits[0].b_rep[j], std::ldexp(fits[1].b_rep[j], -power)) << j;
        EXPECT_EQ(fits[0].b_new[j], std::ldexp(fits[1].b_new[j], -power)) << j;
        EXPECT_EQ(FIT_SD(&fits[0], fits[0].V_rep, j), std::ldexp(FIT_SD(&fits[1], fits[1].V_rep, j), -power)) << j;
    }
    RELEASE_FIT(&fits[0]);
    RELEASE_FIT(&fits[1]);
}

// The quasi fixture with STATS=Y: column 3 is positive only in rows of
// choice 1 (lines 5, 8, 10, 13, 14, 19, 22, 29, 32 of the data file, by
// hand), so its coefficient alone diverges, upwards; its row is marked and
// the others keep their numbers. Read as a table with a header line, the
// same rows are named by their lines there.
TEST(Remedies, OnlyDivergingCoefficientsAreMarked)
{
    TempDir dir;
    copy_fixture("quasi", dir);
    write_text(dir.file("q.prg"), read_text(dir.file("quasi.prg")) + "STATS=Y;\n");
    const RunResult run = run_logit(dir, "q.prg");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.errors.find("quasi-complete separation: a combination of the regressors classifies 9 of the 40"
                              " rows exactly (lines 5, 8, 10, 13, 14, ...), so the maximum-likelihood estimates"
                              " of Col. No. 3 (to +infinity) do not exist"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Z values of Col. No. 3 are not meaningful"), std::string::npos) << run.errors;
    const std::string out = read_text(dir.file("quasi.out"));
    // No step is taken past the final coefficients of separated data.
    EXPECT_NE(out.find("\n\n\nEvery number below is at the final coefficients: the data are separated, so no"
                       " further Newton step is taken; the estimation table's estimates lie up to "),
              std::string::npos);
    const std::size_t col3 = out.find("\tCol. No. 3  ", out.find("\nCoefficients ("));
    ASSERT_NE(col3, std::string::npos);
    const std::string row = out.substr(col3, out.find('\n', col3) - col3);
    EXPECT_NE(row.find(" not estimable: separation"), std::string::npos) << row;
    for (const char* name : {"Intercept", "Col. No. 2"})
        EXPECT_EQ(row_numbers(out, "\nCoefficients (", name).size(), 9u) << name;

    // The same rows under a header line, with names: the lines move by one.
    std::string table = "id,x,z,y\n";
    std::istringstream rows(read_text(dir.file("quasi.dat")));
    for (std::string id, x, z, y; rows >> id >> x >> z >> y;) table += id + "," + x + "," + z + "," + y + "\n";
    write_text(dir.file("named.csv"), table);
    write_text(dir.file("named.prg"), "DAT=named.csv;\nOUT=n.out;\nSAV=n.sav;\nNRO=40;\nNCO=4;\nID=id;\nCOV=x,z;\n"
                                      "CH=y;\nHEADER=Y;\n");
    const RunResult named = run_logit(dir, "named.prg");
    ASSERT_EQ(named.status, 0);
    EXPECT_NE(named.errors.find("classifies 9 of the 40 rows exactly (lines 6, 9, 11, 14, 15, ...), so the"
                                " maximum-likelihood estimates of z (to +infinity) do not exist"), std::string::npos)
        << named.errors;
}

// A large quasi-separated file (200,000 rows): above 100,000 rows the
// check is made on a sign of separation, here column 3, which is 1 only in
// four rows of choice 1 and separates on its own.
TEST(Remedies, LargeQuasiSeparatedFileIsFound)
{
    const int m = 200000;
    TempDir dir;
    TestRandom random(7);
    std::string data;
    for (int k = 1; k <= m; ++k) {
        const double x = random.uniform(-2.0, 2.0);
        const bool marked = k % 50000 == 7;
        const int y = marked || random.uniform() < 1.0 / (1.0 + std::exp(-x)) ? 1 : 0;
        data += std::to_string(k) + " " + std::to_string(x) + " " + (marked ? "1" : "0") + " " +
                std::to_string(y) + "\n";
    }
    write_text(dir.file("big.dat"), data);
    write_text(dir.file("big.prg"),
               "DAT=big.dat;\nOUT=big.out;\nSAV=big.sav;\nNRO=200000;\nNCO=4;\nID=1;\nCOV=2,3;\nCH=4;\n");
    const RunResult run = run_logit(dir, "big.prg");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.errors.find("Warning: quasi-complete separation: a combination of the regressors classifies 4"
                              " of the 200000 rows exactly (lines 7, 50007, 100007, 150007), so the"
                              " maximum-likelihood estimates of Col. No. 3 (to +infinity) do not exist"),
              std::string::npos)
        << run.errors;
}

// stopped.dat: every row is classified exactly, and the estimation stops at
// iteration 10 as separated. Without FIRTH the stop stays; with FIRTH=Y it
// is a warning, the Firth section holds brglm2's estimates and standard
// errors, and the save file its probabilities.
TEST(Remedies, FirthStandsInForAStoppedFit)
{
    const double b[] = {0.646825015674101, 0.85409335785729, -1.16485227524541, 1.62832898675492};
    const double se[] = {1.05737802630056, 1.31905790368834, 3.65246697206721, 3.11697658934883};
    const std::string program =
        "DAT=stopped.dat;\nOUT=s.out;\nSAV=s.sav;\nNRO=8;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\n";
    TempDir dir;
    copy_folder(kRemedies, dir);
    write_text(dir.file("plain.prg"), program);
    const RunResult plain = run_logit(dir, "plain.prg");
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.screen.find("The information matrix is not positive definite at iteration 10 (Col. No. 4): the"
                                " fitted probabilities have gone to 0 or 1, so the data are separated and the"
                                " estimates do not exist\n"),
              std::string::npos);
    write_text(dir.file("firth.prg"), program + "FIRTH=Y;\n");
    const RunResult run = run_logit(dir, "firth.prg");
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(run.errors.find("Warning: the maximum-likelihood estimation stopped: The information matrix is not"
                              " positive definite at iteration 10"), 0u) << run.errors;
    const std::string out = read_text(dir.file("s.out"));
    EXPECT_NE(out.find("the save file s.sav holds the predicted choice probabilities of this fit"),
              std::string::npos);
    const char* names[] = {"Intercept", "Col. No. 2", "Col. No. 3", "Col. No. 4"};
    std::istringstream save(read_text(dir.file("s.sav")));
    std::ifstream rows(dir.file("stopped.dat"));
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(names[j]);
        const std::vector<double> v = row_numbers(out, "Firth's Penalised Fit", names[j]);
        ASSERT_EQ(v.size(), 8u);
        expect_6_digits(v[0], b[j]);
        expect_6_digits(v[1], se[j]);
    }
    for (int k = 1; k <= 8; ++k) {
        double id, x, d, e, y, saved_id, P;
        rows >> id >> x >> d >> e >> y;
        save >> saved_id >> P;
        EXPECT_EQ(saved_id, id);
        EXPECT_NEAR(P, 1.0 / (1.0 + std::exp(-(b[0] + b[1] * x + b[2] * d + b[3] * e))), 5.1e-5) << k;
    }
}

// The grades example with STATS=Y, CI=PROFILE and FIRTH=Y: the profile
// block follows the coefficients block with R's profile limits (uniroot on
// glm profiles, tests/data/driver/separation), the Firth section ends the
// file with brglm2's numbers, and the save file is the ordinary fit's.
TEST(Remedies, ProfileLimitsAndFirthSectionAgreeWithR)
{
    const double lower[] = {-25.1659237572242, 0.639158169451495, -0.170201860299074, 0.478466588376056};
    const double upper[] = {-4.89976825462612, 5.75673144643679, 0.405017497885264, 4.80987933794588};
    const double firth_b[] = {-10.4332702171679, 2.28446461211472, 0.0705678161229411, 2.00668190016558};
    const double firth_lower[] = {-20.4767371705312, 0.378546072063487, -0.164270586040455, 0.314442300648844};
    const double firth_upper[] = {-3.53456953964495, 4.7650643520827, 0.341808537424128, 4.10772716490378};
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    write_text(dir.file("g.prg"), grades_program("STATS=Y;\nCI=PROFILE;\nFIRTH=Y;\n"));
    const RunResult run = run_logit(dir, "g.prg");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find("\tProfile-likelihood limits requested\n\tFirth's penalised fit requested\n"),
              std::string::npos);
    const std::string out = read_text(dir.file("g.out"));
    const std::size_t profile = out.find("\n\n\nProfile-likelihood 95% limits");
    ASSERT_NE(profile, std::string::npos);
    EXPECT_LT(out.find("\nCoefficients ("), profile);
    EXPECT_LT(profile, out.find("\n\n\nModel\n"));
    EXPECT_GT(out.find("Firth's Penalised Fit"), out.find("\n\n\nWarnings\n"));
    const char* names[] = {"Intercept", "Col. No. 2", "Col. No. 3", "Col. No. 4"};
    for (int j = 0; j < 4; ++j) {
        expect_profile_row(out, names[j], lower[j], upper[j]);
        expect_firth_row(out, names[j], firth_b[j], 0.0, firth_lower[j], firth_upper[j]);
    }
    EXPECT_EQ(read_text(dir.file("g.sav")), read_text(dir.file("grades.sav")));
}

// A published quasi-separated data set (tests/data/driver/endometrial,
// written by its oracle.R from brglm2's copy): NV (Col. No. 2) is 1 only in
// rows of grade 1, so its estimate runs to +infinity and the run warns. The
// Firth section agrees with brglm2 and with penalised profiles computed in
// R to the printed digits; CI=PROFILE gives the other coefficients the
// limits of the profile's supremum at NV = +infinity (R: the same model
// without NV on the NV = 0 rows). Before, those limits were measured from
// the log-likelihood at the finite point where the estimation stopped, and
// missed R's in the sixth digit.
TEST(Remedies, QuasiSeparatedEndometrialAgreesWithR)
{
    const double b[] = {3.77455971364703, 2.92927335319709, -0.0347517598704338, -2.60416392529366};
    const double se[] = {1.48869166343566, 1.55076372945304, 0.0395781473477631, 0.776017642501561};
    const double lower[] = {1.0825371084477, 0.609724436303204, -0.124458720851728, -4.36518324726323};
    const double upper[] = {7.20928049824692, 7.85463171387938, 0.0404554731806037, -1.23272105721701};
    const char* pvalue[] = {"0.0042", "0.0091", "0.3875", "<0.0001"};  // R: 0.00419, 0.00912, 0.38748, 2.5e-05
    const double profile_lower[] = {1.43274582453926, 0.0, -0.137076800517445, -4.78591242789453};
    const double profile_upper[] = {7.95477702532656, 0.0, 0.0381846716567406, -1.43638898877104};
    TempDir dir;
    copy_fixture("endometrial", dir);
    const RunResult run = run_logit(dir, "endometrial.prg");
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_NE(run.errors.find("Warning: quasi-complete separation: a combination of the regressors classifies 13 of"
                              " the 79 rows exactly (lines 22, 23, 24, 25, 26, ...), so the maximum-likelihood"
                              " estimates of Col. No. 2 (to +infinity) do not exist"), std::string::npos)
        << run.errors;
    const std::string out = read_text(dir.file("endometrial.out"));
    const char* names[] = {"Intercept", "Col. No. 2", "Col. No. 3", "Col. No. 4"};
    for (int j = 0; j < 4; ++j) {
        expect_firth_row(out, names[j], b[j], se[j], lower[j], upper[j]);
        EXPECT_EQ(firth_pvalue(out, names[j]), pvalue[j]) << names[j];
        if (j != 1) expect_profile_row(out, names[j], profile_lower[j], profile_upper[j]);
    }
    EXPECT_NE(out.find("\tCol. No. 2     not estimable: separation\n", out.find("Profile-likelihood 95% limits")),
              std::string::npos);
}

// A real data set separated completely: Fisher's iris, setosa against the
// others on sepal width and petal length (tests/data/driver/iris, oracle.R).
// Every coefficient can diverge; Firth's fit agrees with brglm2 and with the
// penalised profiles of R, where R's own profile can be trusted (the
// intercept's upper limit lies between 50.60 and 50.62; Sepal.Width's upper
// limit has no reference).
TEST(Remedies, CompletelySeparatedIrisAgreesWithR)
{
    const double b[] = {-2.33706919625344, 3.24051459275405, -2.68394015992041};
    const double se[] = {6.87844153354854, 2.19876921548804, 0.624395305604519};
    const double lower[] = {-28.5230161987928, -7.56568596023261, -10.9597163809829};
    const char* pvalue[] = {"0.8219", "0.3890", "<0.0001"};  // R: 0.82192, 0.38900, 2.1e-26
    TempDir dir;
    copy_fixture("iris", dir);
    const RunResult run = run_logit(dir, "iris.prg");
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_NE(run.errors.find("Warning: complete separation: a combination of the regressors classifies every one of"
                              " the 150 rows exactly (lines 2, 3, 4, 5, 6, ...), so the maximum-likelihood estimates"
                              " of Intercept (either way), Sepal.Width (either way) and Petal.Length (to -infinity)"
                              " do not exist"),
              std::string::npos)
        << run.errors;
    const std::string out = read_text(dir.file("iris.out"));
    const char* names[] = {"Intercept", "Sepal.Width", "Petal.Length"};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(names[j]);
        const std::vector<double> f = row_numbers(out, "Firth's Penalised Fit", names[j]);
        ASSERT_EQ(f.size(), 8u);
        expect_6_digits(f[0], b[j]);
        expect_6_digits(f[1], se[j]);
        expect_6_digits(f[3], lower[j]);
        if (j == 0) {
            EXPECT_GT(f[4], 50.60);
            EXPECT_LT(f[4], 50.62);
        }
        if (j == 2) expect_6_digits(f[4], -1.74642691783384);
        EXPECT_EQ(firth_pvalue(out, names[j]), pvalue[j]);
    }
}

// The new statements' values: anything but the forms they take stops.
TEST(Remedies, StatementValuesThatDoNotReadStop)
{
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"FIRTH=yes;\n", "FIRTH takes Y or N (y or n), not \"yes\"\n"},
        {"ci=Profile;\n", "CI takes PROFILE or WALD (profile or wald), not \"Profile\"\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        copy_folder(kExamples + "/grades", dir);
        write_text(dir.file("g.prg"), grades_program(c.line));
        const RunResult run = run_logit(dir, "g.prg");
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    }
}

}  // namespace

// A converged fit may prove its rows free of separation (one pass, in place
// of the linear programs); it must never do so for separated rows. Over 200
// random data sets (20 to 60 rows; 1 to 4 covariates, some 0/1, with
// coefficients from mild to steep, and a quarter separated by
// construction), the proof stands only where separation_detect finds no
// separation, and it stands for most clean ones (114
// of 118 when it was written; 82 were separated).
TEST(Remedies, SeparationProofNeverContradictsTheLinearPrograms)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int proofs = 0, clean = 0, separated = 0;
    for (int round = 0; round < 200; ++round) {
        const int m = 20 + static_cast<int>(unit(random) * 41), covariates = 1 + round % 4, p = covariates + 1;
        const double steep = 0.5 + 8.0 * unit(random);
        DMatrix X = MATRIX(1, m, 1, p + 2);
        for (int k = 1; k <= m; ++k) {
            double eta = 0.2;
            X[k][1] = k;
            X[k][2] = 1.0;
            for (int c = 1; c <= covariates; ++c) {
                // A normal by Box-Muller, or a 0/1 covariate for every third.
                const double u = 1.0 - unit(random), v = unit(random);
                const double z = c % 3 == 0 ? (v < 0.5 ? 1.0 : 0.0)
                                            : std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
                X[k][c + 2] = z;
                eta += steep * z / c;
            }
            const bool by_construction = round % 4 == 3;
            X[k][p + 2] = by_construction ? (X[k][3] > 0.0 ? 1.0 : 0.0) : (unit(random) < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0);
        }
        TempDir dir;
        RunSettings s;
        s.output_file = dir.file("out.txt");
        s.n_cov = covariates;
        s.cov = IVECTOR(1, covariates);
        for (int j = 1; j <= covariates; ++j) s.cov[j] = j + 1;
        Observations o;
        o.X = X;
        o.m = m;
        o.p = p;
        Fit fit;
        const DriverStatus status = estimate_run(&o, &s, &fit, kMaxIterations);
        SeparationReport report;
        const bool decided = separation_detect(X, m, p, &report);
        if (status.ok && separation_excluded(&o, &fit)) {
            ++proofs;
            EXPECT_TRUE(decided && report.kind == 0) << "round " << round << ": kind " << report.kind;
        }
        if (decided) ++(report.kind == 0 ? clean : separated);
        RELEASE_FIT(&fit);
        RELEASE_SETTINGS(&s);
        FREE_MATRIX(X, 1, m, 1, p + 2);
    }
    EXPECT_GT(separated, 50);
    EXPECT_GT(proofs, clean / 2) << clean << " clean data sets";
}

namespace {

const std::string kCertified = kFixtures + "/certified";

// The oracle's vectors "key = {a, b, ...}" of section [name] in
// tests/data/driver/certified/oracle.txt; NA reads as NaN, Inf as inf.
std::vector<double> oracle_vector(const std::string& name, const std::string& key)
{
    const std::string text = read_text(kCertified + "/oracle.txt");
    const std::size_t at = text.find("[" + name + "]");
    const std::size_t row = text.find("\n" + key + " = {", at);
    EXPECT_TRUE(at != std::string::npos && row != std::string::npos) << name << " " << key;
    std::string list = text.substr(text.find('{', row) + 1, text.find('}', row) - text.find('{', row) - 1);
    std::vector<double> values;
    for (std::istringstream items(list); std::getline(items, list, ',');) {
        std::istringstream item(list);
        std::string word;
        item >> word;
        values.push_back(word == "NA" ? NAN : word == "Inf" ? HUGE_VAL : word == "-Inf" ? -HUGE_VAL : std::stod(word));
    }
    return values;
}

// A limit to four significant digits.
void expect_4_digits(double got, double want)
{
    EXPECT_NEAR(got, want, 5e-5 * std::fabs(want));
}

// The program of a data file of NCO columns (ID, the covariates, the choice).
std::string certified_program(const std::string& data, int rows, int columns, const std::string& extra)
{
    std::string cov;
    for (int c = 2; c < columns; ++c) cov += (c > 2 ? "," : "") + std::to_string(c);
    return "DAT=" + data + ";\nOUT=c.out;\nSAV=c.sav;\nNRO=" + std::to_string(rows) + ";\nNCO=" +
           std::to_string(columns) + ";\nID=1;\nCOV=" + cov + ";\nCH=" + std::to_string(columns) + ";\n" + extra;
}

// A p-value of the Firth section and its limits never contradict each other
// unmarked: 0 lies between the limits exactly when the p-value exceeds 0.05,
// or the p-value is marked " *" with the line that says why.
void expect_pvalue_agrees_with_limits(const std::string& out, const std::string& name)
{
    const std::size_t at = out.find("\t" + name + " ", out.find("Firth's Penalised Fit"));
    const std::string row = out.substr(at, out.find('\n', at) - at);
    if (row.find(" *") != std::string::npos) {
        EXPECT_NE(out.find("\t* " + name + ": the penalised profile is not monotone"), std::string::npos);
        return;
    }
    const std::vector<double> f = row_numbers(out, "Firth's Penalised Fit", name);
    ASSERT_EQ(f.size(), 8u);
    const std::string p = firth_pvalue(out, name.c_str());
    const double value = p == "<0.0001" ? 0.0 : std::stod(p);
    if (std::fabs(value - 0.05) > 1e-4) {
        EXPECT_EQ(f[3] < 0.0 && 0.0 < f[4], value > 0.05) << row;
    }
}

// The Firth section's estimates and standard deviations against the oracle's
// (six digits), its fit converged.
void expect_firth_fit(const std::string& out, const std::vector<double>& b, const std::vector<double>& se)
{
    EXPECT_EQ(out.find("(not converged)"), std::string::npos);
    EXPECT_EQ(out.find("Not computed"), std::string::npos) << out.substr(out.find("Firth's Penalised Fit"));
    for (std::size_t j = 0; j < b.size(); ++j) {
        const std::string name = j == 0 ? "Intercept" : "Col. No. " + std::to_string(j + 1);
        SCOPED_TRACE(name);
        const std::vector<double> f = row_numbers(out, "Firth's Penalised Fit", name);
        ASSERT_GE(f.size(), 2u);
        expect_6_digits(f[0], b[j]);
        expect_6_digits(f[1], se[j]);
        expect_pvalue_agrees_with_limits(out, name);
    }
}

}  // namespace

// Five separated data sets (tests/data/driver/certified: complete, sets 1
// and 3, and quasi-complete separation, 4 to 8 coefficients on scales from
// 1e-3 to 1e3) and two fixtures: every limit of Firth's section and of the
// profile block equals, to four digits, that of an independent continuation
// of the profile in R (walked outwards in small steps, each inner maximum
// certified, the first crossing closed in by uniroot; oracle.R), the
// estimates brglm2's and the p-values the continuation's profile at 0.
// Before, the separated fixture's Firth limits -123.041 (intercept, lower)
// and 25.0978 (Col. No. 2, upper) lay past the first crossing (-131.975,
// 25.8541), the quasi fixture's profile limits of the intercept were
// -4.20675 and -0.507154 (-4.65539, -0.43528), and its Firth fit stopped
// unconverged at another point (penalised log-likelihood -12.9517, not
// -7.46402).
TEST(Remedies, LimitsAgreeWithAnIndependentContinuation)
{
    struct Case {
        const char* name;    // the oracle's section
        std::string folder;  // of the data file name.dat
        bool complete;       // every coefficient diverges: no profile limits
        bool penalised;      // the oracle has Firth's limits
    };
    const Case cases[] = {{"set1", kCertified, true, true},       {"set2", kCertified, false, true},
                          {"set3", kCertified, true, true},       {"set4", kCertified, false, true},
                          {"set5", kCertified, false, true},      {"quasi", kFixtures + "/quasi", false, false},
                          {"separated", kFixtures + "/separated", true, true}};
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        TempDir dir;
        copy_folder(c.folder, dir);
        const std::string data = read_text(dir.file(name + ".dat"));
        std::istringstream first(data.substr(0, data.find('\n')));
        int columns = 0;
        for (std::string word; first >> word;) ++columns;
        write_text(dir.file("c.prg"),
                   certified_program(name + ".dat", static_cast<int>(std::count(data.begin(), data.end(), '\n')),
                                     columns, "STATS=Y;\nCI=PROFILE;\nFIRTH=Y;\n"));
        const RunResult run = run_logit(dir, "c.prg");
        ASSERT_EQ(run.status, 0) << run.screen << run.errors;
        const std::string out = read_text(dir.file("c.out"));
        const std::vector<double> b = oracle_vector(name, "firth_b");
        expect_firth_fit(out, b, oracle_vector(name, "firth_se"));
        for (std::size_t j = 0; j < b.size(); ++j) {
            const std::string regressor = j == 0 ? "Intercept" : "Col. No. " + std::to_string(j + 1);
            SCOPED_TRACE(regressor);
            if (c.penalised) {
                const std::vector<double> f = row_numbers(out, "Firth's Penalised Fit", regressor);
                ASSERT_EQ(f.size(), 8u);
                expect_4_digits(f[3], oracle_vector(name, "firth_lower")[j]);
                expect_4_digits(f[4], oracle_vector(name, "firth_upper")[j]);
                const double p = oracle_vector(name, "firth_p")[j];
                const std::string printed = firth_pvalue(out, regressor.c_str());
                if (p < 0.0001) EXPECT_EQ(printed, "<0.0001");
                else EXPECT_NEAR(std::stod(printed), p, 5.01e-5);
            }
            const std::size_t block = out.find("Profile-likelihood 95% limits");
            if (c.complete || std::isnan(oracle_vector(name, "profile_lower")[j])) {
                const std::size_t row = out.find("\t" + regressor + " ", block);
                ASSERT_NE(row, std::string::npos);
                EXPECT_NE(out.substr(row, out.find('\n', row) - row).find("not estimable: separation"),
                          std::string::npos);
                continue;
            }
            const std::vector<double> v = row_numbers(out, "Profile-likelihood 95% limits", regressor);
            ASSERT_EQ(v.size(), 4u);
            expect_4_digits(v[0], oracle_vector(name, "profile_lower")[j]);
            expect_4_digits(v[1], oracle_vector(name, "profile_upper")[j]);
        }
    }
}

// Firth's fit converges where its maximum exists: on the two rows `1 0 0` /
// `2 1 1` (odds ratios 1/3 and 9), on 30 tiny data sets of 3 to 8 rows and on
// the 683 complete cases of the biopsy data (malignant against benign on
// V1..V9, not separated), with R's estimates and standard deviations
// (oracle.R: brglm2 polished by Newton steps). Before, the estimation
// stopped after 100 steps unconverged on the two rows (odds ratios 0.333334
// and 8.99996) and on many tiny sets, and on the biopsy data two standard
// deviations were off in the sixth digit.
TEST(Remedies, FirthConvergesOnTinyAndRealData)
{
    {
        SCOPED_TRACE("two rows");
        TempDir dir;
        write_text(dir.file("two.dat"), "1 0 0\n2 1 1\n");
        write_text(dir.file("c.prg"), certified_program("two.dat", 2, 3, "FIRTH=Y;\n"));
        ASSERT_EQ(run_logit(dir, "c.prg").status, 0);
        const std::string out = read_text(dir.file("c.out"));
        expect_firth_fit(out, oracle_vector("two", "firth_b"), oracle_vector("two", "firth_se"));
        EXPECT_EQ(row_numbers(out, "Firth's Penalised Fit", "Intercept")[5], 0.333333);
        EXPECT_EQ(row_numbers(out, "Firth's Penalised Fit", "Col. No. 2")[5], 9.0);
    }
    {
        SCOPED_TRACE("biopsy");
        TempDir dir;
        copy_folder(kCertified, dir);
        write_text(dir.file("c.prg"), certified_program("biopsy.dat", 683, 11, "FIRTH=Y;\n"));
        ASSERT_EQ(run_logit(dir, "c.prg").status, 0);
        expect_firth_fit(read_text(dir.file("c.out")), oracle_vector("biopsy", "firth_b"),
                         oracle_vector("biopsy", "firth_se"));
    }
    // tiny.dat: set, ID, x1, x2, choice; oracle lines "s: b | se | brglm2 ...".
    std::map<int, std::string> sets;
    std::istringstream rows(read_text(kCertified + "/tiny.dat"));
    for (std::string line; std::getline(rows, line);) {
        std::istringstream words(line);
        int set = 0;
        words >> set;
        sets[set] += line.substr(line.find(' ') + 1) + "\n";
    }
    ASSERT_EQ(sets.size(), 30u);
    const std::string oracle = read_text(kCertified + "/oracle.txt");
    for (const auto& [set, data] : sets) {
        SCOPED_TRACE("tiny set " + std::to_string(set));
        const std::size_t at = oracle.find("\n" + std::to_string(set) + ": ", oracle.find("[tiny]"));
        ASSERT_NE(at, std::string::npos);
        std::istringstream numbers(oracle.substr(oracle.find(':', at) + 1, oracle.find('\n', at + 1) - at));
        std::vector<double> b(3), se(3);
        char bar = 0, comma = 0;
        numbers >> b[0] >> comma >> b[1] >> comma >> b[2] >> bar >> se[0] >> comma >> se[1] >> comma >> se[2];
        TempDir dir;
        write_text(dir.file("tiny.dat"), data);
        write_text(dir.file("c.prg"), certified_program("tiny.dat", static_cast<int>(std::count(data.begin(),
                                                                                                 data.end(), '\n')),
                                                        4, "FIRTH=Y;\n"));
        const RunResult run = run_logit(dir, "c.prg");
        ASSERT_EQ(run.status, 0) << run.screen << run.errors;
        expect_firth_fit(read_text(dir.file("c.out")), b, se);
    }
}

// A limit that cannot be certified is printed as not found, with its reason
// under the table, never as a number: uncertain.dat (13 rows; column 3 up to
// 1958, intercept and column 2 diverging), where the profile of column 3,
// maximised over the others as they run off along the separation, still
// creeps after 200 steps at the first point past the level below the
// estimate. Before, -0.314478 stood there, uncertified (R's glm.fit with
// the offset does not converge there either).
TEST(Remedies, UncertifiedLimitIsPrintedAsNotFound)
{
    TempDir dir;
    copy_folder(kCertified, dir);
    write_text(dir.file("c.prg"), certified_program("uncertain.dat", 13, 4, "STATS=Y;\nCI=PROFILE;\n"));
    const RunResult run = run_logit(dir, "c.prg");
    ASSERT_EQ(run.status, 0) << run.screen << run.errors;
    const std::string out = read_text(dir.file("c.out"));
    const std::size_t block = out.find("Profile-likelihood 95% limits");
    const std::size_t row = out.find("\tCol. No. 3 ", block);
    ASSERT_NE(row, std::string::npos);
    std::istringstream cells(out.substr(row, out.find('\n', row) - row));
    std::string word, lower;
    cells >> word >> word >> word >> lower;
    EXPECT_EQ(lower, "not");
    EXPECT_NE(out.find("\n\tThe lower limit of Col. No. 3 was not found: the maximum of the profile at ", block),
              std::string::npos);
    EXPECT_EQ(out.find("nan"), std::string::npos);
}
