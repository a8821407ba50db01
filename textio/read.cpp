// Numeric text file shape checkers and readers.
//
// The file is streamed through one fixed chunk on the stack (memory does not
// grow with the file). Every chunk is seen as the file's logical text: a
// carriage return directly before a newline is dropped, so that line ends
// written on other systems count as one newline. A checker makes one pass
// (line count, delimiter, neighbouring delimiters, first-line items) and
// reports in the fixed order of its checks; the reader then makes one more,
// in which the matrix readers also hold every line to cols items (one
// comparison per item: item (i, j) must stand on line i).
// READM_DOUBLE_CHECKED may read a large file in two parts, split at a line
// start, on two threads, each part through a chunk of its own; a part
// carries its first fault back instead of stopping, and the calling thread
// stops with the first part's fault before the second's.
//
// Conversion is bit for bit that of "%lf" / "%f" / "%d" on the item's first
// 100 characters. A plain decimal item of at most 19 significant digits with
// a decimal exponent in [-22, 22] is exact in one rounding: m * 10^e or
// m / 10^-e, with m <= 2^53 and 10^|e| both exact doubles (the classical
// fast path), so the one IEEE operation rounds correctly; a short item
// without an exponent (the common one) is read so in a single pass. Other
// plain items go through std::from_chars (correctly rounded), and anything
// else (a "+", a trailing part, "inf", hexadecimal, a value out of range)
// through the standard formatted conversion itself. Ints are accumulated with
// saturation, so an item of any number of digits is refused by the range
// test instead of overflowing.
#include "textio/textio.h"

#include "textio/textio_private.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <type_traits>

namespace {

// Bytes read from the file at a time.
constexpr std::size_t kChunkSize = 64 * 1024;
// Characters of an item kept for conversion; the rest is read and dropped.
constexpr std::size_t kItemKept = 100;
// A byte limit beyond any file.
constexpr long long kWholeFile = 0x7fffffffffffffffLL;

// ---- stops (textio_stop: standard output, exit status 1) -------------------

[[noreturn]] void stop_cannot_open(const char* path)
{
    textio_stop("Can't open %s\n", path);
}

[[noreturn]] void stop_unexpected_eof(const char* path)
{
    textio_stop("Unexpectedly hit EOF in %s !\n", path);
}

[[noreturn]] void stop_bad_item(long long line, const char* path)
{
    textio_stop("Bad numeric item on line %lld of %s\n", line, path);
}

[[noreturn]] void stop_missing_value(const char* path, long long line)
{
    textio_stop("Error: Missing values between two successive delimit symbol\nin %s\nat line %lld\n", path, line);
}

[[noreturn]] void stop_int_range(const char* path, const char* advice)
{
    textio_stop("So big or small values in %s\n%s", path, advice);
}

// A shape that differs from the caller's, in three lines:
//   "Mismatch of <what> in PATH\n"
//   "No. of <counted> in PATH: <found>\n"
//   "No. of <given> you gave: <wanted>\n"
[[noreturn]] void stop_mismatch(const char* path, const char* what, const char* counted, long long found,
                                const char* given, long long wanted)
{
    textio_stop("Mismatch of %s in %s\nNo. of %s in %s: %lld\nNo. of %s you gave: %lld\n", what, path, counted, path,
                found, given, wanted);
}

constexpr const char* kVectorIntAdvice = "Use Double precision array to read the file\n";
constexpr const char* kMatrixIntAdvice = "Use Doble precision matrix read the file\n";

// ---- separators --------------------------------------------------------------

struct SeparatorTable {
    bool is[256] = {};
    constexpr SeparatorTable() : is()
    {
        is[static_cast<unsigned char>(' ')] = true;
        is[static_cast<unsigned char>('\t')] = true;
        is[static_cast<unsigned char>(',')] = true;
        is[static_cast<unsigned char>(';')] = true;
        is[static_cast<unsigned char>('\n')] = true;
    }
};
constexpr SeparatorTable kSeparator;

inline bool is_separator(char c)
{
    return kSeparator.is[static_cast<unsigned char>(c)];
}

// ---- the chunked logical stream ---------------------------------------------

// A window of the file's logical text: data[pos..len) not yet consumed.
// data has one slot past the chunk for a separator sentinel. The window
// ends where the file does, or after `left` more bytes (a part of the file
// that ends with a newline).
struct Chunks {
    FILE* file;
    char* data;
    std::size_t pos = 0;
    std::size_t len = 0;
    bool held_cr = false;  // the previous raw chunk ended in '\r', kept back
    long long left;        // bytes of the file still to be read

    Chunks(FILE* f, char* buffer, long long bytes = kWholeFile) : file(f), data(buffer), left(bytes) {}

    // Next chunk into data[0..len); false at the end of the file.
    bool refill()
    {
        std::size_t have = 0;
        if (held_cr) {
            data[0] = '\r';
            have = 1;
            held_cr = false;
        }
        const std::size_t wanted = kChunkSize - have;
        const std::size_t asked = left < static_cast<long long>(wanted) ? static_cast<std::size_t>(left) : wanted;
        const std::size_t got = std::fread(data + have, 1, asked, file);
        left -= static_cast<long long>(got);
        std::size_t n = have + got;
        // A '\r' ending a full chunk may pair with a '\n' of the next one.
        if (got == wanted && n > 1 && data[n - 1] == '\r') {
            held_cr = true;
            --n;
        }
        if (n > 0 && std::memchr(data, '\r', n) != nullptr) n = drop_cr_before_lf(n);
        // A lone CR as the file's last character ends its last line.
        if (got < wanted && n > 0 && data[n - 1] == '\r') data[n - 1] = '\n';
        pos = 0;
        len = n;
        data[len] = ' ';
        return n > 0;
    }

    // Removes every '\r' directly followed by '\n' in data[0..n).
    std::size_t drop_cr_before_lf(std::size_t n)
    {
        std::size_t out = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (data[k] == '\r' && k + 1 < n && data[k + 1] == '\n') continue;
            data[out++] = data[k];
        }
        return out;
    }
};

// ---- shape of a file ----------------------------------------------------------

struct Shape {
    long long lines = 1;
    char delimiter = 0;          // tab, comma or semicolon; 0 in whitespace mode
    long long first_items = 0;   // first-line items under the mode above
    bool delimiter_pair = false; // two delimiters side by side somewhere
    bool newline_pair = false;   // two newlines side by side somewhere
    long long delimiter_pair_line = 0;  // the line of the first delimiter pair's second delimiter
    long long newline_pair_line = 0;    // the empty line of the first newline pair
};

// The line of position at in p[from..) of a chunk whose first line is
// line: line plus the newlines before at.
long long line_at(const char* p, std::size_t from, std::size_t at, long long line)
{
    for (std::size_t m = from; m < at; ++m) line += (p[m] == '\n');
    return line;
}

// The first m >= from with p[m] == a and p[m + 1] == a, in p[..n); n when none.
std::size_t first_pair(const char* p, std::size_t from, std::size_t n, char a)
{
    for (std::size_t m = from; m + 1 < n; ++m)
        if (p[m] == a && p[m + 1] == a) return m;
    return n;
}

// The line of the second character of the first pair of neighbouring a's
// in p[from..n), which follows `previous` and starts on line `line` (a pair
// across the seam counts); 0 when there is none. A branch-free pass decides
// first whether the part holds a pair at all.
long long pair_line(const char* p, std::size_t from, std::size_t n, char a, char previous, long long line)
{
    if (previous == a && p[from] == a) return line;
    bool pair = false;
    for (std::size_t m = from; m + 1 < n; ++m) pair |= (p[m] == a) & (p[m + 1] == a);
    return pair ? line_at(p, from, first_pair(p, from, n, a) + 1, line) : 0;
}

// The newlines in p[from..n): in runs of 255 bytes, each counted in one
// byte, which the compiler makes byte-wide vector compares and adds (a
// count of full width per byte costs three times as much), then the rest.
long long count_newlines(const char* p, std::size_t from, std::size_t n)
{
    constexpr std::size_t kRun = 255;
    long long count = 0;
    std::size_t m = from;
    for (; m + kRun <= n; m += kRun) {
        unsigned char run = 0;
        for (std::size_t k = 0; k < kRun; ++k) run = static_cast<unsigned char>(run + (p[m + k] == '\n'));
        count += run;
    }
    for (; m < n; ++m) count += (p[m] == '\n');
    return count;
}

// One pass over the open file from its start (its first `bytes` only, when
// given); the file is rewound after.
Shape scan_shape(FILE* file, bool want_newline_pairs, long long bytes = kWholeFile)
{
    char buffer[kChunkSize + 1];
    Chunks in(file, buffer, bytes);
    std::rewind(file);

    Shape shape;
    long long newlines = 0;
    char last = 0;       // last character seen (0: none yet)
    bool any = false;
    // First-line state: runs of non-space characters and delimiter count.
    bool first_line = true;
    bool in_run = false;
    long long runs = 0;
    long long delimiters = 0;
    char prev = 0;       // character before the current one

    while (in.refill()) {
        const char* p = in.data;
        const std::size_t n = in.len;
        std::size_t k = 0;
        any = true;
        // The first line, character by character, up to its newline.
        for (; first_line && k < n; ++k) {
            const char c = p[k];
            if (c == '\n') {
                first_line = false;
                break;
            }
            if (c == ' ') {
                in_run = false;
            } else if (!in_run) {
                in_run = true;
                ++runs;
            }
            if (shape.delimiter == 0 && (c == '\t' || c == ',' || c == ';')) shape.delimiter = c;
            if (shape.delimiter != 0 && c == shape.delimiter) {
                ++delimiters;
                if (prev == c && !shape.delimiter_pair) {
                    shape.delimiter_pair = true;
                    shape.delimiter_pair_line = 1;
                }
            }
            prev = c;
        }
        // The rest of the chunk in bulk: newlines and neighbouring pairs.
        if (k < n) {
            // Lines before p[k]: newlines counts those of earlier chunks.
            const long long line = newlines + 1;
            newlines += count_newlines(p, k, n);
            if (shape.delimiter != 0 && !shape.delimiter_pair) {
                shape.delimiter_pair_line = pair_line(p, k, n, shape.delimiter, prev, line);
                shape.delimiter_pair = shape.delimiter_pair_line != 0;
            }
            if (want_newline_pairs && !shape.newline_pair) {
                // The second newline of a pair is the empty line's end.
                shape.newline_pair_line = pair_line(p, k, n, '\n', prev, line);
                shape.newline_pair = shape.newline_pair_line != 0;
            }
        }
        prev = p[n - 1];
        last = p[n - 1];
    }
    std::rewind(file);

    shape.lines = newlines + 1 - ((any && last == '\n') ? 1 : 0);
    shape.first_items = shape.delimiter != 0 ? delimiters + 1 : runs;
    return shape;
}

// ---- item reading ------------------------------------------------------------

struct Item {
    const char* text;
    std::size_t size;  // at most kItemKept; 0 when the file ended first
};

// Items in reading order across the lines, with the line each stands on.
struct ItemReader {
    Chunks in;
    long long line = 1;
    char kept[kItemKept];

    ItemReader(FILE* file, char* buffer) : in(file, buffer) {}
    // The part of bytes bytes from the file's position, which is the start
    // of line first_line.
    ItemReader(FILE* file, char* buffer, long long bytes, long long first_line)
        : in(file, buffer, bytes), line(first_line)
    {
    }

    // True when the file holds no character at all.
    bool empty() { return in.pos == in.len && !in.refill(); }

    // Inlined into the reading loops: called, it costs them about 5%.
    [[gnu::always_inline]] Item next()
    {
        // Separators before the item; each newline starts the next line.
        for (;;) {
            if (in.pos == in.len && !in.refill()) return Item{kept, 0};
            const char c = in.data[in.pos];
            if (!is_separator(c)) break;
            line += (c == '\n');
            ++in.pos;
        }
        // The item: the sentinel after the chunk ends the scan.
        const std::size_t start = in.pos;
        const char* p = in.data;
        std::size_t k = start;
        while (!is_separator(p[k])) ++k;
        in.pos = k;
        if (k < in.len) {
            const std::size_t size = k - start;
            return Item{p + start, size < kItemKept ? size : kItemKept};
        }
        // The item runs past the chunk: keep its first characters.
        std::size_t size = k - start < kItemKept ? k - start : kItemKept;
        std::memcpy(kept, p + start, size);
        while (in.refill()) {
            std::size_t m = 0;
            while (!is_separator(in.data[m])) ++m;
            const std::size_t take = m < kItemKept - size ? m : kItemKept - size;
            std::memcpy(kept + size, in.data, take);
            size += take;
            in.pos = m;
            if (m < in.len) break;
        }
        return Item{kept, size};
    }

    // Counts (and consumes) the items from here to the end of the current
    // line; used only on the way to a stop.
    long long items_left_on_line()
    {
        long long count = 0;
        for (;;) {
            if (in.pos == in.len && !in.refill()) return count;
            const char c = in.data[in.pos];
            if (c == '\n') return count;
            if (is_separator(c)) {
                ++in.pos;
            } else {
                next();
                ++count;
            }
        }
    }
};

// ---- conversions ---------------------------------------------------------------

// The item as a NUL-terminated string of at most kItemKept characters.
struct ItemText {
    char text[kItemKept + 1];
    explicit ItemText(Item item)
    {
        std::memcpy(text, item.text, item.size);
        text[item.size] = '\0';
    }
};

// What "%lf" / "%f" gives: the standard conversion on the kept item.
bool convert_by_scanf(Item item, double* value)
{
    ItemText s(item);
    return std::sscanf(s.text, "%lf", value) == 1;
}

bool convert_by_scanf(Item item, float* value)
{
    ItemText s(item);
    return std::sscanf(s.text, "%f", value) == 1;
}

// A plain decimal item (parse_plain accepted it) by std::from_chars, which
// refuses a leading '+': the magnitude is converted and the sign put back.
// A value that from_chars refuses (out of range) goes to the standard
// conversion, which decides what "%lf" / "%f" give for it. Kept out of
// line: it is the rare path, and inlined it would push convert_item out of
// the reading loop (about 25 instructions more per item).
template <class T>
[[gnu::noinline]] bool convert_by_from_chars(Item item, const PlainDecimal& d, T* value)
{
    const char* first = item.text + d.sign_size;
    const char* last = item.text + item.size;
    T x = 0;
    const auto result = std::from_chars(first, last, x);
    if (result.ec != std::errc() || result.ptr != last) return convert_by_scanf(item, value);
    *value = d.negative ? -x : x;
    return true;
}

// A short plain decimal, [sign] digits [. digits] with at least one digit
// and at most kShortItem characters (so at most 19 digits, whose mantissa
// an uint64 holds), read in one pass: m / 10^f, both exact, is the one
// rounding plain_decimal_exact makes for it. False for any other item (and
// for a mantissa above 2^53), which takes the general path.
constexpr std::size_t kShortItem = 19;

inline bool convert_short_plain(const char* s, std::size_t n, double* value)
{
    if (n > kShortItem) return false;
    std::size_t k = 0;
    const bool negative = n > 0 && s[0] == '-';
    if (n > 0 && (s[0] == '-' || s[0] == '+')) k = 1;
    std::uint64_t m = 0;
    int fraction = 0, digits = 0;
    bool point = false;
    for (; k < n; ++k) {
        const unsigned digit = static_cast<unsigned char>(s[k]) - static_cast<unsigned>('0');
        if (digit < 10) {
            m = m * 10 + digit;
            fraction += point;
            ++digits;
        } else if (s[k] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || m > kTwoTo53) return false;
    const double x = static_cast<double>(m) / kExactPow10[fraction];
    *value = negative ? -x : x;
    return true;
}

bool convert_item(Item item, double* value)
{
    if (convert_short_plain(item.text, item.size, value)) return true;
    PlainDecimal d;
    if (!parse_plain(item.text, item.size, &d)) return convert_by_scanf(item, value);
    if (plain_decimal_exact(d, value)) return true;
    return convert_by_from_chars(item, d, value);
}

bool convert_item(Item item, float* value)
{
    PlainDecimal d;
    if (!parse_plain(item.text, item.size, &d)) return convert_by_scanf(item, value);
    return convert_by_from_chars(item, d, value);
}

// "%d": leading white space, an optional sign, then at least one decimal
// digit; the rest is ignored. The value saturates at 2^40 in magnitude, far
// beyond the range test, instead of overflowing.
enum class IntResult { ok, bad, out_of_range };

IntResult convert_int(Item item, int* value)
{
    const char* s = item.text;
    const std::size_t n = item.size;
    std::size_t k = 0;
    while (k < n && (s[k] == ' ' || s[k] == '\t' || s[k] == '\n' || s[k] == '\v' || s[k] == '\f' || s[k] == '\r'))
        ++k;
    bool negative = false;
    if (k < n && (s[k] == '+' || s[k] == '-')) {
        negative = s[k] == '-';
        ++k;
    }
    if (k == n || !is_digit(s[k])) return IntResult::bad;
    constexpr long long kSaturation = 1LL << 40;
    long long magnitude = 0;
    for (; k < n && is_digit(s[k]); ++k)
        if (magnitude < kSaturation) magnitude = magnitude * 10 + (s[k] - '0');
    const long long v = negative ? -magnitude : magnitude;
    // Refused: a value equal to either 32-bit limit or beyond it.
    if (v <= -2147483648LL || v >= 2147483647LL) return IntResult::out_of_range;
    *value = static_cast<int>(v);
    return IntResult::ok;
}

// ---- readers ---------------------------------------------------------------

FILE* open_or_stop(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) stop_cannot_open(path);
    return file;
}

// An item as an element: ok, bad (empty: the data ended; or it does not
// convert) or, for an int, at or beyond a 32-bit limit.
template <class T>
IntResult convert_element(Item item, T* x)
{
    if (item.size == 0) return IntResult::bad;
    if constexpr (std::is_same_v<T, int>) {
        return convert_int(item, x);
    } else {
        return convert_item(item, x) ? IntResult::ok : IntResult::bad;
    }
}

// One element from its item, or the reader's stop: a bad item on `line`,
// or an int out of range with the reader's advice.
template <class T>
T element(Item item, long long line, const char* path, const char* int_advice)
{
    T x{};
    const IntResult result = convert_element(item, &x);
    if (result == IntResult::bad) stop_bad_item(line, path);
    if (result == IntResult::out_of_range) stop_int_range(path, int_advice);
    return x;
}

// A line of the matrix file whose item count is not cols.
[[noreturn]] void stop_line_items(const char* path, long long line, long long found, int cols)
{
    char what[48];
    std::snprintf(what, sizeof what, "inputs from line %lld", line);
    stop_mismatch(path, what, what, found, "inputs from a line", cols);
}

[[noreturn]] void stop_count(const char* path, long long count, long long wanted)
{
    textio_stop("Error in reading %s\nNumber of elements read: %lld\nNumber of elements to be read for a matrix: %lld\n",
                path, count, wanted);
}

// What the reading of a part of a matrix file found: the elements stored,
// and the first fault in it, which the calling thread then stops with (a
// stop ends the process, which no second thread may do): a line whose item
// count is not cols, an item that does not convert, an int out of range.
struct PartRead {
    enum Fault { none, empty_file, line_items, bad_item, int_range };
    Fault fault = none;
    long long line = 0;    // line_items, bad_item: the line
    long long found = 0;   // line_items: the line's item count
    long long stored = 0;  // elements stored
};

// The reader has just taken an item on the line `line` after all cols items
// of that line were stored: the line holds more. Its count is completed
// from the items left on it.
void note_surplus_item(ItemReader& reader, int cols, PartRead* part)
{
    part->fault = PartRead::line_items;
    part->line = reader.line;
    part->found = cols + 1 + reader.items_left_on_line();
}

// Line i of the part holds exactly cols items, for i = first..last, and
// item j of line i is stored in row_of(i)[j]. This one comparison per item,
// made before the item is converted, finds every line whose count differs,
// at its first item too many or at its first one missing:
//   the item stands on line i - 1 (j = 1): line i - 1 holds more than cols;
//   it stands on a later line, or the part has ended: line i holds j - 1.
// After the last element one more item, if any, is a surplus on the last
// line (the checker has counted exactly rows lines). An open part (the
// first of two) ends where its bytes do: last is only a bound, and the part
// ends cleanly when its data end at the start of line i and no newline is
// left over (a blank last line is line i with 0 items).
template <class T, class RowOf>
PartRead read_part(FILE* file, long long bytes, int first, int last, bool open, int cols, RowOf row_of)
{
    // The reader is made here, not passed in: its position and line then
    // stay in registers through the loop.
    char buffer[kChunkSize + 1];
    ItemReader reader(file, buffer, bytes, first);
    PartRead part;
    if (reader.empty()) {
        part.fault = PartRead::empty_file;
        return part;
    }
    long long stored = 0;
    for (int i = first; i <= last; ++i) {
        T* row = row_of(i);
        for (int j = 1; j <= cols; ++j) {
            const Item item = reader.next();
            if (reader.line != i || item.size == 0) {
                if (item.size != 0 && reader.line < i) {
                    note_surplus_item(reader, cols, &part);
                } else if (!(open && j == 1 && item.size == 0 && reader.line == i)) {
                    part.fault = PartRead::line_items;
                    part.line = i;
                    part.found = j - 1;
                }
                part.stored = stored;
                return part;
            }
            T x{};
            const IntResult result = convert_element(item, &x);
            if (result != IntResult::ok) {
                part.fault = result == IntResult::bad ? PartRead::bad_item : PartRead::int_range;
                part.line = i;
                part.stored = stored;
                return part;
            }
            row[j] = x;
            ++stored;
        }
    }
    if (reader.next().size != 0) note_surplus_item(reader, cols, &part);
    part.stored = stored;
    return part;
}

// The stop for a part's fault, if it has one.
void stop_on_fault(const PartRead& part, const char* path, int cols, const char* int_advice)
{
    if (part.fault == PartRead::empty_file) stop_unexpected_eof(path);
    if (part.fault == PartRead::bad_item) stop_bad_item(part.line, path);
    if (part.fault == PartRead::int_range) stop_int_range(path, int_advice);
    if (part.fault == PartRead::line_items) stop_line_items(path, part.line, part.found, cols);
}

// The file's lines 1..rows, read whole on this thread.
template <class T, class RowOf>
long long read_lines(FILE* file, int rows, int cols, const char* path, const char* int_advice, RowOf row_of)
{
    const PartRead part = read_part<T>(file, kWholeFile, 1, rows, false, cols, row_of);
    stop_on_fault(part, path, cols, int_advice);
    return part.stored;
}

// ---- a matrix file in two parts ----------------------------------------------

// Files smaller than this are read on one thread: a second one would save
// less than it costs.
constexpr long long kSplitBytes = 4LL << 20;

// The byte after the first newline at or after byte `from` of the file; 0
// when there is none. Moves the file's position.
long long line_start_after(FILE* file, long long from)
{
    if (std::fseek(file, static_cast<long>(from), SEEK_SET) != 0) return 0;
    char chunk[4096];
    long long at = from;
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0; at += static_cast<long long>(got)) {
        const void* newline = std::memchr(chunk, '\n', got);
        if (newline != nullptr) return at + (static_cast<const char*>(newline) - chunk) + 1;
    }
    return 0;
}

// Where the second part of the open file starts: the start of the line that
// follows its middle; 0 (no second part) for a small file, or when no line
// starts after the middle. The file is rewound.
long long second_part_start(FILE* file)
{
    long long start = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long long size = std::ftell(file);
        if (size >= kSplitBytes) start = line_start_after(file, size / 2);
        if (start >= size) start = 0;
    }
    std::rewind(file);
    return start;
}

// ---- a matrix file checked in two parts ---------------------------------------

// The delimiter of the file open on descriptor: the first tab, comma or
// semicolon of its first line (0: none), as the checker takes it.
char first_line_delimiter(int descriptor)
{
    char buffer[4096];
    for (long long at = 0;;) {
        const ssize_t got = pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        for (ssize_t k = 0; k < got; ++k) {
            const char c = buffer[k];
            if (c == '\n') return 0;
            if (c == '\t' || c == ',' || c == ';') return c;
        }
        at += got;
    }
}

// What the checker needs of the part of a file from byte `from`, a line
// start, to its end: its newlines, the line (the part's first is 1) of the
// first pair of neighbouring delimiters (the file's delimiter, 0 for
// none), and whether its last character is a newline. Read with pread on
// the descriptor, so that the stream's position is left to the thread that
// reads it. The bytes are
// taken as they stand: dropping a carriage return before a newline changes
// no newline and makes or breaks no delimiter pair, and a lone carriage
// return at the file's end, which ends its last line as a newline would,
// counts as the line end that is then missing (ends_in_newline false).
struct RestShape {
    long long newlines = 0;
    long long pair_line = 0;
    bool ends_in_newline = false;
    bool failed = false;  // a read failed: the caller scans the part itself
};

RestShape scan_rest(int descriptor, long long from, char delimiter)
{
    char buffer[kChunkSize];
    RestShape rest;
    char previous = '\n';
    for (long long at = from;;) {
        const ssize_t got = pread(descriptor, buffer, kChunkSize, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            rest.failed = true;
            return rest;
        }
        if (got == 0) break;
        const std::size_t n = static_cast<std::size_t>(got);
        const long long line = rest.newlines + 1;  // the line of buffer[0]
        if (delimiter != 0 && rest.pair_line == 0) rest.pair_line = pair_line(buffer, 0, n, delimiter, previous, line);
        rest.newlines += count_newlines(buffer, 0, n);
        previous = buffer[n - 1];
        at += got;
    }
    rest.ends_in_newline = previous == '\n';
    return rest;
}

// The shape of a matrix file, scanned on up to `threads` threads: a large
// file in the two parts the reader reads it in, the first through the
// stream on this thread and the second through the descriptor on another
// (or after the first, when no thread can be started). *split: where the
// second part starts (byte 0: one part).
Shape scan_matrix_shape(FILE* file, int threads, MatrixFileSplit* split)
{
    *split = MatrixFileSplit{};
    const long long start = threads > 1 ? second_part_start(file) : 0;
    if (start == 0) return scan_shape(file, false);
    const int descriptor = fileno(file);
    const char delimiter = first_line_delimiter(descriptor);
    RestShape rest;
    std::thread worker;
    try {
        worker = std::thread([&rest, descriptor, start, delimiter] { rest = scan_rest(descriptor, start, delimiter); });
    } catch (const std::system_error&) {
        // No second thread: this one scans both parts.
    }
    Shape shape = scan_shape(file, false, start);
    if (worker.joinable()) worker.join();
    else rest = scan_rest(descriptor, start, delimiter);
    if (rest.failed || shape.delimiter != delimiter) return scan_shape(file, false);
    // The first part ends with a newline: its lines are its newlines.
    const long long first_lines = shape.lines;
    if (delimiter != 0 && !shape.delimiter_pair && rest.pair_line != 0) {
        shape.delimiter_pair = true;
        shape.delimiter_pair_line = first_lines + rest.pair_line;
    }
    shape.lines = first_lines + rest.newlines + (rest.ends_in_newline ? 0 : 1);
    split->byte = start;
    split->line = first_lines + 1;
    return shape;
}

// The second part, from byte start of the file (at its start) to its end:
// the newlines before start give its first line, then lines up to rows.
template <class T, class RowOf>
PartRead read_second_part(FILE* file, long long start, int rows, int cols, RowOf row_of)
{
    char buffer[kChunkSize + 1];
    long long newlines = 0;
    for (long long at = 0; at < start;) {
        const std::size_t want = static_cast<std::size_t>(std::min<long long>(kChunkSize, start - at));
        const std::size_t got = std::fread(buffer, 1, want, file);
        if (got == 0) break;
        newlines += count_newlines(buffer, 0, got);
        at += static_cast<long long>(got);
    }
    return read_part<T>(file, kWholeFile, static_cast<int>(newlines + 1), rows, false, cols, row_of);
}

// Lines 1..rows of the checked file, in two parts at a line start when
// threads > 1 and the file is large: the first on this thread, the second
// on another (or after the first, when no thread can be started). The
// first part's fault is the one stopped with, as a reading in file order
// meets it first. Returns the elements stored.
template <class T, class RowOf>
long long read_lines_in_parts(FILE* file, int rows, int cols, const char* path, int threads, RowOf row_of,
                              const MatrixFileSplit* split)
{
    const bool given = split != nullptr && split->byte > 0 && split->line >= 1 && split->line <= rows;
    const long long start = threads < 2 ? 0 : given ? split->byte : second_part_start(file);
    FILE* second_file = start > 0 ? std::fopen(path, "r") : nullptr;
    if (second_file == nullptr) return read_lines<T>(file, rows, cols, path, kMatrixIntAdvice, row_of);
    // With the split given, the second part's first line is known and the
    // first part ends before it; otherwise the second part counts it.
    const int first_of_second = given ? static_cast<int>(split->line) : 0;
    auto read_second = [&]() {
        if (first_of_second == 0) return read_second_part<T>(second_file, start, rows, cols, row_of);
        if (std::fseek(second_file, static_cast<long>(start), SEEK_SET) != 0) return PartRead{};
        return read_part<T>(second_file, kWholeFile, first_of_second, rows, false, cols, row_of);
    };
    PartRead second;
    std::thread worker;
    try {
        worker = std::thread([&] { second = read_second(); });
    } catch (const std::system_error&) {
        // No second thread: this one reads both parts.
    }
    const PartRead first = read_part<T>(file, start, 1, given ? first_of_second - 1 : rows, true, cols, row_of);
    if (worker.joinable()) worker.join();
    else second = read_second();
    std::fclose(second_file);
    stop_on_fault(first, path, cols, kMatrixIntAdvice);
    stop_on_fault(second, path, cols, kMatrixIntAdvice);
    return first.stored + second.stored;
}

// Row i of the matrix is line i of the file; checked: the caller has run
// the checker on it.
template <class T>
void read_matrix(T** a, int rows, int cols, const char* path, int threads = 1, bool checked = false,
                 const MatrixFileSplit* split = nullptr)
{
    FILE* file = open_or_stop(path);
    if (!checked) CHECK_MATRIX_FILE(path, file, rows, cols);
    const long long count =
        read_lines_in_parts<T>(file, rows, cols, path, threads, [a](int i) { return a[i]; }, split);
    std::fclose(file);
    // A safeguard: the checks above leave no way to store another count.
    const long long wanted = static_cast<long long>(rows) * cols;
    if (count != wanted) stop_count(path, count, wanted);
}

// The vector checker's work; true for column form.
bool check_vector_shape(const char* path, FILE* file, int n)
{
    const Shape shape = scan_shape(file, true);
    if (shape.lines != 1 && shape.lines != n)
        stop_mismatch(path, "line for a col. vector", "lines", shape.lines, "dimensions", n);
    if (shape.lines != 1) {
        // Column form: the newline is the delimiter.
        if (shape.newline_pair) stop_missing_value(path, shape.newline_pair_line);
        return true;
    }
    if (shape.delimiter != 0 && shape.delimiter_pair) stop_missing_value(path, shape.delimiter_pair_line);
    if (shape.first_items != n)
        stop_mismatch(path, "inputs from a row vector", "inputs from a line", shape.first_items, "inputs from a line", n);
    return false;
}

// With the shape checked, the file is read line by line as a matrix of one
// row (row form) or of one column (column form), so that an item that
// stands on another line than its own is found as in the matrix readers.
// READV_INT runs no shape checker (check_shape false) and takes the first n
// items in reading order, wherever they stand.
template <class T>
void read_vector(T* v, int n, const char* path, bool check_shape, const char* int_advice)
{
    FILE* file = open_or_stop(path);
    if (check_shape) {
        if (check_vector_shape(path, file, n))
            read_lines<T>(file, n, 1, path, int_advice, [v](int i) { return v + (i - 1); });  // row[1] = v[i]
        else
            read_lines<T>(file, 1, n, path, int_advice, [v](int) { return v; });
        std::fclose(file);
        return;
    }
    char buffer[kChunkSize + 1];
    ItemReader reader(file, buffer);
    if (reader.empty()) stop_unexpected_eof(path);
    for (int i = 1; i <= n; ++i) {
        const Item item = reader.next();
        v[i] = element<T>(item, reader.line, path, int_advice);
    }
    std::fclose(file);
}

}  // namespace

// ---- checkers ----------------------------------------------------------------

void CHECK_MATRIX_FILE(const char* path, FILE* file, int rows, int cols)
{
    MatrixFileSplit split;
    CHECK_MATRIX_FILE_SPLIT(path, file, rows, cols, 1, &split);
}

void CHECK_MATRIX_FILE_SPLIT(const char* path, FILE* file, int rows, int cols, int threads, MatrixFileSplit* split)
{
    const Shape shape = scan_matrix_shape(file, threads, split);
    if (shape.lines != rows) stop_mismatch(path, "lines", "lines", shape.lines, "lines", rows);
    if (shape.delimiter != 0 && shape.delimiter_pair) stop_missing_value(path, shape.delimiter_pair_line);
    if (shape.first_items != cols)
        stop_mismatch(path, "inputs from a line", "inputs from a line", shape.first_items, "inputs from a line", cols);
}

void CHECK_VECTOR_FILE(const char* path, FILE* file, int n)
{
    check_vector_shape(path, file, n);
}

// ---- readers -----------------------------------------------------------------

void READM_DOUBLE(DMatrix a, int rows, int cols, const char* path)
{
    read_matrix(a, rows, cols, path);
}

void READM_DOUBLE_CHECKED(DMatrix a, int rows, int cols, const char* path, int threads, const MatrixFileSplit* split)
{
    read_matrix(a, rows, cols, path, threads, true, split);
}

void READM_FLOAT(FMatrix a, int rows, int cols, const char* path)
{
    read_matrix(a, rows, cols, path);
}

void READM_INT(IMatrix a, int rows, int cols, const char* path)
{
    read_matrix(a, rows, cols, path);
}

void READV_DOUBLE(DVector v, int n, const char* path)
{
    read_vector(v, n, path, true, nullptr);
}

void READV_FLOAT(FVector v, int n, const char* path)
{
    read_vector(v, n, path, true, nullptr);
}

void READV_INT(IVector v, int n, const char* path)
{
    read_vector(v, n, path, false, kVectorIntAdvice);
}
