// The prediction file, asked for by PREDICT=DATA,FILE: for each line of
// another data file laid out like the data file (NCO columns), its ID, the
// predicted probability P = exp(x'b) / (1 + exp(x'b)) at the converged
// point b = b_star (converge.h; the save file keeps the estimation's b_new)
// and the 95% limits of P, the transforms of the limits of x'b, x'b -+ z
// sqrt(x'V x) with V = V_star. The file is read whole
// by the toolkit's reader after its lines are counted. Reads Fit and
// RunSettings; writes the prediction file and a note on standard error.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/classes.h"
#include "driver/converge.h"
#include "driver/course.h"
#include "driver/infer.h"
#include "driver/memory.h"
#include "driver/outputs.h"
#include "driver/rows.h"
#include "driver/status.h"
#include "driver/table.h"
#include "textio/textio.h"

namespace {

// The bytes written at a time, and the most one line takes (an int, three
// numbers of "%.6g", separators).
constexpr std::ptrdiff_t kChunk = 1 << 16;
constexpr std::ptrdiff_t kLineRoom = 128;

// The decimal digits of id at text, as "%d" writes them; returns their end.
char* predict_int(char* text, int id)
{
    char digits[12];
    int n = 0;
    long long v = id;
    const bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) *text++ = '-';
    while (n > 0) *text++ = digits[--n];
    return text;
}

// sqrt(x'Vx) of a symmetric V of the fit, from its lower triangle, x taken
// in the units of V (FIT_IN_UNITS) and divided by the power of two of its
// largest element before the form and multiplied after, so that regressors
// of 1e200 keep a standard deviation (a form that rounds below 0 is 0).
double predict_sd(const Fit* fit, const DMatrix V, const double* x, int p)
{
    std::vector<double> h(static_cast<std::size_t>(p) + 1);
    FIT_IN_UNITS(fit, x, h.data());
    double largest = 0.0;
    for (int i = 1; i <= p; ++i) largest = std::fmax(largest, std::fabs(h[static_cast<std::size_t>(i)]));
    const double power = largest > 0.0 && std::isfinite(largest) ? std::ldexp(1.0, std::ilogb(largest)) : 1.0;
    for (int i = 1; i <= p; ++i) h[static_cast<std::size_t>(i)] /= power;
    double q = 0.0;
    for (int i = 1; i <= p; ++i) {
        const double* row = V[i];
        double off = 0.0;
        for (int j = 1; j < i; ++j) off += row[j] * h[static_cast<std::size_t>(j)];
        const double xi = h[static_cast<std::size_t>(i)];
        q += xi * (row[i] * xi + 2.0 * off);
    }
    return power * std::sqrt(std::fmax(q, 0.0));
}

// The prediction file, created where outputs are written before they are
// put in place.
DriverStatus predict_open(const RunSettings* s, FILE** out)
{
    *out = std::fopen(output_path(kOutputPredict, s).c_str(), "w");
    if (*out != nullptr) return {};
    DriverStatus failed = driver_fail("Can't create Prediction File: %s\n", s->predict_file.c_str());
    failed.write_failed = true;
    return failed;
}

// The prediction file closed; a failure is a failed write.
DriverStatus predict_close(FILE* out, const RunSettings* s)
{
    DriverStatus status = driver_close(out, "Prediction File", s->predict_file);
    status.write_failed = !status.ok;
    return status;
}

// P and its limits at regressors x[1..p], "%.6g" each, written at text
// with the line's end; returns its end.
char* predict_values(char* text, const Fit* fit, double wald_z, const double* x, int p)
{
    const FitPoint point = fit_point(fit);
    const double eta = driver_eta(point.b, x, p);
    // Regressors of 1e300 may leave x'b or the standard deviation no number
    // (inf - inf): a value that is none is written NA.
    const double sd = predict_sd(fit, point.V, x, p);
    const double half = wald_z * sd;
    const double values[3] = {driver_probability(std::exp(eta)), driver_probability(std::exp(eta - half)),
                              driver_probability(std::exp(eta + half))};
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(values[i]) || (i > 0 && std::isnan(sd))) text += std::sprintf(text, "NA");
        else text += course_format_g6(values[i], text);
        *text++ = i < 2 ? ',' : '\n';
    }
    return text;
}

// One line of the prediction file from the data row in[1..NCO], written at
// text; returns its end.
char* predict_line(char* text, const RegressorTerms* t, const RunSettings* s, const Fit* fit, double wald_z,
                   const double* in, std::vector<double>* z, std::vector<double>* x, int* missing)
{
    text = predict_int(text, static_cast<int>(std::trunc(in[s->id_col])));
    *text++ = ',';
    bool finite = true;
    for (int j = 1; j <= t->n; ++j) {
        (*z)[j] = in[s->cov[j]];
        finite = finite && std::isfinite((*z)[j]);
    }
    if (!finite) {
        ++*missing;
        return text + std::sprintf(text, "NA,NA,NA\n");
    }
    regressors_make(t, z->data(), x->data());
    return predict_values(text, fit, wald_z, x->data(), t->p);
}

// An ID appended to text as a comma-separated file holds it: as it
// stands, or quoted with its quotes doubled where it holds a comma, a quote
// or a line end.
void predict_id(std::string* text, const std::string& id)
{
    if (id.find_first_of(",\"\r\n") == std::string::npos) {
        *text += id;
        return;
    }
    *text += '"';
    for (char c : id) *text += c == '"' ? std::string("\"\"") : std::string(1, c);
    *text += '"';
}

// The prediction file of a data file read as a table, a line at a time as
// its rows are read.
DriverStatus predict_table(const Observations* o, const Fit* fit, const RunSettings* s)
{
    FILE* out = nullptr;
    const DriverStatus opened = predict_open(s, &out);
    if (!opened.ok) return opened;
    const double wald_z = infer_z(s);
    std::string text = infer_predict_head(s);
    char line[kLineRoom];
    const auto each = [&](const std::string& id, const double* x) {
        predict_id(&text, id);
        text += ',';
        if (x != nullptr) text.append(line, predict_values(line, fit, wald_z, x, o->p));
        else text += "NA,NA,NA\n";
        if (static_cast<std::ptrdiff_t>(text.size()) < kChunk) return;
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    };
    PredictionCounts counts;
    DriverStatus status = table_prediction_rows(s, o, each, &counts);
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out);
    const DriverStatus closed = predict_close(out, s);
    if (!status.ok) return status;  // the unfinished file is removed with the other new files
    if (!closed.ok) return closed;
    const char* path = s->predict_data.c_str();
    if (counts.missing > 0)
        std::fprintf(stderr, "Note: rows of %s with a missing cell or a value that is not a finite number in a"
                             " covariate: %d; their predictions are NA\n", path, counts.missing);
    if (counts.unseen > 0)
        std::fprintf(stderr, "Note: rows of %s with a category level the fit has not seen: %d (the first: %s); their"
                             " predictions are NA\n", path, counts.unseen, counts.first_unseen.c_str());
    return status;
}

// The first line whose ID cannot be written as an integer, or 0.
int predict_bad_id(DMatrix data, int lines, int column)
{
    for (int i = 1; i <= lines; ++i) {
        const double id = std::trunc(data[i][column]);
        if (!(id >= -2147483648.0 && id <= 2147483647.0)) return i;
    }
    return 0;
}

DriverStatus predict_write(DMatrix data, int lines, const Observations* o, const Fit* fit, const RunSettings* s,
                           int* missing)
{
    FILE* out = nullptr;
    const DriverStatus opened = predict_open(s, &out);
    if (!opened.ok) return opened;
    const RegressorTerms t = regressor_terms(o, s);
    std::vector<double> z(static_cast<std::size_t>(t.n) + 1), x(static_cast<std::size_t>(t.p) + 1);
    const double wald_z = infer_z(s);
    std::fputs(infer_predict_head(s).c_str(), out);
    // Lines are gathered in a buffer of kChunk bytes and written a chunk at a time.
    std::vector<char> buffer(kChunk + kLineRoom);
    char* end = buffer.data();
    for (int i = 1; i <= lines; ++i) {
        end = predict_line(end, &t, s, fit, wald_z, data[i], &z, &x, missing);
        if (end - buffer.data() < kChunk && i < lines) continue;
        std::fwrite(buffer.data(), 1, static_cast<std::size_t>(end - buffer.data()), out);
        end = buffer.data();
    }
    return predict_close(out, s);
}

}  // namespace

DriverStatus CHECK_PREDICTION_DATA(const RunSettings* s)
{
    if (!s->predict) return {};
    if (RUN_READS_TABLE(s)) return table_prediction_rows(s, nullptr, nullptr, nullptr);
    int lines = 0;
    DriverStatus status = data_file_lines(s->predict_data.c_str(), &lines);
    if (!status.ok) return status;
    FILE* file = std::fopen(s->predict_data.c_str(), "r");
    if (file == nullptr) return driver_fail("Can't open %s\n", s->predict_data.c_str());
    CHECK_MATRIX_FILE(s->predict_data.c_str(), file, lines, s->cols);  // stops on a mismatch
    std::fclose(file);
    return {};
}

DriverStatus WRITE_PREDICTIONS(const Observations* o, const Fit* fit, const RunSettings* s)
{
    if (RUN_READS_TABLE(s)) return predict_table(o, fit, s);
    int lines = 0;
    DriverStatus status = data_file_lines(s->predict_data.c_str(), &lines);
    if (!status.ok) return status;
    DMatrix data = MATRIX(1, lines, 1, s->cols);
    {
        // The element block is contiguous; its pages are readied by a second thread.
        PageReadier readier(&data[1][1], &data[lines][s->cols] + 1);
        READM_DOUBLE(data, lines, s->cols, s->predict_data.c_str());
    }
    const int bad = predict_bad_id(data, lines, s->id_col);
    int missing = 0;
    if (bad != 0)
        status = driver_fail("ID in line %d, column %d of %s is not a finite number in the int range\n", bad,
                             s->id_col, s->predict_data.c_str());
    else status = predict_write(data, lines, o, fit, s, &missing);
    FREE_MATRIX(data, 1, lines, 1, s->cols);
    if (status.ok && missing > 0)
        std::fprintf(stderr, "Note: rows of %s with a covariate that is not a finite number: %d; their predictions"
                             " are NA\n", s->predict_data.c_str(), missing);
    return status;
}
