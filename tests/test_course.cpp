// The course sections: marginal effects (MARGINS=Y), likelihood-ratio tests
// (TEST=...) and the prediction file (PREDICT=DATA,FILE). The numbers are
// R's (tests/data/driver/course/course_oracle.R, its output kept in
// course_oracle.txt): effects and delta-method standard errors by central
// differences from glm's coefficients and covariance at the maximum of the
// likelihood (the converged point of the added sections), likelihood-ratio
// statistics of anova, predictions of predict. Also the
// statements' echo, the order of the sections, every new message, and the
// refits on a view of the observations.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/course.h"
#include "driver/estimate.h"
#include "driver_test_support.h"
#include "test_support.h"

namespace {

const std::string kCourse = kFixtures + "/course";

// A program file for a data set of 32 rows x 5 columns (ID, three
// covariates in columns 2..4, choice in column 5) and further statements.
std::string program(const std::string& data, const std::string& extra)
{
    return "DAT=" + data + ";\nOUT=out.txt;\nSAV=save.txt;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\nINT=Y;\n"
           "SEL=All;\n" + extra;
}

// A folder with the grades data, the course fixtures and prog.txt.
void set_up(const TempDir& dir, const std::string& text)
{
    copy_folder(kExamples + "/grades", dir);
    copy_folder(kCourse, dir);
    write_text(dir.file("prog.txt"), text);
}

// The numbers of the row of name in the block that follows heading: the
// line's last six fields; the change field is what stands between them and
// the name.
std::vector<double> row_numbers(const std::string& text, const std::string& heading, const std::string& name,
                                std::string* change)
{
    const std::size_t block = text.find(heading);
    const std::size_t at = block == std::string::npos ? block : text.find("\t" + name + " ", block);
    if (at == std::string::npos) return {};
    const std::string line = text.substr(at + 1 + name.size(), text.find('\n', at) - at - 1 - name.size());
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    if (fields.size() < 6) return {};
    change->clear();
    for (std::size_t k = 0; k + 6 < fields.size(); ++k) *change += (k > 0 ? " " : "") + fields[k];
    std::vector<double> numbers;
    for (std::size_t k = fields.size() - 6; k < fields.size(); ++k) numbers.push_back(std::strtod(fields[k].c_str(), nullptr));
    return numbers;
}

struct MarginCase {
    const char* data;
    const char* name;
    bool binary;
    double ame, ame_se, mem, mem_se;
};

// R's values at the maximum of the likelihood (course_oracle.txt, "glm"),
// the converged point of the added sections.
const MarginCase kMargins[] = {
    {"grades.dat", "Col. No. 2", false, 0.3625808276, 0.1094411365, 0.5338588129, 0.2370382693},
    {"grades.dat", "Col. No. 3", false, 0.01220841095, 0.0177941563, 0.01797548938, 0.0262368804},
    {"grades.dat", "Col. No. 4", true, 0.3575151636, 0.142003391, 0.4564984053, 0.1810537144},
    {"mtcars.dat", "Col. No. 2", false, 0.04015686672, 0.02692988465, 0.09675618658, 0.08361898463},
    {"mtcars.dat", "Col. No. 3", false, -0.2806499117, 0.2631401045, -0.676213489, 0.6166221817},
    {"mtcars.dat", "Col. No. 4", true, -0.3330392493, 0.08630225423, -0.7702033913, 0.1986885485},
};

void expect_effect(const std::vector<double>& row, double effect, double se)
{
    const double z = 1.959963984540054;
    ASSERT_EQ(row.size(), 6u);
    EXPECT_NEAR(row[0], effect, 1e-5 * std::fabs(effect));
    EXPECT_NEAR(row[1], se, 1e-5 * se);
    EXPECT_NEAR(row[2], effect / se, 1e-5 * std::fabs(effect / se));
    EXPECT_NEAR(row[3], std::erfc(std::fabs(effect / se) / std::sqrt(2.0)), 5.001e-5);  // four decimals
    EXPECT_NEAR(row[4], effect - z * se, 1e-5 * (std::fabs(effect) + z * se));
    EXPECT_NEAR(row[5], effect + z * se, 1e-5 * (std::fabs(effect) + z * se));
}

}  // namespace

TEST(Course, MarginsAgreeWithR)
{
    for (const MarginCase& c : kMargins) {
        SCOPED_TRACE(std::string(c.data) + " " + c.name);
        TempDir dir;
        set_up(dir, program(c.data, "MARGINS=Y;\n"));
        ASSERT_EQ(run_logit(dir, "prog.txt").status, 0);
        const std::string text = read_text(dir.file("out.txt"));
        std::string change;
        expect_effect(row_numbers(text, "Average marginal effects", c.name, &change), c.ame, c.ame_se);
        EXPECT_EQ(change, c.binary ? "0 to 1" : "derivative");
        expect_effect(row_numbers(text, "Marginal effects at the means", c.name, &change), c.mem, c.mem_se);
        EXPECT_EQ(change, c.binary ? "0 to 1" : "derivative");
    }
}

// A p-value below the smallest double is shown as below 0.0001, as every
// p-value of the added sections, not as 0: the grades repeated 2,000 times
// give GPA a Z near 48.
TEST(Course, PValuesBeyondTheDoublesAreNotZero)
{
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    const std::string grades = read_text(dir.file("grades.dat"));
    std::string many;
    for (int r = 0; r < 2000; ++r) many += grades;
    write_text(dir.file("many.dat"), many);
    write_text(dir.file("prog.txt"), "DAT=many.dat;\nOUT=out.txt;\nSAV=save.txt;\nNRO=64000;\nNCO=5;\nID=1;\n"
                                     "COV=2,3,4;\nCH=5;\nINT=Y;\nSEL=All;\nMARGINS=Y;\n");
    ASSERT_EQ(run_logit(dir, "prog.txt").status, 0);
    const std::string text = read_text(dir.file("out.txt"));
    const std::size_t row = text.find("\tCol. No. 2 ", text.find("Average marginal effects"));
    ASSERT_NE(row, std::string::npos);
    const std::string line = text.substr(row, text.find('\n', row) - row);
    EXPECT_NE(line.find("      <0.0001 "), std::string::npos) << line;
}

// A data file read as a table, with a product, a power and two categories:
// the effects of age through sex*age and age^2 and of each category level,
// and the predictions of named rows, against R's formula machinery
// (course/table_oracle.R, its output kept in table_oracle.txt).
TEST(Course, TableMarginsAndPredictionsAgreeWithR)
{
    TempDir dir;
    copy_folder(kCourse, dir);
    write_text(dir.file("titanic.csv"), read_text(kFixtures + "/../csv/titanic.csv"));
    write_text(dir.file("prog.txt"), "DAT=titanic.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=1;\n"
                                     "COV=sex*age,age^2,passengerClass;\nCAT=sex,passengerClass;\nCH=survived(yes);\n"
                                     "MARGINS=Y;\nPREDICT=titanic-new.csv,p.csv;\n");
    const RunResult run = run_logit(dir, "prog.txt");
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string text = read_text(dir.file("out.txt"));
    struct Effect {
        const char* name;
        const char* change;
        double ame, ame_se, mem, mem_se;
    };
    const Effect effects[] = {
        {"sex=male", "from female", -0.4915080428, 0.02772779952, -0.5694988124, 0.03036088917},
        {"age", "derivative", -0.005516916276, 0.0009352748713, -0.00850414455, 0.001503800607},
        {"passengerClass=2nd", "from 1st", -0.2276923913, 0.0373551374, -0.3285558594, 0.05307684078},
        {"passengerClass=3rd", "from 1st", -0.3789737486, 0.03442138801, -0.5220081026, 0.04453613744},
    };
    for (const Effect& e : effects) {
        SCOPED_TRACE(e.name);
        std::string change;
        expect_effect(row_numbers(text, "Average marginal effects", e.name, &change), e.ame, e.ame_se);
        EXPECT_EQ(change, e.change);
        expect_effect(row_numbers(text, "Marginal effects at the means", e.name, &change), e.mem, e.mem_se);
        EXPECT_EQ(change, e.change);
    }
    EXPECT_NE(text.find("\t(each number covariate at its mean, each category at the shares of its levels, and the"
                        " terms made of these)\n"),
              std::string::npos);
    // The IDs as written, quoted where they hold a comma or a quote.
    const std::string predictions = read_text(dir.file("p.csv"));
    const char* lines[] = {"id,p,lower,upper",
                           "\"Smith, Mr. John\",0.0806831,0.059247,0.108976",
                           "Rose,0.934375,0.895543,0.959425",
                           "Jack,NA,NA,NA",
                           "\"Q \"\"quoted\"\"\",NA,NA,NA",
                           "Child,0.821334,0.717346,0.892784",
                           "Old,0.169365,0.0706633,0.353493"};
    std::string expected;
    for (const char* line : lines) expected += std::string(line) + "\n";
    EXPECT_EQ(predictions, expected);
    EXPECT_EQ(run.errors, "Note: rows of titanic-new.csv with a missing cell or a value that is not a finite number in"
                          " a covariate: 1; their predictions are NA\n"
                          "Note: rows of titanic-new.csv with a category level the fit has not seen: 1 (the first:"
                          " sex=unknown in line 5); their predictions are NA\n");
}

// A 0/1 column inside a product (grades: GPA*PSI + TUCE^2): PSI's change
// from 0 to 1 and GPA's derivative go through GPA:PSI, TUCE's through
// TUCE^2 (course/table_oracle.R).
TEST(Course, TableMarginsThroughProductsAgreeWithR)
{
    TempDir dir;
    write_text(dir.file("grades.csv"), read_text(kFixtures + "/../csv/grades_semicolon.csv"));
    write_text(dir.file("prog.txt"), "DAT=grades.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=ID;\n"
                                     "COV=GPA*PSI,TUCE^2;\nCH=GRADE;\nMARGINS=Y;\n");
    ASSERT_EQ(run_logit(dir, "prog.txt").status, 0);
    const std::string text = read_text(dir.file("out.txt"));
    struct Effect {
        const char* name;
        bool binary;
        double ame, ame_se, mem, mem_se;
    };
    const Effect effects[] = {
        {"GPA", false, 0.3470351604, 0.1025840315, 0.5309786618, 0.2425651237},
        {"TUCE", false, 0.0107944275, 0.01872333367, 0.01179802173, 0.02074685823},
        {"PSI", true, 0.3641258339, 0.1443955553, 0.5099369124, 0.1622855409},
    };
    for (const Effect& e : effects) {
        SCOPED_TRACE(e.name);
        std::string change;
        expect_effect(row_numbers(text, "Average marginal effects", e.name, &change), e.ame, e.ame_se);
        EXPECT_EQ(change, e.binary ? "0 to 1" : "derivative");
        expect_effect(row_numbers(text, "Marginal effects at the means", e.name, &change), e.mem, e.mem_se);
        EXPECT_EQ(change, e.binary ? "0 to 1" : "derivative");
    }
    EXPECT_NE(text.find("\t(each covariate at its mean, and the terms made of these)\n"), std::string::npos);
}

// The refusals of a file of rows to predict that is not laid out like a
// table data file: each names the file, and the column or the cell.
TEST(Course, TablePredictionRefusals)
{
    struct Case {
        const char* rows;     // the file of rows to predict
        const char* message;  // the end of the screen
        bool report_kept;     // found after the fit, when the file is read whole
    };
    const Case cases[] = {
        {"\"name\",\"sex\",\"passengerClass\"\n\"A\",\"male\",\"1st\"\n",
         "Covariate names the column \"age\", which rows.csv does not have; did you mean name? Its columns: name, sex,"
         " passengerClass\n", false},
        {"\"name\",\"sex\",\"age\",\"passengerClass\"\n\"A\",\"male\",\"old\",\"1st\"\n",
         "Line 2 of rows.csv, age (column 3): \"old\" is text, not a number\n", false},
        {"\"name\",\"sex\",\"age\",\"passengerClass\"\n\"A\",\"male\",30,\"1st\"\n\"B\",\"male\",\"old\",\"1st\"\n",
         "Line 3 of rows.csv, age (column 3): \"old\" is text, not a number\n", true},
        {"\"name\",\"sex\",\"age\"\n\"A\",\"male\",30,\"1st\"\n",
         "Line 2 of rows.csv holds 4 cells, where line 1 holds 3.\n", false},
        {"\"name\",\"sex\",\"age\",\"passengerClass\"\n\"A\",\"male\",30,\"1st\"\n\"B\",\"male\",30\n",
         "Line 3 of rows.csv holds 3 cells, where line 1 holds 4.\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        TempDir dir;
        write_text(dir.file("titanic.csv"), read_text(kFixtures + "/../csv/titanic.csv"));
        write_text(dir.file("rows.csv"), c.rows);
        write_text(dir.file("prog.txt"), "DAT=titanic.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nID=1;\n"
                                         "COV=sex,age,passengerClass;\nCAT=sex,passengerClass;\nCH=survived(yes);\n"
                                         "PREDICT=rows.csv,p.csv;\n");
        const RunResult run = run_logit(dir, "prog.txt");
        EXPECT_EQ(run.status, 1);
        const std::string message = c.message;
        ASSERT_GE(run.screen.size(), message.size()) << run.screen;
        EXPECT_EQ(run.screen.substr(run.screen.size() - message.size()), message);
        // Refused before the data are read: no output at all; after the fit,
        // the report of the finished sections and no prediction file.
        EXPECT_EQ(read_text(dir.file("out.txt")).empty(), !c.report_kept);
        EXPECT_EQ(read_text(dir.file("p.csv")), "");
    }
    // A name mistyped in COV is reported against the data file, not the
    // file of rows to predict.
    TempDir dir;
    write_text(dir.file("titanic.csv"), read_text(kFixtures + "/../csv/titanic.csv"));
    write_text(dir.file("rows.csv"), "\"name\",\"sex\",\"age\",\"passengerClass\"\n\"A\",\"male\",30,\"1st\"\n");
    write_text(dir.file("prog.txt"), "DAT=titanic.csv;\nOUT=out.txt;\nSAV=save.txt;\nHEADER=Y;\nCOV=sex,age,klass;\n"
                                     "CAT=sex;\nCH=survived(yes);\nPREDICT=rows.csv,p.csv;\n");
    const RunResult run = run_logit(dir, "prog.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find("Covariate names the column \"klass\", which titanic.csv does not have; did you mean"
                              " passengerClass?"),
              std::string::npos)
        << run.screen;
}

TEST(Course, LikelihoodRatioTestsAgreeWithR)
{
    struct Row {
        double LL, LL0, LR;
        int df;
        const char* p;
        const char* without;
    };
    struct Case {
        const char* data;
        const char* statements;
        std::vector<Row> rows;
    };
    // R's log-likelihoods at the maximum of each fit (glm and anova).
    const Case cases[] = {
        {"grades.dat", "TEST=3,4;\nTEST=EACH;\n",
         {{-12.88963422, -16.20890311, 6.638537775, 2, "0.0362", "Col. No. 3, Col. No. 4"},
          {-12.88963422, -16.2817411, 6.784213764, 1, "0.0092", "Col. No. 2"},
          {-12.88963422, -13.12657364, 0.473878829, 1, "0.4912", "Col. No. 3"},
          {-12.88963422, -15.99148303, 6.203697622, 1, "0.0127", "Col. No. 4"}}},
        {"mtcars.dat", "TEST=3,4;\nTEST=2, 3,4,2;\ntest=4;\n",
         {{-9.671142756, -12.76666758, 6.191049642, 2, "0.0453", "Col. No. 3, Col. No. 4"},
          {-9.671142756, -21.93005463, 24.51782375, 3, "<0.0001", "Col. No. 2, Col. No. 3, Col. No. 4"},
          {-9.671142756, -12.64893777, 5.95559003, 1, "0.0147", "Col. No. 4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        TempDir dir;
        set_up(dir, program(c.data, c.statements));
        ASSERT_EQ(run_logit(dir, "prog.txt").status, 0);
        const std::string text = read_text(dir.file("out.txt"));
        const std::size_t at = text.find("\t  ----------");
        ASSERT_NE(at, std::string::npos);
        std::istringstream lines(text.substr(text.find('\n', at) + 1));
        for (const Row& r : c.rows) {
            std::string line;
            ASSERT_TRUE(std::getline(lines, line));
            std::istringstream in(line);
            double LL, LL0, LR;
            int df;
            std::string p;
            in >> LL >> LL0 >> LR >> df >> p;
            std::string without;
            std::getline(in >> std::ws, without);
            EXPECT_NEAR(LL, r.LL, 6e-6);
            EXPECT_NEAR(LL0, r.LL0, 6e-6);
            EXPECT_NEAR(LR, r.LR, 2e-5);
            EXPECT_EQ(df, r.df);
            EXPECT_EQ(p, r.p);
            EXPECT_EQ(without, r.without);
        }
        std::string rest;
        EXPECT_FALSE(std::getline(lines, rest)) << rest;
    }
}

TEST(Course, PredictionsAgreeWithR)
{
    struct Case {
        const char* data;
        const char* rows;
        std::vector<std::vector<double>> expected;  // id, p, lower, upper
        const char* note;
    };
    const Case cases[] = {
        {"grades.dat", "grades-new.dat",
         {{101, 0.002620524703, 4.491942463e-05, 0.1332044257},
          {102, 0.4350765624, 0.1536211897, 0.7656915274},
          {103, 0.320600996, 0.09454938809, 0.6807646234},
          {104, 0.9711542044, 0.6209740951, 0.9985566689}},
         "Note: rows of grades-new.dat with a covariate that is not a finite number: 1; their predictions are NA\n"},
        {"mtcars.dat", "mtcars-new.dat",
         {{1, 0.2078991908, 0.02797809155, 0.7053042607},
          {3, 0.5759646872, 0.1165223302, 0.9332826035},
          {19, 0.9962825788, 0.6317923391, 0.9999761115},
          {32, 0.1623799558, 0.01659885153, 0.6900669734}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        TempDir dir;
        set_up(dir, program(c.data, std::string("PREDICT=") + c.rows + ",pred.csv;\n"));
        const RunResult run = run_logit(dir, "prog.txt");
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, c.note);
        std::istringstream lines(read_text(dir.file("pred.csv")));
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "id,p,lower,upper");
        for (const std::vector<double>& e : c.expected) {
            ASSERT_TRUE(std::getline(lines, line));
            std::istringstream in(line);
            std::vector<double> got;
            for (std::string item; std::getline(in, item, ',');) got.push_back(std::strtod(item.c_str(), nullptr));
            ASSERT_EQ(got.size(), 4u) << line;
            EXPECT_EQ(got[0], e[0]);
            for (int i = 1; i < 4; ++i) EXPECT_NEAR(got[i], e[i], 1e-5 * e[i]) << line;
        }
        if (*c.note != '\0') {
            ASSERT_TRUE(std::getline(lines, line));
            EXPECT_EQ(line, "105,NA,NA,NA");
        }
        EXPECT_FALSE(std::getline(lines, line)) << line;
    }
}

TEST(Course, EchoAndOrderOfTheSections)
{
    TempDir dir;
    set_up(dir, program("grades.dat", "STATS=Y;\nTEST=each;\nMARGINS=y;\nPREDICT=grades-new.dat,p.csv;\n"
                                      "TEST=2, 4;\nMAR=N;\nmargins=Y;\n"));
    const RunResult run = run_logit(dir, "prog.txt");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find("\tAll observations will be used\n"
                              "\tLikelihood-ratio test of each covariate on its own\n"
                              "\tMarginal effects section requested\n"
                              "\tPrediction data file: grades-new.dat, prediction file: p.csv\n"
                              "\tLikelihood-ratio test without covariates: 2, 4\n"
                              "\tMarginal effects section not requested\n"
                              "\tMarginal effects section requested\n"
                              "\tStatistics section requested\n\n\n"),
              std::string::npos)
        << run.screen;
    const std::string text = read_text(dir.file("out.txt"));
    const std::size_t warnings = text.find("\nWarnings\n");
    const std::size_t margins = text.find("\nMarginal Effects on P(choice = 1)");
    const std::size_t tests = text.find("\nLikelihood-Ratio Tests");
    ASSERT_NE(warnings, std::string::npos);
    EXPECT_LT(warnings, margins);
    EXPECT_LT(margins, tests);
    EXPECT_NE(tests, std::string::npos);
    // Three tests of EACH, then the one of "2, 4"; nothing after the tests.
    const std::string block = text.substr(tests);
    EXPECT_NE(block.find("  Col. No. 4\n\t"), std::string::npos);
    const std::string last = "  Col. No. 2, Col. No. 4\n";
    ASSERT_GT(block.size(), last.size());
    EXPECT_EQ(block.substr(block.size() - last.size()), last);
}

TEST(Course, Refusals)
{
    struct Case {
        const char* statements;
        const char* message;  // the end of the screen
        bool report_kept;     // a stop after the first section keeps the report
    };
    const Case cases[] = {
        {"TEST=3,x;\n", "Bad numeric item for TEST\n", false},
        {"TEST=;\n", "Bad numeric item for TEST\n", false},
        {"TEST=2,5;\n", "TEST column 5 is not a covariate (COV)\n", false},
        {"PREDICT=grades-new.dat;\n", "No \",\" between the two files of the PREDICT statement\n", false},
        // Read as a table (MISSING), "nan" is text: the cell is named when
        // the file is read whole, after the fit (its first row was looked at
        // before).
        {"MISSING=-9;\nPREDICT=grades-new.dat,p.csv;\n",
         "Line 5 of grades-new.dat, Col. No. 2 (column 2): \"nan\" is text, not a number\n", true},
        {"COV=2,3,2:4;\nPREDICT=four.dat,p.csv;\n",
         "four.dat has 4 columns, where the data file grades.dat has 5: without names, the rows to predict are read"
         " by column number, laid out like the data file\n", false},
        {"PREDICT=grades-new.dat,grades.dat;\n",
         "The Prediction File would overwrite the Data File: both are grades.dat\n", false},
        {"PREDICT=grades-new.dat,grades-new.dat;\n",
         "The Prediction File would overwrite the Prediction Data File: both are grades-new.dat\n", false},
        {"PREDICT=grades-new.dat,out.txt;\n",
         "The Prediction File would overwrite the Output File: both are out.txt\n", false},
        {"PREDICT=missing.dat,p.csv;\n", "Can't open missing.dat\n", false},
        {"PREDICT=.,p.csv;\n", "Can't open .: it is a directory\n", false},
        {"PREDICT=four.dat,p.csv;\n",
         "Mismatch of inputs from a line in four.dat\nNo. of inputs from a line in four.dat: 4\n"
         "No. of inputs from a line you gave: 5\n", false},
        {"PREDICT=late.dat,p.csv;\n",
         "Mismatch of inputs from line 2 in late.dat\nNo. of inputs from line 2 in late.dat: 4\n"
         "No. of inputs from a line you gave: 5\n", true},
        {"PREDICT=bigid.dat,p.csv;\n",
         "ID in line 2, column 1 of bigid.dat is not a finite number in the int range\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        TempDir dir;
        set_up(dir, program("grades.dat", c.statements));
        write_text(dir.file("four.dat"), "1 2 3 4\n");
        write_text(dir.file("late.dat"), "1 2 3 4 5\n1 2 3 4\n");
        write_text(dir.file("bigid.dat"), "1 2 3 4 5\n1e10 2 3 4 5\n");
        const RunResult run = run_logit(dir, "prog.txt");
        EXPECT_EQ(run.status, 1);
        const std::string message = c.message;
        ASSERT_GE(run.screen.size(), message.size());
        EXPECT_EQ(run.screen.substr(run.screen.size() - message.size()), message);
        EXPECT_EQ(read_text(dir.file("out.txt")).empty(), !c.report_kept);
        EXPECT_EQ(read_text(dir.file("p.csv")), "");
    }
}

// The refits run the estimation's iterations on a view of the observation
// rows: keeping every regressor gives the main fit's numbers bit for bit;
// a regressor kept twice is collinear and the failure is returned, not
// printed.
TEST(Course, RefitsOnAViewOfTheObservations)
{
    DMatrix X = grades_observations();
    Observations o;
    o.X = X;
    o.m = 32;
    o.p = 4;
    IVector cov = IVECTOR(1, 3);
    cov[1] = 2, cov[2] = 3, cov[3] = 4;
    TempDir dir;
    RunSettings s;
    s.output_file = dir.file("out.txt");
    s.cov = cov;
    s.n_cov = 3;
    s.margins = 1;  // an added section: the fit is continued to its converged point
    write_text(s.output_file, "");
    Fit fit;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ESTIMATE_LOGIT(&o, &s, &fit).ok);
    testing::internal::GetCapturedStdout();

    testing::internal::CaptureStdout();
    const int all[] = {0, 1, 2, 3, 4};
    const Refit same = estimate_refit(&o, &s, all, 4);
    const int twice[] = {0, 1, 3, 3};
    const Refit collinear = estimate_refit(&o, &s, twice, 3);
    const int none[] = {0};
    const Refit empty = estimate_refit(&o, &s, none, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_TRUE(same.ok);
    EXPECT_EQ(same.LL, fit.LL_star);
    EXPECT_NEAR(same.LL, -12.88963422, 1e-8);  // R's glm
    EXPECT_FALSE(collinear.ok);
    EXPECT_EQ(collinear.failure, "collinear regressors");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.LL, 32 * std::log(0.5));

    RELEASE_FIT(&fit);
    FREE_IVECTOR(cov, 1, 3);
    FREE_MATRIX(X, 1, 32, 1, 6);
}

// The prediction file's own "%.6g" against printf's, on probabilities and
// values of every size, on six-digit ties and on values next to them.
TEST(Course, SixDigitFormatMatchesPrintf)
{
    std::vector<double> values = {1.0, 0.5, 0.1, 1e-4, 1e-5, 0.00012345, 0.999999, 0.9999995, 0.12345650000000001,
                                  0.1234565, 123456.5, 999999.5, 1e6, 1e15, 1e-16, 4.49556e-05, 2.5e-300, 0.0,
                                  -0.25, 1e300, std::nan(""), HUGE_VAL, 5e-324, 100, 12.5, 1234567};
    std::uint64_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
        values.push_back(u);
        values.push_back(std::pow(10.0, 40.0 * u - 20.0));
        // a decimal of six digits and a half, and its neighbours
        const double tie = (std::floor(u * 900000.0) + 100000.5) * std::pow(10.0, std::floor(12.0 * u) - 11.0);
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 2.0 * tie));
    }
    int mismatches = 0;
    for (double v : values) {
        char mine[64], theirs[64];
        const int length = course_format_g6(v, mine);
        std::snprintf(theirs, sizeof theirs, "%.6g", v);
        if (std::string(mine) != theirs || length != static_cast<int>(std::strlen(theirs))) {
            if (++mismatches < 10) ADD_FAILURE() << v << ": " << mine << " against " << theirs;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The IDs of the prediction file as "%d" writes the truncated value, at the
// ends of the int range too; the probabilities of equal rows are equal.
TEST(Course, PredictionIds)
{
    TempDir dir;
    set_up(dir, program("grades.dat", "PREDICT=ids.dat,ids.csv;\n"));
    write_text(dir.file("ids.dat"), "-5.9 3 20 1 0\n0.7 3 20 1 0\n-2147483648 3 20 1 0\n2147483647.5 3 20 1 0\n");
    ASSERT_EQ(run_logit(dir, "prog.txt").status, 0);
    const std::string rest = ",0.435077,0.153621,0.765692\n";  // R: 0.4350765624, 0.1536211897, 0.7656915274
    EXPECT_EQ(read_text(dir.file("ids.csv")),
              "id,p,lower,upper\n-5" + rest + "0" + rest + "-2147483648" + rest + "2147483647" + rest);
}

// ------------------------------------------------- the converged point

namespace {

const std::string kPoint = kFixtures + "/point";

// The lines of point_oracle.txt that start with prefix, split at blanks
// after it (names with a blank, "mar=not married", are kept whole by
// splitting only the numbers at the end: count of them given).
std::vector<std::vector<std::string>> oracle_lines(const std::string& prefix)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(read_text(kPoint + "/point_oracle.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::istringstream words(line.substr(prefix.size()));
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        lines.push_back(fields);
    }
    return lines;
}

// The fields of a line split at blanks.
std::vector<std::string> fields_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// The line of the block after heading that starts with "\t" + name + " ".
std::string block_line(const std::string& text, const std::string& heading, const std::string& name)
{
    const std::size_t block = text.find(heading);
    if (block == std::string::npos) return "";
    const std::size_t at = text.find("\t" + name + " ", block);
    if (at == std::string::npos) return "";
    return text.substr(at + 1 + name.size(), text.find('\n', at) - at - 1 - name.size());
}

// The last n fields of a line.
std::vector<std::string> last_fields(const std::string& line, std::size_t n)
{
    std::vector<std::string> all = fields_of(line);
    if (all.size() < n) return {};
    return std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
}

double number(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// The value after "label: " in text (from the first occurrence after heading).
std::string labelled(const std::string& text, const std::string& heading, const std::string& label)
{
    const std::size_t block = text.find(heading);
    const std::size_t at = block == std::string::npos ? block : text.find("\t" + label + ": ", block);
    if (at == std::string::npos) return "";
    const std::size_t from = at + label.size() + 3;
    return text.substr(from, text.find('\n', from) - from);
}

void expect_added_sections_agree(const std::string& tag, const std::string& program, int n_tests)
{
    SCOPED_TRACE(tag);
    TempDir dir;
    copy_folder(kPoint, dir);
    const RunResult run = run_logit(dir, program);
    ASSERT_EQ(run.status, 0) << run.screen << run.errors;
    const std::string text = read_text(dir.file(tag + ".out"));
    const double z = 1.959963984540054;

    // The opening line: the converged point, and how far the table's
    // estimates lie from it.
    EXPECT_NE(text.find("Every number below is at the converged estimates"), std::string::npos);

    // Coefficients: estimate, Std. Err., Z, p, limits, odds ratios.
    const std::string coefficients = "\nCoefficients (95% limits: estimate -+ 1.959964 Std. Err.)";
    const auto coefs = oracle_lines(tag + " coef ");
    ASSERT_FALSE(coefs.empty());
    for (const auto& r : coefs) {
        const std::size_t n = r.size();
        std::string name;
        for (std::size_t k = 0; k + 6 < n; ++k) name += (k > 0 ? " " : "") + r[k];
        const double b = number(r[n - 6]), se = number(r[n - 5]), Z = number(r[n - 4]), p = number(r[n - 3]);
        const double lo = number(r[n - 2]), hi = number(r[n - 1]);
        const std::vector<std::string> row = last_fields(block_line(text, coefficients, name), 9);
        ASSERT_EQ(row.size(), 9u) << name;
        const double want[] = {b, se, Z, p, lo, hi, std::exp(b), std::exp(lo), std::exp(hi)};
        const char* what[] = {"estimate", "Std. Err.", "Z", "p", "lower", "upper", "OR", "OR lower", "OR upper"};
        for (int k = 0; k < 9; ++k) expect_printed(row[static_cast<std::size_t>(k)], want[k], name + " " + what[k]);
        EXPECT_NEAR(hi - lo, 2 * z * se, 1e-8 * (hi - lo));  // confint.default's quantile is the printed one
    }

    // Profile limits, where asked for.
    for (const auto& r : oracle_lines(tag + " profile ")) {
        const std::size_t n = r.size();
        std::string name;
        for (std::size_t k = 0; k + 2 < n; ++k) name += (k > 0 ? " " : "") + r[k];
        const std::vector<std::string> row = last_fields(block_line(text, "\nProfile-likelihood 95% limits", name), 4);
        ASSERT_EQ(row.size(), 4u) << name;
        const double lo = number(r[n - 2]), hi = number(r[n - 1]);
        const double want[] = {lo, hi, std::exp(lo), std::exp(hi)};
        for (int k = 0; k < 4; ++k) expect_printed(row[static_cast<std::size_t>(k)], want[k], name + " profile");
    }

    // The Model block.
    const auto model = oracle_lines(tag + " model ");
    ASSERT_EQ(model.size(), 1u);
    const auto& mv = model[0];  // LL x LL0 x chi2 x df x p x mcfadden x coxsnell x nagelkerke x aic x bic x
    const std::string block = "\nModel\n";
    expect_printed(labelled(text, block, "Log-likelihood"), number(mv[1]), "LL");
    expect_printed(labelled(text, block, "Log-likelihood, intercept only"), number(mv[3]), "LL0");
    expect_printed(labelled(text, block, "-2 Log-likelihood"), -2 * number(mv[1]), "-2LL");
    expect_printed(labelled(text, block, "LR chi-square"), number(mv[5]), "chi2");
    EXPECT_EQ(labelled(text, block, "LR degrees of freedom"), mv[7]);
    expect_printed(labelled(text, block, "LR p-value"), number(mv[9]), "LR p");
    expect_printed(labelled(text, block, "McFadden R-squared"), number(mv[11]), "McFadden");
    expect_printed(labelled(text, block, "Cox-Snell R-squared"), number(mv[13]), "Cox-Snell");
    expect_printed(labelled(text, block, "Nagelkerke R-squared"), number(mv[15]), "Nagelkerke");
    expect_printed(labelled(text, block, "AIC"), number(mv[17]), "AIC");
    expect_printed(labelled(text, block, "BIC"), number(mv[19]), "BIC");

    // The area under the curve and the Brier score, at the converged point
    // (the chart's title too).
    const auto auc = oracle_lines(tag + " auc ");
    ASSERT_EQ(auc.size(), 1u);
    expect_printed(labelled(text, "\nClassification Measures", "Area under the ROC curve"), number(auc[0][0]), "AUC");
    expect_printed(labelled(text, "\nClassification Measures", "Brier score"), number(auc[0][2]), "Brier");
    const std::string svg = read_text(dir.file(tag + ".svg"));
    const std::size_t title = svg.find("ROC curve (AUC ");
    ASSERT_NE(title, std::string::npos);
    expect_printed(svg.substr(title + 15, svg.find(')', title) - title - 15), number(auc[0][0]), "chart AUC");

    // Hosmer-Lemeshow groups and test.
    const std::string hl = "\nHosmer-Lemeshow Test";
    const auto groups = oracle_lines(tag + " hl ");
    ASSERT_EQ(groups.size(), 11u);
    for (std::size_t g = 0; g < 10; ++g) {
        const std::vector<std::string> row = last_fields(block_line(text, hl, std::to_string(g + 1)), 5);
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[0], groups[g][0]);
        EXPECT_EQ(row[1], groups[g][1]);
        expect_printed(row[2], number(groups[g][2]), "HL expected 1");
        EXPECT_EQ(row[3], groups[g][3]);
        expect_printed(row[4], number(groups[g][4]), "HL expected 0");
    }
    expect_printed(labelled(text, hl, "Chi-square"), number(groups[10][1]), "HL chi2");
    expect_printed(labelled(text, hl, "P-value"), number(groups[10][3]), "HL p");

    // Marginal effects: effect, Std. Err., Z, p, limits of the AME and the MEM.
    const auto margins = oracle_lines(tag + " margins ");
    ASSERT_FALSE(margins.empty());
    for (const auto& r : margins) {
        const std::size_t n = r.size();  // name... AME e se Z p lower upper MEM e se Z p lower upper
        std::string name;
        for (std::size_t k = 0; k + 14 < n; ++k) name += (k > 0 ? " " : "") + r[k];
        const char* blocks[] = {"Average marginal effects", "Marginal effects at the means"};
        for (std::size_t which = 0; which < 2; ++which) {
            const std::vector<std::string> row = last_fields(block_line(text, blocks[which], name), 6);
            ASSERT_EQ(row.size(), 6u) << name;
            for (std::size_t k = 0; k < 6; ++k)
                expect_printed(row[k], number(r[n - 13 + 7 * which + k]), name + " " + blocks[which]);
        }
    }

    // Likelihood-ratio tests, in the order of the statements.
    const auto tests = oracle_lines(tag + " test ");
    ASSERT_EQ(tests.size(), static_cast<std::size_t>(n_tests));
    const auto model_line = oracle_lines(tag + " model ")[0];
    std::size_t at = text.find("\nLikelihood-Ratio Tests");
    ASSERT_NE(at, std::string::npos);
    at = text.find("-------", at);
    for (const auto& r : tests) {  // name LL x LR x df x p x
        at = text.find('\n', at) + 1;
        const std::vector<std::string> row = fields_of(text.substr(at, text.find('\n', at) - at));
        ASSERT_GE(row.size(), 6u);
        expect_printed(row[0], number(model_line[1]), "test LL");
        expect_printed(row[1], number(r[2]), r[0] + " LL without");
        expect_printed(row[2], number(r[4]), r[0] + " LR");
        EXPECT_EQ(row[3], r[6]);
        expect_printed(row[4], number(r[8]), r[0] + " p");
    }

    // Predictions: P and its limits.
    std::istringstream predictions(read_text(dir.file(tag + "-pred.csv")));
    std::string line;
    std::getline(predictions, line);
    for (const auto& r : oracle_lines(tag + " predict ")) {
        ASSERT_TRUE(static_cast<bool>(std::getline(predictions, line)));
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 4u);
        for (int k = 0; k < 3; ++k)
            expect_printed(cells[static_cast<std::size_t>(k + 1)], number(r[static_cast<std::size_t>(k + 1)]),
                           "prediction " + r[0]);
    }
}

}  // namespace

// Every number of the added sections but the measures that restate the
// classification table equals R's at the maximum of the likelihood
// (point/point.R, its output kept in point_oracle.txt), to its printed
// digits: 53,940 diamonds with two categories and a product of a number
// and a category, and the 432 released prisoners of the recidivism study
// with a square, five categories and the profile limits.
TEST(Course, AddedSectionsAgreeWithRAtTheMaximum)
{
    expect_added_sections_agree("rossi", "rossi.prg", 8);
    expect_added_sections_agree("diamonds", "diamonds.prg", 2);
}
