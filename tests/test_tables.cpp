// Data files as students bring them: a header line, names, quoted text,
// missing cells, categories, a text choice (HEADER, NAMES, MISSING, CAT,
// CH=column(level)). The three files of tests/data/csv run with one program
// file each and agree with R's glm (the figures, computed once with R, are
// repeated here); every new message and hint is checked as it stands.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "test_support.h"

namespace {

const std::string kTables = CSV_FIXTURES;

// The rows of the named estimation table: label, estimate, standard deviation.
struct Row {
    std::string label;
    double b, sd;
};

std::vector<Row> estimation_rows(const std::string& report)
{
    std::vector<Row> rows;
    std::istringstream in(report.substr(report.find("Estimation Result")));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);  // head
    std::getline(in, line);  // rule
    while (std::getline(in, line) && !line.empty()) {
        // The label may hold blanks ("Col. No. 2"): the last three cells are
        // the numbers.
        std::istringstream cells(line);
        std::vector<std::string> cell;
        for (std::string c; cells >> c;) cell.push_back(c);
        if (cell.size() < 4) break;
        Row r;
        for (std::size_t k = 0; k + 3 < cell.size(); ++k) r.label += (k > 0 ? " " : "") + cell[k];
        r.b = std::strtod(cell[cell.size() - 3].c_str(), nullptr);
        r.sd = std::strtod(cell[cell.size() - 2].c_str(), nullptr);
        rows.push_back(r);
    }
    return rows;
}

// A file of tests/data/csv with a program file; run in a fresh folder.
RunResult run_table(const TempDir& dir, const std::string& file, const std::string& program)
{
    const std::string copy = "cp '" + kTables + "/" + file + "' '" + dir.path() + "/'";
    EXPECT_EQ(std::system(copy.c_str()), 0);
    write_text(dir.file("run.prg"), program);
    return run_logit(dir, "run.prg");
}

std::string ending(const std::string& text, std::size_t n)
{
    return text.size() >= n ? text.substr(text.size() - n) : text;
}

// The three files against R's glm: each coefficient within 0.02 of its
// standard error plus half a unit of R's last digit (the reported point is
// one Newton step short of the maximum, see test_driver.cpp), the
// standard errors within 1%.
TEST(Tables, StudentFilesAgreeWithR)
{
    struct Case {
        std::string file, program;
        std::vector<Row> r;  // R's estimates and standard errors
        double LL;
        std::string used;
    };
    const Case cases[] = {
        {"titanic.csv",
         "DAT=titanic.csv;\nOUT=out.txt;\nSAV=sav.txt;\nHEADER=Y;\nCOV=sex,age,passengerClass;\n"
         "CH=survived(yes);\nCAT=sex,passengerClass;\n",
         {{"Intercept", 3.522074, 0.3267022}, {"sex=male", -2.497845, 0.1660365}, {"age", -0.03439323, 0.006331001},
          {"passengerClass=2nd", -1.280570, 0.2255382}, {"passengerClass=3rd", -2.289661, 0.2258019}},
         -491.2266,
         "\tAll 1046 observations are used\n\tRows left out for a missing cell: 263 (the first: lines 17, 39, 42)\n"
         "\tReference levels: sex=female, passengerClass=1st\n"},
        {"pima_tr2.csv",
         "DAT=pima_tr2.csv;\nOUT=out.txt;\nSAV=sav.txt;\nheader=y;\nCOV=npreg,glu,bp,skin,bmi,ped,age;\n"
         "CH=type(Yes);\n",
         {{"Intercept", -9.773062, 1.770386}, {"npreg", 0.1031834, 0.06469415}, {"glu", 0.03211682, 0.006787299},
          {"bp", -0.004767542, 0.01854074}, {"skin", -0.001916632, 0.02249954}, {"bmi", 0.08362391, 0.04282689},
          {"ped", 1.820410, 0.6655138}, {"age", 0.04118353, 0.02209098}},
         -89.19533, "\tAll 200 observations are used\n\tRows left out for a missing cell: 100"},
        {"grades_semicolon.csv",
         "DAT=grades_semicolon.csv;\nOUT=out.txt;\nSAV=sav.txt;\nHEADER=Y;\nID=id;\nCOV=GPA,tuce,4;\nCH=GRADE;\n",
         {{"Intercept", -13.0213, 4.9313}, {"GPA", 2.8261, 1.2629}, {"TUCE", 0.0952, 0.1416}, {"PSI", 2.3787, 1.0646}},
         -12.8896, "\tAll 32 observations are used\n"},
        // Terms, as R's formulas write them (R: survived == "yes" ~ sex*age +
        // I(age^2) + passengerClass; grade ~ gpa*psi + I(tuce^2)).
        {"titanic.csv",
         "DAT=titanic.csv;\nOUT=out.txt;\nSAV=sav.txt;\nHEADER=Y;\nCOV=sex*age,age^2,passengerClass,age;\n"
         "CH=survived(yes);\nCAT=sex,passengerClass;\n",
         {{"Intercept", 3.0511551705, 0.39838}, {"sex=male", -0.9582933515, 0.36478}, {"age", -0.0317259218, 0.01876},
          {"sex=male:age", -0.0555506307, 0.01234}, {"age^2", 0.0004986394, 0.00029},
          {"passengerClass=2nd", -1.3795773266, 0.24232}, {"passengerClass=3rd", -2.3564425155, 0.23692}},
         -479.5107, "\tAll 1046 observations are used\n"},
        {"grades.dat", "DAT=grades.dat;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2*4,3^2;\nCH=5;\n",
         {{"Intercept", -20.821412459, 10.571759050}, {"Col. No. 2", 5.411403995, 3.019766260},
          {"Col. No. 4", 14.686083665, 11.319599908}, {"Col. No. 2:Col. No. 4", -3.668329129, 3.279308790},
          {"Col. No. 3^2", 0.001927711, 0.003423648}},
         -12.02768, "\tAll 32 observations are used\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const RunResult run = run_table(dir, c.file, c.program);
        ASSERT_EQ(run.status, 0) << run.screen;
        EXPECT_EQ(run.errors, "");
        const std::string report = read_text(dir.file("out.txt"));
        EXPECT_NE(report.find(c.used), std::string::npos);
        std::vector<Row> rows = estimation_rows(report);
        ASSERT_EQ(rows.size(), c.r.size());
        for (std::size_t j = 0; j < rows.size(); ++j) {
            SCOPED_TRACE(c.r[j].label);
            EXPECT_EQ(rows[j].label, c.r[j].label);
            EXPECT_NEAR(rows[j].b, c.r[j].b, 0.02 * c.r[j].sd + 5e-5);
            EXPECT_NEAR(rows[j].sd, c.r[j].sd, 0.01 * c.r[j].sd + 5e-6);
        }
        const std::size_t at = report.find("Log-likelihood: ");
        EXPECT_NEAR(std::strtod(report.c_str() + at + 16, nullptr), c.LL, 2e-4 + 5e-5);
    }
}

// What each statement echoes, and the stops of their values.
TEST(Tables, StatementsEchoAndStop)
{
    const std::string base = "DAT=titanic.csv;\nOUT=out.txt;\nSAV=sav.txt;\n";
    struct Case {
        std::string lines;
        int status;
        std::string screen_part;  // found on the screen (a stop: its end)
        std::string errors;
    };
    const Case cases[] = {
        {"HEADER=Y;\nCOV=age;\nCH=survived(yes);\nMISSING=-99, 999;\nCAT=sex(male);\n", 0,
         "\tColumn names from the data file's first line\n\tColumns for covariates except intercept: age\n"
         "\tChoice observation column: survived, 1 where it is yes\n"
         "\tMissing cells: empty, NA, N/A, ., NaN, -99, 999; rows with one in a used column are left out\n"
         "\tCategories: sex(male)\n",
         ""},
        {"HEADER=yes;\nCOV=age;\nCH=survived(yes);\n", 1, "HEADER takes Y or N (y or n), not \"yes\"\n", ""},
        {"HEADER=Y;\nCOV=age^x;\nCH=survived(yes);\n", 1,
         "Bad power in COV: age^x (a whole number from 1 to 9 after \"^\")\n", ""},
        {"HEADER=Y;\nCOV=sex^2;\nCAT=sex;\nCH=survived(yes);\n", 1, "COV raises sex to a power, but it is a category\n",
         ""},
        {"HEADER=Y;\nCOV=age,klass;\nCH=survived(yes);\n", 1,
         "Covariate names the column \"klass\", which titanic.csv does not have; did you mean passengerClass? Its columns:"
         " Col. No. 1, survived, sex, age, passengerClass\n",
         ""},
        {"HEADER=Y;\nCOV=age,passengerclass;\nCH=survived(yes);\n", 1,
         "Line 2 of titanic.csv, passengerClass (column 5): \"1st\" is text, not a number\n",
         "Hint: a column of text enters the model as a category: add CAT=passengerClass; to the program file\n"},
        {"HEADER=Y;\nCOV=age;\nCH=survived;\n", 1,
         "The choice column survived (column 2) holds text (yes, no): name the level that counts as 1, as in"
         " CH=survived(no);\n",
         "Hint: line 2 of titanic.csv holds \"yes\" in the choice column\n"},
        {"HEADER=Y;\nCOV=age;\nCH=survived(yes);\nMISSING=STOP;\n", 1,
         "Line 17 of titanic.csv, age (column 4): the cell is missing\n",
         "Hint: MISSING=STOP; makes a missing cell a stop; without it, rows with a missing cell in a used column are"
         " left out\n"},
        {"HEADER=Y;\nCOV=age,sex;\nCAT=sex;\nCH=survived(yes);\nSEL=(sex:female);\n", 1,
         "The category sex has one level (female) among the rows used: it cannot tell rows apart; drop it from"
         " COV\n",
         ""},
        {"HEADER=Y;\nCOV=age;\nCH=survived(yes);\nSEL=(sex:nobody);\n", 1,
         "No observation has the value nobody in sex (column 3)\n", ""},
        {"HEADER=Y;\nCOV=1;\nCH=survived(yes);\nCAT=1;\n", 1,
         "The category Col. No. 1 has 1309 levels among the rows used, more than 100: is it an ID column?\n", ""},
        {"HEADER=Y;\nCOV=age,sex;\nCAT=sex(other);\nCH=survived(yes);\n", 1,
         "CAT names the reference level \"other\" of sex, which no row used holds; its levels: female, male\n", ""},
        {"NRO=1309;\nNCO=5;\nHEADER=Y;\nCOV=4;\nCH=2(yes);\n", 0, "\tRows left out for a missing cell: 263", ""},
        {"NRO=1300;\nHEADER=Y;\nCOV=4;\nCH=2(yes);\n", 1,
         "Line 1302 of titanic.csv holds data row 1301, where 1300 rows were expected.\n",
         "Hint: look at line 1302 of titanic.csv (the header is line 1, as an editor counts lines)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TempDir dir;
        const RunResult run = run_table(dir, "titanic.csv", base + c.lines);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) EXPECT_NE(run.screen.find(c.screen_part), std::string::npos) << run.screen;
        else EXPECT_EQ(ending(run.screen, c.screen_part.size()), c.screen_part);
        EXPECT_EQ(run.errors, c.errors);
    }
}

// Malformed tables stop with a message that names the line and, where there
// is one, the column, and write nothing.
TEST(Tables, MalformedFilesStop)
{
    struct Case {
        std::string name, data, program, message;
    };
    const std::string head = "DAT=d.csv;\nOUT=out.txt;\nSAV=sav.txt;\nHEADER=Y;\n";
    const Case cases[] = {
        {"unclosed quote", "id,x,y\n1,\"2,1\n2,3,0\n", head + "COV=x;\nCH=y;\n",
         "Line 2 of d.csv, column 2: the quote is not closed before the line ends.\n"},
        {"ragged rows", "id,x,y\n1,2,1\n2,3\n", head + "COV=x;\nCH=y;\n", "Line 3 of d.csv holds 2 cells, where line 1 holds 3.\n"},
        {"duplicate names", "id,x,X\n1,2,1\n2,3,0\n", head + "COV=x;\nCH=3;\n",
         "Line 1 of d.csv, columns 2 and 3: the name \"X\" is given twice.\n"},
        {"a name that is a number", "id,3,y\n1,2,1\n2,3,0\n", head + "COV=3;\nCH=y;\n",
         "Covariate names \"3\", which is column 3 by number but the name of column 2: write the name of the column"
         " you mean\n"},
        {"every row missing", "id,x,y\n1,NA,1\n2,,0\n", head + "COV=x;\nCH=y;\n",
         "Every row of d.csv has a missing cell in a column the analysis uses\n"},
        {"names of another count", "1 2 1\n2 3 0\n", "DAT=d.csv;\nOUT=out.txt;\nSAV=sav.txt;\nNAMES=id,x;\nCOV=x;\nCH=2;\n",
         "NAMES gives 2 names, but d.csv has 3 columns\n"},
        {"the first faulty covariate of a row in COV's order", "id,a,b,y\n1,1.5,2,1\n2,1e999,hello,0\n",
         head + "COV=a,b;\nCH=y;\n", "Line 3 of d.csv, a (column 2): the value is not a finite number\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_text(dir.file("d.csv"), c.data);
        write_text(dir.file("run.prg"), c.program);
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ending(run.screen, c.message.size()), c.message);
        EXPECT_FALSE(std::ifstream(dir.file("out.txt")).good());
        EXPECT_FALSE(std::ifstream(dir.file("sav.txt")).good());
    }
}

// Terms within bounds: a term whose value leaves the range of doubles in
// some row (x^2 of 1e200, x:z of 1e-200 and 1e-200), a COV item whose parts
// joined by "*" make more than 10000 terms (16 parts: 2^16 - 1; 33 parts,
// more than an int's bits), a model of more regressors than rows (the
// intercept and 3 covariates on 3 rows) or than 10000 (three categories of
// 30 levels each, crossed: 1 + 29^3) stop with a message before the output
// file is begun.
TEST(Tables, TermsWithinBounds)
{
    std::string wide = "id", row1 = "1", row2 = "2";
    std::string parts16, parts33;
    for (int j = 1; j <= 33; ++j) {
        const std::string name = "x" + std::to_string(j);
        wide += "," + name;
        row1 += "," + std::to_string(j);
        row2 += "," + std::to_string(2 * j);
        (j <= 16 ? parts16 : parts33) += (j > 1 && j != 17 ? "*" : "") + name;
    }
    parts33 = parts16 + "*" + parts33;
    wide += ",y\n" + row1 + ",0\n" + row2 + ",1\n";
    std::string levels = "id,a,b,c,y\n";
    for (int k = 1; k <= 30; ++k) {
        const std::string level = "L" + std::to_string(k);
        levels += std::to_string(k) + "," + level + "," + level + "," + level + "," + std::to_string(k % 2) + "\n";
    }
    struct Case {
        std::string data, cov, message;
    };
    const std::string head = "DAT=d.csv;\nOUT=out.txt;\nSAV=sav.txt;\nHEADER=Y;\nCH=y;\n";
    const Case cases[] = {
        {"id,x,y\n1,1,0\n2,1e200,1\n3,3,0\n", "COV=x^2;",
         "The term x^2 is too large (beyond 1.8e308) to be formed in line 3 of d.csv: rescale its columns\n"},
        {"id,x,z,y\n1,1e-200,1e-200,0\n2,2,1,1\n3,3,2,0\n4,1,5,1\n5,4,4,0\n", "COV=x,z,x:z;",
         "The term x:z is too small (below 2.2e-308) to be formed in line 2 of d.csv: rescale its columns\n"},
        {wide, "COV=" + parts16 + ";",
         "The COV item " + parts16 + " joins 16 parts by \"*\": that makes 65535 terms, more than 10000 regressors;"
         " join by \":\" the products that are wanted\n"},
        {wide, "COV=" + parts33 + ";",
         "The COV item " + parts33 + " joins 33 parts by \"*\": that makes 8589934591 terms, more than 10000"
         " regressors; join by \":\" the products that are wanted\n"},
        {"id,a,b,c,y\n1,1,2,3,0\n2,2,1,5,1\n3,4,4,1,0\n", "COV=a,b,c;",
         "The model has 4 regressors, more than the 3 rows used: its estimates cannot all be determined; drop"
         " covariates or terms from COV\n"},
        {levels, "COV=a:b:c;\nCAT=a,b,c;",
         "The model has 24390 regressors, more than 10000: drop covariates or terms from COV\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cov);
        TempDir dir;
        write_text(dir.file("d.csv"), c.data);
        write_text(dir.file("run.prg"), head + c.cov + "\n");
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ending(run.screen, c.message.size()), c.message);
        EXPECT_FALSE(std::ifstream(dir.file("out.txt")).good());
        EXPECT_FALSE(std::ifstream(dir.file("sav.txt")).good());
    }
}

// NAMES for a file without a header; a text ID in the save file; the row
// number as the ID without an ID statement; a reference level named.
TEST(Tables, NamesIdsAndReferenceLevels)
{
    TempDir dir;
    RunResult run = run_table(dir, "grades.dat",
                              "DAT=grades.dat;\nOUT=out.txt;\nSAV=sav.txt;\nNAMES=id,gpa,tuce,psi,grade;\nID=id;\n"
                              "COV=gpa,tuce,psi;\nCH=grade;\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(read_text(dir.file("out.txt")).find("\t\tID                 : id (column 1)\n"), std::string::npos);
    EXPECT_EQ(read_text(dir.file("sav.txt")).substr(0, 9), "1\t0.0266\n");

    run = run_table(dir, "titanic.csv",
                    "DAT=titanic.csv;\nOUT=out.txt;\nSAV=sav.txt;\nHEADER=Y;\nID=1;\nCOV=age,passengerClass;\n"
                    "CAT=passengerClass(3rd);\nCH=survived(yes);\n");
    EXPECT_EQ(run.status, 0);
    const std::string report = read_text(dir.file("out.txt"));
    EXPECT_NE(report.find("\tReference levels: passengerClass=3rd\n"), std::string::npos);
    const std::vector<Row> rows = estimation_rows(report);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].label, "passengerClass=1st");
    EXPECT_EQ(rows[3].label, "passengerClass=2nd");
    const std::string save = read_text(dir.file("sav.txt"));
    EXPECT_EQ(save.substr(0, save.find('\t')), "Allen, Miss. Elisabeth Walton");

    run = run_table(dir, "titanic.csv",
                    "DAT=titanic.csv;\nOUT=out.txt;\nSAV=sav.txt;\nHEADER=Y;\nCOV=age;\nCH=survived(yes);\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_text(dir.file("sav.txt")).substr(0, 2), "1\t");
}

// TEST with names, categories and terms: every regressor that involves a
// covariate is dropped (for age: age, sex=male:age and age^2; for a
// category: all its levels). R: anova of glm(survived == "yes" ~ sex*age +
// I(age^2) + passengerClass) against the model without each.
TEST(Tables, LikelihoodRatioTestsByName)
{
    TempDir dir;
    const RunResult run = run_table(dir, "titanic.csv",
                                    "DAT=titanic.csv;\nOUT=out.txt;\nSAV=sav.txt;\nHEADER=Y;\n"
                                    "COV=sex*age,age^2,passengerClass;\nCAT=sex,passengerClass;\nCH=survived(yes);\n"
                                    "TEST=passengerClass;\nTEST=AGE;\nTEST=EACH;\n");
    ASSERT_EQ(run.status, 0);
    const std::string report = read_text(dir.file("out.txt"));
    struct Expected {
        const char* without;
        double LL, LR;
        int df;
    };
    const Expected rows[] = {{"passengerClass", -538.2953, 117.5691, 2}, {"AGE", -506.8986, 54.77572, 3},
                             {"sex", -626.6172, 294.2129, 2}, {"age", -506.8986, 54.77572, 3},
                             {"passengerClass", -538.2953, 117.5691, 2}};
    std::istringstream in(report.substr(report.find("Likelihood-Ratio Tests")));
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(in, line);
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.without);
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream cells(line);
        double LL_model, LL, LR, df;
        std::string p, without;
        cells >> LL_model >> LL >> LR >> df >> p >> without;
        EXPECT_EQ(without, e.without);
        EXPECT_NEAR(LL, e.LL, 2e-4 + 5e-5);
        EXPECT_NEAR(LR, e.LR, 4e-4 + 5e-5);
        EXPECT_EQ(df, e.df);
    }
    // An item that names no covariate stops before the report is written.
    const RunResult bad = run_table(dir, "titanic.csv",
                                    "DAT=titanic.csv;\nOUT=bad.txt;\nSAV=sav2.txt;\nHEADER=Y;\nCOV=age;\n"
                                    "CH=survived(yes);\nTEST=sex;\n");
    EXPECT_EQ(bad.status, 1);
    const std::string message = "TEST names sex, which is no covariate of COV (its covariates: age)\n";
    EXPECT_EQ(ending(bad.screen, message.size()), message);
    EXPECT_FALSE(std::ifstream(dir.file("bad.txt")).good());
}

// A data file the numeric reader refuses: the stop as before, then a hint
// on standard error.
TEST(Tables, HintsAfterTheNumericReadersStops)
{
    struct Case {
        std::string file, program, hint;
    };
    const Case cases[] = {
        {"grades_semicolon.csv", "NRO=33;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\n",
         "Hint: line 1 of d, column 1, holds \"ID\", no number: if line 1 holds the column names, add HEADER=Y; to the"
         " program file (NRO and NCO may then be left out, and columns named)\n"},
        {"titanic.csv", "NRO=1310;\nNCO=5;\nID=1;\nCOV=4;\nCH=2;\n",
         "Hint: line 1 of d, column 4, holds \"age\", no number: if line 1 holds the column names, add HEADER=Y; to the"
         " program file (NRO and NCO may then be left out, and columns named)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string copy = "cp '" + kTables + "/" + c.file + "' '" + dir.file("d") + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        write_text(dir.file("run.prg"), "DAT=d;\nOUT=out.txt;\nSAV=sav.txt;\n" + c.program);
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, c.hint);
    }
    // A missing cell and a text cell in a data row.
    TempDir dir;
    write_text(dir.file("d"), "1,2,1\n2,,0\n3,4,1\n");
    write_text(dir.file("run.prg"), "DAT=d;\nOUT=out.txt;\nSAV=sav.txt;\nNRO=3;\nNCO=3;\nID=1;\nCOV=2;\nCH=3;\n");
    RunResult run = run_logit(dir, "run.prg");
    EXPECT_EQ(run.errors, "Hint: line 2 of d, column 2, is a missing cell: MISSING=; leaves out the rows with a missing"
                          " cell\n");
    write_text(dir.file("d"), "1 2 1\n2 3 yes\n3 4 1\n");
    run = run_logit(dir, "run.prg");
    EXPECT_EQ(run.errors, "Hint: line 2 of d, column 3, holds the text \"yes\": a column of text is read with HEADER=Y;"
                          " (or NAMES=...;), as a category with CAT=... or as the choice with CH=column(level);\n");
}

}  // namespace
