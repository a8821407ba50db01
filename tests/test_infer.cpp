// The level of the limits (LEVEL), the covariance and correlation matrices
// of the estimates (VCOV=Y) and linear combinations of the coefficients
// (LINCOM). The numbers are R's (tests/data/driver/infer/infer.R, its output
// kept in infer_oracle.txt): glm at the maximum, Wald limits at the level,
// profile limits by root finding, predictions of predict, combinations
// g'b with g'Vg by hand; on the Titanic passengers (categories and an
// interaction), carData's Rossi (a power) and the grades file (column
// numbers), and clustered standard errors on MASS's bacteria. Also the echo
// and every new message.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "test_support.h"

namespace {

const std::string kInfer = kFixtures + "/infer";

// The oracle's lines of one tag and kind: name -> numbers.
std::map<std::string, std::vector<double>> oracle(const std::string& tag, const std::string& kind)
{
    std::map<std::string, std::vector<double>> lines;
    std::istringstream in(read_text(kInfer + "/infer_oracle.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string t, k, name, values;
        std::getline(fields, t, '\t');
        std::getline(fields, k, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, values);
        if (t != tag || k != kind) continue;
        std::istringstream numbers(values);
        for (double v; numbers >> v;) lines[name].push_back(v);
    }
    return lines;
}

// The regressors' names of a tag, in R's order.
std::vector<std::string> oracle_names(const std::string& tag)
{
    std::vector<std::string> names;
    std::istringstream in(read_text(kInfer + "/infer_oracle.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(tag + "\tnames\t\t", 0) != 0) continue;
        std::istringstream list(line.substr(tag.size() + 8));
        for (std::string name; std::getline(list, name, '|');) names.push_back(name);
    }
    return names;
}

std::vector<std::string> fields_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// The last n blank-separated fields of the line of the block after heading
// that starts with "\t" + name + " " (empty when there is none).
std::vector<std::string> row_of(const std::string& text, const std::string& heading, const std::string& name,
                                std::size_t n)
{
    const std::size_t block = text.find(heading);
    if (block == std::string::npos) return {};
    const std::size_t end = text.find("\n\n\n\n", block);
    const std::size_t at = text.find("\n\t" + name + " ", block);
    if (at == std::string::npos || at > end) return {};
    std::vector<std::string> all = fields_of(text.substr(at + 2 + name.size(), text.find('\n', at + 1) - at - 2 -
                                                                                 name.size()));
    if (all.size() < n) return {};
    return std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
}

// The rows of the table after heading: each its name (which may hold
// blanks) and its last n fields.
std::vector<std::vector<std::string>> table_rows(const std::string& text, const std::string& heading, std::size_t n)
{
    std::vector<std::vector<std::string>> rows;
    std::size_t at = text.find(heading);
    if (at == std::string::npos) return rows;
    at = text.find("\n\t---------", at);
    if (at == std::string::npos) return rows;
    at = text.find('\n', at + 1) + 1;
    for (std::size_t end; at < text.size() && text[at] == '\t'; at = end + 1) {
        end = text.find('\n', at);
        std::vector<std::string> all = fields_of(text.substr(at, end - at));
        if (all.size() <= n) return {};
        std::string name = all[0];
        for (std::size_t k = 1; k + n < all.size(); ++k) name += " " + all[k];
        std::vector<std::string> row = {name};
        row.insert(row.end(), all.end() - static_cast<std::ptrdiff_t>(n), all.end());
        rows.push_back(row);
    }
    return rows;
}

// Every number of a table row against R's values in order (cells given by
// index into R's values: -1 skips a cell).
void expect_row(const std::vector<std::string>& row, const std::vector<double>& r, const std::vector<int>& cells,
                const std::string& what)
{
    ASSERT_EQ(row.size(), cells.size()) << what;
    for (std::size_t c = 0; c < cells.size(); ++c)
        if (cells[c] >= 0) expect_printed(row[c], r.at(static_cast<std::size_t>(cells[c])), what);
}

const char kTitanic[] = "DAT=titanic.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=1;\n"
                        "COV=sex*age,passengerClass;\nCAT=sex,passengerClass;\nCH=survived(yes);\n";
const char kLincoms[] = "LINCOM=age + sex=male:age;\nLINCOM=sex=male + 40*age:sex=male;\n"
                        "LINCOM=passengerClass=3rd - passengerClass=2nd;\nLINCOM=-0.5*age + 2*age;\n";

// The prediction file's rows against the oracle's predictions of tag.
void expect_predictions(const std::string& pred, const std::string& tag)
{
    const auto rows = oracle(tag, "predict");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const std::size_t at = pred.find("\"" + row.first + "\",");
        const std::size_t plain = pred.find("\n" + row.first + ",");
        ASSERT_TRUE(at != std::string::npos || plain != std::string::npos) << row.first;
        std::string line = at != std::string::npos ? pred.substr(at + row.first.size() + 3)
                                                   : pred.substr(plain + row.first.size() + 2);
        line = line.substr(0, line.find('\n'));
        for (char& c : line) c = c == ',' ? ' ' : c;
        expect_row(fields_of(line), row.second, {0, 1, 2}, "predict " + row.first);
    }
}

// Run prog in a folder with the fixtures; the run must complete.
std::string run_fixture(const TempDir& dir, const std::string& prog)
{
    copy_folder(kInfer, dir);
    write_text(dir.file("prog.txt"), prog);
    const RunResult run = run_logit(dir, "prog.txt");
    EXPECT_EQ(run.status, 0) << run.screen << run.errors;
    return read_text(dir.file("out.txt"));
}

// The covariance and correlation matrices and the combinations of a tag.
void expect_matrices_and_combinations(const std::string& out, const std::string& tag, const std::string& level)
{
    const std::vector<std::string> names = oracle_names(tag);
    const auto vcov = oracle(tag, "vcov"), cor = oracle(tag, "cor");
    ASSERT_FALSE(names.empty());
    const std::string head_v = "Covariance Matrix of the Estimates (converged estimates;";
    const std::string head_c = "Correlation Matrix of the Estimates";
    ASSERT_NE(out.find(head_v), std::string::npos);
    // The program's columns are in the order of its rows; R's in R's: match by name.
    const std::vector<std::vector<std::string>> printed_v = table_rows(out, head_v, names.size());
    const std::vector<std::vector<std::string>> printed_c = table_rows(out, head_c, names.size());
    ASSERT_EQ(printed_v.size(), names.size());
    ASSERT_EQ(printed_c.size(), names.size());
    std::vector<std::size_t> r_of(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
        const std::string& name = printed_v[c][0];
        r_of[c] = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
        ASSERT_LT(r_of[c], names.size()) << name;
        ASSERT_EQ(printed_c[c][0], name);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t c = 0; c < names.size(); ++c) {
            const std::string& row = names[r_of[i]];
            const std::string what = tag + " " + row + ", " + names[r_of[c]];
            expect_printed(printed_v[i][c + 1], vcov.at(row)[r_of[c]], "vcov " + what);
            expect_printed(printed_c[i][c + 1], cor.at(row)[r_of[c]], "cor " + what);
        }
    const std::string head_l = "Linear Combinations of the Coefficients (converged estimates; " + level +
                               "% limits: estimate -+ ";
    ASSERT_NE(out.find(head_l), std::string::npos);
    for (const auto& combination : oracle(tag, "lincom"))
        expect_row(row_of(out, head_l, combination.first, 9), combination.second, {0, 1, 2, 3, 4, 5, 6, 7, 8},
                   tag + " lincom " + combination.first);
}

}  // namespace

// LEVEL=90 on the Titanic: the Wald limits of the statistics section, the
// profile limits, the combinations and the predictions at 90%, each heading
// saying so; the matrices at the converged point.
TEST(Infer, TitanicAtNinetyPercentAgreesWithR)
{
    TempDir dir;
    const std::string out = run_fixture(dir, std::string(kTitanic) + "STATS=Y;\nCI=PROFILE;\nLEVEL=90;\nVCOV=Y;\n" +
                                                 kLincoms + "PREDICT=new-passengers.csv,pred.csv;\n");
    const std::string head = "Coefficients (90% limits: estimate -+ 1.644854 Std. Err.)\n\n\tVariable";
    ASSERT_NE(out.find(head), std::string::npos);
    EXPECT_NE(out.find("Lower 90%    Upper 90%"), std::string::npos);
    for (const auto& coef : oracle("titanic90", "coef"))
        expect_row(row_of(out, head, coef.first, 9), coef.second, {0, 1, 2, 3, 4, 5, -1, -1, -1}, coef.first);
    const std::string profile = "Profile-likelihood 90% limits\n";
    for (const auto& limits : oracle("titanic90", "profile"))
        expect_row(row_of(out, profile, limits.first, 4), limits.second, {0, 1, -1, -1}, "profile " + limits.first);
    expect_matrices_and_combinations(out, "titanic90", "90");

    const std::string pred = read_text(dir.file("pred.csv"));
    EXPECT_EQ(pred.substr(0, pred.find('\n')), "id,p,lower_90,upper_90");
    expect_predictions(pred, "titanic90");
}

// Without LEVEL the combinations stand at 95% and the prediction file keeps
// its first line; the margins at 90% are those at 95% with the narrower
// limits effect -+ 1.644854 Std. Err.
TEST(Infer, TitanicCombinationsAtNinetyFivePercentAndMarginsAtNinety)
{
    TempDir dir95, dir90;
    const std::string out95 = run_fixture(dir95, std::string(kTitanic) + "MARGINS=Y;\nVCOV=Y;\n" + kLincoms +
                                                     "PREDICT=new-passengers.csv,pred.csv;\n");
    expect_matrices_and_combinations(out95, "titanic95", "95");
    EXPECT_EQ(read_text(dir95.file("pred.csv")).substr(0, 17), "id,p,lower,upper\n");
    const std::string out90 = run_fixture(dir90, std::string(kTitanic) + "MARGINS=Y;\nLEVEL=90;\n");
    const std::string head95 = "Marginal Effects on P(choice = 1) (converged estimates; 95% limits: effect -+ 1.959964";
    const std::string head90 = "Marginal Effects on P(choice = 1) (converged estimates; 90% limits: effect -+ 1.644854";
    ASSERT_NE(out95.find(head95), std::string::npos);
    ASSERT_NE(out90.find(head90), std::string::npos);
    EXPECT_NE(out90.find("Lower 90%    Upper 90%"), std::string::npos);
    const double z = oracle("titanic90", "z").at("90").at(0);
    for (const std::string name : {"age", "sex=male", "passengerClass=3rd"}) {
        const std::vector<std::string> a = row_of(out95, head95, name, 7), b = row_of(out90, head90, name, 7);
        ASSERT_EQ(a.size(), 7u) << name;
        ASSERT_EQ(b.size(), 7u) << name;
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a[c], b[c]) << name;
        const double effect = std::strtod(a[1].c_str(), nullptr), se = std::strtod(a[2].c_str(), nullptr);
        // The printed effect and Std. Err. carry six digits: the limits agree to about five.
        EXPECT_NEAR(std::strtod(b[5].c_str(), nullptr), effect - z * se, 2e-5 * (std::fabs(effect) + se)) << name;
        EXPECT_NEAR(std::strtod(b[6].c_str(), nullptr), effect + z * se, 2e-5 * (std::fabs(effect) + se)) << name;
    }
}

// A power's label (age^2) and LEVEL=99 with the profile limits, on Rossi;
// column numbers for labels on a numeric file without names (grades,
// LEVEL=80).
TEST(Infer, RossiAndGradesAgreeWithR)
{
    {
        TempDir dir;
        const std::string out = run_fixture(dir, "DAT=rossi.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\n"
                                                 "COV=age,age^2,fin,prio;\nCAT=fin;\nCH=arrest;\nSTATS=Y;\n"
                                                 "CI=PROFILE;\nLEVEL=99;\nVCOV=Y;\nLINCOM=age + 60*age^2;\n"
                                                 "LINCOM=fin=yes - prio;\n");
        const std::string head = "Coefficients (99% limits: estimate -+ 2.575829 Std. Err.)\n";
        for (const auto& coef : oracle("rossi99", "coef"))
            expect_row(row_of(out, head, coef.first, 9), coef.second, {0, 1, 2, 3, 4, 5, -1, -1, -1}, coef.first);
        for (const auto& limits : oracle("rossi99", "profile"))
            expect_row(row_of(out, "Profile-likelihood 99% limits\n", limits.first, 4), limits.second,
                       {0, 1, -1, -1}, "profile " + limits.first);
        expect_matrices_and_combinations(out, "rossi99", "99");
    }
    {
        TempDir dir;
        copy_folder(kExamples + "/grades", dir);
        const std::string out = run_fixture(dir, "DAT=grades.dat;\nOUT=out.txt;\nSAV=save.txt;\nNRO=32;\nNCO=5;\n"
                                                 "ID=1;\nCOV=2,3,4;\nCH=5;\nLEVEL=80;\nVCOV=Y;\nLINCOM=2 + 0.1*3;\n"
                                                 "LINCOM=4 - 2;\n");
        expect_matrices_and_combinations(out, "grades80", "80");
    }
}

// The echo of the new statements, and their refusals with the exact message
// and exit status 1.
TEST(Infer, StatementsAreEchoedAndBadValuesRefused)
{
    TempDir dir;
    copy_folder(kInfer, dir);
    write_text(dir.file("prog.txt"), std::string(kTitanic) + "LEVEL= 99.5 ;\nVCOV=N;\nLINCOM= age + sex=male:age ;\n");
    RunResult run = run_logit(dir, "prog.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find("\tLevel of the limits: 99.5%\n\tCovariance and correlation matrices of the estimates not"
                              " requested\n\tLinear combination of coefficients: age + sex=male:age\n"),
              std::string::npos)
        << run.screen;
    const struct {
        const char* statements;
        const char* message;
    } cases[] = {
        {"LEVEL=100;\n", "Bad value for LEVEL: 100 (a percentage between 50 and 100, such as 90 or 99)\n"},
        {"LEVEL=50;\n", "Bad value for LEVEL: 50 (a percentage between 50 and 100, such as 90 or 99)\n"},
        {"LEVEL=0.9;\n", "Bad value for LEVEL: 0.9 (a percentage between 50 and 100, such as 90 or 99)\n"},
        {"LEVEL=90%;\n", "Bad value for LEVEL: 90% (a percentage between 50 and 100, such as 90 or 99)\n"},
        {"VCOV=yes;\n", "VCOV takes Y or N (y or n), not \"yes\"\n"},
        {"SE=CLUSTERS;\n", "SE takes ROBUST or MODEL (robust or model), not \"CLUSTERS\"\n"},
        {"SE=cluster( );\n",
         "SE=CLUSTER names no column: write SE=CLUSTER(col); with a column's number or name, not \"cluster( )\"\n"},
        {"SE=CLUSTER(klass);\n",
         "SE=CLUSTER names the column \"klass\", which titanic.csv does not have; did you mean passengerClass? Its"
         " columns: Col. No. 1, survived, sex, age, passengerClass\n"},
        {"SE=CLUSTER(9);\n", "SE=CLUSTER column 9 is outside the data file's columns 1..5\n"},
        {"AT=passengerClass;\n", "AT needs MARGINS=Y: it sets a column for the average marginal effects\n"},
        {"MARGINS=Y;\nAT=age;\n", "AT=age: age is a number column: list its values, as AT=age(v1,v2,...)\n"},
        {"MARGINS=Y;\nAT=age(20,x);\n", "AT=age(20,x): \"x\" is not a number\n"},
        {"MARGINS=Y;\nAT=age(20,);\n", "AT=age(20,): the list holds an empty value\n"},
        {"MARGINS=Y;\nAT=klass;\n",
         "AT names klass, which is no covariate of COV (its covariates: sex, age, passengerClass)\n"},
        {"MARGINS=Y;\nAT=passengerClass(1st,4th);\n",
         "AT=passengerClass(1st,4th): \"4th\" is no level of passengerClass among the rows used (its levels: 1st,"
         " 2nd, 3rd)\n"},

        {"LINCOM= ;\n", "LINCOM holds no linear combination\n"},
        {"LINCOM=age + sex=mal:age;\n",
         "LINCOM=age + sex=mal:age: no coefficient is labelled \"sex=mal:age\"; the nearest labels: sex=male:age,"
         " sex=male, age (a label that holds \" + \", \" - \" or \"*\" is written in double quotes)\n"},
        {"LINCOM=age+sex=male:age;\n",
         "LINCOM=age+sex=male:age: no coefficient is labelled \"age+sex=male:age\"; the nearest labels: sex=male:age,"
         " sex=male, age (a label that holds \" + \", \" - \" or \"*\" is written in double quotes)\n"},
        {"LINCOM=age + ;\n",
         "LINCOM=age +: a term has no label (terms are [number*]label joined by \" + \" or \" - \", a blank on each"
         " side of the sign)\n"},
        {"LINCOM=\"age;\n", "LINCOM=\"age: a double quote is not closed\n"},
    };
    for (const auto& c : cases) {
        write_text(dir.file("out.txt"), "an earlier report\n");
        write_text(dir.file("prog.txt"), std::string(kTitanic) + c.statements);
        run = run_logit(dir, "prog.txt");
        EXPECT_EQ(run.status, 1) << c.statements;
        EXPECT_NE(run.screen.find(c.message), std::string::npos) << c.statements << run.screen;
        EXPECT_EQ(read_text(dir.file("out.txt")), "an earlier report\n") << c.statements;
    }
    write_text(dir.file("prog.txt"), "DAT=titanic.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=1;\nCOV=sex*age;\n"
                                     "CAT=sex;\nCH=survived(yes);\nSEL=(passengerClass:1st);\nSE=CLUSTER(passengerClass);\n");
    run = run_logit(dir, "prog.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find("SE=CLUSTER: passengerClass (column 5) holds one value in every row used; clustered"
                              " standard errors need two groups or more\n"),
              std::string::npos)
        << run.screen;
}

// TEST by a term of names (in either order), a power, a regressor's label
// and a main effect in brackets, on the Titanic with sex*age and age^2:
// R's likelihood-ratio tests with those columns dropped from the model
// matrix. An item that is nothing of the model is refused with the labels.
TEST(Infer, TestsOfSingleTermsAgreeWithR)
{
    TempDir dir;
    std::string prog = "DAT=titanic.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=1;\n"
                       "COV=sex*age,age^2,passengerClass;\nCAT=sex,passengerClass;\nCH=survived(yes);\n";
    const auto tests = oracle("titanic", "test");
    ASSERT_EQ(tests.size(), 8u);
    for (const auto& test : tests) prog += "TEST=" + test.first + ";\n";
    const std::string out = run_fixture(dir, prog);
    const std::size_t section = out.find("Likelihood-Ratio Tests");
    ASSERT_NE(section, std::string::npos);
    for (const auto& test : tests) {
        const std::size_t end = out.find("  " + test.first + "\n", section);
        ASSERT_NE(end, std::string::npos) << test.first;
        const std::size_t start = out.rfind('\t', end);
        const std::vector<std::string> row = fields_of(out.substr(start, end - start));
        expect_row(row, test.second, {0, 1, 2, 3, 4}, "test " + test.first);
    }

    write_text(dir.file("out.txt"), "an earlier report\n");
    write_text(dir.file("prog.txt"), "DAT=titanic.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=1;\n"
                                     "COV=sex*age,passengerClass;\nCAT=sex,passengerClass;\nCH=survived(yes);\n"
                                     "TEST=age:passengerClass;\n");
    const RunResult run = run_logit(dir, "prog.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find("TEST names age:passengerClass, which is no covariate, term or coefficient label of the"
                              " model (its covariates: sex, age, passengerClass; its labels: Intercept, sex=male, age,"
                              " sex=male:age, passengerClass=2nd, passengerClass=3rd)\n"),
              std::string::npos)
        << run.screen;
    EXPECT_EQ(read_text(dir.file("out.txt")), "an earlier report\n");
}

// SE=ROBUST: the sandwich covariance times n/(n - 1), as sandwich's vcovCL
// (HC0, clustered by row, adjusted) and lmtest's coeftest give it, in the
// coefficients, the matrices, the combinations and the predictions; the
// headings say so, the likelihood-based sections say that it does not
// apply, and the estimation table and everything before the added sections
// stay as they are.
TEST(Infer, RobustStandardErrorsAgreeWithSandwich)
{
    TempDir plain, dir;
    const std::string base = std::string(kTitanic) + "STATS=Y;\nCI=PROFILE;\nTEST=sex:age;\nVCOV=Y;\n" + kLincoms +
                             "PREDICT=new-passengers.csv,pred.csv;\n";
    const std::string model = run_fixture(plain, base);
    const std::string out = run_fixture(dir, base + "SE=ROBUST;\n");
    const std::size_t added = out.find("\n\n\nEvery number below");
    ASSERT_NE(added, std::string::npos);
    EXPECT_EQ(out.substr(0, added), model.substr(0, added));
    const std::string head =
        "Coefficients (95% limits: estimate -+ 1.959964 Std. Err.; robust standard errors: sandwich, times n/(n - 1))\n";
    for (const auto& coef : oracle("titanicrobust", "coef"))
        expect_row(row_of(out, head, coef.first, 9), coef.second, {0, 1, 2, 3, 4, 5, -1, -1, -1}, coef.first);
    EXPECT_NE(out.find("Profile-likelihood 95% limits (likelihood-based: SE=ROBUST does not apply)\n"),
              std::string::npos);
    EXPECT_NE(out.find("Likelihood-Ratio Tests (the model fitted again without the covariates named) (likelihood-based:"
                       " SE=ROBUST does not apply)\n"),
              std::string::npos);
    EXPECT_NE(out.find("Covariance Matrix of the Estimates (converged estimates; robust: the sandwich V B V times"
                       " n/(n - 1)"),
              std::string::npos);
    EXPECT_NE(out.find("Correlation Matrix of the Estimates (robust)\n"), std::string::npos);
    expect_matrices_and_combinations(out, "titanicrobust", "95");
    const std::string pred = read_text(dir.file("pred.csv"));
    for (const auto& row : oracle("titanicrobust", "predict")) {
        const std::size_t at = pred.find("\"" + row.first + "\",");
        const std::size_t plain_at = pred.find("\n" + row.first + ",");
        ASSERT_TRUE(at != std::string::npos || plain_at != std::string::npos) << row.first;
        std::string line = at != std::string::npos ? pred.substr(at + row.first.size() + 3)
                                                   : pred.substr(plain_at + row.first.size() + 2);
        line = line.substr(0, line.find('\n'));
        for (char& c : line) c = c == ',' ? ' ' : c;
        expect_row(fields_of(line), row.second, {0, 1, 2}, "predict " + row.first);
    }

    TempDir rossi;
    const std::string r = run_fixture(rossi, "DAT=rossi.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\n"
                                             "COV=age,age^2,fin,prio;\nCAT=fin;\nCH=arrest;\nSTATS=Y;\nSE=robust;\n"
                                             "LEVEL=90;\nVCOV=Y;\nLINCOM=age + 60*age^2;\nLINCOM=fin=yes - prio;\n");
    const std::string rhead = "Coefficients (90% limits: estimate -+ 1.644854 Std. Err.; robust standard errors";
    for (const auto& coef : oracle("rossirobust", "coef"))
        expect_row(row_of(r, rhead, coef.first, 9), coef.second, {0, 1, 2, 3, 4, 5, -1, -1, -1}, coef.first);
    expect_matrices_and_combinations(r, "rossirobust", "90");
}

// SE=CLUSTER: the sandwich of the groups' score sums times G/(G - 1), as
// sandwich's vcovCL (HC0, clustered by the column, adjusted) gives it: on
// MASS's bacteria (visits clustered by the child, a text column named) and
// on the Titanic clustered by class (the column by number, not in the
// model), predictions too; on the numeric grades file by column 4 (two
// groups). The estimation table stays as it is.
TEST(Infer, ClusteredStandardErrorsAgreeWithSandwich)
{
    TempDir plain, dir;
    const std::string base = "DAT=bacteria.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=ID;\nCOV=trt,week;\n"
                             "CAT=trt;\nCH=y;\nSTATS=Y;\nVCOV=Y;\nLINCOM=trt=placebo - trt=drug+;\n";
    const std::string model = run_fixture(plain, base);
    const std::string out = run_fixture(dir, base + "SE=CLUSTER(id);\n");
    const std::size_t added = out.find("\n\n\nEvery number below");
    ASSERT_NE(added, std::string::npos);
    EXPECT_EQ(out.substr(0, added), model.substr(0, added));
    const std::string head = "Coefficients (95% limits: estimate -+ 1.959964 Std. Err.; standard errors clustered by"
                             " id: sandwich, times G/(G - 1))\n";
    const auto coefs = oracle("bacteriaid", "coef");
    ASSERT_EQ(coefs.size(), 4u);
    for (const auto& coef : coefs)
        expect_row(row_of(out, head, coef.first, 9), coef.second, {0, 1, 2, 3, 4, 5, -1, -1, -1}, coef.first);
    EXPECT_NE(out.find("B the sum over the 50 groups of the products of their score sums)\n"), std::string::npos);
    EXPECT_NE(out.find("Correlation Matrix of the Estimates (clustered)\n"), std::string::npos);
    expect_matrices_and_combinations(out, "bacteriaid", "95");

    TempDir titanic;
    const std::string t = run_fixture(titanic, "DAT=titanic.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=1;\n"
                                               "COV=sex*age;\nCAT=sex;\nCH=survived(yes);\nSTATS=Y;\nVCOV=Y;\n"
                                               "SE=CLUSTER(5);\nLINCOM=age + sex=male:age;\n"
                                               "LINCOM=sex=male + 40*age:sex=male;\n"
                                               "PREDICT=new-passengers.csv,pred.csv;\n");
    for (const auto& coef : oracle("titanicclass", "coef"))
        expect_row(row_of(t, "standard errors clustered by 5: sandwich", coef.first, 9), coef.second,
                   {0, 1, 2, 3, 4, 5, -1, -1, -1}, coef.first);
    expect_matrices_and_combinations(t, "titanicclass", "95");
    expect_predictions(read_text(titanic.file("pred.csv")), "titanicclass");
    // A numeric file: the column by number; a name is refused.
    TempDir grades;
    copy_folder(kExamples + "/grades", grades);
    const std::string numeric = "DAT=grades.dat;\nOUT=out.txt;\nSAV=save.txt;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3;\n"
                                "CH=5;\nSTATS=Y;\n";
    const std::string g = run_fixture(grades, numeric + "SE=CLUSTER(4);\n");
    for (const auto& coef : oracle("grades4", "coef"))
        expect_row(row_of(g, "standard errors clustered by 4: sandwich", coef.first, 9), coef.second,
                   {0, 1, 2, 3, 4, 5, -1, -1, -1}, coef.first);
    write_text(grades.file("prog.txt"), numeric + "SE=CLUSTER(psi);\n");
    const RunResult run = run_logit(grades, "prog.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find("SE=CLUSTER names the column \"psi\", but grades.dat is read without column names:"
                              " write the column's number\n"),
              std::string::npos)
        << run.screen;
}

// The blocks of AT in out against the oracle's effects of tag, block by
// block ("column=value"); the column's own effect is in none of them.
void expect_at_blocks(const std::string& out, const std::string& tag, const std::vector<std::string>& blocks)
{
    for (const std::string& block : blocks) {
        const std::string column = block.substr(0, block.find('=')), value = block.substr(block.find('=') + 1);
        const std::string head = "Average marginal effects (AME) at " + column + " = " + value +
                                 ": the mean over the rows, each with " + column + " set to " + value + "\n";
        const std::size_t at = out.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        const std::size_t end = out.find("\n\n\t", at + head.size() + 1);
        const std::string text = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_EQ(text.find("\n\t" + column + " "), std::string::npos) << block;
        EXPECT_EQ(text.find("\n\t" + column + "="), std::string::npos) << block;
        const auto effects = oracle(tag, block);
        ASSERT_FALSE(effects.empty());
        for (const auto& effect : effects)
            expect_row(row_of(text, head, effect.first, 6), effect.second, {0, 1, -1, -1, -1, -1},
                       block + " " + effect.first);
    }
}

// AT: the AMEs again with a column set to each of its values in every row
// (a category's levels, a number's values listed), R's by hand: on the
// Titanic (age in a product: row by row) and on the numeric grades file
// (derivatives of a fixed slope: from shared sums).
TEST(Infer, EffectsAtValuesAgreeWithR)
{
    TempDir dir;
    const std::string out = run_fixture(dir, std::string(kTitanic) + "MARGINS=Y;\nAT=passengerClass;\nAT=age(20, 40);\n");
    expect_at_blocks(out, "titanicat",
                     {"passengerClass=1st", "passengerClass=2nd", "passengerClass=3rd", "age=20", "age=40"});
    EXPECT_EQ(out.find("Average marginal effects (AME) at", out.find("age = 40:") + 1), std::string::npos);

    TempDir grades;
    copy_folder(kExamples + "/grades", grades);
    const std::string g = run_fixture(grades, "DAT=grades.dat;\nOUT=out.txt;\nSAV=save.txt;\nNRO=32;\nNCO=5;\nID=1;\n"
                                              "COV=2,3,4;\nCH=5;\nMARGINS=Y;\nAT=4(0,1);\n");
    expect_at_blocks(g, "gradesat", {"Col. No. 4=0", "Col. No. 4=1"});
}

// Firth's limits at LEVEL=80 on the grades data: where twice the fall of
// the penalised log-likelihood's profile reaches qchisq(0.8, 1) (R: brglm2's
// estimates, the profile by hand).
TEST(Infer, FirthLimitsAtTheLevelAgreeWithR)
{
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    const std::string out = run_fixture(dir, "DAT=grades.dat;\nOUT=out.txt;\nSAV=save.txt;\nNRO=32;\nNCO=5;\n"
                                             "ID=1;\nCOV=2,3,4;\nCH=5;\nFIRTH=Y;\nLEVEL=80;\n");
    const std::string head = "Firth's Penalised Fit (bias-reduced estimates; 80% limits and p-values by the penalised"
                             " likelihood ratio)\n";
    ASSERT_NE(out.find(head), std::string::npos);
    EXPECT_NE(out.find("Lower 80%    Upper 80%"), std::string::npos);
    const auto firth = oracle("grades80", "firth");
    ASSERT_EQ(firth.size(), 4u);
    for (const auto& row : firth)
        expect_row(row_of(out, head, row.first, 8), row.second, {0, 1, -1, 2, 3, -1, -1, -1}, "firth " + row.first);
}

// On a numeric file without terms, [c] is the covariate c's own regressor,
// the same test as c.
TEST(Infer, BracketOnANumericFileTestsTheColumn)
{
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    const std::string out = run_fixture(dir, "DAT=grades.dat;\nOUT=out.txt;\nSAV=save.txt;\nNRO=32;\nNCO=5;\n"
                                             "ID=1;\nCOV=2,3,4;\nCH=5;\nTEST=3;\nTEST=[3];\n");
    const std::size_t first = out.find("\n\t", out.find("\t  ----------"));
    ASSERT_NE(first, std::string::npos);
    const std::size_t second = out.find('\n', first + 1);
    const std::size_t end = out.find('\n', second + 1);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(out.substr(first + 1, second - first - 1), out.substr(second + 1, end - second - 1));
    EXPECT_NE(out.find("Col. No. 3\n"), std::string::npos);
}

namespace {

const std::string kWeight = kFixtures + "/weight";

// The lines of weight_oracle.txt of a kind, in order: name and numbers.
std::vector<std::pair<std::string, std::vector<double>>> weight_oracle(const std::string& kind)
{
    std::vector<std::pair<std::string, std::vector<double>>> lines;
    std::istringstream in(read_text(kWeight + "/weight_oracle.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kind + "\t", 0) != 0) continue;
        std::istringstream fields(line.substr(kind.size() + 1));
        std::string name, values;
        if (kind != "loglik") std::getline(fields, name, '\t');
        std::getline(fields, values);
        std::istringstream numbers(values);
        std::vector<double> v;
        for (double x; numbers >> x;) v.push_back(x);
        lines.emplace_back(name, v);
    }
    return lines;
}

// The output file from its iteration log on (the description of the data
// differs between a weighted file and its rows repeated), without the line
// that names the save file.
std::string after_description(const std::string& out)
{
    std::string text = out.substr(out.find("   Iteration   Log-likelihood"));
    const std::size_t note = text.find("Note: Predicted choice probabilities are saved in a file ");
    if (note != std::string::npos) text.erase(note, text.find('\n', note) - note);
    return text;
}

RunResult run_weight(const TempDir& dir, const std::string& prog)
{
    copy_folder(kWeight, dir);
    write_text(dir.file("prog.txt"), prog);
    return run_logit(dir, "prog.txt");
}

}  // namespace

// WEIGHT=col; on the Titanic's 32 cells of counts (8 of them empty): the
// estimates, standard errors and Z values of glm with weights = freq, the
// log-likelihood of the 2201 people, robust standard errors with each
// person a unit; every section after the description as the file of the
// 2201 people one row each gives it, and the save file one line per row
// used, each as that row's people have it.
TEST(Infer, FrequencyWeightsAgreeWithRAndWithTheRowsRepeated)
{
    const std::string model = "OUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=id;\nCOV=class,sex,age;\n"
                              "CAT=class(1st),sex(Male),age(Child);\nCH=survived(Yes);\nSTATS=Y;\nMARGINS=Y;\n"
                              "TEST=age;\nVCOV=Y;\nLINCOM=class=2nd - class=3rd;\n";
    TempDir weighted, people;
    const RunResult w = run_weight(weighted, "DAT=titanic_freq.csv;\nWEIGHT=freq;\n" + model);
    ASSERT_EQ(w.status, 0) << w.screen << w.errors;
    const RunResult e = run_weight(people, "DAT=titanic_people.csv;\n" + model);
    ASSERT_EQ(e.status, 0) << e.screen << e.errors;
    EXPECT_NE(w.screen.find("\tFrequency weights: freq\n"), std::string::npos);
    const std::string out = read_text(weighted.file("out.txt"));
    EXPECT_NE(out.find("\tAll 24 observations are used\n\tReference levels: class=1st, sex=Male, age=Child\n"
                       "\tRows left out for a weight of 0: 8\n"
                       "\tFrequency weights (freq): the 24 rows used stand for 2201 observations\n"),
              std::string::npos);
    EXPECT_EQ(after_description(out), after_description(read_text(people.file("out.txt"))));

    const auto coefs = weight_oracle("coef");
    const auto rows = table_rows(out, "Estimation Result", 3);
    ASSERT_EQ(rows.size(), coefs.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        expect_row({rows[i][1], rows[i][2], rows[i][3]}, coefs[i].second, {0, 1, 2}, rows[i][0]);
    const std::size_t ll = out.find("Log-likelihood: ");
    ASSERT_NE(ll, std::string::npos);
    expect_printed(out.substr(ll + 16, out.find('\n', ll) - ll - 16), weight_oracle("loglik").at(0).second.at(0),
                   "log-likelihood");

    // One save line per row used: the cells' IDs, each with its people's P.
    const std::string save = read_text(weighted.file("save.txt"));
    const std::string each = read_text(people.file("save.txt"));
    EXPECT_EQ(std::count(save.begin(), save.end(), '\n'), 24);
    std::istringstream lines(save);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(("\n" + each).find("\n" + line + "\n"), std::string::npos) << line;

    // Robust standard errors: each of a row's copies is a unit.
    TempDir robust;
    const RunResult r = run_weight(robust, "DAT=titanic_freq.csv;\nWEIGHT=freq;\n" + model + "SE=ROBUST;\n");
    ASSERT_EQ(r.status, 0) << r.screen << r.errors;
    const std::string rout = read_text(robust.file("out.txt"));
    const std::string head = "Coefficients (95% limits: estimate -+ 1.959964 Std. Err.; robust standard errors";
    for (std::size_t i = 0; i < rows.size(); ++i)
        expect_row(row_of(rout, head, rows[i][0], 9), coefs[i].second, {0, 3, -1, -1, -1, -1, -1, -1, -1},
                   "robust " + rows[i][0]);
}

// A numeric file: rows with weights give what the rows repeated give, with
// weights above 1 and with weights of 0 and 1 only (the rows kept in place).
TEST(Infer, FrequencyWeightsOnANumericFile)
{
    const double x[] = {0.5, 1.2, 3.3, 2.0, 2.2, 3.1, 0.7, 2.9, 1.5, 1.1, 2.6, 0.4};
    const int y[] = {0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1};
    const struct {
        int weights[12];
        const char* notes;
        int used;
    } cases[] = {
        {{1, 3, 0, 2, 1, 1, 4, 2, 1, 1, 2, 1},
         "\tRows left out for a weight of 0: 1\n\tFrequency weights (4): the 11 rows used stand for 19 observations\n",
         11},
        {{1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1},
         "\tRows left out for a weight of 0: 2\n\tFrequency weights (4): the 10 rows used stand for 10 observations\n",
         10},
    };
    for (const auto& c : cases) {
        std::string weighted, repeated;
        int n = 0;
        for (int k = 0; k < 12; ++k) {
            char line[64];
            std::snprintf(line, sizeof line, "%d %g %d %d\n", k + 1, x[k], y[k], c.weights[k]);
            weighted += line;
            for (int copy = 0; copy < c.weights[k]; ++copy, ++n) repeated += line;
        }
        TempDir dir;
        write_text(dir.file("w.dat"), weighted);
        write_text(dir.file("r.dat"), repeated);
        const std::string model = "OUT=out.txt;\nSAV=save.txt;\nNCO=4;\nID=1;\nCOV=2;\nCH=3;\nSTATS=Y;\n";
        write_text(dir.file("w.txt"), "DAT=w.dat;\nNRO=12;\nWEIGHT=4;\n" + model);
        write_text(dir.file("r.txt"), "DAT=r.dat;\nNRO=" + std::to_string(n) + ";\n" + model);
        const RunResult w = run_logit(dir, "w.txt");
        ASSERT_EQ(w.status, 0) << w.screen << w.errors;
        const std::string wout = read_text(dir.file("out.txt"));
        EXPECT_NE(wout.find(c.notes), std::string::npos) << wout;
        const std::string wsave = read_text(dir.file("save.txt"));
        const RunResult r = run_logit(dir, "r.txt");
        ASSERT_EQ(r.status, 0) << r.screen << r.errors;
        EXPECT_EQ(after_description(wout), after_description(read_text(dir.file("out.txt"))));
        EXPECT_EQ(std::count(wsave.begin(), wsave.end(), '\n'), c.used);
        // Each save line is its row's, as the rows repeated give it.
        const std::string rsave = "\n" + read_text(dir.file("save.txt"));
        std::istringstream lines(wsave);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(rsave.find("\n" + line + "\n"), std::string::npos) << line;
    }
}

// The stops of WEIGHT, each with its line.
TEST(Infer, FrequencyWeightsRefused)
{
    const std::string model = "OUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=id;\nCOV=x;\nCH=y;\n";
    const struct {
        std::string data, extra, message;
    } cases[] = {
        {"id,x,y,w\n1,1,0,2\n2,2,1,2.5\n3,3,0,1\n", "WEIGHT=w;\n",
         "WEIGHT in line 3 of d.csv is 2.5: a frequency weight is a whole number, 0 or more\n"},
        {"id,x,y,w\n1,1,0,-1\n2,2,1,2\n3,3,0,1\n", "WEIGHT=w;\n",
         "WEIGHT in line 2 of d.csv is -1: a frequency weight is a whole number, 0 or more\n"},
        {"id,x,y,w\n1,1,0,1\n2,2,1,two\n3,3,0,1\n", "WEIGHT=w;\n",
         "WEIGHT in line 3 of d.csv is two: a frequency weight is a whole number, 0 or more\n"},
        {"id,x,y,w\n1,1,0,0\n2,2,1,0\n3,3,0,0\n", "WEIGHT=w;\n", "WEIGHT: every row used has a weight of 0\n"},
        {"id,x,y,w\n1,1,0,1\n2,2,1,1\n3,3,0,1\n", "WEIGHT=;\n",
         "WEIGHT names no column: write WEIGHT=col; with a column's number or name\n"},
        {"id,x,y,w\n1,1,0,1\n2,2,1,1\n3,3,0,1\n", "WEIGHT=w;\nDIAG=d.txt;\n",
         "WEIGHT and DIAG cannot be used together: the diagnostics are made per observation, and a weighted row"
         " stands for several\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_text(dir.file("d.csv"), c.data);
        write_text(dir.file("prog.txt"), "DAT=d.csv;\n" + model + c.extra);
        const RunResult run = run_logit(dir, "prog.txt");
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    }
}
