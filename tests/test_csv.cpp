// Data tables: READ_CSV and FREE_CSV.
//
// The three fixture files of tests/data/csv are checked against
// expected.tsv, written by csv_oracle.py with Python's own csv module; the
// semicolon file against grades.dat, converted by strtod. Edge cases and
// malformed files are tables of small texts with their exact outcome.
#include "textio/textio.h"

#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Folder holding the fixture files and expected.tsv; every fixture path below is built as
// kFixtures + "/" + a file name.
const std::string kFixtures = CSV_FIXTURES;

// One READ_CSV, released with the object.
struct Loaded {
    // Holds what READ_CSV returned; on false, error carries the message and table is expected to
    // hold no values and no rows.
    bool ok = false;
    CsvTable table;
    CsvError error;
    Loaded(const std::string& path, const CsvOptions& options)
    {
        ok = READ_CSV(path.c_str(), &options, &table, &error);
    }
    // Runs after failed reads as well, so FREE_CSV must accept a table with null values;
    // FreeLeavesAnEmptyTable also shows a second release does nothing.
    ~Loaded() { FREE_CSV(&table); }
    // Copying is deleted so that only one object ever releases a given table.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    // j is the 1-based column number; the column vector holds cols + 1 entries, as the random test
    // checks, so entry 0 is no data column.
    const CsvColumn& column(int j) const { return table.column[static_cast<std::size_t>(j)]; }
    // 0 number, -1 missing, k level k, whether or not the column holds text.
    int code(int i, int j) const
    {
        const CsvColumn& c = column(j);
        // code is indexed by row from 1 and has rows + 1 entries whenever it is not empty.
        if (!c.code.empty()) return c.code[static_cast<std::size_t>(i)];
        // A column without a code vector has no texts, so a NaN value there can only be a missing
        // cell.
        return std::isnan(table.values[i][j]) ? -1 : 0;
    }
};

CsvOptions options_with(bool header, bool missing, std::vector<std::string> codes = {})
{
    CsvOptions options;
    options.header = header;
    options.missing = missing;
    options.codes = std::move(codes);
    return options;
}

// Splits one line of expected.tsv at tabs, keeping empty fields.
std::vector<std::string> split_tabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // getline yields no field after a final tab, so "a\t" would give only {"a"}; this adds the
    // empty last field to make {"a", ""}.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

// The column line of expected.tsv against the column read.
void expect_column(const Loaded& got, const std::vector<std::string>& f)
{
    // Fields: 1 column number, 2 name, 3 number cells, 4 missing, 5 texts, 6 and 7 first missing
    // and first text row, 8 sum, 9 row-weighted sum, 10 row-weighted code sum, 11 level count.
    const int j = std::stoi(f[1]);
    SCOPED_TRACE("column " + f[1]);
    // ASSERT rather than EXPECT, so a column number past the table ends the check before column(j)
    // indexes beyond the vector.
    ASSERT_LE(j, got.table.cols);
    const CsvColumn& c = got.column(j);
    EXPECT_EQ(c.name, f[2]);
    // Number cells are not stored; they are whatever is neither missing nor text.
    EXPECT_EQ(got.table.rows - c.missing - c.texts, std::stoi(f[3]));
    EXPECT_EQ(c.missing, std::stoi(f[4]));
    EXPECT_EQ(c.texts, std::stoi(f[5]));
    EXPECT_EQ(c.first_missing_row, std::stoi(f[6]));
    EXPECT_EQ(c.first_text_row, std::stoi(f[7]));
    double total = 0, weighted = 0;
    long long code_sum = 0;
    for (int i = 1; i <= got.table.rows; ++i) {
        const int code = got.code(i, j);
        // Weighting by row catches codes in the wrong rows: codes 1 at row 2 and 2 at row 5 sum to
        // 12, swapped they sum to 9.
        code_sum += static_cast<long long>(i) * code;
        if (code == 0) {
            // Compared exactly below, so every value must convert to the very double the expected
            // sums were built from.
            total += got.table.values[i][j];
            weighted += i * got.table.values[i][j];
        } else {
            // Missing and text cells both carry NaN in values.
            EXPECT_TRUE(std::isnan(got.table.values[i][j])) << "row " << i;
        }
    }
    EXPECT_EQ(total, std::strtod(f[8].c_str(), nullptr));
    EXPECT_EQ(weighted, std::strtod(f[9].c_str(), nullptr));
    EXPECT_EQ(code_sum, std::stoll(f[10]));
    EXPECT_EQ(c.levels.size(), std::stoul(f[11]));
    // A code vector exists exactly when the column holds at least one text.
    EXPECT_EQ(c.code.empty(), c.texts == 0);
}

}  // namespace

// ---- files as R and spreadsheets save them --------------------------------------

TEST(CsvFixtures, MatchThePythonCsvModule)
{
    // Each line is a "table" line opening a fixture, a "column" line for it, or a level line
    // giving one level text.
    std::ifstream expected(kFixtures + "/expected.tsv");
    ASSERT_TRUE(expected.good());
    // Replacing the pointer on each "table" line releases the previous table first; column and
    // level lines refer to the last table loaded.
    std::unique_ptr<Loaded> got;
    std::string line;
    int tables = 0;
    while (std::getline(expected, line)) {
        const std::vector<std::string> f = split_tabs(line);
        // Table line fields: 1 file name, 2 rows, 3 columns, 4 the delimiter as its first
        // character.
        if (f[0] == "table") {
            SCOPED_TRACE(f[1]);
            got = std::make_unique<Loaded>(kFixtures + "/" + f[1], options_with(true, true));
            ASSERT_TRUE(got->ok) << got->error.message;
            EXPECT_EQ(got->table.rows, std::stoi(f[2]));
            EXPECT_EQ(got->table.cols, std::stoi(f[3]));
            EXPECT_EQ(got->table.delimiter, f[4][0]);
            EXPECT_EQ(got->table.header_lines, 1);
            // With one header line and no blank lines between, the last data row sits on line rows
            // + 1.
            EXPECT_EQ(got->table.line_of(got->table.rows), got->table.rows + 1);
            ++tables;
        } else if (f[0] == "column") {
            expect_column(*got, f);
        } else {
            ASSERT_LE(std::stoi(f[1]), got->table.cols);
            const CsvColumn& c = got->column(std::stoi(f[1]));
            const std::size_t k = std::stoul(f[2]);
            ASSERT_LE(k, c.levels.size());
            // levels is 0-based while level numbers start at 1, hence k - 1.
            EXPECT_EQ(c.levels[k - 1], f[3]) << "column " << f[1] << " level " << k;
        }
    }
    // One "table" line for each of the three fixtures.
    EXPECT_EQ(tables, 3);
}

// The published facts of the fixtures, as their notes give them.
TEST(CsvFixtures, PublishedFacts)
{
    Loaded titanic(kFixtures + "/titanic.csv", options_with(true, true));
    ASSERT_TRUE(titanic.ok) << titanic.error.message;
    EXPECT_EQ(titanic.table.rows, 1309);
    EXPECT_EQ(titanic.column(1).name, "");
    // Levels follow first appearance, so level 1 is the first row's text; its quotes are removed
    // and the comma inside them does not split the cell.
    EXPECT_EQ(titanic.column(1).levels[0], "Allen, Miss. Elisabeth Walton");  // quoted, with a comma
    EXPECT_EQ(titanic.column(4).missing, 263);
    // Order of first appearance, not sorted: "yes" precedes "no".
    EXPECT_EQ(titanic.column(2).levels, (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(titanic.column(3).levels, (std::vector<std::string>{"female", "male"}));
    EXPECT_EQ(titanic.column(5).levels, (std::vector<std::string>{"1st", "2nd", "3rd"}));
    // An exact comparison: the cell must convert to the same double as this literal.
    EXPECT_EQ(titanic.table.values[2][4], 0.916700006);

    Loaded pima(kFixtures + "/pima_tr2.csv", options_with(true, true));
    ASSERT_TRUE(pima.ok) << pima.error.message;
    EXPECT_EQ(pima.table.rows, 300);
    int incomplete = 0;
    // Counts rows with a missing cell in any of columns 1 to 7; a bool adds 0 or 1.
    for (int i = 1; i <= 300; ++i) {
        bool any = false;
        for (int j = 1; j <= 7; ++j) any = any || pima.code(i, j) == -1;
        incomplete += any;
    }
    EXPECT_EQ(incomplete, 100);
}

// The semicolon file (byte-order mark, decimal commas, CR LF) holds the
// numbers of grades.dat exactly.
TEST(CsvFixtures, SemicolonFileEqualsTheWhitespaceFile)
{
    // No missing codes are asked for: every cell of this file must load as a number.
    Loaded got(kFixtures + "/grades_semicolon.csv", options_with(true, false));
    ASSERT_TRUE(got.ok) << got.error.message;
    EXPECT_EQ(got.table.delimiter, ';');
    EXPECT_TRUE(got.table.decimal_comma);
    EXPECT_EQ(got.column(1).name, "ID");
    EXPECT_EQ(got.column(5).name, "GRADE");
    // grades.dat is whitespace separated and is read item by item, five per row in row order,
    // matching the loops below.
    std::ifstream dat(kFixtures + "/grades.dat");
    // ASSERT so the loops never index rows or columns the table lacks.
    ASSERT_EQ(got.table.rows, 32);
    ASSERT_EQ(got.table.cols, 5);
    for (int i = 1; i <= 32; ++i)
        for (int j = 1; j <= 5; ++j) {
            std::string item;
            dat >> item;
            // Each decimal-comma cell must give exactly the double strtod makes of the point form.
            EXPECT_EQ(got.table.values[i][j], std::strtod(item.c_str(), nullptr)) << "row " << i << " column " << j;
        }
}

// ---- what loads -------------------------------------------------------------------

namespace {

// An expected cell: "=V" the number V, "~" missing, anything else a text.
using Rows = std::vector<std::vector<std::string>>;

void expect_cells(const Loaded& got, const Rows& rows)
{
    // Table rows count from 1 and the expected Rows from 0, hence the - 1 below; the ASSERTs stop
    // a case before any index could run past either side.
    ASSERT_EQ(got.table.rows, static_cast<int>(rows.size()));
    for (int i = 1; i <= got.table.rows; ++i) {
        const std::vector<std::string>& row = rows[static_cast<std::size_t>(i) - 1];
        ASSERT_EQ(got.table.cols, static_cast<int>(row.size()));
        for (int j = 1; j <= got.table.cols; ++j) {
            SCOPED_TRACE("row " + std::to_string(i) + " column " + std::to_string(j));
            const std::string& want = row[static_cast<std::size_t>(j) - 1];
            const int code = got.code(i, j);
            // "=V": strtod reads V, including forms such as "-inf" and "-0".
            if (want[0] == '=') {
                EXPECT_EQ(code, 0);
                EXPECT_EQ(got.table.values[i][j], std::strtod(want.c_str() + 1, nullptr));
            } else if (want == "~") {
                EXPECT_EQ(code, -1);
                EXPECT_TRUE(std::isnan(got.table.values[i][j]));
            } else {
                // ASSERT first, because a code below 1 would index levels before its start.
                ASSERT_GE(code, 1);
                EXPECT_EQ(got.column(j).levels[static_cast<std::size_t>(code) - 1], want);
                EXPECT_TRUE(std::isnan(got.table.values[i][j]));
            }
        }
    }
}

// Writes the text of each case of a table to one file in a fresh folder and
// calls check(case, path).
template <class Case, std::size_t N, class Check>
void for_each_case_file(const Case (&cases)[N], Check check)
{
    // One folder and one file for all cases: each case overwrites the text of the one before.
    TempDir dir;
    const std::string path = dir.file("t.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path, c.text);
        check(c, path);
    }
}

// A file that loads, with its delimiter, names and cells.
struct LoadCase {
    const char* name;
    std::string text;
    CsvOptions options;
    char delimiter;
    std::vector<std::string> names;  // with a header
    Rows rows;
};
// Worked cases: "\"1\"" stays a number but "\" 3\"" keeps its blank and is text; with codes
// {"-99", "none", "99,"} the cell "-99.0" is missing by value while "99" stays a number; in the
// semicolon file "2,66" and "2.5" are both numbers yet "1,5,5" is text; whitespace splitting
// ignores leading and trailing blanks.
const LoadCase kLoads[] = {
    {"quoted numbers; quoted blanks are kept", "a,b,c\n\"1\", \"2.5\" ,\" 3\"\n", options_with(true, false), ',',
     {"a", "b", "c"}, {{"=1", "=2.5", " 3"}}},
    {"doubled quotes, a delimiter inside quotes", "\"say \"\"hi\"\"\",\"x,y\",\"\"\"\"\n", options_with(false, false),
     ',', {}, {{"say \"hi\"", "x,y", "\""}}},
    {"a quote inside an unquoted cell is text", "ab\"c,1\n", options_with(false, false), ',', {}, {{"ab\"c", "=1"}}},
    {"CR LF, and a lone CR ending the file", "a,b\r\n1,2\r\n3,4\r", options_with(true, false), ',', {"a", "b"},
     {{"=1", "=2"}, {"=3", "=4"}}},
    {"no final newline", "1,2\n3,4", options_with(false, false), ',', {}, {{"=1", "=2"}, {"=3", "=4"}}},
    {"empty and blank lines ending the file", "1,2\n3,4\n\n  \n\n", options_with(false, false), ',', {},
     {{"=1", "=2"}, {"=3", "=4"}}},
    {"the fixed missing codes", "a,b,c,d,e,f\nNA,N/A,.,NaN,,\" NA\"\n", options_with(true, true), ',',
     {"a", "b", "c", "d", "e", "f"}, {{"~", "~", "~", "~", "~", " NA"}}},
    {"codes by value and by text", "-99.0,-99,none,-98,99,nan\n", options_with(false, true, {"-99", "none", "99,"}),
     ',', {}, {{"~", "~", "~", "=-98", "=99", "nan"}}},
    {"no missing cells asked for", "NA,,1\n", options_with(false, false), ',', {}, {{"NA", "", "=1"}}},
    {"not whole numbers", "12abc,inf,nan,0x10,1e3,+.5,-0,5.\n", options_with(false, false), ',', {},
     {{"12abc", "inf", "nan", "0x10", "=1000", "=0.5", "=-0", "=5"}}},
    {"beyond the fast conversion", "-1e999,1e-999,0.1000000000000000055511151231257827,123456789012345678901\n",
     options_with(false, false), ',', {}, {{"=-inf", "=0", "=0.1", "=123456789012345678901"}}},
    {"tabs, an empty cell", "x\ty\n1\t\n\t2.5\n", options_with(true, true), '\t', {"x", "y"},
     {{"=1", "~"}, {"~", "=2.5"}}},
    {"whitespace, quoted blanks", "  1   2 3  \n\"a b\"\t -4 \"\"\n", options_with(false, true), ' ', {},
     {{"=1", "=2", "=3"}, {"a b", "=-4", "~"}}},
    {"semicolons: decimal comma or point", "\xEF\xBB\xBFx;\" y \";z;w\n2,66;2.5;1,5,5;-3,14159265358979323846264\n",
     options_with(true, false), ';', {"x", "y", "z", "w"}, {{"=2.66", "=2.5", "1,5,5", "=-3.14159265358979323846264"}}},
    {"a comma inside quotes does not delimit", "\"a,b\";c\n1;2\n", options_with(true, false), ';', {"a,b", "c"},
     {{"=1", "=2"}}},
    {"a tab inside quotes does not delimit", "\"a\tb\" c\n1 2\n", options_with(true, false), ' ', {"a\tb", "c"},
     {{"=1", "=2"}}},
    {"empty header names", "\"\",x,\"\"\nr1,1,2\n", options_with(true, false), ',', {"", "x", ""},
     {{"r1", "=1", "=2"}}},
    {"levels in order of first appearance", "b,1\na,NA\nb,x\n", options_with(false, true), ',', {},
     {{"b", "=1"}, {"a", "~"}, {"b", "x"}}},
};

}  // namespace

TEST(CsvRead, CellsLinesAndDelimiters)
{
    for_each_case_file(kLoads, [](const LoadCase& c, const std::string& path) {
        Loaded got(path, c.options);
        ASSERT_TRUE(got.ok) << got.error.message;
        EXPECT_EQ(got.table.delimiter, c.delimiter);
        // Names are checked only as far as the case lists them, which is none for files without a
        // header.
        for (std::size_t j = 0; j < c.names.size(); ++j) EXPECT_EQ(got.column(static_cast<int>(j) + 1).name, c.names[j]);
        expect_cells(got, c.rows);
    });
}

// Levels and codes of a column whose first text comes after numbers and
// missing cells, and the counts and first rows kept beside them.
TEST(CsvRead, CodesOfAColumnThatTurnsToText)
{
    TempDir dir;
    const std::string path = dir.file("t.csv");
    // Rows of v: 1, NA, x, 2, y, x. Rows of w: a, b, a, empty, b, c, where the empty cell is
    // missing.
    write_text(path, "v,w\n1,a\nNA,b\nx,a\n2,\ny,b\nx,c\n");
    Loaded got(path, options_with(true, true));
    ASSERT_TRUE(got.ok) << got.error.message;
    const CsvColumn& v = got.column(1);
    // Entry 0 stands for no row; then row 1 number 0, row 2 missing -1, row 3 "x" level 1, row 4
    // number 0, row 5 "y" level 2, row 6 "x" level 1 again.
    EXPECT_EQ(v.code, (std::vector<int>{0, 0, -1, 1, 0, 2, 1}));
    EXPECT_EQ(v.levels, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(v.missing, 1);
    EXPECT_EQ(v.texts, 3);
    EXPECT_EQ(v.first_missing_row, 2);
    EXPECT_EQ(v.first_text_row, 3);
    EXPECT_EQ(got.column(2).code, (std::vector<int>{0, 1, 2, 1, -1, 2, 3}));
    // A comma-delimited file never sets decimal_comma.
    EXPECT_FALSE(got.table.decimal_comma);
}

// A look at the first rows (most_rows): the names and those rows only; a
// ragged line after them is not reached.
TEST(CsvRead, FirstRowsOnly)
{
    TempDir dir;
    const std::string path = dir.file("t.csv");
    write_text(path, "v,w\n1,a\n2,b\n3\n");
    CsvOptions options = options_with(true, true);
    options.most_rows = 2;
    Loaded got(path, options);
    ASSERT_TRUE(got.ok) << got.error.message;
    EXPECT_EQ(got.table.rows, 2);
    EXPECT_EQ(got.column(2).levels, (std::vector<std::string>{"a", "b"}));
    options.most_rows = 3;
    EXPECT_EQ(Loaded(path, options).error.message, "Line 4 of " + path + " holds 1 cell, where line 1 holds 2.\n");
}

// Lines and cells across the 64 KiB read buffer, and a line longer than it:
// every value lands in its own row and column.
TEST(CsvRead, LinesAcrossTheBufferAndLongerThanIt)
{
    TempDir dir;
    const std::string path = dir.file("big.csv");
    // 200000 bytes exceeds the 64 KiB buffer (65536 bytes) threefold, so this cell cannot fit in
    // one buffer.
    const std::string long_text(200000, 'q');
    std::string text = "id,value,label\n";
    constexpr int kRows = 20000;
    for (int i = 1; i <= kRows; ++i) {
        // Column 2 is quoted like "5.25" yet must load as the number 5.25.
        text += std::to_string(i) + ",\"" + std::to_string(i) + ".25\",";
        // Row 7777 ends in CR LF with the long cell; other rows give "odd" when i % 3 is nonzero
        // and "three" otherwise, so rows 1 and 3 set the level order odd, three.
        text += i == 7777 ? "\"" + long_text + "\"\r\n" : (i % 3 ? "odd\n" : "\"three\"\n");
    }
    write_text(path, text);
    // expect_rows of 0 leaves the row count open; 20000 gives it exactly. Both must load the same
    // table.
    for (int given : {0, kRows}) {
        CsvOptions options = options_with(true, false);
        options.expect_rows = given;
        Loaded got(path, options);
        ASSERT_TRUE(got.ok) << got.error.message;
        ASSERT_EQ(got.table.rows, kRows);
        int wrong = 0;
        // Each row where either number is off adds 1.
        for (int i = 1; i <= kRows; ++i) wrong += got.table.values[i][1] != i || got.table.values[i][2] != i + 0.25;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(got.column(3).levels, (std::vector<std::string>{"odd", "three", long_text}));
        // Row 7777 holds the long cell, the third level.
        EXPECT_EQ(got.column(3).code[7777], 3);
    }
}

// ---- what is refused --------------------------------------------------------------

namespace {

// A malformed file and its one message (P for the path), line, column and
// cell text.
struct MalformedCase {
    const char* name;
    std::string text;
    bool header;
    int expect_rows, expect_cols;
    const char* message;  // P for the path
    int line, column;
    const char* cell;
};
// Every case loads with missing codes on. A duplicate name is reported at its second use, such as
// column 3 for "AGE" after "Age"; the byte-order mark alone counts as no content, so that file is
// empty.
const MalformedCase kMalformed[] = {
    {"unclosed quote", "a,b\n1,\"x, y\n2,3\n", true, 0, 0,
     "Line 2 of P, column 2: the quote is not closed before the line ends.\n", 2, 2, "x, y"},
    {"text after the closing quote", "\"a\"b,c\n", false, 0, 0,
     "Line 1 of P, column 1: text follows the closing quote.\n", 1, 1, "a"},
    {"quoted cell run into the next, whitespace", "1 \"a\"2\n", false, 0, 0,
     "Line 1 of P, column 2: text follows the closing quote.\n", 1, 2, "a"},
    {"carriage return inside a line", "1,2\r3,4\n", false, 0, 0,
     "Line 1 of P, column 2: a carriage return stands inside the line.\n", 1, 2, ""},
    {"ragged: a cell too many", "a,b\n1,2\n1,2,3,\"4\"\n", true, 0, 0, "Line 3 of P holds 4 cells, where line 1 holds 2.\n",
     3, 0, ""},
    {"ragged: a cell missing", "1;2;3\n4;5\n", false, 0, 0, "Line 2 of P holds 2 cells, where line 1 holds 3.\n", 2, 0,
     ""},
    {"ragged: whitespace", "1 2\n3\n", false, 0, 0, "Line 2 of P holds 1 cell, where line 1 holds 2.\n", 2, 0, ""},
    {"names equal but for case", "Age,x,AGE,age\n1,2,3,4\n", true, 0, 0,
     "Line 1 of P, columns 1 and 3: the name \"AGE\" is given twice.\n", 1, 3, "AGE"},
    {"names equal once unquoted and trimmed", "\" x \",x\n1,2\n", true, 0, 0,
     "Line 1 of P, columns 1 and 2: the name \"x\" is given twice.\n", 1, 2, "x"},
    {"empty line inside", "a,b\n1,2\n\n3,4\n", true, 0, 0,
     "Line 3 of P is empty; only the end of the file may hold empty lines.\n", 3, 0, ""},
    {"empty first line", "\n1,2\n", false, 0, 0,
     "Line 1 of P is empty; only the end of the file may hold empty lines.\n", 1, 0, ""},
    {"header only", "a,b\n", true, 0, 0, "P holds a header and no data line.\n", 1, 0, ""},
    {"header and empty lines", "a,b\r\n\r\n\n", true, 0, 0, "P holds a header and no data line.\n", 1, 0, ""},
    {"header only, rows given", "a,b", true, 3, 0, "P holds a header and no data line.\n", 1, 0, ""},
    {"empty file", "", false, 0, 0, "P is empty.\n", 0, 0, ""},
    {"byte-order mark and empty lines only", "\xEF\xBB\xBF\n  \n", true, 0, 0, "P is empty.\n", 0, 0, ""},
    {"columns other than expected", "a,b\n1,2\n", true, 0, 3, "Line 1 of P holds 2 cells, where 3 columns were expected.\n",
     1, 0, ""},
    {"more rows than expected", "a\n1\n2\n3\n", true, 2, 0, "Line 4 of P holds data row 3, where 2 rows were expected.\n",
     4, 0, ""},
    {"fewer rows than expected", "a\n1\n2\n\n", true, 3, 0, "P ends at line 3 after 2 data rows, where 3 were expected.\n",
     3, 0, ""},
};

}  // namespace

// Each malformed file gives one message, naming the file, with its line,
// column and cell text; nothing is left to release.
TEST(CsvRead, MalformedFilesAreRefusedWithTheirLine)
{
    for_each_case_file(kMalformed, [](const MalformedCase& c, const std::string& path) {
        // The missing option is fixed on; only header and the expected counts vary per case.
        CsvOptions options = options_with(c.header, true);
        options.expect_rows = c.expect_rows;
        options.expect_cols = c.expect_cols;
        Loaded got(path, options);
        ASSERT_FALSE(got.ok);
        std::string message = c.message;
        // The first 'P' in each template is the placeholder; no template holds a capital P before
        // it.
        message.replace(message.find('P'), 1, path);
        EXPECT_EQ(got.error.message, message);
        EXPECT_EQ(got.error.line, c.line);
        EXPECT_EQ(got.error.column, c.column);
        EXPECT_EQ(got.error.text, c.cell);
        // A refused file leaves no values and no rows in the table.
        EXPECT_EQ(got.table.values, nullptr);
        EXPECT_EQ(got.table.rows, 0);
    });
}

TEST(CsvRead, FilesThatCannotBeRead)
{
    TempDir dir;
    const CsvOptions options = options_with(true, true);
    // A path inside the fresh folder that was never written.
    Loaded missing(dir.file("absent.csv"), options);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error.message, "Can't open " + dir.file("absent.csv") + ".\n");
    Loaded folder(dir.path(), options);
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.error.message, dir.path() + " is not a regular file.\n");
    EXPECT_EQ(folder.error.line, 0);
}

// A table released by FREE_CSV is empty, and a second release does nothing.
TEST(CsvRead, FreeLeavesAnEmptyTable)
{
    TempDir dir;
    const std::string path = dir.file("t.csv");
    write_text(path, "a,b\n1,x\n");
    const CsvOptions options = options_with(true, true);
    CsvTable table;
    CsvError error;
    ASSERT_TRUE(READ_CSV(path.c_str(), &options, &table, &error));
    // Release must leave values null, no rows, no columns and no column entries.
    FREE_CSV(&table);
    EXPECT_EQ(table.values, nullptr);
    EXPECT_EQ(table.rows, 0);
    EXPECT_EQ(table.cols, 0);
    EXPECT_TRUE(table.column.empty());
    // Releasing the emptied table again must do nothing.
    FREE_CSV(&table);
}

// Random small files of the characters that matter to the reader: each read
// either succeeds with a table whose counts, codes and values agree, or fails
// with one message naming the file and an empty table. (In the sanitizer
// build this also proves the in-place splitting stays inside each line.)
TEST(CsvRead, RandomFilesGiveATableOrOneMessage)
{
    // The quote and the newline appear twice each, so they are drawn twice as often.
    const char alphabet[] = {',', ';', '\t', ' ', '"', '"', '\r', '\n', '\n', 'a', 'b', '1', '2', '.', 'N', 'A', '-'};
    // Fixed seed 2024: every run reads the same 3000 files.
    TestRandom random(2024);
    TempDir dir;
    const std::string path = dir.file("r.csv");
    int loaded = 0;
    for (int k = 0; k < 3000; ++k) {
        // Lengths run from 0 to 39, so some files are empty.
        std::string text(random.raw() % 40, ' ');
        for (char& c : text) c = alphabet[random.raw() % sizeof alphabet];
        write_text(path, text);
        // A header on even k, missing codes unless k is a multiple of 3, and "b" as an extra
        // missing code.
        const CsvOptions options = options_with(k % 2 == 0, k % 3 != 0, {"b"});
        Loaded got(path, options);
        // Shows the file text with any failure in this iteration.
        SCOPED_TRACE(::testing::PrintToString(text));
        if (!got.ok) {
            // A failure must name the file, end with a newline and leave no values.
            ASSERT_NE(got.error.message.find(path), std::string::npos);
            ASSERT_EQ(got.error.message.back(), '\n');
            ASSERT_EQ(got.table.values, nullptr);
            continue;
        }
        ++loaded;
        ASSERT_GE(got.table.rows, 1);
        // One entry per column plus entry 0.
        ASSERT_EQ(got.table.column.size(), static_cast<std::size_t>(got.table.cols) + 1);
        for (int j = 1; j <= got.table.cols; ++j) {
            const CsvColumn& c = got.column(j);
            // A code vector is either absent, when there are no texts, or has one entry per row
            // plus entry 0.
            ASSERT_TRUE(c.code.empty() ? c.texts == 0 : c.code.size() == static_cast<std::size_t>(got.table.rows) + 1);
            int missing = 0, texts = 0;
            for (int i = 1; i <= got.table.rows; ++i) {
                const int code = got.code(i, j);
                ASSERT_LE(code, static_cast<int>(c.levels.size()));
                // A value is NaN exactly when its cell is not a number.
                ASSERT_EQ(std::isnan(got.table.values[i][j]), code != 0);
                missing += code == -1;
                texts += code >= 1;
            }
            ASSERT_EQ(missing, c.missing);
            ASSERT_EQ(texts, c.texts);
        }
    }
    // A floor well under the count quoted beside it, so changes in how many random files load do
    // not fail the test.
    EXPECT_GT(loaded, 150);  // about 230 of them load
}
