// Numeric text files: their shape checkers and readers, the vector and
// matrix writers, and the console printers; and the reader of data tables
// (files with a header, quoted, text and missing cells, as spreadsheets and
// R save them).
//
// Numeric text file. Items are separated by runs of separator characters:
// space, tab, comma, semicolon and newline; a carriage return directly before
// a newline belongs to the line end. No header, no comments, no quoting.
//   lines       the number of newlines plus one, less one when the file's
//               last character is a newline (an empty file has one line);
//   first line  the characters up to the first newline or the end of file;
//   delimiter   the first tab, comma or semicolon of the first line
//               (delimiter mode); none of them there: whitespace mode;
//   first-line items
//               whitespace mode: the runs of non-space characters on the
//               first line; delimiter mode: the delimiters on it plus one;
//   missing value
//               in delimiter mode, two delimiters standing next to each
//               other anywhere in the file stop the program.
// A matrix file of rows x cols holds row i on line i: exactly rows lines,
// cols items on the first line by the rule above, and cols items on every
// line as the readers take them (runs of non-separator characters), so that
// element (i, j) is item j of line i. Vector element i is item i in reading
// order across lines; items after the last one needed are never read.
//
// Blank lines. A final newline (or CR LF) ends the last line and adds no
// line; every further newline adds a blank line, which the line count sees.
// A blank line (nothing or only separators on it), in the middle or at the
// end, is a line of 0 items: in a matrix file it makes the line count one
// more than the rows of data, and if rows counts it, the matrix readers stop
// on it with its count 0. In a column-form vector file it is a missing
// value; READV_INT passes over it.
//
// An item keeps its first 100 characters (the
// rest is read and dropped) and is converted as "%lf", "%f" or "%d" would:
// the longest valid leading part counts ("12abc" gives 12, "3.9" read as an
// int gives 3); an item with no valid leading number is a bad item.
//
// A vector file of n elements has one of two forms: row form, one line of n
// items; or column form, exactly n lines (n > 1) whose delimiter is the
// newline, so that an empty line anywhere (two newlines in a row) is a
// missing value. A one-line file is always taken in row form.
//
// Stops. Every reader, checker and writer reports a failure by printing its
// lines on standard output, in the order given below, and ending the program
// with exit status 1; nothing is returned to the caller. The readers' checks
// run in this order: open, line count, missing values, first-line item
// count, empty file, then item by item in reading order, where a matrix
// reader also checks each line's item count (a line's items up to cols are
// converted before its count is found to differ).
//
// Memory. The checkers and readers stream the file through one fixed buffer
// on the stack (READM_DOUBLE_CHECKED on two threads: one on each); their
// memory does not grow with the file.
//
// Locale. Number formatting and conversion assume the C locale (decimal
// point "."), in which every program starts; the toolkit never calls
// setlocale. Under another LC_NUMERIC the writers' and printers' formats and
// the readers' fallback to the standard conversion would follow that
// locale's decimal point, while the readers' own fast conversion would not.
#ifndef TEXTIO_TEXTIO_H
#define TEXTIO_TEXTIO_H

#include <cstdio>
#include <string>
#include <vector>

#include "arrays/arrays.h"

// ---------------------------------------------------------------------------
// Shape checkers
// ---------------------------------------------------------------------------

// CHECK_MATRIX_FILE - is the open file a numeric text file of `rows` lines
// with `cols` items on its first line? The checker counts the lines in bulk
// and looks at the first line only; the item count of every line (the first
// too, as items are taken) is checked by the matrix readers while they read
// the items, at no extra pass. A caller that reads the file itself must
// count the items of later lines itself.
//   path (in): the file's name, used only in messages.
//   file (in): open for reading, at its start; rewound to its start on
//              return.
//   rows, cols (in): the expected line count and first-line item count.
// Stops (checked in this order):
//   line count != rows:
//     "Mismatch of lines in %s\n" "No. of lines in %s: %d\n"
//     "No. of lines you gave: %d\n"
//   two neighbouring delimiters (delimiter mode):
//     "Error: Missing values between two successive delimit symbol\n"
//     "in %s" (no final newline)
//   first-line item count != cols:
//     "Mismatch of inputs from a line in %s\n"
//     "No. of inputs from a line in %s: %d\n"
//     "No. of inputs from a line you gave: %d\n"
void CHECK_MATRIX_FILE(const char* path, FILE* file, int rows, int cols);

// Where READM_DOUBLE_CHECKED splits a file it reads on two threads: the
// second part starts at byte `byte` of the file, with line `line`; byte 0:
// the file is read in one part.
struct MatrixFileSplit {
    long long byte = 0;
    long long line = 0;
};

// CHECK_MATRIX_FILE_SPLIT - CHECK_MATRIX_FILE on up to `threads` threads
// (1 or 2), the same checks with the same stops in the same order: with 2,
// a file of 4 MiB or more is scanned in the two parts READM_DOUBLE_CHECKED
// reads it in (split at the start of the line after its middle), the
// second by a thread of its own through the file's descriptor, without
// moving the stream. *split (out) receives that split (byte 0 when the
// file was scanned in one part), for READM_DOUBLE_CHECKED.
void CHECK_MATRIX_FILE_SPLIT(const char* path, FILE* file, int rows, int cols, int threads, MatrixFileSplit* split);

// CHECK_VECTOR_FILE - is the open file a vector file of n elements, in row
// form (one line of n items) or column form (n lines, newline-delimited)?
//   path (in): the file's name, used only in messages.
//   file (in): open for reading, at its start; rewound to its start on
//              return.
//   n (in): the expected element count.
// Stops (checked in this order):
//   line count neither 1 nor n:
//     "Mismatch of line for a col. vector in %s\n" "No. of lines in %s: %d\n"
//     "No. of dimensions you gave: %d\n"
//   two neighbouring delimiters (the newline in column form), as in
//     CHECK_MATRIX_FILE;
//   row form with an item count != n:
//     "Mismatch of inputs from a row vector in %s\n"
//     "No. of inputs from a line in %s: %d\n"
//     "No. of inputs from a line you gave: %d\n"
void CHECK_VECTOR_FILE(const char* path, FILE* file, int n);

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------
// Each reader opens `path` itself, closes it before returning, and writes
// only elements 1..n of v, or [1..rows][1..cols] of a, which the caller has
// allocated. On return every one of them holds a converted item. Stops
// common to all readers, after the checker's:
//   the file cannot be opened:       "Can't open %s\n"
//   the file holds no character:     "Unexpectedly hit EOF in %s !\n"
//   an item does not convert, or (READV_INT) the data end before the
//   last element:                    "Bad numeric item on line %d of %s\n"
//   (the line is the one the item stands on, counted from 1).
// Stop of the matrix readers, at the first line (counted from 1) whose item
// count, as the readers take items, is not cols: a surplus item (never
// converted), a missing one, a blank line, or the end of the file:
//     "Mismatch of inputs from line %d in %s\n"
//     "No. of inputs from line %d in %s: %d\n"
//     "No. of inputs from a line you gave: %d\n"
//   (line, path; line, path, its item count; cols). On the first line this
//   catches what the checker's rule does not see: "1 2,3" is in comma mode
//   and counts 2 there, but holds 3 items. READV_DOUBLE and READV_FLOAT
//   stop the same way, taking a row-form file as one line of n items and a
//   column-form file as n lines of one item ("1 2\n3\n" for n = 2: line 1
//   holds 2 items, where its second would otherwise be taken for element 2).

// READM_DOUBLE - a[i][j] = item j of line i as "%lf", for i in 1..rows, j
// in 1..cols. The data file reader of the analysis.
//   a (out): rows 1..rows, columns 1..cols.
//   rows, cols (in): the file's line count and the item count of each line.
//   path (in): the file.
// Checker: CHECK_MATRIX_FILE, then the per-line count above. Conversion:
// correctly rounded, bit for bit what "%lf" gives. After the last element,
// a count of stored elements other than rows * cols would stop with
// "Error in reading %s\n" "Number of elements read: %d\n"
// "Number of elements to be read for a matrix: %d\n"; a safeguard only, as
// the per-line count leaves no way to reach it.
void READM_DOUBLE(DMatrix a, int rows, int cols, const char* path);

// READM_DOUBLE_CHECKED - READM_DOUBLE for a file that CHECK_MATRIX_FILE
// has just passed (it runs no checker of its own, sparing a pass over the
// file), on up to `threads` threads (1 or 2): with 2, a file of 4 MiB or
// more is read in two parts split at the start of the line after its
// middle, each part on a thread of its own storing its own rows. The values
// are those of READM_DOUBLE, bit for bit, and so are the stops after the
// checker's: the fault that a reading in file order meets first (the first
// part's, when both parts hold one), stopped with by the calling thread
// once both parts are read. threads 1, a small file, or no thread to be
// had: one part, on the calling thread. split (may be null): where
// CHECK_MATRIX_FILE_SPLIT found the parts to start, so that the second part
// need not count the lines before it (a file that changed in between
// stops, at the latest with the count of elements read).
void READM_DOUBLE_CHECKED(DMatrix a, int rows, int cols, const char* path, int threads,
                          const MatrixFileSplit* split = nullptr);

// READM_FLOAT - as READM_DOUBLE, converting as "%f" to a float.
void READM_FLOAT(FMatrix a, int rows, int cols, const char* path);

// READM_INT - as READM_DOUBLE, converting as "%d". A value equal to or
// beyond either 32-bit limit (-2147483648, 2147483647), however many digits
// it has, stops with "So big or small values in %s\n"
// "Use Doble precision matrix read the file\n".
void READM_INT(IMatrix a, int rows, int cols, const char* path);

// READV_DOUBLE - v[i] = item i as "%lf", for i in 1..n.
//   v (out): elements 1..n.   n (in): the element count.   path (in).
// Checker: CHECK_VECTOR_FILE, then the per-line count above. No final count
// test.
void READV_DOUBLE(DVector v, int n, const char* path);

// READV_FLOAT - as READV_DOUBLE, converting as "%f" to a float.
void READV_FLOAT(FVector v, int n, const char* path);

// READV_INT - v[i] = item i as "%d", for i in 1..n, from a file of any
// layout: no shape checker runs, items after the n-th are ignored. A value
// at or beyond either 32-bit limit stops with "So big or small values in
// %s\n" "Use Double precision array to read the file\n".
void READV_INT(IVector v, int n, const char* path);

// ---------------------------------------------------------------------------
// Data tables (files as spreadsheets and R save them)
// ---------------------------------------------------------------------------
// Data table file. Unlike the numeric text files above, a table may carry a
// header of column names, quoted cells, text cells and missing cells.
//   lines      a line ends at LF, at CR LF, or at a lone CR that is the
//              file's last character; any other CR is an error. A UTF-8
//              byte-order mark at the start of the file is skipped.
//   delimiter  the first comma, semicolon or tab on the first line (the
//              header, when there is one) that stands outside a quoted
//              cell; none of them: whitespace mode, where runs of blanks
//              (spaces and tabs) separate cells and blanks at either end of
//              a line are ignored.
//   blanks     spaces, and tabs unless the tab is the delimiter.
//   cells      a cell is quoted when its first character after blanks is a
//              double quote: up to the closing quote the delimiter is text
//              and "" stands for one quote; only blanks may follow the
//              closing quote before the delimiter or the line end. A quote
//              must close on its own line. A quote inside an unquoted cell
//              is text. Unquoted cells lose their blanks at either end.
//   numbers    a cell whose whole text (after unquoting: "1" is 1) is a
//              plain decimal [+-]digits[.digits][(e|E)[+-]digits], with at
//              least one mantissa digit, is a number, converted exactly as
//              READM_DOUBLE converts it (correctly rounded; beyond the
//              double range, +-inf or 0 as there). "12abc", "inf",
//              "nan" and hexadecimal are not numbers. In a semicolon file a
//              comma may stand for the point ("2,66" is 2.66); "2.66" is a
//              number there too.
//   missing    with options->missing: an empty cell, NA, N/A, ., NaN (as
//              written, with case), and the caller's codes. A code that is
//              a number matches every number cell of the same value ("-99"
//              matches "-99.0"); any other code matches a cell of the same
//              text.
//   text       every other cell. Each column gathers the distinct texts of
//              its text cells as its levels, in order of first appearance.
//   rows       every line holds as many cells as the first line. Empty lines
//              (nothing, or blanks only) at the end of the file are ignored;
//              anywhere else they are an error.
//   header     names lose their quotes and the blanks at either end (inside
//              the quotes too); an empty name is allowed (R saves its row
//              names under one) and stays empty; two non-empty names equal
//              without regard to ASCII case are an error.
// The file is read in two passes, each through a 64 KiB buffer of its own
// (the first only counts the lines, and is skipped when the caller gives
// the row count); the second buffer grows only for a line longer than
// itself. Beside the values the reader keeps only the levels and, for a
// column that holds text, one int per row.

// CsvOptions - what the caller asks of READ_CSV.
struct CsvOptions {
    bool header = false;             // the first line holds the column names
    bool missing = false;            // recognise missing cells ("", NA, N/A, ., NaN and codes)
    std::vector<std::string> codes;  // further missing codes ("-99", "999", "none")
    int expect_rows = 0;             // data rows the file must hold; 0: as many as it holds
    int expect_cols = 0;             // columns the file must hold; 0: as many as it holds
    int most_rows = 0;               // read only the first this many data rows (a look at a file's
                                     // names and shape); 0: every row
};

// CsvColumn - one column of a table.
struct CsvColumn {
    std::string name;                 // header name; "" without a header or when empty
    std::vector<std::string> levels;  // distinct texts of its text cells, first appearance first
    // Empty when the column holds no text cell (a missing cell is then the
    // NaN of its value); otherwise rows + 1 entries, code[i] for row i:
    // 0 number, -1 missing, k >= 1 level k (levels[k - 1]). [0] unused.
    std::vector<int> code;
    int missing = 0;                  // missing cells
    int texts = 0;                    // text cells
    int first_missing_row = 0;        // row of the first missing cell; 0 none
    int first_text_row = 0;           // row of the first text cell; 0 none
};

// CsvTable - a table as read. Row i (1..rows) is the file's line
// line_of(i): empty lines stand only at the end, so rows follow the header
// line by line.
struct CsvTable {
    int rows = 0;
    int cols = 0;
    char delimiter = ' ';             // ',', ';', '\t', or ' ' in whitespace mode
    bool decimal_comma = false;       // a number of this ';' file was written with ','
    int header_lines = 0;             // 1 with a header
    DMatrix values = nullptr;         // [1..rows][1..cols]: a number's value; NaN for text and missing
    std::vector<CsvColumn> column;    // column[1..cols]; [0] unused
    int allocated_rows = 0;           // rows of values as allocated (FREE_CSV's business)
    int line_of(int row) const { return row + header_lines; }
};

// CsvError - why READ_CSV failed.
struct CsvError {
    int line = 0;                     // the file's line, from 1; 0 where there is none
    int column = 0;                   // the cell's column, from 1; 0 where there is none
    std::string text;                 // the cell text found, where there is one
    std::string message;              // one sentence ending in "\n", naming the file
};

// READ_CSV - reads the table in `path` as `options` ask.
//   path (in): the file; named in every message as given.
//   options (in): header, missing cells and codes, expected shape.
//   table (out): filled on success; release it with FREE_CSV.
//   error (out): filled on failure, and then nothing is left to release.
// Returns true on success. It never prints and never exits (allocation
// failure still stops through the toolkit's allocators). Failures, with
// their messages (P the path, L the line, C the column):
//   "Can't open P.\n"                                      (not found, no permission)
//   "P is not a regular file.\n"                           (a folder, a device)
//   "P could not be read to its end.\n"                    (a read error)
//   "P is empty.\n"                                        (no cell at all)
//   "P holds a header and no data line.\n"                 (L = 1)
//   "Line L of P, column C: the quote is not closed before the line ends.\n"
//   "Line L of P, column C: text follows the closing quote.\n"
//   "Line L of P, column C: a carriage return stands inside the line.\n"
//   "Line L of P holds N cells, where line 1 holds M.\n"   ("1 cell")
//   "Line L of P is empty; only the end of the file may hold empty lines.\n"
//   "Line 1 of P, columns A and C: the name "X" is given twice.\n"
//   "Line 1 of P holds N cells, where M columns were expected.\n"  ("1 cell")
//   "Line L of P holds data row N + 1, where N rows were expected.\n"
//   "P ends at line L after N data rows, where M were expected.\n"
//   "P holds more lines than 2147483646.\n"
// error->text holds the cell (the unclosed cell from its quote, the name
// given twice).
bool READ_CSV(const char* path, const CsvOptions* options, CsvTable* table, CsvError* error);

// FREE_CSV - releases what READ_CSV filled and leaves an empty table.
void FREE_CSV(CsvTable* table);

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------
// file_option (compared whole, with case):
//   "N"  create the file, or empty an existing one;
//   "A"  append to its end, creating it if missing.
// Vector layout option: "R" all elements on one line; "C" one per line.
// Matrix layout option: "M" one matrix row per line; "V" column 1 top to
// bottom, then column 2, ...; "X" all elements on one line, row after row.
// Formats: double "%15.12e" (13 significant digits), float "%f", int
// "% 10d". Double and float elements on one line are separated by a tab and
// the line ends with "\n"; int elements are separated only by the leading
// spaces of their fields, and an int line ends with one "\n" (int "V" is a
// single line in column order, and 0 elements still give the newline).
// Steps: the file option is tested, the file is opened, then the layout
// option is tested (so a wrong layout with "N" leaves the file empty).
// Stops: "Wrong file option for WRITEV_DOUBLE()\n" (name of the writer),
// "Can't create or open %s\n",
// "Wrong vector option for WRITEV_DOUBLE()\n" (vector writers),
// "Wrong matrix option for WRITEM_DOUBLE()\n" (matrix writers).
// Errors while writing are not detected.

// WRITEV_DOUBLE - v[1..n] (in) to path.
void WRITEV_DOUBLE(DVector v, int n, const char* path, const char* file_option, const char* layout_option);
// WRITEV_FLOAT - v[1..n] (in) to path, "%f".
void WRITEV_FLOAT(FVector v, int n, const char* path, const char* file_option, const char* layout_option);
// WRITEV_INT - v[1..n] (in) to path, "% 10d".
void WRITEV_INT(IVector v, int n, const char* path, const char* file_option, const char* layout_option);
// WRITEM_DOUBLE - a[1..rows][1..cols] (in) to path.
void WRITEM_DOUBLE(DMatrix a, int rows, int cols, const char* path, const char* file_option,
                   const char* layout_option);
// WRITEM_FLOAT - a[1..rows][1..cols] (in) to path, "%f".
void WRITEM_FLOAT(FMatrix a, int rows, int cols, const char* path, const char* file_option,
                  const char* layout_option);
// WRITEM_INT - a[1..rows][1..cols] (in) to path, "% 10d".
void WRITEM_INT(IMatrix a, int rows, int cols, const char* path, const char* file_option,
                const char* layout_option);

// ---------------------------------------------------------------------------
// Console printers (standard output; nothing is tested)
// ---------------------------------------------------------------------------
// PRINTRV_*: v[1..n] on one line, each element followed by "\t" except the
// last, which is followed by "\n". PRINTCV_*: each element followed by
// "\n". PRINTM_*: a[1..rows][1..cols], one row per line as PRINTRV_*.
// Formats: double "%e", float "%f" (widened to double), int "%d". Zero
// elements print nothing, not even a newline.
void PRINTRV_DOUBLE(DVector v, int n);
void PRINTCV_DOUBLE(DVector v, int n);
void PRINTM_DOUBLE(DMatrix a, int rows, int cols);
void PRINTRV_FLOAT(FVector v, int n);
void PRINTCV_FLOAT(FVector v, int n);
void PRINTM_FLOAT(FMatrix a, int rows, int cols);
void PRINTRV_INT(IVector v, int n);
void PRINTCV_INT(IVector v, int n);
void PRINTM_INT(IMatrix a, int rows, int cols);

#endif  // TEXTIO_TEXTIO_H
