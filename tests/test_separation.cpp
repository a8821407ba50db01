// Separation and its remedies (driver/separation.h): exact detection by
// linear programming, Firth's penalised fit, profile-likelihood limits.
// The data sets are in tests/data/driver/separation, written by oracle.R
// there, which also prints the reference numbers held below: brglm2's
// bias-reduced estimates and standard errors, penalised-likelihood-ratio
// limits and p-values profiled in R (optim and uniroot), and profile limits
// of glm fits (uniroot on the profile log-likelihood; confint's values for a
// looser check). Detection cases are worked by hand where the comments say
// so.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/separation.h"
#include "driver_test_support.h"

namespace {

// An observation matrix from a data file (grades: the example's) of lines "ID covariates... choice":
// row k is ID, 1.0 (with an intercept), the covariates, the choice, each
// covariate c multiplied by scale[c] when given, then shift[c] added when
// given. Released by its owner.
struct Observations {
    Observations(const std::string& name, bool intercept, int repeat = 1, std::vector<double> scale = {},
                 std::vector<double> shift = {})
    {
        std::ifstream in(name == "grades" ? kExamples + "/grades/grades.dat"
                                          : kFixtures + "/separation/" + name + ".dat");
        std::vector<std::vector<double>> lines;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::vector<double> values;
            for (double v; fields >> v;) values.push_back(v);
            if (!values.empty()) lines.push_back(values);
        }
        EXPECT_FALSE(lines.empty()) << name;
        const int covariates = static_cast<int>(lines.front().size()) - 2;
        p = covariates + (intercept ? 1 : 0);
        m = static_cast<int>(lines.size()) * repeat;
        X = MATRIX(1, m, 1, p + 2);
        for (int k = 1; k <= m; ++k) {
            const std::vector<double>& v = lines[(k - 1) % lines.size()];
            int at = 1;
            X[k][at++] = v[0];
            if (intercept) X[k][at++] = 1.0;
            for (int c = 1; c <= covariates; ++c)
                X[k][at++] = v[c] * (static_cast<int>(scale.size()) >= c ? scale[c - 1] : 1.0) +
                             (static_cast<int>(shift.size()) >= c ? shift[c - 1] : 0.0);
            X[k][at] = v[covariates + 1];
        }
    }
    ~Observations() { FREE_MATRIX(X, 1, m, 1, p + 2); }
    Observations(const Observations&) = delete;
    Observations& operator=(const Observations&) = delete;
    DMatrix X;
    int m, p;
};

struct DetectionCase {
    const char* name;
    bool intercept;
    int repeat;
    std::vector<double> scale;
    int kind;
    std::vector<int> diverging, sign;
    int rows_exact;
    std::vector<int> first_rows;
    std::vector<double> shift = {};
};

void expect_report(const DetectionCase& c)
{
    Observations data(c.name, c.intercept, c.repeat, c.scale, c.shift);
    SeparationReport report;
    ASSERT_TRUE(separation_detect(data.X, data.m, data.p, &report)) << c.name << ": " << report.why;
    EXPECT_EQ(report.kind, c.kind) << c.name;
    EXPECT_EQ(report.diverging, c.diverging) << c.name;
    EXPECT_EQ(report.sign, c.sign) << c.name;
    EXPECT_EQ(report.rows_exact, c.rows_exact) << c.name;
    EXPECT_EQ(report.first_rows, c.first_rows) << c.name;
}

// Worked by hand. complete: x = 1..10, choice 1 where x > 5; the separating
// directions (d0, d1) have d1 > 0 and -6 d1 < d0 < -5 d1, so the intercept
// runs to -inf and x's coefficient to +inf, and every row is classified
// exactly. quasi: x = 1..5, 5..10 with both choices at x = 5 (rows 5, 6):
// the one direction (-5, 1) leaves those two rows on the line. cps1985:
// experience = age - education - 6 in every row but 444 (union "no", where
// age - education - 6 - experience = -4, see oracle.R), so along
// d = -(6, 1, 1, -1) (intercept, education, experience, age) every row has
// x'd = 0 but row 444, with x'd = -4 on its side. dummies: d1 + d2 + d3 = 1
// beside the intercept, not separated: d3 is aliased, and nothing moves.
// twosided (no intercept): choice 1 at (1, 0), (2, 1), (2, -1), choice 0 at
// the mirror points; the separating directions are d1 > 0, |d2| < 2 d1, so
// d2 diverges without a sign. dummies3: dummies with every row of category
// 3 (rows 3, 6, ...) of choice 1: with d3 held at 0, category 3's effect is
// the intercept's rise with d1 and d2 falling by as much.
const std::vector<DetectionCase> kDetection = {
    {"complete", true, 1, {}, 2, {1, 2}, {-1, 1}, 10, {1, 2, 3, 4, 5}},
    {"quasi", true, 1, {}, 1, {1, 2}, {-1, 1}, 9, {1, 2, 3, 4, 7}},
    {"cps1985", true, 1, {}, 1, {1, 2, 3, 4}, {-1, -1, -1, 1}, 1, {444}},
    {"dummies", true, 1, {}, 0, {}, {}, 0, {}},
    {"dummies3", true, 1, {}, 1, {1, 2, 3}, {1, -1, -1}, 20, {3, 6, 9, 12, 15}},
    {"twosided", false, 1, {}, 2, {1, 2}, {1, 0}, 6, {1, 2, 3, 4, 5}},
};

TEST(SeparationDetect, HandWorkedCases)
{
    for (const DetectionCase& c : kDetection) expect_report(c);
}

// The units of a column do not change the answer: the columns are scaled
// before the programs, and the margin tolerance is in scaled units.
TEST(SeparationDetect, FreeOfUnits)
{
    expect_report({"quasi", true, 1, {1e-9}, 1, {1, 2}, {-1, 1}, 9, {1, 2, 3, 4, 7}});
    expect_report({"quasi", true, 1, {1e9}, 1, {1, 2}, {-1, 1}, 9, {1, 2, 3, 4, 7}});
    expect_report({"cps1985", true, 1, {1e6, 1e-6, 1e3}, 1, {1, 2, 3, 4}, {-1, -1, -1, 1}, 1, {444}});
    expect_report({"grades", true, 1, {1e-8, 1e8, 1.0}, 0, {}, {}, 0, {}});
}

// Nor does the origin of a covariate, up to 1e8 of its spread: with an
// intercept the programs work on centred columns. Moving x by c moves the
// separating directions' intercept to -(6 + c) d1 < d0 < -(5 + c) d1
// (complete; quasi -(5 + c) d1), so it runs to -infinity for c > 0 and to
// +infinity for c = -1e8; grades stays clean, in any units too.
TEST(SeparationDetect, FreeOfOrigins)
{
    for (const double c : {1e3, 1e5, 1e6, 1e8, -1e8}) {
        SCOPED_TRACE(c);
        const int way = c > 0 ? -1 : 1;  // the intercept's
        expect_report({"complete", true, 1, {}, 2, {1, 2}, {way, 1}, 10, {1, 2, 3, 4, 5}, {c}});
        expect_report({"quasi", true, 1, {}, 1, {1, 2}, {way, 1}, 9, {1, 2, 3, 4, 7}, {c}});
        expect_report({"grades", true, 1, {}, 0, {}, {}, 0, {}, {c, c, 0.0}});
        expect_report({"grades", true, 1, {1e-9, 1e9, 1.0}, 0, {}, {}, 0, {}, {c * 1e-9, c * 1e9, 0.0}});
    }
}

// Data sets whose maximum-likelihood fits converge in R (glm, oracle.R;
// crabs with rows fitted near 0 or 1) raise no alarm, through the sample's
// proof (grades repeated 100 times: 3,200 rows) or the program over all
// rows (the small sets; crabs and birthwt repeated 10 times, whose samples
// of 300 rows are separated, by strong effects or rare categories; dummies,
// whose sample is not of full rank). The same rows repeated keep their separation: the
// complete set 500 times (5,000 rows) is still complete.
TEST(SeparationDetect, CleanAndRepeatedData)
{
    expect_report({"grades", true, 1, {}, 0, {}, {}, 0, {}});
    expect_report({"grades", true, 100, {}, 0, {}, {}, 0, {}});
    expect_report({"grades", false, 1, {}, 0, {}, {}, 0, {}});
    expect_report({"birthwt", true, 1, {}, 0, {}, {}, 0, {}});
    expect_report({"crabs", true, 1, {}, 0, {}, {}, 0, {}});
    expect_report({"crabs", true, 10, {}, 0, {}, {}, 0, {}});
    expect_report({"birthwt", true, 10, {}, 0, {}, {}, 0, {}});
    expect_report({"dummies", true, 40, {}, 0, {}, {}, 0, {}});
    expect_report({"complete", true, 500, {}, 2, {1, 2}, {-1, 1}, 5000, {1, 2, 3, 4, 5}});
    expect_report({"quasi", true, 300, {}, 1, {1, 2}, {-1, 1}, 2700, {1, 2, 3, 4, 7}});
}

TEST(SeparationDetect, NoRowsIsAFailureWithAReason)
{
    SeparationReport report;
    EXPECT_FALSE(separation_detect(nullptr, 0, 2, &report));
    EXPECT_EQ(report.why, "there are no rows or no regressors");
    EXPECT_EQ(report.kind, 0);
}

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double relative,
                     const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t j = 0; j < want.size(); ++j)
        EXPECT_NEAR(got[j], want[j], relative * (1.0 + std::fabs(want[j]))) << what << " [" << j << "]";
}

struct FirthCase {
    const char* name;
    std::vector<double> b, se, lower, upper, pvalue;  // limits empty: not profiled in R
    double loglik;
};

// brglm2 (type "AS_mean") and the R profiles of oracle.R.
const std::vector<FirthCase> kFirth = {
    {"grades",
     {-10.4332702171679, 2.28446461211472, 0.0705678161229411, 2.00668190016558},
     {4.15900097776601, 1.12356484139643, 0.130627890742596, 0.953422858481446},
     {-20.4767371705312, 0.378546072063487, -0.164270586040455, 0.314442300648844},
     {-3.53456953964495, 4.7650643520827, 0.341808537424128, 4.10772716490378},
     {0.00163354746130696, 0.016972001768081, 0.564360801172105, 0.0190800289358236},
     -10.2414131449497},
    {"birthwt",
     {1.22480816042061, -0.0394786096309048, -0.0132213577093735, 0.537366441142275, 0.556537760820381,
      1.76361074453304, 0.721407667734068},
     {1.07162256595383, 0.034158825204409, 0.00651158693769736, 0.340875298763943, 0.345185357526285,
      0.677477112489638, 0.453947573209561},
     {-0.810263351280117, -0.10781035798407, -0.0266202791735927, -0.122209420642108, -0.0893530471727487,
      0.519101665115616, -0.159613048548792},
     {3.36190763779077, 0.0250858170168745, -0.00126726006658983, 1.19740620818246, 1.2438905075261,
      3.12651981305107, 1.59230081831203},
     {0.241454805342145, 0.234792414317986, 0.0293750850603635, 0.109909161779148, 0.0917470571636573,
      0.00554458168918373, 0.107304729821297},
     -90.7891981785857},
    // Complete separation: the penalised estimates and limits are finite.
    {"complete",
     {-5.33857263129289, 0.970649569325979},
     {3.32271227807377, 0.576540835138765},
     {-30.7818304396932, 0.196157993048196},
     {-0.831274466834625, 5.56423902088244},
     {0.0115793822413224, 0.00534528581267915},
     -1.08069806320739},
    // Not separated, but the ordinary fit puts rows within 1e-27 of 0 or 1
    // (|x'b| up to 62): an ill-conditioned penalised fit.
    {"crabs",
     {14.572078024641, -3.75100191153249, -11.7653793223926, 5.93687452870926, -0.506222093983016,
      1.71187833093429},
     {5.09875564676461, 2.05075923756494, 3.54847415866453, 2.54075454345223, 1.2986135757862,
      1.95035717168015},
     {},
     {},
     {},
     NAN},
};

TEST(FirthFit, AgreesWithBrglm2AndPenalisedProfiles)
{
    for (const FirthCase& c : kFirth) {
        Observations data(c.name, true);
        FirthFit fit;
        ASSERT_TRUE(firth_fit(data.X, data.m, data.p, &fit)) << c.name << ": " << fit.why;
        EXPECT_TRUE(fit.converged) << c.name;
        expect_near_all(fit.b, c.b, 1e-7, std::string(c.name) + " b");
        expect_near_all(fit.se, c.se, 1e-7, std::string(c.name) + " se");
        if (c.lower.empty()) {
            for (int j = 0; j < data.p; ++j) {
                EXPECT_TRUE(std::isfinite(fit.lower[j]) && fit.lower[j] < fit.b[j]) << c.name << " " << j;
                EXPECT_TRUE(std::isfinite(fit.upper[j]) && fit.upper[j] > fit.b[j]) << c.name << " " << j;
            }
            continue;
        }
        EXPECT_NEAR(fit.loglik_penalised, c.loglik, 1e-9) << c.name;
        expect_near_all(fit.lower, c.lower, 1e-6, std::string(c.name) + " lower");
        expect_near_all(fit.upper, c.upper, 1e-6, std::string(c.name) + " upper");
        expect_near_all(fit.pvalue, c.pvalue, 1e-7, std::string(c.name) + " p-value");
    }
}

TEST(FirthFit, CollinearRegressorsAreAFailureWithAReason)
{
    Observations data("dummies", true);
    FirthFit fit;
    EXPECT_FALSE(firth_fit(data.X, data.m, data.p, &fit));
    EXPECT_EQ(fit.why, "the information matrix is not positive definite: a regressor is 0 in every row or a"
                       " linear combination of the others");
}

struct ProfileCase {
    const char* name;
    std::vector<double> b;
    double loglik;
    std::vector<double> lower, upper;           // uniroot on the profile
    std::vector<double> ci_lower, ci_upper;     // confint (MASS profile, interpolated)
};

const std::vector<ProfileCase> kProfile = {
    {"grades",
     {-13.0213468581157, 2.82611259488932, 0.0951576613179092, 2.37868765509335},
     -12.8896342221314,
     {-25.1659237572242, 0.639158169451495, -0.170201860299074, 0.478466588376056},
     {-4.89976825462612, 5.75673144643679, 0.405017497885264, 4.80987933794588},
     {-25.1681647705097, 0.639366529881336, -0.170205424755183, 0.478609017265522},
     {-4.90235318659342, 5.75725316234885, 0.405044334363403, 4.81026034980278}},
    {"birthwt",
     {1.38186330103139, -0.0422258774071783, -0.0143184481814151, 0.550764985552668, 0.593157802457041,
      1.86363968477502, 0.736750792935238},
     -104.385528109346,
     {-0.709385426367699, -0.112201732368898, -0.0281830592454961, -0.124848099244344, -0.0765894487334591,
      0.555001480045098, -0.169485965151439},
     {3.57861702346506, 0.0239704261604701, -0.0019256025348009, 1.22707276398791, 1.30380893119712,
      3.30239087958867, 1.63361904024292},
     {-0.709351413222094, -0.112204247911708, -0.0281837843412779, -0.124859296293805, -0.0765945702834626,
      0.554973473563136, -0.16952331266218},
     {3.57870155191757, 0.0239691751923216, -0.00192579581184657, 1.22708470670134, 1.30382828845567,
      3.30252998832778, 1.63364399824263}},
};

TEST(ProfileLimits, AgreeWithRProfiles)
{
    for (const ProfileCase& c : kProfile) {
        Observations data(c.name, true);
        std::vector<double> b(data.p + 1), lower(data.p + 1), upper(data.p + 1);
        for (int j = 1; j <= data.p; ++j) b[j] = c.b[j - 1];
        ASSERT_TRUE(profile_limits(data.X, data.m, data.p, b.data(), c.loglik, lower.data(), upper.data()));
        const std::vector<double> got_lower(lower.begin() + 1, lower.end()), got_upper(upper.begin() + 1, upper.end());
        expect_near_all(got_lower, c.lower, 1e-7, std::string(c.name) + " lower");
        expect_near_all(got_upper, c.upper, 1e-7, std::string(c.name) + " upper");
        expect_near_all(got_lower, c.ci_lower, 1e-3, std::string(c.name) + " confint lower");
        expect_near_all(got_upper, c.ci_upper, 1e-3, std::string(c.name) + " confint upper");
    }
}

// The quasi set seen from b = (-50, 10), far along its separating direction
// (-5, 1): the intercept can fall and x's coefficient rise without the
// log-likelihood falling, so those limits are infinite; the other two are
// R's (uniroot on glm fits with an offset, oracle.R), measured from the
// supremum 2 ln(1/2) that the log-likelihood approaches along that
// direction, not from its value at b.
TEST(ProfileLimits, DivergingCoefficientsHaveInfiniteLimits)
{
    Observations data("quasi", true);
    const double b[] = {0.0, -50.0, 10.0};
    double lower[3], upper[3];
    std::vector<std::string> why;
    ASSERT_TRUE(profile_limits(data.X, data.m, data.p, b, -1.38638516304082, lower, upper, 3.8414588206941236, &why));
    for (const std::string& reason : why) EXPECT_EQ(reason, "");
    EXPECT_EQ(lower[1], -HUGE_VAL);
    EXPECT_NEAR(upper[1], -2.79688139325008, 1e-7);
    EXPECT_NEAR(lower[2], 0.602485737724079, 1e-7);
    EXPECT_EQ(upper[2], HUGE_VAL);
}

}  // namespace
