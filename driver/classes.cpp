// The fit's probabilities (classes.h): reads Observations, writes the
// probabilities, counts and classes of the Fit.
//
// The probabilities by class are kept in one vector of m doubles: the rows
// with choice 1 first, the others from the end backwards. Each block is
// sorted on its own by a radix sort; a walk that merges the two sorted
// blocks then visits every row in ascending order of P together with its
// choice, which is all that the area under the curve, the Hosmer-Lemeshow
// groups and the ROC curve need.
#include "driver/classes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "driver/numbers.h"
#include "driver/rows.h"
#include "driver/sums.h"
#include "special/special.h"

namespace {

// Sort v[1..n], each element a number >= +0 (a probability), ascending, by
// a radix sort of the bit patterns: for such doubles the order of the
// patterns, read as unsigned 64-bit integers, is the order of the numbers,
// and equal numbers have equal patterns, so the result is the one any
// comparison sort gives, in O(n): a million probabilities take a few
// milliseconds where a comparison sort takes some 90. One pass per byte,
// least significant first, each stable, moves the values between v and
// work (1..n); a byte that all values share (the sign, most exponent bits)
// needs no pass.
void classes_sort(DVector v, int n, DVector work)
{
    if (n < 2) return;
    constexpr int kBytes = 8;
    std::size_t count[kBytes][257] = {{0}};
    for (int k = 1; k <= n; ++k) {
        std::uint64_t bits;
        std::memcpy(&bits, &v[k], sizeof bits);
        for (int byte = 0; byte < kBytes; ++byte) ++count[byte][((bits >> (8 * byte)) & 0xff) + 1];
    }
    double* from = v + 1;
    double* to = work + 1;
    for (int byte = 0; byte < kBytes; ++byte) {
        std::size_t* place = count[byte];
        std::uint64_t bits;
        std::memcpy(&bits, from, sizeof bits);
        if (place[((bits >> (8 * byte)) & 0xff) + 1] == static_cast<std::size_t>(n)) continue;
        for (int d = 1; d <= 256; ++d) place[d] += place[d - 1];  // place[d]: first slot of byte value d
        for (int k = 0; k < n; ++k) {
            std::memcpy(&bits, &from[k], sizeof bits);
            to[place[(bits >> (8 * byte)) & 0xff]++] = from[k];
        }
        std::swap(from, to);
    }
    if (from != v + 1) std::memcpy(v + 1, from, static_cast<std::size_t>(n) * sizeof(double));
}

}  // namespace

void fit_exponentials(const Observations* o, Fit* fit)
{
    for (int k = 1; k <= o->m; ++k) fit->prob[k] = std::exp(driver_eta(fit->b_new, OBS_ROW(o, k), o->p));
}

// Each block of rows is classified on the sums' threads; the counts are
// added and the first choice that is neither 0 nor 1 taken in block order,
// and the squared errors of the Brier score summed as the sums of the fit
// are (within a block in row order, the blocks in a fixed tree).
void fit_classify(const Observations* o, Fit* fit)
{
    struct Part {
        Classification c;
        bool all_numbers = true;
    };
    const int blocks = sums_block_count(o->m);
    std::vector<Part> parts(static_cast<std::size_t>(blocks));
    std::vector<double> brier(static_cast<std::size_t>(blocks) + 1, 0.0);
    sums_each_block(o->m, [&](int block, int first, int last) {
        Part& part = parts[static_cast<std::size_t>(block)];
        Classification& c = part.c;
        double squares = 0.0;
        for (int k = first; k <= last; ++k) {
            const double P = driver_probability(fit->prob[k]);
            const double choice = OBS_CHOICE(o, k);
            const bool observed = choice == 1.0;
            const bool predicted = P > fit->cut;  // the cut-off and NaN predict 0
            if (observed) ++(predicted ? c.c22 : c.c21);
            else ++(predicted ? c.c12 : c.c11);
            if (!observed && choice != 0.0 && c.other++ == 0) c.first_other = choice;
            const double y = observed ? 1.0 : 0.0;
            squares += (P - y) * (P - y);
            part.all_numbers = part.all_numbers && !std::isnan(P);
            fit->prob[k] = P;
        }
        brier[static_cast<std::size_t>(block)] = squares;
    });
    Classification c;
    bool all_numbers = true;
    for (const Part& part : parts) {
        if (c.other == 0) c.first_other = part.c.first_other;
        c.c11 += part.c.c11;
        c.c12 += part.c.c12;
        c.c21 += part.c.c21;
        c.c22 += part.c.c22;
        c.other += part.c.other;
        all_numbers = all_numbers && part.all_numbers;
    }
    sums_combine_blocks(brier.data(), blocks, 1);
    fit->counts = c;
    fit->brier = brier[0] / o->m;
    fit->all_numbers = all_numbers;
    fit->n1 = c.c21 + c.c22;
    fit->n0 = o->m - fit->n1;
}

namespace {

// The decimal text t, one unit of its last digit larger ("0.19" -> "0.20",
// "0.99" -> "1.00").
std::string classes_round_up(std::string t)
{
    for (std::size_t i = t.size(); i-- > 0;) {
        if (t[i] == '.') continue;
        if (t[i] != '9') {
            ++t[i];
            return t;
        }
        t[i] = '0';
    }
    return "1" + t;
}

// The decimal with the fewest decimal places whose value (as strtod reads
// it) lies in [low, high), or in [low, 1] without a high; "%.17g" of low
// when none has up to 400 places.
std::string classes_cut_decimal(double low, double high, bool has_high)
{
    for (int places = 0; places <= 400; ++places) {
        std::vector<char> text(static_cast<std::size_t>(places) + 32);
        std::snprintf(text.data(), text.size(), "%.*f", places, low);
        std::string t = text.data();
        if (std::strtod(t.c_str(), nullptr) < low) t = classes_round_up(t);
        const double d = std::strtod(t.c_str(), nullptr);
        if (d < low || (has_high ? !(d < high) : d > 1.0)) continue;
        if (t.find('.') != std::string::npos) {
            while (t.back() == '0') t.pop_back();
            if (t.back() == '.') t.pop_back();
        }
        return t;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", low);
    return text;
}

}  // namespace

void fit_classify_best(const Observations* o, Fit* fit)
{
    const long long n1 = fit->n1, n0 = fit->n0;
    if (!fit->all_numbers || n1 == 0 || n0 == 0) return;
    FIT_BY_CLASS(o, fit);
    // After the rows with P <= v: seen1 of choice 1 and seen0 of choice 0
    // are predicted 0, so n0 n1 (Youden + 1) = (n1 - seen1) n0 + seen0 n1.
    long long seen1 = 0, seen0 = 0, best_score = -1, best1 = 0, best0 = 0;
    double best = fit->cut, next = 1.0, P = 0.0;
    bool has_next = false, want_next = false;
    int y = 0;
    ProbabilityWalk w = driver_walk(fit);
    bool more = driver_walk_next(&w, &P, &y);
    while (more) {
        const double v = P;
        if (want_next) {
            next = v;
            has_next = true;
            want_next = false;
        }
        for (; more && P == v; more = driver_walk_next(&w, &P, &y)) ++(y == 1 ? seen1 : seen0);
        const long long score = (n1 - seen1) * n0 + seen0 * n1;
        if (score > best_score) {
            best_score = score;
            best = v;
            best1 = seen1;
            best0 = seen0;
            has_next = false;
            want_next = true;
        }
    }
    fit->cut_fitted = best;
    fit->cut_text = classes_cut_decimal(best, next, has_next);
    fit->cut = std::strtod(fit->cut_text.c_str(), nullptr);
    fit->cut_best = true;
    Classification& c = fit->counts;
    c.c21 = static_cast<int>(best1);
    c.c22 = static_cast<int>(n1 - best1);
    c.c11 = static_cast<int>(best0);
    c.c12 = static_cast<int>(n0 - best0);
}

DVector driver_by_class(const Observations* o, const DVector prob, int n1, bool sort)
{
    const int m = o->m;
    // Choice-1 rows into v[1..n1] from the front, the others into
    // v[n1 + 1..m] from the back.
    DVector v = VECTOR(1, m);
    int ones = 0, zeros = 0;
    for (int k = 1; k <= m; ++k) {
        if (OBS_Y(o, k)) v[++ones] = prob[k];
        else v[m - zeros++] = prob[k];
    }
    // Probabilities that are not numbers are not sorted: they have no order.
    if (sort) {
        DVector work = VECTOR(1, m);
        classes_sort(v, n1, work);
        classes_sort(v + n1, m - n1, work);
        FREE_VECTOR(work, 1, m);
    }
    return v;
}

void FIT_BY_CLASS(const Observations* o, Fit* fit)
{
    if (fit->by_class != nullptr) return;
    fit->by_class = driver_by_class(o, fit->prob, fit->n1, fit->all_numbers);
    fit->ones = fit->by_class;
    fit->zeros = fit->by_class + fit->n1;
}

std::string driver_cut_text(const Fit* fit)
{
    return fit->cut_text.empty() ? std::string(number_g6(fit->cut).s) : fit->cut_text;
}

double driver_wald_z()
{
    return std::sqrt(2.0) * ERFINV(0.95);  // the 97.5% point of the normal
}

ProbabilityWalk driver_walk(const Fit* fit)
{
    return ProbabilityWalk{fit->ones, fit->n1, fit->zeros, fit->n0, 1, 1};
}

// Equal probabilities of the two classes may come in either order.
bool driver_walk_next(ProbabilityWalk* w, double* P, int* y)
{
    const bool one_left = w->i1 <= w->n1;
    const bool zero_left = w->i0 <= w->n0;
    if (!one_left && !zero_left) return false;
    if (one_left && (!zero_left || w->ones[w->i1] <= w->zeros[w->i0])) {
        *P = w->ones[w->i1++];
        *y = 1;
    } else {
        *P = w->zeros[w->i0++];
        *y = 0;
    }
    return true;
}

std::vector<double> driver_decile_breaks(ProbabilityWalk w, int m)
{
    constexpr int kDeciles = 10;
    std::vector<double> breaks;
    if (m == 0) return breaks;
    double index[kDeciles + 1], low[kDeciles + 1] = {0.0}, high[kDeciles + 1] = {0.0};
    long long lo[kDeciles + 1], hi[kDeciles + 1];
    for (int i = 0; i <= kDeciles; ++i) {
        index[i] = 1.0 + (m - 1) * (i * (1.0 / kDeciles));
        lo[i] = static_cast<long long>(std::floor(index[i]));
        hi[i] = static_cast<long long>(std::ceil(index[i]));
    }
    double P = 0.0;
    int y = 0;
    for (long long k = 1; driver_walk_next(&w, &P, &y); ++k)
        for (int i = 0; i <= kDeciles; ++i) {
            if (lo[i] == k) low[i] = P;
            if (hi[i] == k) high[i] = P;
        }
    for (int i = 0; i <= kDeciles; ++i) {
        double q = low[i];
        if (index[i] > lo[i] && high[i] != q) {
            const double part = index[i] - lo[i];
            q = (1.0 - part) * q + part * high[i];
        }
        if (breaks.empty() || q != breaks.back()) breaks.push_back(q);
    }
    return breaks;
}

// For each choice-1 probability in ascending order, below counts the
// choice-0 probabilities smaller than it and upto those not larger; both
// only grow, so one pass over each block suffices. Twice the count is summed
// in integers (exact up to 2 n1 n0 < 2^63).
double driver_auc(const Fit* fit)
{
    const int n1 = fit->n1, n0 = fit->n0;
    if (!fit->all_numbers || n1 == 0 || n0 == 0) return std::numeric_limits<double>::quiet_NaN();
    const DVector ones = fit->ones, zeros = fit->zeros;
    long long twice = 0;
    int below = 0, upto = 0;
    for (int i = 1; i <= n1; ++i) {
        const double P = ones[i];
        while (below < n0 && zeros[below + 1] < P) ++below;
        if (upto < below) upto = below;
        while (upto < n0 && zeros[upto + 1] <= P) ++upto;
        twice += 2LL * below + (upto - below);
    }
    return static_cast<double>(twice) / (2.0 * n1 * n0);
}
