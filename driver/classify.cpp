// The classification table and the saved predictions: the counts of
// observed against predicted choices at the cut-off and every row's choice
// probability at the candidate b_new of the converging iteration, as the
// fit holds them. Reads Observations (the IDs), the Fit and RunSettings;
// writes the output file's section and the save file.
#include "driver/classify.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/cutoffs.h"
#include "driver/outputs.h"
#include "driver/report.h"
#include "driver/status.h"
#include "driver/sums.h"

namespace {

// printf's "%.4f" of p when 0 <= p <= 1 (sign bit clear), written at `at`;
// null for any other p. The digits are p * 10^4 rounded to the nearest
// integer, a tie to the even one, as printf rounds the exact binary value:
// p = M / 2^s exactly (M the 53-bit significand), so M * 10^4 in 128 bits
// splits exactly into the integer part and the remainder that decides.
char* fixed4_probability(char* at, double p)
{
    if (!(p >= 0.0 && p <= 1.0) || std::signbit(p)) return nullptr;
    unsigned q = 0;
    if (p >= 1e-5) {  // below, p * 10^4 < 0.1 rounds to 0
        std::uint64_t bits;
        std::memcpy(&bits, &p, sizeof bits);
        const int exponent = static_cast<int>(bits >> 52);  // normal: p >= 1e-5
        const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const int s = 1075 - exponent;  // p = significand / 2^s, 52 <= s <= 69
        __extension__ typedef unsigned __int128 Wide;
        const Wide scaled = static_cast<Wide>(significand) * 10000u;
        q = static_cast<unsigned>(scaled >> s);
        const Wide rest = scaled - (static_cast<Wide>(q) << s);
        const Wide half = static_cast<Wide>(1) << (s - 1);
        if (rest > half || (rest == half && (q & 1u) != 0)) ++q;
    }
    const unsigned fraction = q % 10000u;
    *at++ = static_cast<char>('0' + q / 10000u);
    *at++ = '.';
    at[0] = static_cast<char>('0' + fraction / 1000u);
    at[1] = static_cast<char>('0' + fraction / 100u % 10u);
    at[2] = static_cast<char>('0' + fraction / 10u % 10u);
    at[3] = static_cast<char>('0' + fraction % 10u);
    return at + 4;
}

// The save file's lines of rows first..last appended to text: the ID by
// to_chars, which gives printf's text for an int, or as the text it is;
// a probability in [0, 1] by fixed4_probability, any other value by printf.
void save_format(std::string* text, DMatrix X, int first, int last, DVector prob,
                 const std::vector<std::string>* ids)
{
    char line[512];  // "-2147483648\t" and "%.4f" of any double
    char* const end = line + sizeof line;
    for (int k = first; k <= last; ++k) {
        char* at = line;
        if (ids != nullptr) text->append((*ids)[static_cast<std::size_t>(k)]);
        else at = std::to_chars(at, end, static_cast<int>(X[k][1])).ptr;
        *at++ = '\t';
        if (char* after = fixed4_probability(at, prob[k])) at = after;
        else at += std::snprintf(at, static_cast<std::size_t>(end - at), "%.4f", prob[k]);
        *at++ = '\n';
        text->append(line, static_cast<std::size_t>(at - line));
    }
}

// Rows formed and written a chunk at a time.
constexpr int kSaveChunkRows = 32768;

}  // namespace

// A large run writes a million lines: they are formed in chunks, two at a
// time where the sums have two threads (the second thread forms the later
// chunk while this one forms the earlier and writes it), and written in
// order.
void driver_save_lines(FILE* save, DMatrix X, int m, DVector prob, const std::vector<std::string>* ids)
{
    std::string texts[2];
    for (int first = 1; first <= m; first += 2 * kSaveChunkRows) {
        const int middle = std::min(m, first + kSaveChunkRows - 1);
        const int last = std::min(m, middle + kSaveChunkRows);
        for (std::string& text : texts) text.clear();
        sums_beside(
            middle < last ? sums_thread_count() : 1,
            [&] { save_format(&texts[1], X, middle + 1, last, prob, ids); },
            [&] {
                save_format(&texts[0], X, first, middle, prob, ids);
                std::fwrite(texts[0].data(), 1, texts[0].size(), save);
            });
        std::fwrite(texts[1].data(), 1, texts[1].size(), save);
    }
}

void driver_save_observations(FILE* save, const Observations* o, DVector prob)
{
    if (o->first_copy.empty()) {
        driver_save_lines(save, o->X, o->m, prob, o->ids.empty() ? nullptr : &o->ids);
        return;
    }
    // WEIGHT: one line per row used, from its first copy.
    const int rows = static_cast<int>(o->first_copy.size()) - 1;
    DMatrix X = MATRIX(1, rows, 1, 1);
    DVector P = VECTOR(1, rows);
    std::vector<std::string> ids;
    if (!o->ids.empty()) ids.assign(1, "");
    for (int r = 1; r <= rows; ++r) {
        const int k = o->first_copy[static_cast<std::size_t>(r)];
        X[r][1] = o->X[k][1];
        P[r] = prob[k];
        if (!o->ids.empty()) ids.push_back(o->ids[static_cast<std::size_t>(k)]);
    }
    driver_save_lines(save, X, rows, P, ids.empty() ? nullptr : &ids);
    FREE_VECTOR(P, 1, rows);
    FREE_MATRIX(X, 1, rows, 1, 1);
}

DriverStatus CLASSIFY_AND_SAVE(const Observations* o, const Fit* fit, const RunSettings* s)
{
    // Make sure the save file can be written before the note that names it
    // goes into the report; "a" leaves an earlier save file as it is.
    const std::string path = output_path(kOutputSave, s);
    FILE* probe = std::fopen(path.c_str(), "a");
    if (probe == nullptr) return driver_fail("Can't create Save File: %s\n", s->save_file.c_str());
    std::fclose(probe);

    DriverStatus status = report_classification(s, &fit->counts, o->m, cutoff_line(fit, s));
    if (!status.ok) return status;

    FILE* save = std::fopen(path.c_str(), "w");
    if (save == nullptr) return driver_fail("Can't create Save File: %s\n", s->save_file.c_str());
    driver_save_observations(save, o, fit->prob);
    return driver_close(save, "Save File", s->save_file);
}
