// The cut-off of the classification (CUT=c, CUT=BEST) and the numbers that
// never print as zero: the statement, its echo and its stops; the line after
// the classification table; the counts of the hand-worked fixtures; the
// number texts of the statistics section and the tables that widen to fit;
// the warnings on coefficients that the estimation table shows as 0.00000.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/classes.h"
#include "driver/driver.h"
#include "driver/memory.h"
#include "driver/numbers.h"
#include "driver/warnings.h"
#include "driver_test_support.h"
#include "test_support.h"

namespace {

const char kOverall[] = "\tOverall percentage                             ";

// The line after the classification table's last line ("" when the next
// line is the blank one before the note on the save file).
std::string line_after_table(const std::string& out)
{
    const std::size_t at = out.find('\n', out.find(kOverall));
    const std::size_t end = out.find('\n', at + 1);
    return out.substr(at + 1, end - at - 1);
}

// ------------------------------------------------------------ the statement

// CUT is recognised by "CUT" or "cut"; its value is a number from 0 to 1
// (blanks around it allowed) or BEST/best; it is echoed where it stands, and
// the classification table gains the line of the cut-off used. CUT=0.5
// gives the default table. Mixed case is skipped as any unknown line is.
TEST(Cutoffs, StatementValuesEchoAndLine)
{
    struct Case {
        const char* lines;
        const char* echo;   // "" for none
        const char* line;   // the line after the table, "" for none
        const char* table;  // the table's counts, "c11 c12 c21 c22"
    };
    const Case cases[] = {
        {"CUT=0.5;\n", "\tCut-off: P > 0.5 predicts 1\n", "\tCut-off used: P > 0.5 predicts 1 (CUT=0.5)", "18 3 3 8"},
        {"cut= 0.25 ;\n", "\tCut-off: P > 0.25 predicts 1\n", "\tCut-off used: P > 0.25 predicts 1 (CUT=0.25)",
         "15 6 2 9"},
        {"CUT=1;\n", "\tCut-off: P > 1 predicts 1\n", "\tCut-off used: P > 1 predicts 1 (CUT=1)", "21 0 11 0"},
        {"CUT=0;\n", "\tCut-off: P > 0 predicts 1\n", "\tCut-off used: P > 0 predicts 1 (CUT=0)", "0 21 0 11"},
        {"CUT=0.3;\nCUT=0.5;\n", "\tCut-off: P > 0.3 predicts 1\n\tCut-off: P > 0.5 predicts 1\n",
         "\tCut-off used: P > 0.5 predicts 1 (CUT=0.5)", "18 3 3 8"},
        {"Cut=0.3;\n", "", "", "18 3 3 8"},
    };
    const std::string base_screen = read_text(kFixtures + "/grades/expected.screen");
    const std::string base_out = read_text(kFixtures + "/grades/expected.out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string out = run_grades_echoing(c.lines, base_screen, c.echo);
        EXPECT_EQ(line_after_table(out), c.line);
        int c11 = -1, c12 = -1, c21 = -1, c22 = -1;
        std::sscanf(out.c_str() + out.find("\t   0         |"), "\t   0         | %d %d", &c11, &c12);
        std::sscanf(out.c_str() + out.find("\t   1         |"), "\t   1         | %d %d", &c21, &c22);
        EXPECT_EQ(std::to_string(c11) + " " + std::to_string(c12) + " " + std::to_string(c21) + " " +
                      std::to_string(c22),
                  c.table);
        // Apart from the line, everything is as without the statement at the same cut-off.
        if (std::string(c.table) == "18 3 3 8") {
            std::string without = out;
            if (*c.line != '\0') without.erase(without.find(c.line), std::string(c.line).size() + 1);
            EXPECT_EQ(without, base_out);
        }
    }
}

// The stops of a CUT value that does not read, before the output file is
// touched.
TEST(Cutoffs, ValuesThatDoNotRead)
{
    const char* values[] = {"1.5", "-0.1", "Best", "", "0.3x", "nan", "inf", ".", "0.3 0.4"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        TempDir dir;
        copy_fixture("grades", dir);
        write_text(dir.file("grades.prg"), grades_program(std::string("CUT=") + value + ";\n"));
        write_text(dir.file("grades.out"), "report of an earlier run\n");
        const RunResult run = run_logit(dir, "grades.prg");
        EXPECT_EQ(run.status, 1);
        const std::string message =
            std::string("Bad value for CUT: ") + value + " (a number from 0 to 1, or BEST)\n";
        ASSERT_GE(run.screen.size(), message.size());
        EXPECT_EQ(run.screen.substr(run.screen.size() - message.size()), message);
        EXPECT_EQ(read_text(dir.file("grades.out")), "report of an earlier run\n");
    }
    TempDir dir;
    copy_fixture("grades", dir);
    write_text(dir.file("grades.prg"), grades_program("CUT;\n"));
    const RunResult run = run_logit(dir, "grades.prg");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find("No \"=\" in the CUT statement\n"), std::string::npos);
}

// CUT=BEST, worked by hand on the grades save file sorted by P (11 rows of
// choice 1, 21 of choice 0). Walking up the distinct P, sensitivity +
// specificity - 1 after each row is .5238 (P 0.0614, the 11 lowest rows all
// of choice 0), then .4329 .4805 .5281 .5758 .4848 .5325 .5801 .6277, .6753
// at 0.3610 (row 15: 9 of 11 rows of choice 1 above it, 18 of 21 of choice
// 0 not), then .5844 .6320 .5411 .5887 and less: the cut-off is row 15's P,
// and the table 18 3 / 2 9 (at 0.25 it is 15 6 / 2 9: 15 rows above, rows
// 32 and 14 of choice 1 below). The next larger P is above 0.4, so 0.4 is
// the printed cut-off. Without rows of both choices the cut-off stays 0.5
// and the line says why.
TEST(Cutoffs, BestFoundAndNotFound)
{
    TempDir dir;
    copy_fixture("grades", dir);
    write_text(dir.file("grades.prg"), grades_program("CUT=BEST;\n"));
    RunResult run = run_logit(dir, "grades.prg");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find("\tCut-off: BEST (the fitted P with the largest sensitivity + specificity - 1)\n"),
              std::string::npos);
    std::string out = read_text(dir.file("grades.out"));
    EXPECT_NE(out.find("\t   0         |      18             3           85.71\n"
                       "\t   1         |      2             9           81.82\n"),
              std::string::npos);
    EXPECT_EQ(line_after_table(out), "\tCut-off used: P > 0.4 predicts 1 (CUT=BEST: the largest sensitivity +"
                                     " specificity - 1 = 0.8182 + 0.8571 - 1 is at the fitted P 0.36099, the"
                                     " smallest such P on a tie; 0.4 is the shortest decimal from that P up to the"
                                     " next larger fitted P, so CUT=0.4 gives this table)");
    EXPECT_NE(read_text(dir.file("grades.sav")).find("\n15\t0.3610\n"), std::string::npos);  // row 15's P

    TempDir empty;
    copy_folder(kFixtures + "/stats/emptyclass", empty);
    write_text(empty.file("emptyclass.prg"), read_text(empty.file("emptyclass.prg")) + "CUT=best;\n");
    run = run_logit(empty, "emptyclass.prg");
    EXPECT_EQ(run.status, 0);
    out = read_text(empty.file("empty.out"));
    EXPECT_EQ(line_after_table(out), "\tCut-off used: P > 0.5 predicts 1 (CUT=BEST needs rows of both choices, and"
                                     " probabilities that are numbers)");
    EXPECT_NE(out.find("Classification Measures (cut-off 0.5; sensitivity to accuracy restate the classification"
                       " table, at the final coefficients)"), std::string::npos);
}

// The cut-off CUT=BEST prints, typed back as CUT=, gives the same
// classification table, on the grades, a fixture of 8 rows, the Titanic
// passengers and the released prisoners of the recidivism study.
TEST(Cutoffs, BestTypedBackGivesTheSameTable)
{
    struct Case {
        const char* folder;  // under the fixtures, or the examples with "examples/"
        const char* program;
        const char* out;
        const char* printed;  // the cut-off CUT=BEST prints
    };
    const Case cases[] = {
        {"grades", "grades.prg", "grades.out", "0.4"},
        {"stats/best", "best.prg", "best.out", "0.3"},
        {"examples/titanic", "titanic-course.prg", "titanic-course.out", "0.4"},
        {"point", "rossi.prg", "rossi.out", "0.237"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TempDir dir;
        const std::string folder = c.folder;
        if (folder.compare(0, 9, "examples/") == 0) copy_folder(kExamples + "/" + folder.substr(9), dir);
        else copy_fixture(folder, dir);
        std::string program = folder == "grades" ? grades_program("") : read_text(dir.file(c.program));
        for (const char* old : {"CUT=BEST;\n", "cut=best;\n"}) {
            const std::size_t at = program.find(old);
            if (at != std::string::npos) program.erase(at, std::strlen(old));
        }
        write_text(dir.file(c.program), program + "CUT=BEST;\n");
        ASSERT_EQ(run_logit(dir, c.program).status, 0);
        std::string out = read_text(dir.file(c.out));
        const std::string best = out.substr(out.find("Classification Table"), out.find(kOverall) -
                                            out.find("Classification Table"));
        const std::string line = line_after_table(out);
        const std::string head = "\tCut-off used: P > ";
        ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
        const std::string printed = line.substr(head.size(), line.find(' ', head.size()) - head.size());
        EXPECT_EQ(printed, c.printed);
        write_text(dir.file(c.program), program + "CUT=" + printed + ";\n");
        ASSERT_EQ(run_logit(dir, c.program).status, 0);
        out = read_text(dir.file(c.out));
        EXPECT_EQ(out.substr(out.find("Classification Table"), out.find(kOverall) - out.find("Classification Table")),
                  best);
        EXPECT_EQ(line_after_table(out), "\tCut-off used: P > " + printed + " predicts 1 (CUT=" + printed + ")");
    }
}

// The printed cut-off of CUT=BEST is the decimal with the fewest places at
// or above the chosen P and below the next larger fitted P (at most 1
// above the largest), on probabilities made by hand.
TEST(Cutoffs, BestPrintsTheShortestDecimal)
{
    struct Case {
        std::vector<double> P;
        std::vector<int> y;
        const char* text;
    };
    const Case cases[] = {
        {{0.1, 0.2, 0.36099, 0.36101, 0.9}, {0, 0, 0, 1, 1}, "0.361"},        // between close neighbours
        {{0.1, 0.2, 0.36099, 0.7, 0.9}, {0, 0, 0, 1, 1}, "0.4"},              // one place
        {{0.1, 0.9}, {1, 0}, "1"},                                            // the largest P: up to 1
        {{0.0, 0.5}, {0, 1}, "0"},                                            // at 0 itself
        {{0.2500000000001, 0.2500000000002, 0.5}, {0, 1, 1}, "0.2500000000001"},  // thirteen places
        {{0.123, 0.2, 0.5}, {0, 1, 1}, "0.13"},
    };
    for (const Case& c : cases) {
        const int m = static_cast<int>(c.P.size());
        SCOPED_TRACE(c.text);
        DMatrix X = MATRIX(1, m, 1, 3);
        Observations o;
        o.X = X;
        o.m = m;
        o.p = 1;
        Fit fit;
        fit_make(&fit, m, 1);
        fit.n1 = 0;
        for (int k = 1; k <= m; ++k) {
            X[k][1] = k;
            X[k][2] = 1.0;
            X[k][3] = c.y[static_cast<std::size_t>(k - 1)];
            fit.prob[k] = c.P[static_cast<std::size_t>(k - 1)];
            fit.n1 += c.y[static_cast<std::size_t>(k - 1)];
        }
        fit.n0 = m - fit.n1;
        fit_classify_best(&o, &fit);
        EXPECT_TRUE(fit.cut_best);
        EXPECT_EQ(fit.cut_text, c.text);
        EXPECT_EQ(fit.cut, std::strtod(c.text, nullptr));
        RELEASE_FIT(&fit);
        FREE_MATRIX(X, 1, m, 1, 3);
    }
}

// The hand-worked fixtures of the statistics tests, read back: CUT=0.3 on
// 10 rows, and the Hosmer-Lemeshow test there: the type 7 deciles of 10
// distinct P fall between neighbours (index 1 + 0.9 i), so each group holds
// one row and the chi-square is sum (y - P)^2 / (P (1 - P)) over the rows,
// 2 (0.0476 + 0.0936 + 0.1841 + 2.7594 + 0.7129) = 7.5952 from the save
// file's four decimals; the test is made at the converged point, a little
// beyond the save file's, where it is 7.59575 (stats/check.R holds it to R).
TEST(Cutoffs, HandWorkedFixtures)
{
    TempDir dir;
    copy_folder(kFixtures + "/stats/cut", dir);
    ASSERT_EQ(run_logit(dir, "cut.prg").status, 0);
    const std::string out = read_text(dir.file("cut.out"));
    EXPECT_NE(out.find("\t   0         |      3             2           60.00\n"
                       "\t   1         |      1             4           80.00\n"),
              std::string::npos);
    EXPECT_NE(out.find("\t0.3 (used)      0.8000      0.6000   0.7000       0.5000\n"), std::string::npos);
    const std::size_t at = out.find("\tChi-square: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::strtod(out.c_str() + at + 13, nullptr), 7.5952, 1e-3);
    EXPECT_NE(out.find("\tDegrees of freedom: 8\n"), std::string::npos);
}

// ------------------------------------------------------------ numbers

// Six significant digits, never 0 for a value that is not 0; odds ratios
// with the digits that tell them from 1.
TEST(Cutoffs, NumberTexts)
{
    struct Case {
        double v;
        const char* g6;
        const char* odds;
    };
    const Case cases[] = {
        {-2.97236e-06, "-2.97236e-06", "-2.97236e-06"},
        {1.0, "1", "1"},
        {std::exp(2.82564e-06), "1", "1.000003"},
        {std::exp(-1e-7), "1", "0.9999999"},
        {1.0 + 1e-12, "1", "1.000000000001"},
        {1.0 + std::ldexp(1.0, -52), "1", "1.0000000000000002"},
        {16.87174, "16.8717", "16.8717"},
        {0.0349004, "0.0349004", "0.0349004"},
        {1e300 * 1e10, "inf", "inf"},
        {NAN, "nan", "nan"},
        {-NAN, "nan", "nan"},
        {0.0, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g6);
        EXPECT_STREQ(number_g6(c.v).s, c.g6);
        EXPECT_STREQ(number_odds(c.v).s, c.odds);
    }
}

// A table's columns widen to their widest cell, the heading included.
TEST(Cutoffs, TableColumnsWiden)
{
    TempDir dir;
    const std::string path = dir.file("table.txt");
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    number_table(out, {{"Name", "Value"}, {"----", "-----"}, {"a", "1"}, {"longer name", "-2.97236e-06"}}, {6, 8});
    std::fclose(out);
    EXPECT_EQ(read_text(path), "\tName               Value\n"
                               "\t----               -----\n"
                               "\ta                      1\n"
                               "\tlonger name -2.97236e-06\n");
}

// The warning lines of coefficients that the estimation table shows as
// 0.00000 or -0.00000: estimate, standard deviation or both; the intercept
// is not told to rescale a column; 0 itself and 0.000005 (shown 0.00001)
// are not warned about.
TEST(Cutoffs, WarningsOnCoefficientsShownAsZero)
{
    IVector cov = IVECTOR(1, 4);
    for (int j = 1; j <= 4; ++j) cov[j] = j + 1;
    RunSettings s;
    s.cov = cov;
    s.n_cov = 4;
    s.intercept = 1;
    Fit fit;
    fit_make(&fit, 1, 5);
    const double b[] = {0, -4e-6, 2.5e-6, 0.0, 5e-6, 1.0};
    const double sd[] = {0, 0.5, 1e-6, 1.0, 1.0, 2e-7};
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) fit.V_rep[i][j] = i == j ? sd[i] * sd[i] : 0.0;
    for (int i = 1; i <= 5; ++i) fit.b_rep[i] = b[i];
    Observations o;  // no names: regressors are named by their columns
    EXPECT_EQ(fit_digit_warnings(&o, &fit, &s),
              "Warning: the estimation table shows the estimate of Intercept as -0.00000, but it is -4e-06; STATS=Y;"
              " prints 6 significant digits in the statistics section\n"
              "Warning: the estimation table shows the estimate and the standard deviation of Col. No. 2 as 0.00000"
              " and 0.00000, but they are 2.5e-06 and 1e-06; STATS=Y; prints 6 significant digits in the"
              " statistics section, or divide the column by a power of ten (its coefficient grows by the same"
              " factor)\n"
              "Warning: the estimation table shows the standard deviation of Col. No. 5 as 0.00000, but it is"
              " 2e-07; STATS=Y; prints 6 significant digits in the statistics section, or divide the column by a"
              " power of ten (its coefficient grows by the same factor)\n");
    RELEASE_FIT(&fit);
    FREE_IVECTOR(cov, 1, 4);
}

// The scaled grades fixture end to end: standard error carries the
// warnings (GPA times 10^6: estimate 2.82564 / 10^6 and sd 1.26279 / 10^6;
// TUCE times 25,000: 0.0951259 / 25,000), and the statistics section
// repeats them.
TEST(Cutoffs, ScaledColumnsWarnEndToEnd)
{
    TempDir dir;
    copy_folder(kFixtures + "/stats/scaled", dir);
    const RunResult run = run_logit(dir, "scaled.prg");
    EXPECT_EQ(run.status, 0);
    const std::string first =
        "Warning: the estimation table shows the estimate and the standard deviation of Col. No. 2 as 0.00000 and"
        " 0.00000, but they are 2.82564e-06 and 1.26279e-06; STATS=Y; prints 6 significant digits in the"
        " statistics section, or divide the column by a power of ten (its coefficient grows by the same factor)\n";
    const std::string second =
        "Warning: the estimation table shows the estimate of Col. No. 3 as 0.00000, but it is 3.80504e-06; STATS=Y;"
        " prints 6 significant digits in the statistics section, or divide the column by a power of ten (its"
        " coefficient grows by the same factor)\n";
    EXPECT_EQ(run.errors, first + second);
    const std::string out = read_text(dir.file("scaled.out"));
    EXPECT_NE(out.find("\n\n\nWarnings\n\n\t" + first + "\t" + second), std::string::npos);
}

}  // namespace
