// The diagnostics file and the Diagnostics section (DIAG=FILE): the built
// program run on three real data sets (the titanic passengers with
// categories and a squared age, the 32 students' grades whose last row is
// the most influential, the 10,000 workers of a smoking-ban survey), every
// column of the file held to R's hatvalues, residuals, rstandard,
// cooks.distance and dfbeta of the same glm to 1e-9, and every printed
// number of the section to R's (car::vif, pROC's DeLong limits) to its
// printed digits. The values are R's, made once by
// tests/data/driver/diag/diag_oracle.R and kept beside it. Then the
// statement's echo, and the refusals before anything is written.
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "test_support.h"

namespace {

const std::string kDiag = kFixtures + "/diag";

// The cells of one line of a comma-separated file (quotes removed, doubled
// quotes made single).
std::vector<std::string> csv_cells(const std::string& line)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else if (c != '\r') {
            cells.back() += c;
        }
    }
    return cells;
}

// A comma-separated file: its header and its rows, each by column name.
struct Table {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
};

Table read_csv(const std::string& path)
{
    Table table;
    std::istringstream in(read_text(path));
    std::string line;
    std::getline(in, line);
    table.header = csv_cells(line);
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = csv_cells(line);
        EXPECT_EQ(cells.size(), table.header.size()) << line;
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < cells.size() && i < table.header.size(); ++i) row[table.header[i]] = cells[i];
        table.rows.push_back(row);
    }
    return table;
}

// The lines of R's report values starting with key.
std::vector<std::vector<std::string>> oracle_lines(const std::string& name, const std::string& key)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(read_text(kDiag + "/" + name + "_report.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> items;
        for (std::string w; words >> w;) items.push_back(w);
        if (!items.empty() && items[0] == key) lines.push_back(items);
    }
    return lines;
}

double number(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// A printed number ("%.6g") against R's value: equal to its printed digits.
void expect_printed(const std::string& printed, double r, const std::string& what)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", r);
    EXPECT_NEAR(number(printed), r, 6e-6 * std::fabs(r)) << what << ": printed " << printed << ", R " << text;
}

// The words of the output file's lines from the Diagnostics heading on.
std::vector<std::vector<std::string>> section_lines(const std::string& report)
{
    std::vector<std::vector<std::string>> lines;
    const std::size_t at = report.find("\nDiagnostics (");
    if (at == std::string::npos) return lines;
    std::istringstream in(report.substr(at + 1));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> items;
        for (std::string w; words >> w;) items.push_back(w);
        lines.push_back(items);
    }
    return lines;
}

struct DataSet {
    const char* name;
    const char* copy;     // the data file to copy into the run's folder
    const char* program;  // the program file's text
    const char* data;     // the data file's name
};

const DataSet kDataSets[] = {
    {"titanic", "examples/titanic/titanic.csv",
     "DAT=titanic.csv;\nOUT=run.out;\nSAV=run.sav;\nHEADER=Y;\nID=1;\nCOV=age,age^2,sex,passengerClass;\n"
     "CAT=sex,passengerClass;\nCH=survived(yes);\nDIAG=diag.csv;\n",
     "titanic.csv"},
    {"grades", "examples/grades/grades.dat",
     "DAT=grades.dat;\nOUT=run.out;\nSAV=run.sav;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\nDIAG=diag.csv;\n",
     "grades.dat"},
    {"smokeban", "fixtures/diag/smokeban.csv",
     "DAT=smokeban.csv;\nOUT=run.out;\nSAV=run.sav;\nHEADER=Y;\nID=id;\n"
     "COV=ban,age,age^2,education,afam,hispanic,gender;\nCAT=ban,education,afam,hispanic,gender;\n"
     "CH=smoker(yes);\nDIAG=diag.csv;\n",
     "smokeban.csv"},
};

std::string source_path(const std::string& copy)
{
    if (copy.compare(0, 9, "examples/") == 0) return kExamples + "/" + copy.substr(9);
    return kFixtures + "/" + copy.substr(9);
}

class DiagData : public ::testing::TestWithParam<DataSet> {};

TEST_P(DiagData, FileAndSectionEqualR)
{
    const DataSet& d = GetParam();
    TempDir dir;
    ASSERT_EQ(std::system(("cp '" + source_path(d.copy) + "' '" + dir.file(d.data) + "'").c_str()), 0);
    write_text(dir.file("run.prg"), d.program);
    const RunResult run = run_logit(dir, "run.prg");
    ASSERT_EQ(run.status, 0) << run.screen << run.errors;
    EXPECT_NE(run.screen.find("\tDiagnostics File: diag.csv\n"), std::string::npos);

    // Every column of every row R kept, found by the row's line.
    const Table ours = read_csv(dir.file("diag.csv"));
    const Table r = read_csv(kDiag + "/" + std::string(d.name) + "_rows.csv");
    EXPECT_EQ(ours.header, r.header);
    std::map<std::string, std::size_t> by_line;
    for (std::size_t i = 0; i < ours.rows.size(); ++i) by_line[ours.rows[i].at("line")] = i;
    ASSERT_FALSE(r.rows.empty());
    for (const auto& row : r.rows) {
        const auto found = by_line.find(row.at("line"));
        ASSERT_NE(found, by_line.end()) << "line " << row.at("line");
        const auto& mine = ours.rows[found->second];
        EXPECT_EQ(mine.at("id"), row.at("id"));
        EXPECT_EQ(mine.at("y"), row.at("y"));
        for (std::size_t c = 3; c < r.header.size(); ++c) {
            const std::string& column = r.header[c];
            const double want = number(row.at(column)), got = number(mine.at(column));
            EXPECT_NEAR(got, want, 1e-9 * std::fabs(want)) << column << " in line " << row.at("line");
        }
    }

    // The section: the five rows of each list, the leverage, the VIFs, the AUC.
    const std::vector<std::vector<std::string>> lines = section_lines(read_text(dir.file("run.out")));
    ASSERT_FALSE(lines.empty()) << "no Diagnostics section";
    const auto list = [&](std::size_t head, const std::string& key) {
        const auto want = oracle_lines(d.name, key);
        ASSERT_EQ(want.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            ASSERT_LT(head + 3 + i, lines.size());
            const std::vector<std::string>& got = lines[head + 3 + i];
            ASSERT_GE(got.size(), 5u);
            const std::size_t n = got.size();
            EXPECT_EQ(got[n - 4], want[i][2]) << key << " " << i + 1 << ": line";
            expect_printed(got[n - 2], number(want[i][3]), key + " P");
            expect_printed(got[n - 1], number(want[i][4]), key);
        }
    };
    std::size_t cook = 0;
    while (cook < lines.size() && !(lines[cook].size() > 1 && lines[cook][1] == "Cook's")) ++cook;
    list(cook, "cook");
    std::size_t residual = 0;
    while (residual < lines.size() && !(lines[residual].size() > 1 && lines[residual][1] == "|standardised"))
        ++residual;
    list(residual, "residual");

    std::size_t lev = 0;
    while (lev < lines.size() && !(lines[lev].size() > 1 && lines[lev][1] == "leverage:")) ++lev;
    ASSERT_LT(lev, lines.size());
    const auto want_lev = oracle_lines(d.name, "leverage")[0];
    const std::vector<std::string>& l = lines[lev];
    expect_printed(l[2], number(want_lev[2]), "largest leverage");
    const std::size_t n = l.size();
    ASSERT_GE(n, 16u);
    EXPECT_EQ(l[n - 14], want_lev[1] + ");") << "leverage's line";
    expect_printed(l[n - 11].substr(0, l[n - 11].size() - 1), number(want_lev[3]), "2p/n");
    expect_printed(l[n - 8].substr(0, l[n - 8].size() - 1), number(want_lev[4]), "3p/n");
    EXPECT_EQ(l[n - 4], want_lev[5] + ",");
    EXPECT_EQ(l[n - 1], want_lev[6]);

    const auto want_vif = oracle_lines(d.name, "vif");
    std::size_t term = 0;
    while (term < lines.size() && !(!lines[term].empty() && lines[term][0] == "Term")) ++term;
    for (std::size_t i = 0; i < want_vif.size(); ++i) {
        ASSERT_LT(term + 2 + i, lines.size());
        const std::vector<std::string>& v = lines[term + 2 + i];
        ASSERT_GE(v.size(), 4u);
        const std::size_t n = v.size();
        EXPECT_EQ(v[n - 3], want_vif[i][2]) << "df of term " << i + 1;
        expect_printed(v[n - 2], number(want_vif[i][3]), "GVIF");
        expect_printed(v[n - 1], number(want_vif[i][4]), "GVIF^(1/(2 df))");
    }

    std::size_t auc = 0;
    while (auc < lines.size() && !(lines[auc].size() > 1 && lines[auc][0] == "Area")) ++auc;
    ASSERT_LT(auc, lines.size());
    const auto want_auc = oracle_lines(d.name, "auc")[0];
    const std::vector<std::string>& a = lines[auc];
    // "Area under the ROC curve: A (DeLong's Std. Err. S; 95% limits L to U)"
    ASSERT_EQ(a.size(), 15u);
    expect_printed(a[5], number(want_auc[1]), "AUC");
    expect_printed(a[9].substr(0, a[9].size() - 1), number(want_auc[2]), "DeLong's Std. Err.");
    expect_printed(a[12], number(want_auc[3]), "lower limit");
    expect_printed(a[14].substr(0, a[14].size() - 1), number(want_auc[4]), "upper limit");
}

INSTANTIATE_TEST_SUITE_P(RealData, DiagData, ::testing::ValuesIn(kDataSets),
                         [](const ::testing::TestParamInfo<DataSet>& info) { return std::string(info.param.name); });

// Refusals before anything is written: the diagnostics file checked as the
// other outputs are.
TEST(Diag, RefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* statement;
        const char* message;
    };
    const Case cases[] = {
        {"DIAG=run.out;\n", "The Diagnostics File would overwrite the Output File: both are run.out\n"},
        {"DIAG=grades.dat;\n", "The Diagnostics File would overwrite the Data File: both are grades.dat\n"},
        {"DIAG=folder;\n", "Can't create Diagnostics File: folder: it is a directory\n"},
        {"DIAG=missing/diag.csv;\n", "Can't create Diagnostics File: missing/diag.csv\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        copy_folder(kExamples + "/grades", dir);
        ASSERT_EQ(std::system(("mkdir '" + dir.file("folder") + "'").c_str()), 0);
        write_text(dir.file("run.prg"), "DAT=grades.dat;\nOUT=run.out;\nSAV=run.sav;\nNRO=32;\nNCO=5;\nID=1;\n"
                                        "COV=2,3,4;\nCH=5;\n" + std::string(c.statement));
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1) << c.statement;
        EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
        EXPECT_EQ(read_text(dir.file("run.out")), "") << c.statement;
    }
}

// The Validation section on the titanic passengers split by SEL into rows to
// fit (fold 1) and rows to validate on (fold 0, the prediction data file):
// every number against R's (pROC's DeLong limits, rms::val.prob's intercept
// and slope, the groups as hoslem.test cuts them).
const char kValidation[] =
    "DAT=titanic-fold.csv;\nOUT=run.out;\nSAV=run.sav;\nHEADER=Y;\nID=1;\nCOV=age,age^2,sex,passengerClass;\n"
    "CAT=sex,passengerClass;\nCH=survived(yes);\nSEL=(fold:1);\n";

TEST(Validation, EqualsR)
{
    TempDir dir;
    ASSERT_EQ(std::system(("cp '" + kDiag + "/titanic-fold.csv' '" + kDiag + "/titanic-holdout.csv' '" +
                           dir.path() + "'").c_str()),
              0);
    write_text(dir.file("run.prg"),
               std::string(kValidation) + "PREDICT=titanic-holdout.csv,pred.csv;\nVALIDATE=Y;\n");
    const RunResult run = run_logit(dir, "run.prg");
    ASSERT_EQ(run.status, 0) << run.screen << run.errors;
    EXPECT_NE(run.screen.find("\tValidation section requested\n"), std::string::npos);
    const std::string report = read_text(dir.file("run.out"));
    const std::size_t at = report.find("\nValidation (");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(report.substr(at + 1));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> items;
        for (std::string w; words >> w;) items.push_back(w);
        lines.push_back(items);
    }
    std::map<std::string, std::vector<std::string>> want_of;
    {
        std::istringstream r(read_text(kDiag + "/titanic_validation.txt"));
        for (std::string line; std::getline(r, line);) {
            std::istringstream words(line);
            std::vector<std::string> items;
            for (std::string w; words >> w;) items.push_back(w);
            if (items[0] != "group") want_of[items[0]] = items;
        }
    }
    ASSERT_GE(lines.size(), 8u);
    // "Rows validated: N (choice 1: N1, choice 0: N0); left out for a missing choice or covariate: L"
    const std::vector<std::string>& rows = lines[2];
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[2], want_of["rows"][1]);
    EXPECT_EQ(rows[5], want_of["rows"][2] + ",");
    EXPECT_EQ(rows[8], want_of["rows"][3] + ");");
    EXPECT_EQ(rows[17], want_of["rows"][4]);
    const std::vector<std::string>& a = lines[3];
    ASSERT_EQ(a.size(), 15u);
    expect_printed(a[5], number(want_of["auc"][1]), "AUC");
    expect_printed(a[9].substr(0, a[9].size() - 1), number(want_of["auc"][2]), "DeLong's Std. Err.");
    expect_printed(a[12], number(want_of["auc"][3]), "lower limit");
    expect_printed(a[14].substr(0, a[14].size() - 1), number(want_of["auc"][4]), "upper limit");
    ASSERT_EQ(lines[4].size(), 3u);
    expect_printed(lines[4][2], number(want_of["brier"][1]), "Brier score");
    ASSERT_GE(lines[5].size(), 5u);
    expect_printed(lines[5][2].substr(0, lines[5][2].size() - 1), number(want_of["calibration"][1]), "intercept");
    expect_printed(lines[5][4], number(want_of["calibration"][2]), "slope");
    // The groups: rows, observed and expected choices 1 and 0.
    std::istringstream r(read_text(kDiag + "/titanic_validation.txt"));
    std::size_t g = 0;
    for (std::string line; std::getline(r, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string item; words >> item;) w.push_back(item);
        if (w[0] != "group") continue;
        ASSERT_LT(10 + g, lines.size());
        const std::vector<std::string>& got = lines[10 + g];
        ASSERT_EQ(got.size(), 6u) << "group " << w[1];
        EXPECT_EQ(got[0], w[1]);
        EXPECT_EQ(got[1], w[2]);
        EXPECT_EQ(got[2], w[3]);
        expect_printed(got[3], number(w[4]), "expected 1");
        EXPECT_EQ(got[4], w[5]);
        expect_printed(got[5], number(w[6]), "expected 0");
        ++g;
    }
    EXPECT_EQ(g, 10u);
}

// Where validation cannot apply, the run stops with a message that says why.
TEST(Validation, Stops)
{
    struct Case {
        const char* statements;
        const char* message;
        bool report_kept;  // the stop comes after the fit: the finished sections stay
    };
    const Case cases[] = {
        {"VALIDATE=Y;\n", "VALIDATE=Y needs a PREDICT statement: the rows to validate the fit on\n", false},
        {"PREDICT=new-passengers.csv,pred.csv;\nVALIDATE=Y;\n",
         "Choice names the column \"survived\", which new-passengers.csv does not have", false},
        {"PREDICT=survivors.csv,pred.csv;\nVALIDATE=Y;\n",
         "VALIDATE=Y needs rows of both choices in survivors.csv: it has 2 of choice 1 and 0 of choice 0\n", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(std::system(("cp '" + kDiag + "/titanic-fold.csv' '" + kExamples +
                               "/titanic/new-passengers.csv' '" + dir.path() + "'").c_str()),
                  0);
        write_text(dir.file("survivors.csv"), "\"\",\"survived\",\"sex\",\"age\",\"passengerClass\",\"fold\"\n"
                                              "\"A\",\"yes\",\"female\",29,\"1st\",0\n"
                                              "\"B\",\"yes\",\"male\",40,\"3rd\",0\n");
        write_text(dir.file("run.prg"), std::string(kValidation) + c.statements);
        const RunResult run = run_logit(dir, "run.prg");
        EXPECT_EQ(run.status, 1) << c.statements;
        EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
        EXPECT_EQ(read_text(dir.file("run.out")).empty(), !c.report_kept) << c.statements;
        EXPECT_EQ(read_text(dir.file("pred.csv")), "") << c.statements;
    }
}

// The calibration panel (DIAG and PLOT): a fourth panel, the document 1200
// units wide; each group's point (mean P, observed share) and its Wilson
// limits read back from the file against R's groups and prop.test's limits;
// the same bytes on a second run; the picture renders.
double attribute(const std::string& element, const std::string& name)
{
    const std::size_t at = element.find(" " + name + "=\"");
    return at == std::string::npos ? NAN : number(element.substr(at + name.size() + 3));
}

TEST(Diag, CalibrationPanel)
{
    TempDir dir;
    ASSERT_EQ(std::system(("cp '" + kExamples + "/titanic/titanic.csv' '" + dir.path() + "'").c_str()), 0);
    write_text(dir.file("run.prg"), std::string(kDataSets[0].program) + "PLOT=chart.svg;\n");
    ASSERT_EQ(run_logit(dir, "run.prg").status, 0);
    const std::string svg = read_text(dir.file("chart.svg"));
    ASSERT_EQ(std::system(("cp '" + dir.file("chart.svg") + "' '" + dir.file("first.svg") + "'").c_str()), 0);
    ASSERT_EQ(run_logit(dir, "run.prg").status, 0);
    EXPECT_EQ(read_text(dir.file("chart.svg")), read_text(dir.file("first.svg")));
    EXPECT_NE(svg.find("width=\"1200\" height=\"300\" viewBox=\"0 0 1200 300\""), std::string::npos);
    EXPECT_EQ(std::system(("rsvg-convert -o '" + dir.file("chart.png") + "' '" + dir.file("chart.svg") + "'").c_str()),
              0);
    // The plot area: left 945, top 40, 235 wide, 190 high.
    const auto share_x = [](double x) { return (x - 945.0) / 235.0; };
    const auto share_y = [](double y) { return (230.0 - y) / 190.0; };
    std::size_t at = svg.find("<g id=\"calibration-groups\"");
    ASSERT_NE(at, std::string::npos);
    const auto want = oracle_lines("titanic", "calibration");
    ASSERT_EQ(want.size(), 10u);
    for (const auto& w : want) {
        const std::size_t line = svg.find("<line class=\"limits\"", at);
        const std::size_t circle = svg.find("<circle class=\"group\"", at);
        ASSERT_NE(circle, std::string::npos) << "group " << w[1];
        const std::string limits = svg.substr(line, svg.find('>', line) - line);
        const std::string point = svg.substr(circle, svg.find('>', circle) - circle);
        at = svg.find('>', circle);
        const double observed = number(w[3]) / number(w[2]);
        EXPECT_NEAR(share_x(attribute(point, "cx")), number(w[4]), 1e-4) << "group " << w[1];
        EXPECT_NEAR(share_y(attribute(point, "cy")), observed, 1e-4) << "group " << w[1];
        EXPECT_NEAR(share_y(attribute(limits, "y1")), number(w[5]), 1e-4) << "group " << w[1];
        EXPECT_NEAR(share_y(attribute(limits, "y2")), number(w[6]), 1e-4) << "group " << w[1];
    }
}

// A row whose Cook's distance is above 1 is named in a note, with R's value
// to its printed digits (a small made-up file whose last row goes against
// the trend at the far end of x).
TEST(Diag, NoteOnAnInfluentialRow)
{
    TempDir dir;
    ASSERT_EQ(std::system(("cp '" + kDiag + "/influential.dat' '" + dir.path() + "'").c_str()), 0);
    write_text(dir.file("run.prg"), "DAT=influential.dat;\nOUT=run.out;\nSAV=run.sav;\nNRO=13;\nNCO=3;\nID=1;\n"
                                    "COV=2;\nCH=3;\nDIAG=diag.csv;\n");
    ASSERT_EQ(run_logit(dir, "run.prg").status, 0);
    const std::vector<std::string> want = oracle_lines("influential", "cook")[0];
    char value[40];
    std::snprintf(value, sizeof value, "%.6g", number(want[2]));
    const std::string note = "\tNote: 1 row has a Cook's distance above 1 (the largest: ID " + want[1] + ", line " +
                             want[1] + ", " + value + "): such a row moves the estimates much on its own.";
    const std::string report = read_text(dir.file("run.out"));
    EXPECT_NE(report.find(note), std::string::npos) << report.substr(report.find("\nDiagnostics ("));
    // One covariate term: no variance inflation to compare.
    EXPECT_NE(report.find("\tnot computed: the model has fewer than two covariate terms\n"), std::string::npos);
}

}  // namespace
