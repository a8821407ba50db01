// The program file: statements read one line at a time, recognised by their
// first three characters, echoed on the screen and gathered in RunSettings.
// Reads the program file; writes RunSettings and the echo on the screen.
#include "driver/program.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/course.h"
#include "driver/status.h"

namespace {

// The kinds of statement value.
enum class Value {
    kPath,       // a path, taken verbatim
    kInteger,    // an integer, read as "%d" reads it
    kColumns,    // integers separated by ","
    kYesNo,      // "Y" or "y" for yes, any other value for no
    kSelection,  // "all", "All", or a text holding "(" column ":" value ")"
    kFlag,       // "Y" or "y" for yes, "N" or "n" for no; any other value stops
    kList,       // texts separated by "," (outside parentheses)
    kMissing,    // codes separated by ",", or STOP
    kLimits,     // PROFILE (profile) for yes, WALD (wald) for no; any other value stops
    kCutOff,     // a number from 0 to 1, or "BEST" or "best"
    kTest,       // items separated by ",", or "EACH"; each statement adds one
    kPathPair,   // two paths separated by the first ","
    kLevel,      // a number between 50 and 100 (percent)
    kLincom,     // a linear combination of coefficients; each statement adds one
    kSe,         // ROBUST, MODEL or CLUSTER(col)
    kAt,         // a column, or a column and its values in parentheses; each statement adds one
};

// One statement: its keyword forms, its name in messages, the kind of its
// value, where the value goes and how it is echoed. A statement is added by
// adding a row.
struct Statement {
    const char* lower;               // keyword key, three characters, in lower case
    const char* upper;               // and in upper case
    const char* name;                // as messages name the statement
    Value kind;
    std::string RunSettings::*path;  // kPath: the field of the value
    int RunSettings::*number;        // kInteger, kYesNo: the field of the value; kPath: a flag set to 1
    unsigned given;                  // the kGiven* bit of a required statement, or 0
    const char* echo;                // kPath, kInteger: the echo's format; kYesNo: the echo of yes
    const char* echo_no;             // kYesNo: the echo of no
    const char* bad;                 // the stop of a value that does not read
    bool echo_at_end;                // echoed once, after every read, instead of as it is read
    std::vector<std::string> RunSettings::*list = nullptr;  // kList: the field of the items
    std::string RunSettings::*ref = nullptr;  // kInteger with names: the field of the reference as written
    const char* echo_named = nullptr;         // kInteger with names: the echo's format
};

using RS = RunSettings;

// In the order in which a key is compared; the first match decides, the
// lower-case form before the upper-case one.
const Statement kStatements[] = {
    {"dat", "DAT", "DAT", Value::kPath, &RS::data_file, nullptr, kGivenDat, "\tData File: %s\n", nullptr, nullptr,
     false},
    {"out", "OUT", "OUT", Value::kPath, &RS::output_file, nullptr, kGivenOut, "\tOutput File: %s\n", nullptr,
     nullptr, false},
    {"sav", "SAV", "SAV", Value::kPath, &RS::save_file, nullptr, kGivenSav, "\tSave File: %s\n", nullptr, nullptr,
     false},
    {"nro", "NRO", "NRO", Value::kInteger, nullptr, &RS::rows, kGivenNro, "\tNo. of rows in data file: %d\n",
     nullptr, "Bad numeric item for NRW\n", false},
    {"nco", "NCO", "NCO", Value::kInteger, nullptr, &RS::cols, kGivenNco, "\tNo. of columns in data file: %d\n",
     nullptr, "Bad numeric item for NCL\n", false},
    {"id=", "ID=", "ID", Value::kInteger, nullptr, &RS::id_col, kGivenId, "\tID Column in data file: %d\n", nullptr,
     "Bad numeric item for ID\n", false, nullptr, &RS::id_ref, "\tID Column in data file: %s\n"},
    {"cov", "COV", "COV", Value::kColumns, nullptr, nullptr, kGivenCov, nullptr, nullptr,
     "Bad numeric item for COV\n", false},
    {"ch=", "CH=", "CH", Value::kInteger, nullptr, &RS::choice_col, kGivenCh, "\tChoice observation column: %d\n",
     nullptr, "Bad numeric item for CH\n", false, nullptr, &RS::choice_ref, "\tChoice observation column: %s\n"},
    {"int", "INT", "INT", Value::kYesNo, nullptr, &RS::intercept, 0, "\tIntercept included\n",
     "\tIntercept excluded\n", nullptr, false},
    {"sel", "SEL", "SEL", Value::kSelection, nullptr, nullptr, 0, nullptr, nullptr, "Bad numeric item for SEL\n",
     false},
    // Echoed once below, so that it follows the selection echo wherever the
    // statement stands; the last value holds.
    {"sta", "STA", "STATS", Value::kYesNo, nullptr, &RS::stats, 0, "\tStatistics section requested\n",
     "\tStatistics section not requested\n", nullptr, true},
    {"plo", "PLO", "PLOT", Value::kPath, &RS::plot_file, &RS::plot, 0, "\tPlot File: %s\n", nullptr, nullptr, false},
    {"hea", "HEA", "HEADER", Value::kFlag, nullptr, &RS::header, 0, "\tColumn names from the data file's first line\n",
     "\tNo line of column names in the data file\n", nullptr, false},
    {"nam", "NAM", "NAMES", Value::kList, nullptr, nullptr, 0, "\tColumn names: %s\n", nullptr, nullptr, false,
     &RS::names},
    {"mis", "MIS", "MISSING", Value::kMissing, nullptr, nullptr, 0, nullptr, nullptr, nullptr, false, &RS::missing},
    {"cat", "CAT", "CAT", Value::kList, nullptr, nullptr, 0, "\tCategories: %s\n", nullptr, nullptr, false,
     &RS::categories},
    {"fir", "FIR", "FIRTH", Value::kFlag, nullptr, &RS::firth, 0, "\tFirth's penalised fit requested\n",
     "\tFirth's penalised fit not requested\n", nullptr, false},
    {"ci=", "CI=", "CI", Value::kLimits, nullptr, &RS::ci_profile, 0, "\tProfile-likelihood limits requested\n",
     "\tWald limits only\n", nullptr, false},
    {"cut", "CUT", "CUT", Value::kCutOff, nullptr, nullptr, 0, nullptr, nullptr, nullptr, false},
    {"mar", "MAR", "MARGINS", Value::kYesNo, nullptr, &RS::margins, 0, "\tMarginal effects section requested\n",
     "\tMarginal effects section not requested\n", nullptr, false},
    {"tes", "TES", "TEST", Value::kTest, nullptr, nullptr, 0, "\tLikelihood-ratio test without covariates: %s\n",
     nullptr, nullptr, false},
    {"pre", "PRE", "PREDICT", Value::kPathPair, &RS::predict_data, &RS::predict, 0,
     "\tPrediction data file: %s, prediction file: %s\n", nullptr,
     "No \",\" between the two files of the PREDICT statement\n", false},
    {"dia", "DIA", "DIAG", Value::kPath, &RS::diag_file, &RS::diag, 0, "\tDiagnostics File: %s\n", nullptr, nullptr,
     false},
    {"val", "VAL", "VALIDATE", Value::kYesNo, nullptr, &RS::validate, 0, "\tValidation section requested\n",
     "\tValidation section not requested\n", nullptr, false},
    {"lev", "LEV", "LEVEL", Value::kLevel, nullptr, nullptr, 0, nullptr, nullptr, nullptr, false},
    {"vco", "VCO", "VCOV", Value::kFlag, nullptr, &RS::vcov, 0,
     "\tCovariance and correlation matrices of the estimates requested\n",
     "\tCovariance and correlation matrices of the estimates not requested\n", nullptr, false},
    {"lin", "LIN", "LINCOM", Value::kLincom, nullptr, nullptr, 0, "\tLinear combination of coefficients: %s\n",
     nullptr, "LINCOM holds no linear combination\n", false},
    {"se=", "SE=", "SE", Value::kSe, nullptr, &RS::se_robust, 0,
     "\tRobust (sandwich) standard errors in the sections after the estimation table\n",
     "\tModel-based standard errors\n", nullptr, false},
    {"at=", "AT=", "AT", Value::kAt, nullptr, nullptr, 0, "\tMarginal effects at the values of: %s\n", nullptr,
     "AT names no column\n", false},
    {"wei", "WEI", "WEIGHT", Value::kPath, &RS::weight_ref, &RS::weight, 0, "\tFrequency weights: %s\n", nullptr, nullptr,
     false},
};
constexpr int kStatementCount = static_cast<int>(sizeof kStatements / sizeof kStatements[0]);

// The UTF-8 byte-order mark that some editors write at the start of a file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The next line of the file, whole, with its newline (empty at the end of
// the file); at the start of the file a byte-order mark is dropped.
std::string program_line(FILE* file, bool first)
{
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (first && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
    return line;
}

// The row of the statement named by the first three characters of a read,
// or null (also for reads shorter than three characters).
const Statement* program_key(const char* line)
{
    if (std::strlen(line) < 3) return nullptr;
    for (const Statement& k : kStatements)
        if (std::strncmp(line, k.lower, 3) == 0 || std::strncmp(line, k.upper, 3) == 0) return &k;
    return nullptr;
}

// Read the leading integer of text as "%d" does (white space, an optional
// sign, at least one digit; whatever follows is ignored). False when there
// is no digit or the value leaves the int range.
bool program_int(const char* text, int* value)
{
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*c)) ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    if (!std::isdigit(*c)) return false;
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; std::isdigit(*c); ++c) {
        magnitude = magnitude * 10 + (*c - '0');
        if (magnitude > limit) return false;
    }
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// The characters [from, to).
std::string program_copy(const char* from, const char* to)
{
    return std::string(from, static_cast<std::size_t>(to - from));
}

// Text without the blanks (spaces and tabs) at its two ends.
std::string program_trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The items joined by ", ".
std::string program_join(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i > 0 ? ", " : "") + items[i];
    return text;
}

DriverStatus program_cov(const char* value, RunSettings* s)
{
    // Products and powers ("2:3", "2*3", "2^2") are terms: kept as written
    // and made with the data file, like names.
    s->terms = std::strpbrk(value, ":*^") != nullptr;
    if (s->named || s->terms) {
        // Column references, numbers or names, resolved with the data file.
        std::vector<std::string> items = program_items(value);
        for (const std::string& item : items)
            if (item.empty()) return driver_fail("Bad numeric item for COV\n");
        if (s->cov != nullptr) FREE_IVECTOR(s->cov, 1, s->n_cov);
        s->n_cov = static_cast<int>(items.size());
        s->cov = IVECTOR(1, s->n_cov);
        for (int i = 1; i <= s->n_cov; ++i) s->cov[i] = 0;
        s->cov_refs = items;
        std::printf("\tColumns for covariates except intercept: %s\n", program_join(items).c_str());
        return {};
    }
    int n = 1;
    for (const char* c = value; *c != '\0'; ++c)
        if (*c == ',') ++n;
    if (s->cov != nullptr) FREE_IVECTOR(s->cov, 1, s->n_cov);
    s->cov = IVECTOR(1, n);
    s->n_cov = n;
    const char* item = value;
    for (int i = 1; i <= n; ++i) {
        const char* end = std::strchr(item, ',');
        if (end == nullptr) end = item + std::strlen(item);
        if (!program_int(program_copy(item, end).c_str(), &s->cov[i])) return driver_fail("Bad numeric item for COV\n");
        item = *end == ',' ? end + 1 : end;
    }
    std::printf("\tColumns for covariates except intercept: ");
    for (int i = 1; i <= n; ++i) std::printf(i < n ? "%d, " : "%d\n", s->cov[i]);
    return {};
}

DriverStatus program_sel(const char* line, const char* value, RunSettings* s)
{
    if (std::strcmp(value, "all") == 0 || std::strcmp(value, "All") == 0) {
        s->select = 0;
        std::printf("\tAll observations will be used\n");
        return {};
    }
    s->select = 1;
    // SEL=(c:v): the column between the first "(" and the next ":", the
    // value between that ":" and the next ")".
    const char* open = std::strchr(line, '(');
    const char* colon = open != nullptr ? std::strchr(open + 1, ':') : nullptr;
    const char* close = colon != nullptr ? std::strchr(colon + 1, ')') : nullptr;
    const DriverStatus bad = driver_fail("Bad numeric item for SEL\n");
    if (close == nullptr) return bad;
    if (s->named) {
        s->select_ref = program_trim(program_copy(open + 1, colon));
        s->select_text = program_trim(program_copy(colon + 1, close));
        if (s->select_ref.empty() || s->select_text.empty()) return bad;
        std::printf("\tObservations will be used only if %s has a value %s\n", s->select_ref.c_str(),
                    s->select_text.c_str());
        return {};
    }
    if (!program_int(program_copy(open + 1, colon).c_str(), &s->select_col)) return bad;
    if (!program_int(program_copy(colon + 1, close).c_str(), &s->select_value)) return bad;
    std::printf("\tObservations will be used only if Col. No. %d has a value %d\n", s->select_col,
                s->select_value);
    return {};
}

// CUT=c (0 <= c <= 1: P > c predicts 1) or CUT=BEST; blanks may stand
// before and after the number.
DriverStatus program_cut(const char* value, RunSettings* s)
{
    s->cut_given = 1;
    if (std::strcmp(value, "BEST") == 0 || std::strcmp(value, "best") == 0) {
        s->cut_best = 1;
        s->cut = 0.5;
        std::printf("\tCut-off: BEST (the fitted P with the largest sensitivity + specificity - 1)\n");
        return {};
    }
    char* end = nullptr;
    const double cut = std::strtod(value, &end);
    while (end != value && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (end == value || *end != '\0' || !(cut >= 0.0 && cut <= 1.0))
        return driver_fail("Bad value for CUT: %s (a number from 0 to 1, or BEST)\n", value);
    s->cut_best = 0;
    s->cut = cut;
    std::printf("\tCut-off: P > %.6g predicts 1\n", cut);
    return {};
}

// LEVEL=l: the level of the limits of the added sections, a percentage
// strictly between 50 and 100, blanks around it allowed.
DriverStatus program_level(const char* value, RunSettings* s)
{
    char* end = nullptr;
    const double level = std::strtod(value, &end);
    while (end != value && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (end == value || *end != '\0' || !(level > 50.0 && level < 100.0))
        return driver_fail("Bad value for LEVEL: %s (a percentage between 50 and 100, such as 90 or 99)\n",
                           program_trim(value).c_str());
    s->level = level;
    s->level_given = 1;
    std::printf("\tLevel of the limits: %.15g%%\n", level);
    return {};
}

// The checks that need the whole program file: required statements, sizes
// and column numbers.
DriverStatus program_check(const RunSettings* s)
{
    // A table counts its rows and columns, and with names a row's number
    // serves as its ID.
    unsigned optional = 0;
    if (RUN_READS_TABLE(s)) optional |= kGivenNro | kGivenNco;
    if (s->named) optional |= kGivenId;
    for (const Statement& k : kStatements)
        if (k.given != 0 && (optional & k.given) == 0 && (s->given & k.given) == 0)
            return driver_fail("Required statement missing: %s\n", k.name);
    if ((s->given & kGivenNro) != 0 && s->rows < 1)
        return driver_fail("No. of rows (NRO) must be at least 1: %d\n", s->rows);
    if ((s->given & kGivenNco) != 0 && s->cols < 1)
        return driver_fail("No. of columns (NCO) must be at least 1: %d\n", s->cols);
    // Names and the columns of a table without NCO are checked with the
    // data file.
    if (s->named || s->terms || (s->given & kGivenNco) == 0) return course_check(s);
    const char* outside = "%s column %d is outside the data file's columns 1..%d\n";
    if (s->id_col < 1 || s->id_col > s->cols) return driver_fail(outside, "ID", s->id_col, s->cols);
    if (s->choice_col < 1 || s->choice_col > s->cols) return driver_fail(outside, "Choice", s->choice_col, s->cols);
    for (int i = 1; i <= s->n_cov; ++i)
        if (s->cov[i] < 1 || s->cov[i] > s->cols) return driver_fail(outside, "Covariate", s->cov[i], s->cols);
    if (s->select == 1 && (s->select_col < 1 || s->select_col > s->cols))
        return driver_fail(outside, "Selection", s->select_col, s->cols);
    return course_check(s);
}

// With names: the reference of ID or CH as written (CH may name the level
// that counts as 1: "survived(yes)").
DriverStatus program_reference(const Statement& k, const char* value, RunSettings* s)
{
    std::string ref = program_trim(value);
    if (ref.empty()) return driver_fail("%s", k.bad);
    if (k.ref == &RunSettings::choice_ref) {
        const std::size_t open = ref.find('(');
        s->choice_level.clear();
        if (open != std::string::npos && ref.back() == ')') {
            s->choice_level = program_trim(ref.substr(open + 1, ref.size() - open - 2));
            ref = program_trim(ref.substr(0, open));
            if (ref.empty() || s->choice_level.empty()) return driver_fail("%s", k.bad);
        }
        s->choice_ref = ref;
        if (s->choice_level.empty()) std::printf("\tChoice observation column: %s\n", ref.c_str());
        else std::printf("\tChoice observation column: %s, 1 where it is %s\n", ref.c_str(), s->choice_level.c_str());
        return {};
    }
    s->*k.ref = ref;
    std::printf(k.echo_named, ref.c_str());
    return {};
}

// MISSING: further codes of a missing cell, or STOP for a stop at the first
// missing cell in a used column.
DriverStatus program_missing(const char* value, RunSettings* s)
{
    const std::string text = program_trim(value);
    s->missing_given = 1;
    s->missing.clear();
    s->missing_stop = 0;
    if (text == "STOP" || text == "stop") {
        s->missing_stop = 1;
        std::printf("\tMissing cells (empty, NA, N/A, ., NaN) stop the run\n");
        return {};
    }
    if (!text.empty()) s->missing = program_items(text);
    for (const std::string& item : s->missing)
        if (item.empty()) return driver_fail("MISSING holds an empty item: %s\n", text.c_str());
    std::printf("\tMissing cells: empty, NA, N/A, ., NaN%s%s; rows with one in a used column are left out\n",
                s->missing.empty() ? "" : ", ", program_join(s->missing).c_str());
    return {};
}

// Two paths separated by "," (PREDICT=in,out;).
DriverStatus program_path_pair(const Statement& k, const char* value, RunSettings* s)
{
    const char* comma = std::strchr(value, ',');
    if (comma == nullptr) return driver_fail("%s", k.bad);
    s->*k.path = program_trim(std::string(value, comma).c_str());
    s->predict_file = program_trim(comma + 1);
    s->*k.number = 1;
    std::printf(k.echo, (s->*k.path).c_str(), s->predict_file.c_str());
    return {};
}

// One of two words, in capitals or in small letters (yes: 1, no: 0); any
// other value stops, naming the statement and its values.
DriverStatus program_either(const Statement& k, const char* value, const char* yes, const char* no, RunSettings* s)
{
    auto lower = [](std::string word) {
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word;
    };
    auto is = [&](const char* word) { return std::strcmp(value, word) == 0 || value == lower(word); };
    if (!is(yes) && !is(no))
        return driver_fail("%s takes %s or %s (%s or %s), not \"%s\"\n", k.name, yes, no, lower(yes).c_str(),
                           lower(no).c_str(), value);
    s->*k.number = is(yes) ? 1 : 0;
    std::printf("%s", s->*k.number ? k.echo : k.echo_no);
    return {};
}

// A list of items separated by ",", none of them empty.
DriverStatus program_list(const Statement& k, const char* value, RunSettings* s)
{
    std::vector<std::string> items = program_items(value);
    for (const std::string& item : items)
        if (item.empty()) return driver_fail("%s holds an empty item: %s\n", k.name, program_trim(value).c_str());
    s->*k.list = items;
    std::printf(k.echo, program_join(items).c_str());
    return {};
}

// Handle the value of one statement of kind k read from line, and echo it
// unless it is echoed at the end.
DriverStatus program_statement(const Statement& k, const char* line, const char* value, RunSettings* s)
{
    switch (k.kind) {
    case Value::kPath:
        // Blanks around a path are no part of it.
        s->*k.path = program_trim(value);
        if (k.number != nullptr) s->*k.number = 1;
        std::printf(k.echo, (s->*k.path).c_str());
        break;
    case Value::kInteger:
        if (s->named && k.ref != nullptr) return program_reference(k, value, s);
        if (!program_int(value, &(s->*k.number))) return driver_fail("%s", k.bad);
        std::printf(k.echo, s->*k.number);
        break;
    case Value::kColumns: {
        DriverStatus status = program_cov(value, s);
        if (!status.ok) return status;
        break;
    }
    case Value::kYesNo:
        s->*k.number = std::strcmp(value, "Y") == 0 || std::strcmp(value, "y") == 0 ? 1 : 0;
        if (!k.echo_at_end) std::printf("%s", s->*k.number ? k.echo : k.echo_no);
        break;
    case Value::kSelection:
        return program_sel(line, value, s);
    case Value::kTest:
        s->tests.push_back(value);
        if (test_each(value)) std::printf("\tLikelihood-ratio test of each covariate on its own\n");
        else std::printf(k.echo, value);
        break;
    case Value::kPathPair:
        return program_path_pair(k, value, s);
    case Value::kFlag:
        return program_either(k, value, "Y", "N", s);
    case Value::kList:
        return program_list(k, value, s);
    case Value::kMissing:
        return program_missing(value, s);
    case Value::kLimits:
        return program_either(k, value, "PROFILE", "WALD", s);
    case Value::kCutOff:
        return program_cut(value, s);
    case Value::kLevel:
        return program_level(value, s);
    case Value::kSe: {
        // CLUSTER(col): the column by number or name, resolved when the data
        // file is read.
        const std::string text = program_trim(value);
        std::string word = text.substr(0, std::min<std::size_t>(text.size(), 8));
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word != "CLUSTER(") {
            s->cluster_ref.clear();
            return program_either(k, value, "ROBUST", "MODEL", s);
        }
        std::string ref = text.back() == ')' ? program_trim(text.substr(8, text.size() - 9).c_str()) : "";
        if (ref.empty())
            return driver_fail("SE=CLUSTER names no column: write SE=CLUSTER(col); with a column's number or name,"
                               " not \"%s\"\n", text.c_str());
        s->se_robust = 2;
        s->cluster_ref = ref;
        std::printf("\tClustered (sandwich) standard errors by %s in the sections after the estimation table\n",
                    ref.c_str());
        return {};
    }
    case Value::kLincom:
    case Value::kAt: {
        const std::string text = program_trim(value);
        if (text.empty()) return driver_fail("%s", k.bad);
        (k.kind == Value::kAt ? s->at : s->lincoms).push_back(text);
        std::printf(k.echo, text.c_str());
        break;
    }
    }
    return {};
}

}  // namespace

namespace {

// Does a HEADER=Y or a NAMES statement stand among the lines read? Then
// every column reference may be a name (read before the statements, so
// that ID, COV, CH and SEL read their values alike wherever they stand).
bool program_named(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const Statement* k = program_key(line.c_str());
        if (k == nullptr || (k->list != &RunSettings::names && k->number != &RunSettings::header)) continue;
        const std::size_t equals = line.find('=');
        const std::size_t semicolon = equals == std::string::npos ? equals : line.find(';', equals + 1);
        if (semicolon == std::string::npos) continue;
        const std::string value = program_trim(line.substr(equals + 1, semicolon - equals - 1));
        if (k->list != nullptr || value == "Y" || value == "y") return true;
    }
    return false;
}

}  // namespace

DriverStatus READ_PROGRAM_FILE(FILE* file, int statements, RunSettings* s)
{
    RELEASE_SETTINGS(s);
    *s = RunSettings{};
    bool read_at_end[kStatementCount] = {false};

    std::vector<std::string> lines;
    for (int read = 1; read <= statements; ++read) lines.push_back(program_line(file, read == 1));
    s->named = program_named(lines);
    for (const std::string& line : lines) {
        const Statement* k = program_key(line.c_str());
        if (k == nullptr) continue;

        // The value: after the first "=", up to the next ";", as it stands.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return driver_fail("No \"=\" in the %s statement\n", k->name);
        const std::size_t semicolon = line.find(';', equals + 1);
        if (semicolon == std::string::npos) return driver_fail("No \";\" after \"=\" in the %s statement\n", k->name);
        const std::string value = line.substr(equals + 1, semicolon - equals - 1);
        DriverStatus status = program_statement(*k, line.c_str(), value.c_str(), s);
        if (!status.ok) return status;
        s->given |= k->given;
        read_at_end[k - kStatements] = k->echo_at_end;
    }
    for (int i = 0; i < kStatementCount; ++i)
        if (read_at_end[i])
            std::printf("%s", s->*kStatements[i].number ? kStatements[i].echo : kStatements[i].echo_no);
    return program_check(s);
}

// ---------------------------------------------------------------- notes

namespace {

// The lines of the text without their line ends (a byte-order mark at the
// start dropped), as the reads see them.
std::vector<std::string> notes_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string notes_upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The statement whose full name is nearest to word (compared in capitals).
const Statement* notes_nearest(const std::string& word)
{
    const std::string upper = notes_upper(word);
    const Statement* best = &kStatements[0];
    std::size_t best_distance = std::string::npos;
    for (const Statement& k : kStatements) {
        const std::size_t d = std::min(program_distance(upper, k.name), program_distance(upper.substr(0, 3), std::string(k.name).substr(0, 3)));
        if (d < best_distance) {
            best = &k;
            best_distance = d;
        }
    }
    return best;
}

// Why a line that holds "=" or ";" and is read is no statement.
std::string notes_why_not(const std::string& line)
{
    const std::string trimmed = program_trim(line);
    if (trimmed != line && program_key(trimmed.c_str()) != nullptr)
        return "a statement must begin at the very start of its line";
    const std::size_t equals = line.find('=');
    const std::string word = program_trim(line.substr(0, equals == std::string::npos ? line.find(';') : equals));
    const std::string upper = notes_upper(word);
    if ((upper == "ID" || upper == "CH") && equals != std::string::npos)
        return "no blank may stand between " + word + " and \"=\" (write " + upper + "=...;)";
    if (const Statement* k = program_key(notes_upper(line).c_str()))
        return "its keyword is in mixed case: write " + std::string(k->name) + " in capitals or in small letters";
    if (equals == std::string::npos)
        return "it holds no \"=\" (its \";\" still counts as one statement line)";
    const Statement* k = notes_nearest(word);
    return "no statement is named \"" + word + "\" (the nearest is " + k->name + ")";
}

// The statement a line that was not read seems meant to be: its key as it
// stands, in capitals or without its leading blanks, else the statement
// whose name is nearest to the word before its "=" (null without one).
const Statement* notes_meant(const std::string& line)
{
    const std::string trimmed = program_trim(line);
    if (const Statement* k = program_key(notes_upper(trimmed).c_str())) return k;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return nullptr;
    const std::string word = program_trim(trimmed.substr(0, equals));
    return word.empty() ? nullptr : notes_nearest(word);
}

// What the run goes without when the statement k is not read, as the
// settings read show it ("" when nothing that was asked for is lost).
std::string notes_loss(const Statement* k, const std::string& line, const RunSettings* s)
{
    if (k == nullptr) return "";
    const std::string name = k->name;
    const std::size_t equals = line.find('=');
    const std::size_t semicolon = equals == std::string::npos ? equals : line.find(';', equals + 1);
    std::string value;
    if (equals != std::string::npos)
        value = line.substr(equals + 1, semicolon == std::string::npos ? semicolon : semicolon - equals - 1);
    value = notes_upper(program_trim(value));
    const bool yes = value == "Y";
    if (name == "STATS" && yes && s->stats == 0) return "the statistics section is not written";
    if (name == "MARGINS" && yes && s->margins == 0) return "the marginal effects section is not written";
    if (name == "FIRTH" && yes && s->firth == 0) return "Firth's section is not written";
    if (name == "CI" && value == "PROFILE" && s->ci_profile == 0) return "no profile-likelihood limits are computed";
    if (name == "PLOT" && s->plot == 0) return "no chart file is written";
    if (name == "PREDICT" && s->predict == 0) return "no prediction file is written";
    if (name == "TEST") return "its likelihood-ratio test is not made";
    if (name == "CUT" && s->cut_given == 0) return "the cut-off stays P > 0.5";
    if (name == "SEL" && s->select == 0 && value != "ALL") return "every row of the data file is used";
    if (name == "INT" && !yes && s->intercept == 1) return "the model keeps its intercept";
    if (name == "CAT" && s->categories.empty()) return "no column is read as a category";
    return "";
}

// The note of line number n (1-based) of lines, read or past the reads.
std::string notes_plain(const std::vector<std::string>& lines, std::size_t n, int statements)
{
    const std::string& line = lines[n - 1];
    const bool looks = line.find('=') != std::string::npos || line.find(';') != std::string::npos;
    if (!looks) return "";
    const std::string head = "Warning: line " + std::to_string(n) + " of the program file, \"" + line + "\", ";
    const bool read = n <= static_cast<std::size_t>(statements);
    if (read) {
        if (program_key(line.c_str()) == nullptr) return head + "is not read as a statement: " + notes_why_not(line) + "\n";
        const std::size_t semicolon = line.find(';');
        const std::string rest = semicolon == std::string::npos ? "" : program_trim(line.substr(semicolon + 1));
        if (rest.find('=') != std::string::npos)
            return head + "holds a second statement after its \";\", which is not read: give each statement a line"
                          " of its own\n";
        return "";
    }
    std::string why = "is not read: the program file holds " + std::to_string(statements) + " \";\", and one line is"
                      " read for each, so only its first " + std::to_string(statements) + " lines are read";
    if (line.find(';') == std::string::npos) {
        why += "; this line has no \";\" at its end";
    } else {
        std::string idle;
        for (std::size_t i = 1; i <= static_cast<std::size_t>(statements) && i <= lines.size(); ++i)
            if (program_key(lines[i - 1].c_str()) == nullptr) idle += (idle.empty() ? "" : ", ") + std::to_string(i);
        if (!idle.empty()) why += "; line(s) " + idle + " above hold no statement and took a statement's place";
    }
    return head + why + "\n";
}

// The note of line number n (1-based) of lines, read or past the reads,
// with what the run goes without (settings s) at its end.
std::string notes_line(const std::vector<std::string>& lines, std::size_t n, int statements, const RunSettings* s)
{
    const std::string& line = lines[n - 1];
    const bool looks = line.find('=') != std::string::npos || line.find(';') != std::string::npos;
    if (!looks) return "";
    std::string note = notes_plain(lines, n, statements);
    if (note.empty()) return note;
    // A second statement after a ";" is what is lost there.
    const std::size_t semicolon = line.find(';');
    const bool second = n <= static_cast<std::size_t>(statements) && program_key(line.c_str()) != nullptr;
    const std::string meant = second ? program_trim(line.substr(semicolon + 1)) : line;
    const std::string loss = notes_loss(notes_meant(meant), meant, s);
    if (!loss.empty()) note.insert(note.size() - 1, "; " + loss);
    return note;
}

}  // namespace

std::string program_notes(const std::string& text, int statements, const DriverStatus& status, const RunSettings* s)
{
    const std::vector<std::string> lines = notes_lines(text);
    std::string notes;
    for (std::size_t n = 1; n <= lines.size(); ++n) notes += notes_line(lines, n, statements, s);
    const std::string missing = "Required statement missing: ";
    if (status.ok || status.message.compare(0, missing.size(), missing) != 0) return notes;
    const std::string name = program_trim(status.message.substr(missing.size(), status.message.size() - missing.size() - 1));
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        // The line of that statement: its key, or its name before the "=",
        // in any case and with any blanks.
        const std::string& line = lines[n - 1];
        const std::size_t equals = line.find('=');
        const Statement* k = program_key(line.c_str());
        if (k == nullptr) k = program_key(notes_upper(program_trim(line)).c_str());
        const bool named = equals != std::string::npos && notes_upper(program_trim(line.substr(0, equals))) == name;
        if (!named && (k == nullptr || name != k->name)) continue;
        notes += "Note: the " + name + " statement stands on line " + std::to_string(n) +
                 " of the program file but was not read (see the warning above)\n";
        break;
    }
    return notes;
}

namespace {

// The longest first line of a data file looked at for a hint.
constexpr std::size_t kHintLineLimit = 1 << 16;

// The first cell of the data file's first line that is no number (blanks,
// ",", ";" and tabs separate cells; quotes around a cell dropped), or ""
// when every cell is a number or the file cannot be read.
std::string hint_first_text(const std::string& path)
{
    FILE* data = std::fopen(path.c_str(), "r");
    if (data == nullptr) return "";
    std::string line;
    for (int c; line.size() < kHintLineLimit && (c = std::fgetc(data)) != EOF && c != '\n';)
        line.push_back(static_cast<char>(c));
    std::fclose(data);
    if (line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = line.find_first_of(" \t,;\r", at);
        std::string cell = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? line.size() : end + 1;
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
        if (cell.empty()) continue;
        char* stop = nullptr;
        std::strtod(cell.c_str(), &stop);
        if (stop == cell.c_str() || *stop != '\0') return cell;
    }
    return "";
}

}  // namespace

std::string program_header_hint(const std::string& text, int statements, const DriverStatus& status)
{
    const char* names[] = {"ID", "CH", "COV", "SEL"};
    const char* stopped = nullptr;
    for (const char* name : names)
        if (status.message == std::string("Bad numeric item for ") + name + "\n") stopped = name;
    if (stopped == nullptr) return "";
    // The stopped statement's value and the data file, from the lines read
    // (the last DAT statement holds, as when the statements are read).
    std::string value, data;
    const std::vector<std::string> lines = notes_lines(text);
    for (std::size_t n = 1; n <= lines.size() && n <= static_cast<std::size_t>(statements); ++n) {
        const Statement* k = program_key(lines[n - 1].c_str());
        const std::size_t equals = lines[n - 1].find('=');
        if (k == nullptr || equals == std::string::npos) continue;
        const std::size_t semicolon = lines[n - 1].find(';', equals + 1);
        const std::string v = program_trim(lines[n - 1].substr(
            equals + 1, semicolon == std::string::npos ? std::string::npos : semicolon - equals - 1));
        if (k->path == &RunSettings::data_file) data = v;
        if (std::strcmp(k->name, stopped) == 0) value = v;
    }
    // Only a value that holds a name (a letter) can mean a column of names.
    if (data.empty() || std::none_of(value.begin(), value.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) != 0;
        }))
        return "";
    const std::string cell = hint_first_text(data);
    if (cell.empty()) return "";
    return "Hint: line 1 of " + data + " holds text (\"" + cell + "\"): if it names the columns, add HEADER=Y; to the"
           " program file (columns may then be named, and NRO, NCO and ID left out)\n";
}

// The number of edits that turn a into b: a character added, dropped or
// changed, or two neighbours swapped (CVO is one edit from COV).
std::size_t program_distance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The items of a list separated by "," outside parentheses, each trimmed.
std::vector<std::string> program_items(const std::string& value)
{
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    for (char c : value) {
        if (c == ',' && depth == 0) {
            items.push_back(program_trim(item));
            item.clear();
            continue;
        }
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        item.push_back(c);
    }
    items.push_back(program_trim(item));
    return items;
}
