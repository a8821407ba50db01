// The program file: statements read one line at a time, recognised by their
// first three characters, echoed on the screen and gathered in RunSettings.
#include "driver/driver.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "driver/driver_internal.h"

namespace {

enum Statement { kDat, kOut, kSav, kNro, kNco, kId, kCov, kCh, kInt, kSel, kSta, kPlo, kNone };

struct Keyword {
    const char* lower;
    const char* upper;
    const char* name;  // as messages name the statement
};

// In the order in which a key is compared; the first match decides.
constexpr Keyword kKeywords[] = {
    {"dat", "DAT", "DAT"}, {"out", "OUT", "OUT"}, {"sav", "SAV", "SAV"}, {"nro", "NRO", "NRO"},
    {"nco", "NCO", "NCO"}, {"id=", "ID=", "ID"},  {"cov", "COV", "COV"}, {"ch=", "CH=", "CH"},
    {"int", "INT", "INT"}, {"sel", "SEL", "SEL"}, {"sta", "STA", "STATS"}, {"plo", "PLO", "PLOT"},
};

// The statement named by the first three characters of a read, or kNone
// (also for reads shorter than three characters).
Statement program_key(const char* line)
{
    if (std::strlen(line) < 3) return kNone;
    for (int k = 0; k < kNone; ++k)
        if (std::strncmp(line, kKeywords[k].lower, 3) == 0 || std::strncmp(line, kKeywords[k].upper, 3) == 0)
            return static_cast<Statement>(k);
    return kNone;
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

// Copy the characters [from, to) into a terminated buffer of room chars.
void program_copy(const char* from, const char* to, char* buffer, std::size_t room)
{
    std::size_t length = static_cast<std::size_t>(to - from);
    if (length >= room) length = room - 1;  // cannot happen: a read is shorter
    std::memcpy(buffer, from, length);
    buffer[length] = '\0';
}

void program_cov(const char* value, RunSettings* s)
{
    int n = 1;
    for (const char* c = value; *c != '\0'; ++c)
        if (*c == ',') ++n;
    if (s->cov != nullptr) FREE_IVECTOR(s->cov, 1, s->n_cov);
    s->cov = IVECTOR(1, n);
    s->n_cov = n;
    const char* item = value;
    char text[kStatementRead + 1];
    for (int i = 1; i <= n; ++i) {
        const char* end = std::strchr(item, ',');
        if (end == nullptr) end = item + std::strlen(item);
        program_copy(item, end, text, sizeof text);
        if (!program_int(text, &s->cov[i])) driver_stop("Bad numeric item for COV\n");
        item = *end == ',' ? end + 1 : end;
    }
    std::printf("\tColumns for covariates except intercept: ");
    for (int i = 1; i <= n; ++i) std::printf(i < n ? "%d, " : "%d\n", s->cov[i]);
}

void program_sel(const char* line, const char* value, RunSettings* s)
{
    if (std::strcmp(value, "all") == 0 || std::strcmp(value, "All") == 0) {
        s->select = 0;
        std::printf("\tAll observations will be used\n");
        return;
    }
    s->select = 1;
    // SEL=(c:v): the column between the first "(" and the next ":", the
    // value between that ":" and the next ")".
    const char* open = std::strchr(line, '(');
    const char* colon = open != nullptr ? std::strchr(open + 1, ':') : nullptr;
    const char* close = colon != nullptr ? std::strchr(colon + 1, ')') : nullptr;
    if (close == nullptr) driver_stop("Bad numeric item for SEL\n");
    char text[kStatementRead + 1];
    program_copy(open + 1, colon, text, sizeof text);
    if (!program_int(text, &s->select_col)) driver_stop("Bad numeric item for SEL\n");
    program_copy(colon + 1, close, text, sizeof text);
    if (!program_int(text, &s->select_value)) driver_stop("Bad numeric item for SEL\n");
    std::printf("\tObservations will be used only if Col. No. %d has a value %d\n", s->select_col,
                s->select_value);
}

// The checks that need the whole program file: required statements, sizes
// and column numbers.
void program_check(const RunSettings* s)
{
    static const struct {
        unsigned bit;
        const char* name;
    } required[] = {{kGivenDat, "DAT"}, {kGivenOut, "OUT"}, {kGivenSav, "SAV"}, {kGivenNro, "NRO"},
                    {kGivenNco, "NCO"}, {kGivenId, "ID"},   {kGivenCov, "COV"}, {kGivenCh, "CH"}};
    for (const auto& r : required)
        if ((s->given & r.bit) == 0) driver_stop("Required statement missing: %s\n", r.name);
    if (s->rows < 1) driver_stop("No. of rows (NRO) must be at least 1: %d\n", s->rows);
    if (s->cols < 1) driver_stop("No. of columns (NCO) must be at least 1: %d\n", s->cols);
    const char* outside = "%s column %d is outside the data file's columns 1..%d\n";
    if (s->id_col < 1 || s->id_col > s->cols) driver_stop(outside, "ID", s->id_col, s->cols);
    if (s->choice_col < 1 || s->choice_col > s->cols) driver_stop(outside, "Choice", s->choice_col, s->cols);
    for (int i = 1; i <= s->n_cov; ++i)
        if (s->cov[i] < 1 || s->cov[i] > s->cols) driver_stop(outside, "Covariate", s->cov[i], s->cols);
    if (s->select == 1 && (s->select_col < 1 || s->select_col > s->cols))
        driver_stop(outside, "Selection", s->select_col, s->cols);
}

}  // namespace

void READ_PROGRAM_FILE(FILE* file, int statements, RunSettings* s)
{
    s->data_file[0] = s->output_file[0] = s->save_file[0] = '\0';
    s->rows = s->cols = s->id_col = s->choice_col = 0;
    s->cov = nullptr;
    s->n_cov = 0;
    s->intercept = 1;
    s->select = 0;
    s->select_col = s->select_value = 0;
    s->stats = 0;
    s->plot_file[0] = '\0';
    s->plot = 0;
    s->given = 0;
    bool stats_given = false;

    char line[kStatementRead + 1];
    char value[kStatementRead + 1];
    for (int read = 1; read <= statements; ++read) {
        line[0] = '\0';
        if (std::fgets(line, sizeof line, file) == nullptr) line[0] = '\0';
        const Statement statement = program_key(line);
        if (statement == kNone) continue;

        // The value: after the first "=", up to the next ";", as it stands.
        const char* name = kKeywords[statement].name;
        const char* equals = std::strchr(line, '=');
        if (equals == nullptr) driver_stop("No \"=\" in the %s statement\n", name);
        const char* semicolon = std::strchr(equals + 1, ';');
        if (semicolon == nullptr) driver_stop("No \";\" after \"=\" in the %s statement\n", name);
        program_copy(equals + 1, semicolon, value, sizeof value);

        switch (statement) {
        case kDat:
            std::strcpy(s->data_file, value);
            s->given |= kGivenDat;
            std::printf("\tData File: %s\n", s->data_file);
            break;
        case kOut:
            std::strcpy(s->output_file, value);
            s->given |= kGivenOut;
            std::printf("\tOutput File: %s\n", s->output_file);
            break;
        case kSav:
            std::strcpy(s->save_file, value);
            s->given |= kGivenSav;
            std::printf("\tSave File: %s\n", s->save_file);
            break;
        case kNro:
            if (!program_int(value, &s->rows)) driver_stop("Bad numeric item for NRW\n");
            s->given |= kGivenNro;
            std::printf("\tNo. of rows in data file: %d\n", s->rows);
            break;
        case kNco:
            if (!program_int(value, &s->cols)) driver_stop("Bad numeric item for NCL\n");
            s->given |= kGivenNco;
            std::printf("\tNo. of columns in data file: %d\n", s->cols);
            break;
        case kId:
            if (!program_int(value, &s->id_col)) driver_stop("Bad numeric item for ID\n");
            s->given |= kGivenId;
            std::printf("\tID Column in data file: %d\n", s->id_col);
            break;
        case kCov:
            program_cov(value, s);
            s->given |= kGivenCov;
            break;
        case kCh:
            if (!program_int(value, &s->choice_col)) driver_stop("Bad numeric item for CH\n");
            s->given |= kGivenCh;
            std::printf("\tChoice observation column: %d\n", s->choice_col);
            break;
        case kInt:
            s->intercept = std::strcmp(value, "Y") == 0 || std::strcmp(value, "y") == 0 ? 1 : 0;
            std::printf(s->intercept ? "\tIntercept included\n" : "\tIntercept excluded\n");
            break;
        case kSel:
            program_sel(line, value, s);
            break;
        case kSta:
            // Echoed once below, so that it follows the selection echo
            // wherever the statement stands; the last value holds.
            s->stats = std::strcmp(value, "Y") == 0 || std::strcmp(value, "y") == 0 ? 1 : 0;
            stats_given = true;
            break;
        case kPlo:
            std::strcpy(s->plot_file, value);
            s->plot = 1;
            std::printf("\tPlot File: %s\n", s->plot_file);
            break;
        case kNone:
            break;
        }
    }
    if (stats_given)
        std::printf(s->stats ? "\tStatistics section requested\n" : "\tStatistics section not requested\n");
    program_check(s);
}
