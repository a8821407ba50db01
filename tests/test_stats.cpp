// The statistics section (STATS=Y): the built program run on fixtures whose
// expected texts come from the independent Python reference
// tests/data/driver/stats_oracle.py; the STATS statement and its echo; the
// grades figures against statsmodels' fit at the maximum; the area under the
// ROC curve and the Hosmer-Lemeshow groups on tied and on skewed probabilities
// against a pairwise count and a plain grouping; probabilities that are not
// numbers; the warnings block; failed writes.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/classes.h"
#include "driver/memory.h"
#include "driver/rows.h"
#include "driver_test_support.h"
#include "test_support.h"

namespace {


// The line of text that starts with "\t" + label (the first such line), or "".
std::string line_of(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find("\n\t" + label);
    if (at == std::string::npos) return "";
    const std::size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

// The value of the line "\tlabel: value".
double value_of(const std::string& text, const std::string& label)
{
    const std::string line = line_of(text, label + ": ");
    EXPECT_FALSE(line.empty()) << label;
    return line.empty() ? NAN : std::strtod(line.c_str() + 1 + label.size() + 2, nullptr);
}

// The numbers of a coefficient row (after its 14-character name field) as
// texts: estimate, sd, Z, p, lower, upper, odds ratio, its lower and upper.
std::vector<std::string> coefficient_row(const std::string& text, const std::string& name)
{
    std::string padded = name;
    padded.resize(14, ' ');
    const std::string line = line_of(text, padded + " ");
    std::istringstream in(line.size() > 15 ? line.substr(15) : "");
    std::vector<std::string> items;
    for (std::string item; in >> item;) items.push_back(item);
    EXPECT_EQ(items.size(), 9u) << name;
    items.resize(9, "missing");
    return items;
}

// A p-value as printed; "<0.0001" reads as 0.00005 with half a unit either way.
double printed_p(const std::string& item)
{
    return item == "<0.0001" ? 0.00005 : std::strtod(item.c_str(), nullptr);
}

// The standard normal upper two-sided tail, and the chi-square upper tail
// with 3 degrees of freedom, from the C library's erfc (not the toolkit's).
double normal_two_sided(double z)
{
    return std::erfc(std::fabs(z) / std::sqrt(2.0));
}
double chi2_3_upper(double x)
{
    return std::erfc(std::sqrt(x / 2)) + std::sqrt(2 * x / M_PI) * std::exp(-x / 2);
}

// The settings of the grades model with the given output file.
RunSettings grades_settings(IVector cov, const std::string& output)
{
    RunSettings s;
    s.output_file = output;
    s.cov = cov;
    s.n_cov = 3;
    s.intercept = 1;
    s.stats = 1;
    return s;
}

// WRITE_STATISTICS of a fit made by hand: rows 1..m of X (ID, p
// regressors, choice), the reported point b_rep, V_rep and LL_rep, and the
// candidate b_new at which the probabilities are formed.
DriverStatus write_statistics(DMatrix X, int m, int p, DVector b_rep, DMatrix V_rep, double LL_rep, DVector b_new,
                              const char* warnings, const RunSettings* s)
{
    Observations o;
    o.X = X;
    o.m = m;
    o.p = p;
    o.intercept = s->intercept;
    Fit fit;
    fit_make(&fit, m, p);
    for (int i = 1; i <= p; ++i) {
        fit.b_rep[i] = b_rep[i];
        fit.b_new[i] = b_new[i];
        for (int j = 1; j <= p; ++j) fit.V_rep[i][j] = V_rep[i][j];
    }
    fit.LL_rep = LL_rep;
    fit_exponentials(&o, &fit);
    fit_classify(&o, &fit);
    fit.warnings = warnings != nullptr ? warnings : "";
    const DriverStatus status = WRITE_STATISTICS(&o, &fit, s);
    RELEASE_FIT(&fit);
    return status;
}

// ------------------------------------------------------------ end to end

// Fixture runs under tests/data/driver/stats: screen, standard error,
// output file and save file byte for byte against stats_oracle.py (whose
// numbers tests/data/driver/stats/check.R checks against R).
//   grades     - the example examples/grades/grades-stats.prg (STATS=Y:
//                intercept, three covariates), so that its checked-in output
//                is the independently computed one;
//   psi_noint  - "sta=y;" before INT=N and SEL=(4:1): the echo still comes
//                after the selection echo; LL0 = m ln 0.5, df = p;
//   allzero    - no intercept, no row with choice 1: sensitivity, PPV and
//                AUC print nan, the LR test still prints, and the warning of
//                the estimation is repeated in the last block; the deciles
//                of 6 rows leave groups 3, 5, 7 and 9 empty, said and left
//                out of the chi-square;
//   emptyclass - intercept, no row with choice 1: LL0 = 0, so McFadden and
//                Nagelkerke print nan, and the LR statistic (slightly
//                negative at the reported point) has p-value 1; one
//                distinct P, so one Hosmer-Lemeshow group, said;
//   tiny       - converges at iteration 1 with a selection: every P is 0.5;
//   ties       - 60 rows, 12 covariate values: deciles fall on runs of tied
//                probabilities, so groups 1 and 6 take 10 rows; the AUC
//                counts tied pairs one half;
//   cut        - CUT=0.3 on 10 rows, counted by hand from the save file:
//                P rises with x; rows 5..10 (P 0.4162 ... 0.9546, choices
//                0 1 0 1 1 1) are above 0.3, rows 1..4 (0 0 0 1) are not:
//                observed 0 predicted 0/1 = 3/2, observed 1 = 1/4;
//   best       - CUT=BEST on 8 rows, x = 1..8, choices 0 0 1 0 1 1 0 1 (4
//                of each): "x > k predicts 1" gives sensitivity +
//                specificity - 1 = .25 .5 .25 .5 .25 0 .25 0 for k = 1..8,
//                a tie of k = 2 and k = 4 that goes to the smaller P, that
//                of x = 2 (0.2529 in the save file): the table is 2/2, 0/4;
//   scaled     - the grades data with GPA times 10^6 and TUCE times 25,000:
//                their coefficients print 0.00000 in the estimation table,
//                so standard error warns, and the statistics section shows
//                2.82564e-06 and odds ratios such as 1.000003.
TEST(Stats, FixtureRunsMatchIndependentReference)
{
    struct Case {
        const char* name;
        const char* program;
        const char* output;
        const char* save;
    };
    const Case cases[] = {
        {"grades", "grades-stats.prg", "grades-stats.out", "grades-stats.sav"},
        {"psi_noint", "psi_noint.prg", "psi.out", "psi.sav"},
        {"allzero", "allzero.prg", "allzero.out", "allzero.sav"},
        {"emptyclass", "emptyclass.prg", "empty.out", "empty.sav"},
        {"tiny", "tiny.prg", "tiny.out", "tiny.sav"},
        {"ties", "ties.prg", "ties.out", "ties.sav"},
        {"cut", "cut.prg", "cut.out", "cut.sav"},
        {"best", "best.prg", "best.out", "best.sav"},
        {"scaled", "scaled.prg", "scaled.out", "scaled.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The fixtures on the grades data take the data file from the example.
        if (std::strcmp(c.name, "grades") == 0 || std::strcmp(c.name, "psi_noint") == 0)
            copy_folder(kExamples + "/grades", dir);
        copy_folder(kFixtures + "/stats/" + c.name, dir);
        const RunResult run = run_logit(dir, c.program);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.screen, read_text(dir.file("expected.screen")));
        EXPECT_EQ(read_text(dir.file("stderr.txt")), read_text(dir.file("expected.stderr")));
        const std::string out = read_text(dir.file(c.output));
        EXPECT_EQ(out, read_text(dir.file("expected.out")));
        EXPECT_EQ(read_text(dir.file(c.save)), read_text(dir.file("expected.sav")));
        EXPECT_EQ(out.find("-nan"), std::string::npos);
    }
}

// The STATS statement: recognised by "STA" or "sta", value exactly "Y" or "y";
// echoed once after all other echo lines with the value that holds; without
// the section every file is that of the same program file without it.
TEST(Stats, StatementValuesAndEcho)
{
    struct Case {
        std::string lines;  // appended to the grades program file
        std::string echo;   // expected echo line ("" for none)
        bool section;
    };
    const std::string yes = "\tStatistics section requested\n";
    const std::string no = "\tStatistics section not requested\n";
    const Case cases[] = {
        {"STATS=Y;\n", yes, true},
        {"sta=y;\n", yes, true},
        {"STATS=N;\n", no, false},
        {"STATS= Y;\n", no, false},
        {"STATS=yes;\n", no, false},
        {"STATS=Y;\nstats=n;\n", no, false},
        {"STATS=n;\nSTA=y;\n", yes, true},
        {"Stats=Y;\n", "", false},
    };
    const std::string base_screen = read_text(kFixtures + "/grades/expected.screen");
    const std::string base_out = read_text(kFixtures + "/grades/expected.out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string out = run_grades_echoing(c.lines, base_screen, c.echo);
        if (c.section) {
            ASSERT_GT(out.size(), base_out.size());
            EXPECT_EQ(out.substr(0, base_out.size()), base_out);
            EXPECT_EQ(out.compare(base_out.size(), 28, "\n\n\nEvery number below is at "), 0);
        } else {
            EXPECT_EQ(out, base_out);
        }
    }

    TempDir dir;
    copy_fixture("grades", dir);
    write_text(dir.file("grades.prg"), grades_program("STATS;\n"));
    write_text(dir.file("grades.out"), "report of an earlier run\n");
    const RunResult run = run_logit(dir, "grades.prg");
    EXPECT_EQ(run.status, 1);
    const std::string message = "No \"=\" in the STATS statement\n";
    ASSERT_GE(run.screen.size(), message.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - message.size()), message);
    EXPECT_EQ(read_text(dir.file("grades.out")), "report of an earlier run\n");
}

// ---------------------------------------------------------------- grades

// The grades figures against statsmodels' Logit at the maximum b*
// (tests/data/driver/stats_statsmodels.py printed the values below).
//
// The bound, as in test_driver's GradesAgreeWithPublishedEstimates: with
// d = b* - b_rep, LL(b*) - LL(b_rep) = d'Hd / 2 by the quadratic model, at
// most 2e-4 (twice the convergence tolerance, allowing for the model), so
// d'Hd <= 4e-4 and |LL_rep - LL*| <= 2e-4. By Cauchy-Schwarz in the metric
// of H, |d_j| <= sqrt(d'Hd V_jj) = 0.02 SE_j and, for every row,
// |x_k'd| <= 0.02 sqrt(x_k'V x_k) (the standard error of the row's linear
// predictor, which the covariances make far smaller than sum_j |x_kj|
// 0.02 SE_j). Every row weight P(1 - P) changes by a factor within
// exp(+-|x_k'd|), so the standard errors at b_rep lie within exp(+-c/2) of
// SE*, c = max_k |x_k'd|. Each printed figure must then lie in the range its
// formula takes over b_j in b*_j -+ 0.02 SE_j, sd in SE*_j exp(-+c/2) and LL
// in LL* -+ 2e-4 (monotone in each, so the range is spanned by the corners),
// widened by half a unit of its last printed digit.
TEST(Stats, GradesAgreeWithStatsmodelsAtTheMaximum)
{
    const double sm_b[] = {0, -13.02134686, 2.826112595, 0.09515766132, 2.378687655};
    const double sm_se[] = {0, 4.931324214, 1.262941076, 0.1415542057, 1.064564254};
    const double sm_p[] = {0, 0.008277461435, 0.0252391088, 0.5014342381, 0.02545520436};
    const double sm_lower[] = {0, -22.68656471, 0.3507935721, -0.1822834837, 0.2921800571};
    const double sm_upper[] = {0, -3.356129003, 5.301431618, 0.3725988063, 4.465195253};
    const double sm_cov[5][5] = {{0},
                                 {0, 24.3179585, -4.573478663, -0.3462557086, -2.359160887},
                                 {0, -4.573478663, 1.595020161, -0.0369205768, 0.4276156564},
                                 {0, -0.3462557086, -0.0369205768, 0.02003759314, 0.01491264177},
                                 {0, -2.359160887, 0.4276156564, 0.01491264177, 1.133297052}};
    const double sm_LL = -12.88963422, sm_LL0 = -20.5917297, sm_LR = 15.40419095, sm_LR_p = 0.001501878682;
    const double sm_aic = 33.77926844, sm_bic = 39.64221206, sm_mcfadden = 0.3740382954;
    const double z = 1.959963984540054;  // the 97.5% point of the standard normal

    const int m = 32, p = 4;
    DMatrix X = grades_observations();
    double c = 0;
    for (int k = 1; k <= m; ++k) {
        double q = 0;
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= p; ++j) q += X[k][i + 1] * sm_cov[i][j] * X[k][j + 1];
        c = std::fmax(c, 0.02 * std::sqrt(q));
    }
    EXPECT_LT(c, 0.05);  // the bound is worth having

    TempDir dir;
    IVector cov = IVECTOR(1, 3);
    cov[1] = 2, cov[2] = 3, cov[3] = 4;
    RunSettings s = grades_settings(cov, dir.file("out.txt"));
    Observations o;
    o.X = X;
    o.m = m;
    o.p = p;
    Fit fit;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ESTIMATE_LOGIT(&o, &s, &fit).ok);
    testing::internal::GetCapturedStdout();
    write_text(s.output_file, "");
    fit.warnings.clear();
    ASSERT_TRUE(WRITE_STATISTICS(&o, &fit, &s).ok);
    const std::string text = read_text(s.output_file);

    const char* names[] = {"", "Intercept", "Col. No. 2", "Col. No. 3", "Col. No. 4"};
    for (int j = 1; j <= p; ++j) {
        SCOPED_TRACE(names[j]);
        const std::vector<std::string> row = coefficient_row(text, names[j]);
        const double db = 0.02 * sm_se[j];
        const double se_lo = sm_se[j] * std::exp(-c / 2), se_hi = sm_se[j] * std::exp(c / 2);
        // Z and the p-value: |Z| is smallest at the smallest |b| and largest sd.
        const double b_abs_lo = std::fabs(sm_b[j]) - db, b_abs_hi = std::fabs(sm_b[j]) + db;
        ASSERT_GT(b_abs_lo, 0);
        const double p_hi = normal_two_sided(b_abs_lo / se_hi), p_lo = normal_two_sided(b_abs_hi / se_lo);
        EXPECT_LE(p_lo, sm_p[j]);
        EXPECT_GE(p_hi, sm_p[j]);
        const double printed = printed_p(row[3]);
        EXPECT_GE(printed, p_lo - 5e-5);
        EXPECT_LE(printed, p_hi + 5e-5);
        // Limits b -+ z sd and their odds ratios.
        const double lower_lo = sm_b[j] - db - z * se_hi, lower_hi = sm_b[j] + db - z * se_lo;
        const double upper_lo = sm_b[j] - db + z * se_lo, upper_hi = sm_b[j] + db + z * se_hi;
        EXPECT_TRUE(sm_lower[j] >= lower_lo && sm_lower[j] <= lower_hi);
        EXPECT_TRUE(sm_upper[j] >= upper_lo && sm_upper[j] <= upper_hi);
        const double lower = std::strtod(row[4].c_str(), nullptr), upper = std::strtod(row[5].c_str(), nullptr);
        EXPECT_GE(lower, lower_lo - 5e-6);
        EXPECT_LE(lower, lower_hi + 5e-6);
        EXPECT_GE(upper, upper_lo - 5e-6);
        EXPECT_LE(upper, upper_hi + 5e-6);
        const double odds = std::strtod(row[6].c_str(), nullptr);
        const double odds_lower = std::strtod(row[7].c_str(), nullptr);
        const double odds_upper = std::strtod(row[8].c_str(), nullptr);
        const double r = 1 + 5e-5;  // half a unit of five significant digits
        EXPECT_GE(odds, std::exp(sm_b[j] - db) / r);
        EXPECT_LE(odds, std::exp(sm_b[j] + db) * r);
        EXPECT_GE(odds_lower, std::exp(lower_lo) / r);
        EXPECT_LE(odds_lower, std::exp(lower_hi) * r);
        EXPECT_GE(odds_upper, std::exp(upper_lo) / r);
        EXPECT_LE(odds_upper, std::exp(upper_hi) * r);
    }

    // The model: LL0 is exact (a closed form at both ends), the rest moves
    // with LL_rep within 2e-4 of LL*.
    const double dLL = 2e-4;
    EXPECT_NEAR(value_of(text, "Log-likelihood"), sm_LL, dLL + 5e-6);
    EXPECT_NEAR(value_of(text, "Log-likelihood, intercept only"), sm_LL0, 1e-8 + 5e-6);
    EXPECT_NEAR(value_of(text, "LR chi-square"), sm_LR, 2 * dLL + 5e-6);
    EXPECT_EQ(value_of(text, "LR degrees of freedom"), 3);
    const double lr_p_hi = chi2_3_upper(sm_LR - 2 * dLL), lr_p_lo = chi2_3_upper(sm_LR + 2 * dLL);
    EXPECT_TRUE(sm_LR_p >= lr_p_lo && sm_LR_p <= lr_p_hi);
    EXPECT_GE(value_of(text, "LR p-value"), lr_p_lo - 5e-5);
    EXPECT_LE(value_of(text, "LR p-value"), lr_p_hi + 5e-5);
    EXPECT_NEAR(value_of(text, "McFadden R-squared"), sm_mcfadden, dLL / std::fabs(sm_LL0) + 5e-5);
    EXPECT_NEAR(value_of(text, "AIC"), sm_aic, 2 * dLL + 5e-6);
    EXPECT_NEAR(value_of(text, "BIC"), sm_bic, 2 * dLL + 5e-6);
    EXPECT_EQ(value_of(text, "Observations used"), 32);
    EXPECT_EQ(value_of(text, "Rows with choice 1"), 11);

    RELEASE_FIT(&fit);
    FREE_IVECTOR(cov, 1, 3);
    FREE_MATRIX(X, 1, m, 1, p + 2);
}

// ------------------------------------------------------------ direct calls

// A one-covariate model (intercept, x) on m rows: X with ID k, 1.0, x_k and
// the choice; b_rep = b_new = b, V_rep = I, LL_rep = -1.
struct Model {
    Model(int rows, const std::string& output) : m(rows), X(MATRIX(1, rows, 1, 4)), cov(IVECTOR(1, 1))
    {
        cov[1] = 2;
        s = grades_settings(cov, output);
        s.n_cov = 1;
    }
    ~Model()
    {
        FREE_IVECTOR(cov, 1, 1);
        FREE_MATRIX(X, 1, m, 1, 4);
    }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    void write(const char* warnings)
    {
        write_text(s.output_file, "");
        EXPECT_TRUE(write_statistics(X, m, 2, b_rep, V_rep, -1.0, b_new, warnings, &s).ok);
    }

    int m;
    DMatrix X;
    IVector cov;
    RunSettings s;
    Vec b_rep{0.0, 0.0}, b_new{0.0, 0.0};
    Mat V_rep{{1.0, 0.0}, {0.0, 1.0}};
};

// The checks of AucAndHosmerLemeshowOnSortedProbabilities for one model.
void check_sorted_measures(double b1, double b2, bool grid)
{
    const int m = 4000;
    TempDir dir;
    Model model(m, dir.file("out.txt"));
    model.b_new[1] = b1;
    model.b_new[2] = b2;
    TestRandom random(77);
    std::vector<double> P(m + 1);
    std::vector<int> y(m + 1);
    for (int k = 1; k <= m; ++k) {
        const double u = random.uniform(-2.0, 2.0);
        const double x = grid ? std::round(u * 10.0) / 10.0 : u;
        model.X[k][1] = k;
        model.X[k][2] = 1.0;
        model.X[k][3] = x;
        P[k] = driver_probability(std::exp(driver_eta(model.b_new, model.X[k] + 1, 2)));
        y[k] = random.uniform() < P[k] ? 1 : 0;
        model.X[k][4] = y[k] == 1 ? 1.0 : (k % 5 == 0 ? 2.0 : 0.0);
    }
    model.write("");
    const std::string text = read_text(model.s.output_file);

    double pairs = 0, brier = 0;
    int n1 = 0;
    for (int k = 1; k <= m; ++k) {
        brier += (P[k] - y[k]) * (P[k] - y[k]);
        n1 += y[k];
        if (y[k] == 1)
            for (int l = 1; l <= m; ++l)
                if (y[l] == 0) pairs += P[k] > P[l] ? 1.0 : (P[k] == P[l] ? 0.5 : 0.0);
    }
    EXPECT_NEAR(value_of(text, "Area under the ROC curve"), pairs / (double(n1) * (m - n1)), 5e-5 + 1e-12);
    EXPECT_NEAR(value_of(text, "Brier score"), brier / m, 5e-5 + 1e-12);

    // The groups of hoslem.test(g = 10): breaks at the distinct type 7
    // quantiles at probs i * 0.1, a row in the first group (a, b] whose b it
    // does not exceed.
    std::vector<double> sorted(P.begin() + 1, P.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> breaks;
    for (int i = 0; i <= 10; ++i) {
        const double index = 1 + (m - 1) * (i * 0.1);
        const int lo = static_cast<int>(std::floor(index)), hi = static_cast<int>(std::ceil(index));
        const double h = index - lo;
        const double q = sorted[lo - 1] == sorted[hi - 1] ? sorted[lo - 1] : (1 - h) * sorted[lo - 1] + h * sorted[hi - 1];
        breaks.push_back(q);
    }
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    const int groups = static_cast<int>(breaks.size()) - 1;
    ASSERT_GE(groups, 1);
    std::vector<int> rows(groups), ones(groups);
    std::vector<double> expected(groups), expected0(groups);
    for (int k = 1; k <= m; ++k) {
        const int g = std::max(0, static_cast<int>(std::lower_bound(breaks.begin() + 1, breaks.end(), P[k]) -
                                                   breaks.begin()) - 1);
        ++rows[g], ones[g] += y[k], expected[g] += P[k], expected0[g] += 1 - P[k];
    }
    double chi2 = 0;
    std::string table;
    for (int g = 0; g < groups; ++g) {
        const double o0 = rows[g] - ones[g];
        chi2 += (ones[g] - expected[g]) * (ones[g] - expected[g]) / expected[g] +
                (o0 - expected0[g]) * (o0 - expected0[g]) / expected0[g];
        char line[128];
        std::snprintf(line, sizeof line, "\t%-5d %10d %11d %11.6g %11d %11.6g\n", g + 1, rows[g], ones[g],
                      expected[g], rows[g] - ones[g], expected0[g]);
        table += line;
    }
    EXPECT_NE(text.find(table), std::string::npos) << table;
    EXPECT_NEAR(value_of(text, "Chi-square"), chi2, 5e-6 + 1e-9);
    EXPECT_EQ(value_of(text, "Degrees of freedom"), 8);
    // Ties make some groups larger than m / 10; distinct values do not.
    EXPECT_EQ(*std::max_element(rows.begin(), rows.end()) != m / 10, grid);
}

// The sorted probabilities, through the area under the ROC curve and the
// Hosmer-Lemeshow groups, on 4000 rows, against a count over all pairs (AUC),
// a plain sum (Brier score), and std::sort with the rule of hoslem.test
// (g = 10): breaks at the distinct type 7 deciles, groups (a, b] and the
// first [a, b], 8 degrees of freedom. Two cases:
//   ties   - x on a grid of 41 values: every sort meets runs of equal keys,
//            and deciles fall on runs of ties, so some groups are larger
//            than m / 10;
//   skewed - x continuous and a steep slope: most probabilities lie within
//            1/1024 of 0 or 1, so the ranges the values are dealt into hold
//            many distinct values each and their own order decides.
TEST(Stats, AucAndHosmerLemeshowOnSortedProbabilities)
{
    struct Case {
        const char* name;
        double b1, b2;
        bool grid;
    };
    const Case cases[] = {{"ties", -0.3, 0.9, true}, {"skewed", 0.5, 9.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check_sorted_measures(c.b1, c.b2, c.grid);
    }
}

// A covariate that is not a number makes its row's P not a number: the
// measures that need every P print "nan", the test says why it is missing,
// nothing prints "-nan", and the sort is never run on it. The warnings are
// repeated line by line, indented; none gives "none".
TEST(Stats, ProbabilitiesThatAreNotNumbersAndWarnings)
{
    TempDir dir;
    Model model(12, dir.file("out.txt"));
    model.b_new[2] = 0.5;
    for (int k = 1; k <= 12; ++k) {
        model.X[k][1] = k;
        model.X[k][2] = 1.0;
        model.X[k][3] = k == 7 ? NAN : k;
        model.X[k][4] = k % 3 == 0 ? 1.0 : 0.0;
    }
    model.write("Separation: Col. No. 2 predicts the choice\nsecond line");
    std::string text = read_text(model.s.output_file);
    EXPECT_EQ(line_of(text, "Area under"), "\tArea under the ROC curve: nan");
    EXPECT_EQ(line_of(text, "Brier"), "\tBrier score: nan");
    EXPECT_EQ(line_of(text, "Not computed"), "\tNot computed: a predicted probability is not a number");
    EXPECT_EQ(text.find("-nan"), std::string::npos);
    const std::string warnings = "\n\n\nWarnings\n\n\tSeparation: Col. No. 2 predicts the choice\n\tsecond line\n";
    ASSERT_GE(text.size(), warnings.size());
    EXPECT_EQ(text.substr(text.size() - warnings.size()), warnings);

    model.X[7][3] = 7;
    model.write(nullptr);
    text = read_text(model.s.output_file);
    EXPECT_EQ(text.substr(text.size() - 19), "\n\n\nWarnings\n\n\tnone\n");
    EXPECT_EQ(line_of(text, "Not computed"), "");
    EXPECT_NE(line_of(text, "Chi-square"), "");
}

// Hosmer-Lemeshow groups that R's hoslem.test would turn into NaN: P =
// logistic(100 x) for x = -9..10 is 0 for x = -9, -8 (exp underflows), tiny
// and distinct for -7..-1, 0.5 at 0 and 1 for x = 1..10; choice 1 where
// x > 0 except x = 5. The type 7 deciles (index 1 + 1.9 i) are 0, 0.9 P_3,
// three more between tiny neighbours, 0.75 (between 0.5 and 1) and 1 six
// times: 6 groups, {x = -9, -8} with expected count of choice 1 exactly 0
// and {x = 1..10} with expected count of choice 0 exactly 0, both said and
// left out. Worked by hand: group 5 ({-1, 0}, no choice 1) adds 0.25 / 0.5 +
// 0.25 / 1.5, group 6 (9 of 10 choice 1) adds 1 / 10, groups 2..4 their
// tiny expected counts: chi-square 0.76667.
TEST(Stats, HosmerLemeshowGroupsOfExpectedCountZero)
{
    TempDir dir;
    Model model(20, dir.file("out.txt"));
    model.b_new[2] = 100.0;
    for (int k = 1; k <= 20; ++k) {
        const double x = k - 10;
        const double row[] = {0, double(k), 1.0, x, x > 0 && x != 5 ? 1.0 : 0.0};
        for (int j = 1; j <= 4; ++j) model.X[k][j] = row[j];
    }
    model.write("");
    const std::string text = read_text(model.s.output_file);
    // The column of expected counts of choice 1 widens to hold 1.91517e-174.
    const std::string tail = "\t6             10           9           10           1           0\n"
                             "\n"
                             "\tTied deciles leave 6 groups of the 10 asked for; the degrees of freedom stay 8\n"
                             "\tGroup 1: the expected count of choice 1 is 0 (observed 0); the cell adds nothing\n"
                             "\tGroup 6: the expected count of choice 0 is 0 (observed 1); the cell adds nothing\n"
                             "\tChi-square: 0.76667\n"
                             "\tDegrees of freedom: 8\n";
    EXPECT_NE(text.find(tail), std::string::npos) << text;
    EXPECT_NE(text.find("\t1              2           0            0           2           2\n"), std::string::npos);
    EXPECT_NE(text.find("\t5              2           0          0.5           2         1.5\n"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

// A failed write of the section stops with the output file messages.
TEST(Stats, OutputFileFailures)
{
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"/dev/full", "Can't write Output File: /dev/full\n"},
        {"/nonexistent-folder/out.txt", "Can't open Output File: /nonexistent-folder/out.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        Model model(3, c.path);
        for (int k = 1; k <= 3; ++k) {
            const double row[] = {0, double(k), 1.0, double(k), k == 2 ? 1.0 : 0.0};
            for (int j = 1; j <= 4; ++j) model.X[k][j] = row[j];
        }
        const DriverStatus status =
            write_statistics(model.X, 3, 2, model.b_rep, model.V_rep, -1.0, model.b_new, "", &model.s);
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.message, c.message);
    }
}

}  // namespace
