// Numeric text files: shape checkers, readers, writers and console printers.
//
// Stops print on standard output and exit with status 1, so each is run in a
// child process whose standard output is captured and compared whole.
// Converted values are compared bit for bit with the C library's own
// sscanf ("%lf", "%f"), which defines the conversion the readers promise.
#include "textio/textio.h"

#include "child_process.h"
#include "test_support.h"

#include "fuzz/textio_model.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Allocates a matrix indexed from 1 in both dimensions, loads it with READM_DOUBLE and flattens it
// row by row, so the value of file line i, item j lands at index (i - 1) * cols + (j - 1). The
// matrix is freed before returning, so only the copied values outlive the call.
std::vector<double> read_matrix_double(const std::string& path, int rows, int cols)
{
    DMatrix a = MATRIX(1, rows, 1, cols);
    READM_DOUBLE(a, rows, cols, path.c_str());
    std::vector<double> values;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) values.push_back(a[i][j]);
    FREE_MATRIX(a, 1, rows, 1, cols);
    return values;
}

// Compares the object representations rather than using ==, so 0.0 and -0.0 count as different. A
// result must carry the same sign, exponent and every mantissa bit as the value it is checked
// against.
bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// ---- readers: what loads --------------------------------------------------------

TEST(Readers, MatrixFormsLoad)
{
    // The item of 150 sevens is expected to load as the number its first 100 digits write. The
    // line is still read as 2 items, so the remaining 50 digits must not become an item of their
    // own.
    const std::string hundred_fifty(150, '7');
    // Each case gives the file text, the shape the reader is told, and the values in file order,
    // row by row, as read_matrix_double returns them.
    struct Case {
        const char* name;
        std::string text;
        int rows, cols;
        std::vector<double> expected;
    } cases[] = {
        {"spaces", "1 2 3\n4 5 6\n", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"no final newline", "1 2 3\n4 5 6", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"commas", "1,2,3\n4,5,6\n", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"semicolons, CRLF", "1;2;3\r\n4;5;6\r\n", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"tabs", "1\t2\t3\n4\t5\t6\n", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"spaces beside commas", "1, 2, 3\n4, 5, 6\n", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"runs of spaces", "  1   2  3  \n4  5\t6\n", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"separators ending a line", "1 2 \n3 4\t;\n", 2, 2, {1, 2, 3, 4}},
        {"leading part, sign, fraction", "+1.5 12abc\n-.5e1 3.\n", 2, 2, {1.5, 12, -5, 3}},
        {"150 digits from the first 100", hundred_fifty + " 1\n2 3\n", 2, 2, {std::stod(std::string(100, '7')), 1, 2, 3}},
        {"lone CR is part of an item", "1\r 2\n3 4\n", 2, 2, {1, 2, 3, 4}},
    };
    TempDir dir;
    const std::string path = dir.file("m.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path, c.text);
        const std::vector<double> got = read_matrix_double(path, c.rows, c.cols);
        // ASSERT rather than EXPECT, because comparing item by item after a size mismatch would
        // index past the end of the shorter vector.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], c.expected[k]) << "item " << k + 1;
    }
}

TEST(Readers, FloatIntAndVectorReaders)
{
    TempDir dir;
    const std::string path = dir.file("v.txt");

    write_text(path, "0.1 -2.5\n3.9 1e3\n");
    // The checks compare with float literals, which hold the nearest float to each decimal, and
    // cover only two corners of the 2 by 2 matrix.
    FMatrix f = FMATRIX(1, 2, 1, 2);
    READM_FLOAT(f, 2, 2, path.c_str());
    EXPECT_EQ(f[1][1], 0.1f);
    EXPECT_EQ(f[2][2], 1000.0f);
    FREE_FMATRIX(f, 1, 2, 1, 2);

    // "%d": 3.9 gives 3, 1e3 gives 1; the values one inside each limit load.
    write_text(path, "3.9 1e3\n2147483646 -2147483647\n");
    // The exact limits 2147483647 and -2147483648 are not loaded: StopsWithExactMessages shows
    // them stopping with the message for values too big or small.
    IMatrix m = IMATRIX(1, 2, 1, 2);
    READM_INT(m, 2, 2, path.c_str());
    EXPECT_EQ(m[1][1], 3);
    EXPECT_EQ(m[1][2], 1);
    EXPECT_EQ(m[2][1], 2147483646);
    EXPECT_EQ(m[2][2], -2147483647);
    FREE_IMATRIX(m, 1, 2, 1, 2);

    // Vector forms: row form, column form (also CRLF), one element.
    DVector v = VECTOR(1, 3);
    // One three-element vector is read from four layouts in turn: a row of blanks, column form
    // with newlines, column form with CRLF and no final newline, and a row of semicolons.
    for (const char* text : {"5 6 7", "5\n6\n7\n", "5\r\n6\r\n7", "5;6;7\n"}) {
        SCOPED_TRACE(text);
        write_text(path, text);
        READV_DOUBLE(v, 3, path.c_str());
        EXPECT_EQ(v[1], 5);
        EXPECT_EQ(v[2], 6);
        EXPECT_EQ(v[3], 7);
    }
    // With n = 1, a file of a single item on a single line loads, even though the vector was
    // allocated for three elements.
    write_text(path, "8\n");
    READV_DOUBLE(v, 1, path.c_str());
    EXPECT_EQ(v[1], 8);
    FREE_VECTOR(v, 1, 3);

    FVector fv = FVECTOR(1, 2);
    write_text(path, "0.3\n-7\n");
    READV_FLOAT(fv, 2, path.c_str());
    EXPECT_EQ(fv[1], 0.3f);
    EXPECT_EQ(fv[2], -7.0f);
    FREE_FVECTOR(fv, 1, 2);

    // READV_INT reads the first n items of any layout.
    IVector iv = IVECTOR(1, 4);
    // The blank line and the doubled comma do not stop READV_INT: it takes 1, 2, 3, 4 in order,
    // which iv[1] and iv[4] confirm. StopsWithExactMessages shows the double and float vector
    // readers stopping on both.
    write_text(path, "1 2 3\n\n4,,5\n6\n");
    READV_INT(iv, 4, path.c_str());
    EXPECT_EQ(iv[1], 1);
    EXPECT_EQ(iv[4], 4);
    FREE_IVECTOR(iv, 1, 4);
}

// A checker that passes must leave the stream where it found it, at offset 0, so the caller's
// reader starts with the first item.
TEST(Readers, CheckersPassAndRewind)
{
    TempDir dir;
    const std::string path = dir.file("c.txt");
    write_text(path, "1,2\n3,4\n");
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // Two lines of two comma-separated items match the declared shape, so no stop is printed and
    // the test goes on in-process.
    CHECK_MATRIX_FILE(path.c_str(), file, 2, 2);
    EXPECT_EQ(std::ftell(file), 0);
    EXPECT_EQ(std::fgetc(file), '1');
    // fgetc moved the stream one byte on. Rewinding restores offset 0, so the vector checker sees
    // the whole file, as a caller would hand it over.
    std::rewind(file);
    CHECK_VECTOR_FILE(path.c_str(), file, 2);  // two lines: column form
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

// The readers stream the file in chunks of 64 KiB. Each construct below is
// placed so that it straddles the first chunk boundary at every offset
// around it, and the outcome is compared with the naive in-memory model of
// the format (fuzz/textio_model.h): the exact output of a stop, or every
// value stored.
TEST(Readers, ChunkBoundariesMatchTheModel)
{
    // This must equal the readers' chunk size. If it differed, the shifts below would no longer
    // place the constructs across a boundary, yet every case would still pass.
    constexpr long kChunk = 64 * 1024;
    struct Construct {
        const char* name;
        std::string text;
        int routine;
    } constructs[] = {
        {"long item", "1234567.890123456789", textio_fuzz::kReadvDouble},
        {"150-character item", std::string(150, '9'), textio_fuzz::kReadvDouble},
        {"CRLF", "5\r\n6", textio_fuzz::kReadvDouble},
        {"CR alone", "5\r6", textio_fuzz::kReadvDouble},
        {"two commas", "7,,8", textio_fuzz::kReadmDouble},
        {"empty line", "7\n\n8", textio_fuzz::kReadvFloat},
        {"empty CRLF line", "7\r\n\r\n8", textio_fuzz::kReadvFloat},
        {"bad item", "7\nx8", textio_fuzz::kReadmInt},
        {"surplus item on a line", "5 6", textio_fuzz::kReadmFloat},
        {"blank line in a matrix", "7\n\n8", textio_fuzz::kReadmInt},
        {"line end beside the item", "5\r\n6", textio_fuzz::kReadmDouble},
    };
    TempDir dir;
    const std::string path = dir.file("big.txt");
    for (const Construct& c : constructs) {
        // A shift is the offset from the chunk boundary at which the construct begins. From -6 to
        // 1, every byte of a short construct falls on each side in turn: "5\r\n6" at kChunk - 2
        // puts "\r" at kChunk - 1 and "\n" at kChunk. At -120, 120 of the 150-character item lie
        // before the boundary and 30 after.
        for (long shift : {-120L, -6L, -5L, -4L, -3L, -2L, -1L, 0L, 1L}) {
            SCOPED_TRACE(std::string(c.name) + ", shift " + std::to_string(shift));
            // Filler: one item per line, so that vectors are in column form
            // and matrices have one column (one line of items in comma mode),
            // then spaces up to the construct.
            const bool comma = c.routine == textio_fuzz::kReadmDouble;
            // Each filler unit is 15 bytes. For shift 0, start is 65536: the loop appends 4369
            // units (65535 bytes), since a 4370th would pass start, and one space brings the
            // construct to byte 65536 exactly.
            const std::string filler = comma ? "0.000000000001," : "0.000000000001\n";
            const long start = kChunk + shift;
            std::string text;
            while (static_cast<long>(text.size() + filler.size()) <= start) text += filler;
            text += std::string(static_cast<std::size_t>(start - static_cast<long>(text.size())), ' ');
            // One more item follows the construct, after a comma in comma mode and on its own line
            // otherwise. The construct therefore never ends the file, and the reader has to read
            // past it.
            text += c.text + (comma ? ",2\n" : "\n2\n");
            textio_fuzz::Case fc;
            fc.routine = c.routine;
            fc.text = text;
            // The reader is told the shape the model sees in the text: its line count as rows and
            // the item count of its first line as columns. Any stop must then be the one the model
            // predicts.
            const textio_fuzz::ModelShape shape = textio_fuzz::model_shape(textio_fuzz::logical_text(text));
            fc.rows = static_cast<int>(shape.lines);
            fc.cols = static_cast<int>(shape.first_items);
            write_text(path, text);
            std::vector<double> values;
            // model_run returns the exact stop output the model expects, or an empty string when
            // the file loads; in that case it fills values with what each element should hold.
            const std::string expected = textio_fuzz::model_run(fc, path, &values);
            if (!expected.empty()) {
                // A stop exits the process, so the reader runs in a child whose standard output is
                // compared whole with the model's.
                const ChildOutcome o = run_child([&] {
                    textio_fuzz::Arrays arrays;
                    textio_fuzz::run_case(fc, path.c_str(), &arrays);
                });
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.out, expected);
                continue;
            }
            textio_fuzz::Arrays arrays;
            textio_fuzz::run_case(fc, path.c_str(), &arrays);
            // On a clean load the reader runs in-process and its stored elements are compared bit
            // for bit. Only the first differing item is reported, which keeps the log to one
            // failure per shift.
            const std::vector<double> got = textio_fuzz::stored(arrays);
            textio_fuzz::release_case(&arrays);
            ASSERT_EQ(got.size(), values.size());
            for (std::size_t k = 0; k < got.size(); ++k)
                if (!same_bits(got[k], values[k])) {
                    ADD_FAILURE() << "item " << k + 1 << ": " << got[k] << " instead of " << values[k];
                    break;
                }
        }
    }
}

// ---- conversion: bit for bit the standard conversion ---------------------------

// Awkward items and random decimals of 1 to 25 digits, exponents far past
// both ends of the double range, with and without signs.
std::vector<std::string> conversion_items()
{
    // Hand-picked items: values at and beyond both ends of the double range, long digit strings,
    // signs and points without digits, trailing text after a number, and hexadecimal, infinity and
    // NaN spellings. For each of them sscanf decides the outcome.
    std::vector<std::string> items = {
        "0.1", "1e23", "9007199254740993", "9007199254740992.5", "2.2250738585072011e-308",
        "2.2250738585072014e-308", "4.9406564584124654e-324", "2.4703282292062328e-324",
        "2.4703282292062327e-324", "1.7976931348623157e308", "1.7976931348623159e308", "1e-400", "1e400",
        "123456789012345678901234567890", "0.000000000000000000000000000001234", "+.5", "-.5e-3", "1.", "-0",
        "+0e999999999999", "12abc", "1e", "1e+", "1e5x", "0x1A", "0x1p-3", "inf", "-Infinity", "nan", "+-1",
        "--1", ".", "-", "+", "e5", ".e5", "1.5E+07", "000000000000000000000000000000001", "3.14159265358979323846",
        "7.0e-10", "1\v", "\f2", "9007199254740992", "-0.0", "5.5.5", "1.2.", "0000000000000000005",
        "123456789012345678.", ".123456789012345678", "-.12345678901234567", "-.123456789012345678", "+9.",
        "900719925474099.3", "-9007199254740.993",
    };
    // The fixed seed makes the 20000 generated items the same on every run, so any failing item
    // can be reproduced.
    TestRandom random(2024);
    for (int k = 0; k < 20000; ++k) {
        std::string s;
        // About a third of the items are unsigned, a third carry '-' and a third '+'.
        const std::uint32_t sign = random.raw() % 3;
        if (sign == 1) s += '-';
        if (sign == 2) s += '+';
        const int digits = 1 + static_cast<int>(random.raw() % 25);
        // point lies in -1 .. digits, but d only reaches digits - 1, so -1 and digits write no
        // point. For digits = 3: point 0 gives ".ddd", point 2 gives "dd.d", and point -1 or 3
        // gives "ddd".
        const int point = static_cast<int>(random.raw() % static_cast<std::uint32_t>(digits + 2)) - 1;
        for (int d = 0; d < digits; ++d) {
            if (d == point) s += '.';
            s += static_cast<char>('0' + random.raw() % 10);
        }
        // The exponent is drawn from the 701 values -350 to 350 inclusive.
        if (random.raw() % 2) s += "e" + std::to_string(static_cast<int>(random.raw() % 701) - 350);
        items.push_back(s);
    }
    return items;
}

TEST(Readers, ConversionMatchesStandardBitForBit)
{
    const std::vector<std::string> items = conversion_items();
    std::string line;
    for (const std::string& s : items) line += s + " ";
    TempDir dir;
    const std::string path = dir.file("items.txt");
    write_text(path, line);
    const int n = static_cast<int>(items.size());
    // Items that do not convert are left out first: the reader stops on them.
    std::vector<std::string> good_d, good_f;
    for (const std::string& s : items) {
        double d;
        float f;
        // sscanf returns 1 when any leading part converts. Items such as "12abc" and "1e5x"
        // therefore count as good and must give the value of that part, the leading-part rule seen
        // in MatrixFormsLoad.
        if (std::sscanf(s.c_str(), "%lf", &d) == 1) good_d.push_back(s);
        if (std::sscanf(s.c_str(), "%f", &f) == 1) good_f.push_back(s);
    }
    // At least six items must fail to convert, so the stop check at the end has items to run.
    ASSERT_GT(n - static_cast<int>(good_d.size()), 5);  // the bad ones are among the items

    std::string text;
    // The double items go on one line separated by tabs, a row-form vector. The float items below
    // go one per line, a column-form vector, so each vector form meets every kind of item.
    for (const std::string& s : good_d) text += (text.empty() ? "" : "\t") + s;
    write_text(path, text);
    const int nd = static_cast<int>(good_d.size());
    DVector v = VECTOR(1, nd);
    READV_DOUBLE(v, nd, path.c_str());
    for (int i = 1; i <= nd; ++i) {
        double expected;
        std::sscanf(good_d[i - 1].c_str(), "%lf", &expected);
        // Each element is checked against sscanf's own result for the same text.
        EXPECT_TRUE(same_bits(v[i], expected)) << good_d[i - 1] << " gave " << v[i];
    }
    FREE_VECTOR(v, 1, nd);

    text.clear();
    for (const std::string& s : good_f) text += s + "\n";
    write_text(path, text);
    const int nf = static_cast<int>(good_f.size());
    FVector fv = FVECTOR(1, nf);
    READV_FLOAT(fv, nf, path.c_str());
    for (int i = 1; i <= nf; ++i) {
        float expected;
        std::sscanf(good_f[i - 1].c_str(), "%f", &expected);
        // Floats are compared byte for byte with memcmp, the float counterpart of same_bits.
        EXPECT_EQ(std::memcmp(&fv[i], &expected, sizeof expected), 0) << good_f[i - 1] << " gave " << fv[i];
    }
    FREE_FVECTOR(fv, 1, nf);

    // Every item that does not convert stops with the bad-item message.
    int stopped = 0;
    for (const std::string& s : items) {
        double d;
        if (std::sscanf(s.c_str(), "%lf", &d) == 1) continue;
        write_text(path, "1 " + s + "\n");
        const ChildOutcome o = run_child([&] {
            DVector w = VECTOR(1, 2);
            READV_DOUBLE(w, 2, path.c_str());
        });
        EXPECT_EQ(o.status, 1) << s;
        EXPECT_EQ(o.out, "Bad numeric item on line 1 of " + path + "\n") << s;
        // At most 12 non-converting items are tried, each in its own child process.
        if (++stopped == 12) break;
    }
}

// ---- readers and checkers: every stop, exact text ------------------------------

TEST(Readers, StopsWithExactMessages)
{
    // p is rewritten for every case. missing_path is never written, so opening it fails.
    TempDir dir;
    const std::string p = dir.file("d.txt");
    const std::string missing_path = dir.file("none.txt");
    // Each factory takes the shape by value and p by reference, and returns a closure that
    // allocates and reads. The closure runs later in a child, so the case table can pair each file
    // text with a reader call and its expected stop.
    const auto matrix = [&p](int rows, int cols) {
        return [&p, rows, cols] {
            DMatrix a = MATRIX(1, rows, 1, cols);
            READM_DOUBLE(a, rows, cols, p.c_str());
        };
    };
    const auto imatrix = [&p](int rows, int cols) {
        return [&p, rows, cols] {
            IMatrix a = IMATRIX(1, rows, 1, cols);
            READM_INT(a, rows, cols, p.c_str());
        };
    };
    const auto fmatrix = [&p](int rows, int cols) {
        return [&p, rows, cols] {
            FMatrix a = FMATRIX(1, rows, 1, cols);
            READM_FLOAT(a, rows, cols, p.c_str());
        };
    };
    const auto dvector = [&p](int n) {
        return [&p, n] {
            DVector v = VECTOR(1, n);
            READV_DOUBLE(v, n, p.c_str());
        };
    };
    const auto fvector = [&p](int n) {
        return [&p, n] {
            FVector v = FVECTOR(1, n);
            READV_FLOAT(v, n, p.c_str());
        };
    };
    const auto ivector = [&p](int n) {
        return [&p, n] {
            IVector v = IVECTOR(1, n);
            READV_INT(v, n, p.c_str());
        };
    };
    // The missing-value stop names the line of the first pair (the empty
    // line of two newlines in a column-form vector).
    const auto missing = [&p](int line) {
        return "Error: Missing values between two successive delimit symbol\nin " + p + "\nat line " +
               std::to_string(line) + "\n";
    };
    const std::string bad = "Bad numeric item on line ";
    const std::string so_big = "So big or small values in " + p + "\n";
    struct Case {
        const char* name;
        std::string text;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"extra empty line", "1 2\n3 4\n\n", matrix(2, 2),
         "Mismatch of lines in " + p + "\nNo. of lines in " + p + ": 3\nNo. of lines you gave: 2\n"},
        {"trailing delimiter", "1,2,3,\n4,5,6\n", matrix(2, 3),
         "Mismatch of inputs from a line in " + p + "\nNo. of inputs from a line in " + p +
             ": 4\nNo. of inputs from a line you gave: 3\n"},
        {"neighbouring delimiters", "1,,2\n3,4,5\n", matrix(2, 3), missing(1)},
        {"neighbouring delimiters on a later line", "1;2;3\n4;;5\n", matrix(2, 3), missing(2)},
        {"neighbouring delimiters on the third line", "1;2;3\r\n4;5;6\r\n7;8;;\r\n", matrix(3, 3), missing(3)},
        {"line count checked before delimiters", "1,,2\n", matrix(2, 3),
         "Mismatch of lines in " + p + "\nNo. of lines in " + p + ": 1\nNo. of lines you gave: 2\n"},
        {"header line", "x y\n1 2\n", matrix(2, 2), bad + "1 of " + p + "\n"},
        {"bad item on its own line", "1 2 \nx 4\n", matrix(2, 2), bad + "2 of " + p + "\n"},
        {"float bad item", "1 2\n3 -\n", fmatrix(2, 2), bad + "2 of " + p + "\n"},
        {"empty file", "", matrix(1, 0), "Unexpectedly hit EOF in " + p + " !\n"},
        {"cannot open", "", [&missing_path] {
             // The reader is pointed at a path that was never created, so the stop comes from
             // opening the file.
             DMatrix a = MATRIX(1, 1, 1, 1);
             READM_DOUBLE(a, 1, 1, missing_path.c_str());
         },
         "Can't open " + missing_path + "\n"},
        {"int upper limit", "1 2147483647\n", imatrix(1, 2), so_big + "Use Doble precision matrix read the file\n"},
        {"int lower limit", "-2147483648 1\n", imatrix(1, 2), so_big + "Use Doble precision matrix read the file\n"},
        {"int of 30 digits", "1 123456789012345678901234567890\n", imatrix(1, 2),
         so_big + "Use Doble precision matrix read the file\n"},
        {"vector int limit", "-99999999999 1", ivector(2), so_big + "Use Double precision array to read the file\n"},
        {"vector int bad item", "7\n\nq", ivector(2), bad + "3 of " + p + "\n"},
        {"vector int empty file", "", ivector(1), "Unexpectedly hit EOF in " + p + " !\n"},
        {"vector int too few items", "1 2", ivector(3), bad + "1 of " + p + "\n"},
        {"column form, empty line", "1\n\n2\n", dvector(3), missing(2)},
        {"column form, empty line at the end", "1\n2\n\n", fvector(3), missing(3)},
        {"row form, too few", "5 6 7", dvector(2),
         "Mismatch of inputs from a row vector in " + p + "\nNo. of inputs from a line in " + p +
             ": 3\nNo. of inputs from a line you gave: 2\n"},
        {"vector line count", "1\n2\n3\n", dvector(2),
         "Mismatch of line for a col. vector in " + p + "\nNo. of lines in " + p +
             ": 3\nNo. of dimensions you gave: 2\n"},
        {"row form, neighbouring delimiters", "1\t\t2", dvector(3), missing(1)},
        {"vector bad item", "1\n2\nz\n", dvector(3), bad + "3 of " + p + "\n"},
        {"bad item before a short line", "1 2\nx\n", matrix(2, 2), bad + "2 of " + p + "\n"},
        {"trailing blank line not in NRO", "1 2\n3 4\n\n", matrix(2, 2),
         "Mismatch of lines in " + p + "\nNo. of lines in " + p + ": 3\nNo. of lines you gave: 2\n"},
        {"blank line in the middle, NRO of the data", "1 2\n\n3 4\n", matrix(2, 2),
         "Mismatch of lines in " + p + "\nNo. of lines in " + p + ": 3\nNo. of lines you gave: 2\n"},
        {"check matrix directly", "1 2\n", [&p] {
             FILE* file = std::fopen(p.c_str(), "r");
             CHECK_MATRIX_FILE(p.c_str(), file, 1, 3);
         },
         "Mismatch of inputs from a line in " + p + "\nNo. of inputs from a line in " + p +
             ": 2\nNo. of inputs from a line you gave: 3\n"},
    };
    // Every case expects status 1 and the child's full standard output, so any extra line printed
    // before or after the message fails the case. The table also fixes which check wins: "1,,2\n"
    // declared as 2 lines stops on the line count, not on the doubled comma.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(p, c.text);
        const ChildOutcome o = run_child(c.call);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, c.expected);
    }

    // A lone carriage return as the file's last character ends the last
    // line (it was read as a fourth item of line 2).
    write_text(p, "1 2 3\n4 5 6 \r");
    DMatrix a = MATRIX(1, 2, 1, 3);
    // No stop is expected, so the reader runs in-process. The final CR must neither add an item
    // nor change the 6.
    READM_DOUBLE(a, 2, 3, p.c_str());
    EXPECT_EQ(a[2][3], 6.0);
    FREE_MATRIX(a, 1, 2, 1, 3);
}

// Every line of a matrix file must hold cols items; the first line that does
// not stops all three matrix readers with the line and its count, before any
// of its surplus items is converted. A blank line is a line of 0 items. The
// checked vector readers hold every line to its count the same way, so that
// no item is taken for the element of another line.
TEST(Readers, EveryLineHoldsColsItems)
{
    TempDir dir;
    const std::string p = dir.file("rows.txt");
    // The message names the line in both its first and second lines, with the count found there
    // and the cols given. For example, mismatch(2, 3, 2) is the stop for "1 2\n3 4 5\n6 7\n".
    const auto mismatch = [&p](int line, int found, int cols) {
        const std::string what = "inputs from line " + std::to_string(line);
        return "Mismatch of " + what + " in " + p + "\nNo. of " + what + " in " + p + ": " + std::to_string(found) +
               "\nNo. of inputs from a line you gave: " + std::to_string(cols) + "\n";
    };
    // A vector case (READV_DOUBLE and READV_FLOAT, n = rows) is one line of n
    // items in row form (cols = n) or n lines of one item in column form
    // (cols = 1).
    struct Case {
        const char* name;
        std::string text;
        int rows, cols;
        int line, found;  // the line reported and its item count
        // For a vector case the readers are told n = rows elements. cols only shapes the expected
        // message: n for row form, 1 for column form.
        bool vector = false;
    } cases[] = {
        {"one item too many on line 2", "1 2\n3 4 5\n6 7\n", 3, 2, 2, 3},
        {"one item too few on line 2", "1 2 3\n4 5\n6 7 8\n", 3, 3, 2, 2},
        {"empty cell in whitespace mode", "1 2 3\n4  6\n7 8 9\n", 3, 3, 2, 2},
        {"file ends early", "1 2\n3\n", 2, 2, 2, 1},
        {"file ends early, no final newline", "1 2\n3", 2, 2, 2, 1},
        {"surplus on the last line", "1 2\n3 4\n5 6 7", 3, 2, 3, 3},
        {"surplus after the final newline's line", "1 2\n3 4 5\n", 2, 2, 2, 3},
        {"every surplus item counted", "1 2\n3 4 5 6 7\n8 9\n", 3, 2, 2, 5},
        {"surplus item not converted", "1 2\n3 4 x\n5 6\n", 3, 2, 2, 3},
        {"int at the limit as surplus item", "1 2\n3 4 2147483647\n", 2, 2, 2, 3},
        {"first line in comma mode holds 3 items", "1 2,3\n4,5\n", 2, 2, 1, 3},
        {"blank line in the middle", "1 2\n\n3 4\n", 3, 2, 2, 0},
        {"line of separators only", "1 2\n \t, \n3 4\n", 3, 2, 2, 0},
        {"trailing blank line counted in NRO", "1 2\n3 4\n\n", 3, 2, 3, 0},
        {"CRLF line ends", "1 2\r\n3\r\n", 2, 2, 2, 1},
        {"tab delimited", "1\t2\n3\t4\t5\n", 2, 2, 2, 3},
        {"vector, column form, two items on line 1", "1 2\n3\n", 2, 1, 1, 2, true},
        {"vector, column form, two items on the last line", "1\n2\n3 4", 3, 1, 3, 2, true},
        {"vector, column form, a line of separators only", "1\n \t\n3\n", 3, 1, 2, 0, true},
        {"vector, column form, comma on a line", "1,5\n2\n", 2, 1, 1, 2, true},
        {"vector, row form in comma mode holds 3 items", "1 2,3", 2, 2, 1, 3, true},
    };
    // Compare StopsWithExactMessages: a trailing blank line is a line of 0 items when the row
    // count includes it (3 here), and a line-count mismatch when it does not (2 there).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(p, c.text);
        const std::string expected = mismatch(c.line, c.found, c.cols);
        // Each of the three matrix readers runs in its own child, and all must print the identical
        // message.
        const std::vector<std::function<void()>> matrix_readers = {
            [&] {
                DMatrix a = MATRIX(1, c.rows, 1, c.cols);
                READM_DOUBLE(a, c.rows, c.cols, p.c_str());
            },
            [&] {
                FMatrix a = FMATRIX(1, c.rows, 1, c.cols);
                READM_FLOAT(a, c.rows, c.cols, p.c_str());
            },
            [&] {
                IMatrix a = IMATRIX(1, c.rows, 1, c.cols);
                READM_INT(a, c.rows, c.cols, p.c_str());
            },
        };
        // Only the double and float vector readers are held to line counts here. READV_INT, which
        // takes the first n items of any layout, is not among them.
        const std::vector<std::function<void()>> vector_readers = {
            [&] {
                DVector v = VECTOR(1, c.rows);
                READV_DOUBLE(v, c.rows, p.c_str());
            },
            [&] {
                FVector v = FVECTOR(1, c.rows);
                READV_FLOAT(v, c.rows, p.c_str());
            },
        };
        for (const auto& read : c.vector ? vector_readers : matrix_readers) {
            const ChildOutcome o = run_child(read);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out, expected);
        }
    }
}

// ---- readers: a large file in two parts -------------------------------------------

namespace {

// A matrix file of kPartRows lines of 12 cells (more than one block of the
// sums, and over the 4 MiB from which READM_DOUBLE_CHECKED reads in two
// parts), every line kPartWidth bytes, so that a cell can be spoilt in place
// and the line holding the file's middle byte is known: the first part ends
// with it. Cells are 10 characters wide, after one space: plain decimals,
// exponents, a sign, leading zeros; every seventh line ends in CR LF, the
// others in a space and LF.
constexpr int kPartRows = 70000;
constexpr int kPartCols = 12;
// Each cell takes 11 bytes (a space and 10 characters) and each line ends in 2 bytes, so a line is
// 12 * 11 + 2 = 134 bytes and the file 70000 * 134 = 9,380,000 bytes. kFirstPartLast comes to
// 4,690,000 / 134 + 1 = 35001.
constexpr std::size_t kPartWidth = kPartCols * 11 + 2;

std::string part_cell(int i, int j)
{
    // A multiplicative mix of i and j gives every cell a repeatable value without a random
    // generator. h % 2000001 spans 0 .. 2000000, so x lies within about ±1023.54.
    const unsigned h = static_cast<unsigned>(i) * 2654435761u ^ static_cast<unsigned>(j) * 40503u;
    const double x = (static_cast<double>(h % 2000001u) - 1000000.0) / 977.0;
    char cell[16];
    // For this range each format stays within 10 characters and is padded to exactly 10, which
    // keeps the line width fixed. "%10.4f" of -1023.5414 fills all 10; "%+010.2f" pads x / 10 (at
    // most ±102.36) with zeros after the sign, as in "+000102.35".
    switch (j % 4) {
    case 0: std::snprintf(cell, sizeof cell, "%10.4f", x); break;
    case 1: std::snprintf(cell, sizeof cell, "%10.3e", x); break;
    case 2: std::snprintf(cell, sizeof cell, "%+010.2f", x / 10.0); break;
    default: std::snprintf(cell, sizeof cell, "%10.7f", x / 1e6); break;
    }
    return cell;
}

std::string part_file_text()
{
    std::string text;
    text.reserve(kPartWidth * kPartRows);
    for (int i = 1; i <= kPartRows; ++i) {
        for (int j = 1; j <= kPartCols; ++j) text += " " + part_cell(i, j);
        // Both endings are two bytes, so the ending never changes a line's width.
        text += i % 7 == 0 ? "\r\n" : " \n";
    }
    return text;
}

// The 10 characters of cell (i, j) in the text of part_file_text.
std::string& spoil(std::string& text, int i, int j, const std::string& with)
{
    // Cell (i, j) starts after (i - 1) whole lines, (j - 1) cells of 11 bytes and the space before
    // it: cell (2, 3) starts at 134 + 22 + 1 = 157. Every replacement the tests pass is 10
    // characters, which keeps all later offsets valid.
    text.replace((i - 1) * kPartWidth + (j - 1) * 11 + 1, 10, with);
    return text;
}

// The last line of the first part: the one holding byte size / 2.
constexpr int kFirstPartLast = static_cast<int>(kPartWidth * kPartRows / 2 / kPartWidth) + 1;

}  // namespace

TEST(ReadersInParts, TwoThreadsStoreWhatSscanfGives)
{
    TempDir dir;
    const std::string p = dir.file("large.txt");
    write_text(p, part_file_text());
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        DMatrix a = MATRIX(1, kPartRows, 1, kPartCols);
        // Reads all 70000 by 12 cells into a fresh matrix, first on one thread and then on two.
        READM_DOUBLE_CHECKED(a, kPartRows, kPartCols, p.c_str(), threads);
        int differing = 0;
        for (int i = 1; i <= kPartRows; ++i)
            for (int j = 1; j <= kPartCols; ++j) {
                double expected = 0.0;
                // Expected values come from sscanf on the regenerated cell text, so no copy of the
                // 9,380,000-byte file is kept for comparison.
                std::sscanf(part_cell(i, j).c_str(), "%lf", &expected);
                // Differences are counted and checked once, rather than as 840000 separate
                // expectations.
                differing += !same_bits(a[i][j], expected);
            }
        EXPECT_EQ(differing, 0);
        FREE_MATRIX(a, 1, kPartRows, 1, kPartCols);
    }
}

// Faults spread over both parts: the one a reading in file order meets first
// is stopped with, by its exact message, as READM_DOUBLE stops with it.
TEST(ReadersInParts, FirstFaultInFileOrderStops)
{
    TempDir dir;
    const std::string p = dir.file("large.txt");
    const std::string clean = part_file_text();
    // The spoil offsets rely on every line being exactly kPartWidth bytes. This assertion confirms
    // the cell formats kept that width.
    ASSERT_EQ(clean.size(), kPartWidth * kPartRows);
    const auto bad = [&p](int line) { return "Bad numeric item on line " + std::to_string(line) + " of " + p + "\n"; };
    const auto mismatch = [&p](int line, int found) {
        const std::string what = "inputs from line " + std::to_string(line);
        return "Mismatch of " + what + " in " + p + "\nNo. of " + what + " in " + p + ": " + std::to_string(found) +
               "\nNo. of inputs from a line you gave: 12\n";
    };
    // m is the last line of the first part, 35001. The lines m + 1, m + 300 and kPartRows - 5 all
    // lie in the second part.
    const int m = kFirstPartLast;
    const std::string blank(10, ' ');
    // One replacement of cell (line, col) by a 10-character text.
    struct Spoil {
        int line, col;
        std::string with;
    };
    struct Case {
        const char* name;
        std::vector<Spoil> spoils;
        std::string expected;
    } cases[] = {
        {"a bad cell in each part", {{m + 20, 2, "      x2.5"}, {10, 7, "      x1.5"}}, bad(10)},
        {"a later column of the first part", {{m + 1, 1, "      x1.5"}, {m, 12, "      x1.5"}}, bad(m)},
        {"surplus on the first part's last line", {{m, 5, "   1.0 2.0"}, {m + 1, 1, "      x1.5"}}, mismatch(m, 13)},
        {"blank last line of the first part", {{m, 1, blank}, {m, 2, blank}, {m, 3, blank}, {m, 4, blank},
                                                {m, 5, blank}, {m, 6, blank}, {m, 7, blank}, {m, 8, blank},
                                                {m, 9, blank}, {m, 10, blank}, {m, 11, blank}, {m, 12, blank},
                                                {kPartRows, 3, "      x1.5"}},
         mismatch(m, 0)},
        {"short first line of the second part", {{m + 1, 4, blank}}, mismatch(m + 1, 11)},
        {"the second part alone, in its order", {{kPartRows - 5, 9, "      x1.5"}, {m + 300, 6, blank}},
         mismatch(m + 300, 11)},
        {"a bad cell on the last line", {{kPartRows, 12, "      x1.5"}}, bad(kPartRows)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = clean;
        for (const Spoil& s : c.spoils) spoil(text, s.line, s.col, s.with);
        write_text(p, text);
        // Each spoilt file is read three ways: the two-thread reader making its own split, plain
        // READM_DOUBLE as the single-pass reference, and the two-thread reader given the checker's
        // split. All three must print the same message.
        for (int threads : {2, 0, -2}) {  // -2: two threads, the split from the checker
            const ChildOutcome o = run_child([&p, threads] {
                DMatrix a = MATRIX(1, kPartRows, 1, kPartCols);
                MatrixFileSplit split;
                // split is filled only when threads < 0; otherwise the reader is given nullptr.
                if (threads < 0) {
                    FILE* file = std::fopen(p.c_str(), "r");
                    // A fault the checker detects stops the child here, before the reader is
                    // called.
                    CHECK_MATRIX_FILE_SPLIT(p.c_str(), file, kPartRows, kPartCols, 2, &split);
                    std::fclose(file);
                }
                if (threads == 0) READM_DOUBLE(a, kPartRows, kPartCols, p.c_str());
                else READM_DOUBLE_CHECKED(a, kPartRows, kPartCols, p.c_str(), 2, threads < 0 ? &split : nullptr);
            });
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out, c.expected);
        }
    }
}

// A comma-delimited file of kPartRows lines of kPartCols cells (about
// 5 MiB), every fifth line ending in "\r\n", the others in "\n".
std::string comma_file_text()
{
    std::string text;
    char cell[32];
    for (int i = 1; i <= kPartRows; ++i) {
        for (int j = 1; j <= kPartCols; ++j) {
            // Each cell is i % 1000, a point and three digits of (i * j) % 1000, so cells are 5 to
            // 7 characters wide. A comma follows every cell but the last.
            std::snprintf(cell, sizeof cell, j < kPartCols ? "%d.%03d," : "%d.%03d", i % 1000, (i * j) % 1000);
            text += cell;
        }
        text += i % 5 == 0 ? "\r\n" : "\n";
    }
    return text;
}

// The checker on two threads: the same outcome as on one, byte for byte,
// for faults in either part, and on a passing file the split the reader
// then takes (the start of the line after the middle byte), with which the
// reader stores what it stores without it.
TEST(ReadersInParts, CheckerInTwoPartsAsInOne)
{
    TempDir dir;
    const std::string p = dir.file("large.txt");
    const std::string comma = comma_file_text();
    const std::string spaced = part_file_text();
    const auto line_start = [](const std::string& text, int line) {
        std::size_t at = 0;
        for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
        return at;
    };
    // Works on its own copy of the text. It inserts a comma before the first comma at or after the
    // line's start, turning the separator after the first cell into ",,". Returning the copy lets
    // calls nest.
    const auto pair_at = [&](std::string text, int line) {  // ",," after the first cell of line
        return text.insert(text.find(',', line_start(text, line)), ",");
    };
    const auto pairs_message = [&p](int line) {
        return "Error: Missing values between two successive delimit symbol\nin " + p + "\nat line " +
               std::to_string(line) + "\n";
    };
    const auto lines_message = [&p](int found) {
        return "Mismatch of lines in " + p + "\nNo. of lines in " + p + ": " + std::to_string(found) +
               "\nNo. of lines you gave: " + std::to_string(kPartRows) + "\n";
    };
    // The split of the comma file, and a pair of commas written over the two
    // characters either side of the second part's first chunk boundary.
    const std::size_t comma_split = comma.find('\n', comma.size() / 2) + 1;
    // The number of newlines before the split plus one: the 1-based line that begins at it.
    const int split_line =
        static_cast<int>(std::count(comma.begin(), comma.begin() + static_cast<long>(comma_split), '\n')) + 1;
    // The second part's first chunk ends 64 KiB after the split.
    const std::size_t boundary = comma_split + 64 * 1024;
    std::string straddling = comma;
    // The bytes at boundary - 1 and boundary become ",,", one on each side. replace keeps the
    // length, so every other offset stays where it was.
    straddling.replace(boundary - 1, 2, ",,");
    // Counted on the unchanged text, which has the same newlines as the spoilt one as long as
    // neither replaced byte was a newline.
    const int straddling_line =
        static_cast<int>(std::count(comma.begin(), comma.begin() + static_cast<long>(boundary), '\n')) + 1;
    // If either replaced byte were a newline, two lines would be joined and the expected line
    // number would be wrong. The two assertions check positions 0 and 1 of the pair.
    ASSERT_NE(comma.substr(boundary - 1, 2).find('\n'), 0u);
    ASSERT_NE(comma.substr(boundary - 1, 2).find('\n'), 1u);
    struct Case {
        const char* name;
        std::string text;
        std::string expected;  // empty: the file passes
    } cases[] = {
        {"comma file", comma, ""},
        {"spaced file with CR LF", spaced, ""},
        {"no newline at the end", comma.substr(0, comma.size() - 1), ""},
        {"a lone CR at the end", comma.substr(0, comma.size() - 1) + "\r", ""},
        {"a pair in the second part", pair_at(comma, kPartRows - 10), pairs_message(kPartRows - 10)},
        {"a pair in each part", pair_at(pair_at(comma, kPartRows - 10), 300), pairs_message(300)},
        {"a pair on the second part's first line", pair_at(comma, split_line), pairs_message(split_line)},
        {"a pair across a chunk boundary of the second part", straddling, pairs_message(straddling_line)},
        {"one line more", comma + "1,2,3,4,5,6,7,8,9,10,11,12\n", lines_message(kPartRows + 1)},
        {"an empty line more", comma + "\n", lines_message(kPartRows + 1)},
        {"one line less", comma.substr(0, line_start(comma, kPartRows)), lines_message(kPartRows - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(p, c.text);
        std::string outputs[2];
        // The checker runs in a child on one thread and on two. When it passes, the child prints
        // the split it chose and the stream offset; when it stops, its message is the whole
        // output.
        for (int threads : {1, 2}) {
            const ChildOutcome o = run_child([&p, threads] {
                FILE* file = std::fopen(p.c_str(), "r");
                MatrixFileSplit split;
                CHECK_MATRIX_FILE_SPLIT(p.c_str(), file, kPartRows, kPartCols, threads, &split);
                std::printf("passed, split at %lld, line %lld, stream at %ld\n", split.byte, split.line,
                            std::ftell(file));
            });
            // outputs[0] holds the one-thread run and outputs[1] the two-thread run.
            outputs[threads - 1] = o.out;
        }
        // For a faulty file, both thread counts must print the same message byte for byte.
        if (!c.expected.empty()) {
            EXPECT_EQ(outputs[0], c.expected);
            EXPECT_EQ(outputs[1], c.expected);
            continue;
        }
        // The split: the line after the one holding the middle byte.
        const std::size_t middle = c.text.find('\n', c.text.size() / 2) + 1;
        // The 1-based line that begins at middle. middle is taken from each case's own text, since
        // the case without a final newline is one byte shorter.
        const long long line = std::count(c.text.begin(), c.text.begin() + static_cast<long>(middle), '\n') + 1;
        EXPECT_EQ(outputs[0], "passed, split at 0, line 0, stream at 0\n");
        EXPECT_EQ(outputs[1], "passed, split at " + std::to_string(middle) + ", line " + std::to_string(line) +
                                  ", stream at 0\n");
    }
    // The reader with the checker's split stores what it stores without it.
    write_text(p, spaced);
    FILE* file = std::fopen(p.c_str(), "r");
    ASSERT_NE(file, nullptr);
    MatrixFileSplit split;
    CHECK_MATRIX_FILE_SPLIT(p.c_str(), file, kPartRows, kPartCols, 2, &split);
    std::fclose(file);
    EXPECT_EQ(split.line, kFirstPartLast + 1);
    DMatrix a = MATRIX(1, kPartRows, 1, kPartCols), b = MATRIX(1, kPartRows, 1, kPartCols);
    READM_DOUBLE_CHECKED(a, kPartRows, kPartCols, p.c_str(), 2, &split);
    // b, read in one pass by READM_DOUBLE, is the reference for a, which was read in two parts
    // with the checker's split.
    READM_DOUBLE(b, kPartRows, kPartCols, p.c_str());
    int differing = 0;
    for (int i = 1; i <= kPartRows; ++i)
        for (int j = 1; j <= kPartCols; ++j) differing += !same_bits(a[i][j], b[i][j]);
    EXPECT_EQ(differing, 0);
    FREE_MATRIX(b, 1, kPartRows, 1, kPartCols);
    FREE_MATRIX(a, 1, kPartRows, 1, kPartCols);
}

// ---- writers ----------------------------------------------------------------

TEST(Writers, ExactBytesForEveryLayout)
{
    TempDir dir;
    const std::string p = dir.file("w.txt");
    DMatrix a = MATRIX(1, 2, 1, 3);
    FMatrix f = FMATRIX(1, 2, 1, 3);
    IMatrix m = IMATRIX(1, 2, 1, 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) {
            a[i][j] = 10 * i + j + 0.5;
            f[i][j] = static_cast<float>(-(10 * i + j)) / 4;
            // Each value marks its own position, so every layout's order can be checked: a[i][j] =
            // 10i + j + 0.5 and f[i][j] = -(10i + j) / 4. m[2][3] = -123456789 fills its
            // 10-character int field with no leading blank, so it abuts the field before it.
            m[i][j] = (i == 2 && j == 3) ? -123456789 : 10 * i + j;
        }
    DVector v = VECTOR(1, 2);
    v[1] = -1.25;
    v[2] = 1e-300;
    FVector fv = FVECTOR(1, 2);
    fv[1] = 2.5f;
    fv[2] = -4e-7f;  // below half a millionth: "-0.000000"
    IVector iv = IVECTOR(1, 2);
    iv[1] = 7;
    iv[2] = -42;
    // The double writers print 13 significant digits in e-notation; e11 through e23 are a[1][1]
    // through a[2][3].
    const std::string e11 = "1.150000000000e+01", e12 = "1.250000000000e+01", e13 = "1.350000000000e+01";
    const std::string e21 = "2.150000000000e+01", e22 = "2.250000000000e+01", e23 = "2.350000000000e+01";
    // The expected bytes show the layouts. M writes one row per line and X all elements on one
    // line in row order. V uses column order: one value per line for doubles and floats, one line
    // of fixed-width fields for ints. For vectors, R is one line and C one element per line.
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string expected;
    } cases[] = {
        {"double M", [&] { WRITEM_DOUBLE(a, 2, 3, p.c_str(), "N", "M"); },
         e11 + "\t" + e12 + "\t" + e13 + "\n" + e21 + "\t" + e22 + "\t" + e23 + "\n"},
        {"double V", [&] { WRITEM_DOUBLE(a, 2, 3, p.c_str(), "N", "V"); },
         e11 + "\n" + e21 + "\n" + e12 + "\n" + e22 + "\n" + e13 + "\n" + e23 + "\n"},
        {"double X", [&] { WRITEM_DOUBLE(a, 2, 3, p.c_str(), "N", "X"); },
         e11 + "\t" + e12 + "\t" + e13 + "\t" + e21 + "\t" + e22 + "\t" + e23 + "\n"},
        {"float M", [&] { WRITEM_FLOAT(f, 2, 3, p.c_str(), "N", "M"); },
         "-2.750000\t-3.000000\t-3.250000\n-5.250000\t-5.500000\t-5.750000\n"},
        {"float V", [&] { WRITEM_FLOAT(f, 2, 3, p.c_str(), "N", "V"); },
         "-2.750000\n-5.250000\n-3.000000\n-5.500000\n-3.250000\n-5.750000\n"},
        {"float X", [&] { WRITEM_FLOAT(f, 2, 3, p.c_str(), "N", "X"); },
         "-2.750000\t-3.000000\t-3.250000\t-5.250000\t-5.500000\t-5.750000\n"},
        {"int M", [&] { WRITEM_INT(m, 2, 3, p.c_str(), "N", "M"); },
         "        11        12        13\n        21        22-123456789\n"},
        {"int V", [&] { WRITEM_INT(m, 2, 3, p.c_str(), "N", "V"); },
         "        11        21        12        22        13-123456789\n"},
        {"int X", [&] { WRITEM_INT(m, 2, 3, p.c_str(), "N", "X"); },
         "        11        12        13        21        22-123456789\n"},
        {"double R", [&] { WRITEV_DOUBLE(v, 2, p.c_str(), "N", "R"); },
         "-1.250000000000e+00\t1.000000000000e-300\n"},
        {"double C", [&] { WRITEV_DOUBLE(v, 2, p.c_str(), "N", "C"); },
         "-1.250000000000e+00\n1.000000000000e-300\n"},
        {"float R", [&] { WRITEV_FLOAT(fv, 2, p.c_str(), "N", "R"); }, "2.500000\t-0.000000\n"},
        {"float C", [&] { WRITEV_FLOAT(fv, 2, p.c_str(), "N", "C"); }, "2.500000\n-0.000000\n"},
        {"int R", [&] { WRITEV_INT(iv, 2, p.c_str(), "N", "R"); }, "         7       -42\n"},
        {"int C", [&] { WRITEV_INT(iv, 2, p.c_str(), "N", "C"); }, "         7\n       -42\n"},
        {"double R, 0 elements", [&] { WRITEV_DOUBLE(v, 0, p.c_str(), "N", "R"); }, ""},
        {"float R, 0 elements", [&] { WRITEV_FLOAT(fv, 0, p.c_str(), "N", "R"); }, ""},
        {"int R, 0 elements", [&] { WRITEV_INT(iv, 0, p.c_str(), "N", "R"); }, "\n"},
        {"double M, 0 columns", [&] { WRITEM_DOUBLE(a, 2, 0, p.c_str(), "N", "M"); }, ""},
        {"float X, 0 columns", [&] { WRITEM_FLOAT(f, 2, 0, p.c_str(), "N", "X"); }, ""},
        {"int M, 0 columns", [&] { WRITEM_INT(m, 2, 0, p.c_str(), "N", "M"); }, "\n\n"},
        {"A appends directly", [&] {
             // The "N" write discards the old contents; each later "A" write adds its bytes at the
             // end in its own layout.
             WRITEV_INT(iv, 1, p.c_str(), "N", "C");
             WRITEV_INT(iv, 1, p.c_str(), "A", "C");
             WRITEV_FLOAT(fv, 1, p.c_str(), "A", "R");
         },
         "         7\n         7\n2.500000\n"},
    };
    // Each case starts from "old contents\n", so an "N" write must replace it entirely. With 0
    // elements or columns the double and float writers write nothing, while the int writers still
    // end each row with a newline: one for the vector, two for the 2-row matrix.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(p, "old contents\n");
        c.write();
        EXPECT_EQ(read_text(p), c.expected);
    }
    FREE_MATRIX(a, 1, 2, 1, 3);
    FREE_FMATRIX(f, 1, 2, 1, 3);
    FREE_IMATRIX(m, 1, 2, 1, 3);
    FREE_VECTOR(v, 1, 2);
    FREE_FVECTOR(fv, 1, 2);
    FREE_IVECTOR(iv, 1, 2);
}

TEST(Writers, WrongOptionsStop)
{
    TempDir dir;
    const std::string p = dir.file("w.txt");
    const std::string fresh = dir.file("fresh.txt");
    // A path inside a folder that does not exist, so the writer cannot create the file.
    const std::string unwritable = dir.file("no/such/folder.txt");
    DMatrix a = MATRIX(1, 1, 1, 1);
    a[1][1] = 1;
    FMatrix f = FMATRIX(1, 1, 1, 1);
    f[1][1] = 1;
    IMatrix m = IMATRIX(1, 1, 1, 1);
    m[1][1] = 1;
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string expected_out;
        std::string file_after;  // "-" when the file must not exist
        const std::string* file;
    } cases[] = {
        {"lower case", [&] { WRITEV_DOUBLE(a[1], 1, fresh.c_str(), "n", "R"); },
         "Wrong file option for WRITEV_DOUBLE()\n", "-", &fresh},
        {"longer word", [&] { WRITEV_FLOAT(f[1], 1, fresh.c_str(), "New", "R"); },
         "Wrong file option for WRITEV_FLOAT()\n", "-", &fresh},
        {"trailing space", [&] { WRITEV_INT(m[1], 1, fresh.c_str(), "A ", "R"); },
         "Wrong file option for WRITEV_INT()\n", "-", &fresh},
        {"matrix file option", [&] { WRITEM_DOUBLE(a, 1, 1, fresh.c_str(), "a", "M"); },
         "Wrong file option for WRITEM_DOUBLE()\n", "-", &fresh},
        {"float matrix file option", [&] { WRITEM_FLOAT(f, 1, 1, fresh.c_str(), "", "M"); },
         "Wrong file option for WRITEM_FLOAT()\n", "-", &fresh},
        {"int matrix file option", [&] { WRITEM_INT(m, 1, 1, fresh.c_str(), "NA", "M"); },
         "Wrong file option for WRITEM_INT()\n", "-", &fresh},
        {"layout after N empties", [&] { WRITEV_DOUBLE(a[1], 1, p.c_str(), "N", "r"); },
         "Wrong vector option for WRITEV_DOUBLE()\n", "", &p},
        {"layout after A keeps", [&] { WRITEV_FLOAT(f[1], 1, p.c_str(), "A", "M"); },
         "Wrong vector option for WRITEV_FLOAT()\n", "old\n", &p},
        {"int vector layout", [&] { WRITEV_INT(m[1], 1, p.c_str(), "N", "X"); },
         "Wrong vector option for WRITEV_INT()\n", "", &p},
        {"matrix layout", [&] { WRITEM_DOUBLE(a, 1, 1, p.c_str(), "N", "R"); },
         "Wrong matrix option for WRITEM_DOUBLE()\n", "", &p},
        {"float matrix layout", [&] { WRITEM_FLOAT(f, 1, 1, p.c_str(), "A", "C"); },
         "Wrong matrix option for WRITEM_FLOAT()\n", "old\n", &p},
        {"int matrix layout", [&] { WRITEM_INT(m, 1, 1, p.c_str(), "N", "M "); },
         "Wrong matrix option for WRITEM_INT()\n", "", &p},
        {"cannot create", [&] { WRITEM_INT(m, 1, 1, unwritable.c_str(), "N", "M"); },
         "Can't create or open " + unwritable + "\n", "-", &unwritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before each case p holds "old\n" and fresh does not exist. A wrong file option must stop
        // before any file is opened. A wrong layout stops after opening, so "N" has already
        // emptied p and "A" has left it as it was.
        write_text(p, "old\n");
        std::remove(fresh.c_str());
        const ChildOutcome o = run_child(c.write);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, c.expected_out);
        // access with F_OK succeeds only if the path exists, so a nonzero result shows that no
        // file was created.
        if (c.file_after == "-") EXPECT_NE(access(c.file->c_str(), F_OK), 0);
        else EXPECT_EQ(read_text(*c.file), c.file_after);
    }
    FREE_MATRIX(a, 1, 1, 1, 1);
    FREE_FMATRIX(f, 1, 1, 1, 1);
    FREE_IMATRIX(m, 1, 1, 1, 1);
}

// What each writer writes, the matching reader loads back: doubles to the
// 13 significant digits written (relative 5e-13), floats to the 6 decimals
// of "%f" (absolute 5e-7, plus the float's own rounding), ints exactly.
TEST(Writers, RoundTripThroughTheReaders)
{
    TempDir dir;
    const std::string p = dir.file("rt.txt");
    // 7 by 5 matrices give 35 elements, so the V and X layouts each hold 35 values that a vector
    // reader can take back in order.
    constexpr int kRows = 7, kCols = 5, kCount = kRows * kCols;
    TestRandom random(77);
    DMatrix a = MATRIX(1, kRows, 1, kCols);
    FMatrix f = FMATRIX(1, kRows, 1, kCols);
    IMatrix m = IMATRIX(1, kRows, 1, kCols);
    for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kCols; ++j) {
            // Magnitudes from about 1e-200 to 1e200, with either sign, exercise the exponent of
            // the double writer's output over most of the range.
            a[i][j] = random.uniform(-1, 1) * std::pow(10.0, random.uniform(-200, 200));
            f[i][j] = static_cast<float>(random.uniform(-1000, 1000));
            // Ints from -100000000 to 99999999.
            m[i][j] = static_cast<int>(random.raw() % 200000000) - 100000000;
        }
    // Maps the k-th element (from 1) of a column-order or row-order listing to its row and column.
    // For 7 rows and 5 columns, column_order(8) is (1, 2) and row_order(6) is (2, 1).
    const auto column_order = [](int k) { return std::pair<int, int>{1 + (k - 1) % kRows, 1 + (k - 1) / kRows}; };
    const auto row_order = [](int k) { return std::pair<int, int>{1 + (k - 1) / kCols, 1 + (k - 1) % kCols}; };

    DMatrix a2 = MATRIX(1, kRows, 1, kCols);
    WRITEM_DOUBLE(a, kRows, kCols, p.c_str(), "N", "M");
    // The M layout is read back as a matrix; its check against a sits in the loop below, so it
    // runs for each of the two vector layouts.
    READM_DOUBLE(a2, kRows, kCols, p.c_str());
    DVector v = VECTOR(1, kCount);
    for (const char* layout : {"V", "X"}) {
        WRITEM_DOUBLE(a, kRows, kCols, p.c_str(), "N", layout);
        // READV_DOUBLE reads V as a column-form vector of 35 lines and X as a row-form vector of
        // one line.
        READV_DOUBLE(v, kCount, p.c_str());
        for (int k = 1; k <= kCount; ++k) {
            const auto [i, j] = layout[0] == 'V' ? column_order(k) : row_order(k);
            expect_rel(v[k], a[i][j], 5e-13);
            expect_rel(a2[i][j], a[i][j], 5e-13);
        }
    }
    for (const char* layout : {"R", "C"}) {
        // a[3] serves as a vector of kCols elements indexed from 1, so row 3 is written in both
        // vector layouts.
        WRITEV_DOUBLE(a[3], kCols, p.c_str(), "N", layout);
        READV_DOUBLE(v, kCols, p.c_str());
        for (int j = 1; j <= kCols; ++j) expect_rel(v[j], a[3][j], 5e-13);
    }

    FMatrix f2 = FMATRIX(1, kRows, 1, kCols);
    WRITEM_FLOAT(f, kRows, kCols, p.c_str(), "N", "M");
    READM_FLOAT(f2, kRows, kCols, p.c_str());
    FVector fv = FVECTOR(1, kCount);
    WRITEM_FLOAT(f, kRows, kCols, p.c_str(), "N", "V");
    READV_FLOAT(fv, kCount, p.c_str());
    for (int k = 1; k <= kCount; ++k) {
        const auto [i, j] = column_order(k);
        EXPECT_NEAR(fv[k], f[i][j], 5e-7 + 1e-4);  // 1e-4: float spacing near 1000
        EXPECT_NEAR(f2[i][j], f[i][j], 5e-7 + 1e-4);
    }

    // Ints in 9 digits keep their fields apart, so every layout reads back.
    IMatrix m2 = IMATRIX(1, kRows, 1, kCols);
    WRITEM_INT(m, kRows, kCols, p.c_str(), "N", "M");
    READM_INT(m2, kRows, kCols, p.c_str());
    IVector iv = IVECTOR(1, kCount);
    for (const char* layout : {"V", "X"}) {
        WRITEM_INT(m, kRows, kCols, p.c_str(), "N", layout);
        // For READV_INT, the int V layout (a single line of fixed-width fields) is simply 35 items
        // in column order.
        READV_INT(iv, kCount, p.c_str());
        for (int k = 1; k <= kCount; ++k) {
            const auto [i, j] = layout[0] == 'V' ? column_order(k) : row_order(k);
            EXPECT_EQ(iv[k], m[i][j]);
            EXPECT_EQ(m2[i][j], m[i][j]);
        }
    }
    for (const char* layout : {"R", "C"}) {
        WRITEV_INT(m[2], kCols, p.c_str(), "N", layout);
        READV_INT(iv, kCols, p.c_str());
        for (int j = 1; j <= kCols; ++j) EXPECT_EQ(iv[j], m[2][j]);
    }
    FREE_MATRIX(a, 1, kRows, 1, kCols);
    FREE_MATRIX(a2, 1, kRows, 1, kCols);
    FREE_FMATRIX(f, 1, kRows, 1, kCols);
    FREE_FMATRIX(f2, 1, kRows, 1, kCols);
    FREE_IMATRIX(m, 1, kRows, 1, kCols);
    FREE_IMATRIX(m2, 1, kRows, 1, kCols);
    FREE_VECTOR(v, 1, kCount);
    FREE_FVECTOR(fv, 1, kCount);
    FREE_IVECTOR(iv, 1, kCount);
}

// ---- printers ----------------------------------------------------------------

TEST(Printers, ExactOutput)
{
    DVector v = VECTOR(1, 3);
    v[1] = 1.5;
    v[2] = -2e-10;
    v[3] = 1e100;
    FVector fv = FVECTOR(1, 2);
    fv[1] = 0.25f;
    fv[2] = -3.0f;
    IVector iv = IVECTOR(1, 2);
    iv[1] = -7;
    // The largest int is printed in full, with no field width, unlike the writers' 10-character
    // fields.
    iv[2] = 2147483647;
    DMatrix a = MATRIX(1, 2, 1, 2);
    FMatrix f = FMATRIX(1, 2, 1, 2);
    IMatrix m = IMATRIX(1, 2, 1, 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            // 1.125, 1.25, 2.125 and 2.25 are exact in binary, so their printed digits involve no
            // rounding.
            a[i][j] = i + j / 8.0;
            f[i][j] = static_cast<float>(-i * j);
            m[i][j] = 10 * i + j;
        }
    struct Case {
        const char* name;
        std::function<void()> print;
        std::string expected;
    } cases[] = {
        {"PRINTRV_DOUBLE", [&] { PRINTRV_DOUBLE(v, 3); }, "1.500000e+00\t-2.000000e-10\t1.000000e+100\n"},
        {"PRINTCV_DOUBLE", [&] { PRINTCV_DOUBLE(v, 2); }, "1.500000e+00\n-2.000000e-10\n"},
        {"PRINTM_DOUBLE", [&] { PRINTM_DOUBLE(a, 2, 2); },
         "1.125000e+00\t1.250000e+00\n2.125000e+00\t2.250000e+00\n"},
        {"PRINTRV_FLOAT", [&] { PRINTRV_FLOAT(fv, 2); }, "0.250000\t-3.000000\n"},
        {"PRINTCV_FLOAT", [&] { PRINTCV_FLOAT(fv, 2); }, "0.250000\n-3.000000\n"},
        {"PRINTM_FLOAT", [&] { PRINTM_FLOAT(f, 2, 2); }, "-1.000000\t-2.000000\n-2.000000\t-4.000000\n"},
        {"PRINTRV_INT", [&] { PRINTRV_INT(iv, 2); }, "-7\t2147483647\n"},
        {"PRINTCV_INT", [&] { PRINTCV_INT(iv, 2); }, "-7\n2147483647\n"},
        {"PRINTM_INT", [&] { PRINTM_INT(m, 2, 2); }, "11\t12\n21\t22\n"},
        {"one element, no tab", [&] { PRINTRV_INT(iv, 1); }, "-7\n"},
        {"nothing for zero elements", [&] {
             PRINTRV_DOUBLE(v, 0);
             PRINTCV_FLOAT(fv, 0);
             // Zero rows with two columns: even a matrix with columns prints nothing, not an empty
             // line.
             PRINTM_INT(m, 0, 2);
             PRINTM_DOUBLE(a, 2, 0);
         },
         ""},
    };
    // Printers write to standard output, so each runs in a child whose output is compared whole,
    // with status 0. Doubles print in e-notation with 6 decimals, floats with 6 fixed decimals and
    // ints plain. Elements are separated by tabs, with no tab after the last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome o = run_child(c.print);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.expected);
    }
    FREE_VECTOR(v, 1, 3);
    FREE_FVECTOR(fv, 1, 2);
    FREE_IVECTOR(iv, 1, 2);
    FREE_MATRIX(a, 1, 2, 1, 2);
    FREE_FMATRIX(f, 1, 2, 1, 2);
    FREE_IMATRIX(m, 1, 2, 1, 2);
}
