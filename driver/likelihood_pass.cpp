// The passes over the rows of the likelihood engine (likelihood_pass.h).
//
// A row's terms are formed as one loop over the rows forms them: eta summed
// from 0 in index order, P and 1 - P from one exp, the term ln P or ln(1 - P)
// as -log1p(a) or z - log1p(a); the information's element (i, j) adds
// (w x_i) x_j, with the tiles of the estimation's sums (sums.h) at the
// weights w instead of exp(eta).
#include "driver/likelihood_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "driver/row_math.h"
#include "driver/rows.h"
#include "driver/sums.h"

namespace {

// The rows' P = 1 / (1 + exp(-eta)) and Q = 1 - P from one exp:
// a = exp(-|eta|) <= 1, the larger 1 / (1 + a), the smaller a / (1 + a),
// or 0 where a is below the normal range (|eta| > 708): far out along a
// separating direction weights and residuals that small are rounding,
// and steps made from them go astray.
__attribute__((always_inline)) inline void lanes_probabilities(const Lanes& eta, Lanes* P, Lanes* Q, Lanes* a)
{
    const Lanes minus_size = eta < 0.0 ? eta : -eta;
    lanes_exp_nonpositive(minus_size, a);
    const Lanes sum = 1.0 + *a, zero{};
    const Lanes larger = 1.0 / sum;
    const Lanes smaller = *a < std::numeric_limits<double>::min() ? zero : *a / sum;
    const LaneBits positive = eta >= 0.0;
    *P = positive ? larger : smaller;
    *Q = positive ? smaller : larger;
}

// Rows of a block taken as one stretch: each point forms their terms while
// they are still in the cache.
constexpr int kStretchRows = 2048;

// Eight rows at a time: a row's eta, its terms and its leverage's norm are
// formed in the lanes of a vector (row_math.h), each lane's operations those
// of one row's loop, in its order; the code is compiled for the widest
// vectors the CPU has. The sums over the rows are then made in row order.

__attribute__((always_inline)) inline void lanes_load(Lanes* lanes, const double* from)
{
    std::memcpy(lanes, from, sizeof *lanes);
}

// The regressors of rows from..to by columns, read once for every point:
// x_t of row from + r at xt[t * kStretchRows + r], the rows past `to` up to
// a whole group of kLanes zero.
void stretch_columns(const LikelihoodModel& model, int from, int to, double* xt)
{
    const int n = to - from + 1, padded = (n + kLanes - 1) / kLanes * kLanes;
    for (int r = 0; r < padded; ++r) {
        const double* x = r < n ? model.X[from + r] + 1 : nullptr;
        for (int t = 1; t <= model.p; ++t) xt[static_cast<std::size_t>(t) * kStretchRows + r] = r < n ? x[t] : 0.0;
    }
}

// eta = b'x of a group's rows, x_t at columns[t * kStretchRows], summed
// from 0 in index order.
__attribute__((always_inline)) inline void group_eta(const std::vector<double>& b, const double* columns, int p,
                                                     Lanes* eta)
{
    Lanes sum{}, x;
    for (int t = 1; t <= p; ++t) {
        lanes_load(&x, columns + static_cast<std::size_t>(t) * kStretchRows);
        sum += b[t] * x;
    }
    *eta = sum;
}

// eta[r] = b'x of rows r < n of the columns xt (eta: room for n rounded up
// to kLanes).
__attribute__((always_inline)) inline void lanes_etas(const std::vector<double>& b, const double* xt, int p, int n,
                                                      double* eta)
{
    for (int r = 0; r < n; r += kLanes) {
        Lanes sum;
        group_eta(b, xt + r, p, &sum);
        std::memcpy(eta + r, &sum, sizeof sum);
    }
}

__attribute__((target("avx512f"))) void etas_avx512(const std::vector<double>& b, const double* xt, int p, int n,
                                                    double* eta)
{
    lanes_etas(b, xt, p, n, eta);
}

__attribute__((target("avx2"))) void etas_avx2(const std::vector<double>& b, const double* xt, int p, int n,
                                               double* eta)
{
    lanes_etas(b, xt, p, n, eta);
}

void etas_portable(const std::vector<double>& b, const double* xt, int p, int n, double* eta)
{
    lanes_etas(b, xt, p, n, eta);
}

void stretch_etas(const std::vector<double>& b, const double* xt, int p, int n, double* eta)
{
    const SumsKernel kernel = sums_best_kernel();
    if (kernel == SumsKernel::avx512) etas_avx512(b, xt, p, n, eta);
    else if (kernel == SumsKernel::avx2) etas_avx2(b, xt, p, n, eta);
    else etas_portable(b, xt, p, n, eta);
}

// score[i] += factors[k - from] x_ki for rows k = from..to in row order,
// 1 <= i <= p. From 8 to 16 regressors the sums stay in two vectors of
// eight (the second loads x_(p-7)..x_p, its lanes below 9 multiplied by 0
// and left out), each lane the same additions in the same order as the
// plain loop, which does the rest.
__attribute__((always_inline)) inline void add_scaled_rows(const LikelihoodModel& model, int from, int to,
                                                           const double* factors, double* score)
{
    const int p = model.p;
    if (p >= 8 && p <= 16) {
        const int second = p - 7;  // the first regressor of the second vector
        Lanes low, high, keep;
        lanes_load(&low, score + 1);
        lanes_load(&high, score + second);
        for (int r = 0; r < kLanes; ++r) keep[r] = second + r > 8 ? 1.0 : 0.0;
        for (int k = from; k <= to; ++k) {
            const double* x = model.X[k] + 1;
            const double factor = factors[k - from];
            Lanes x_low, x_high;
            lanes_load(&x_low, x + 1);
            lanes_load(&x_high, x + second);
            low += factor * x_low;
            high += (factor * keep) * x_high;
        }
        std::memcpy(score + 1, &low, sizeof low);
        for (int r = 0; r < kLanes; ++r)
            if (second + r > 8) score[second + r] = high[r];
        return;
    }
    for (int k = from; k <= to; ++k) {
        const double* x = model.X[k] + 1;
        const double factor = factors[k - from];
        for (int i = 1; i <= p; ++i) score[i] += factor * x[i];
    }
}

// Add the terms of rows from..to to sums: [0] the log-likelihood, [1..p]
// the score (the information is left to the products of stretch_plain);
// weight: the rows' etas (room for whole groups of kLanes), replaced by
// their weights.
__attribute__((always_inline)) inline void lanes_terms(const LikelihoodModel& model, int from, int to, double* sums,
                                                      double* weight)
{
    const int p = model.p;
    // First every group's terms, each group's work independent of the
    // others' (so that the CPU overlaps their long chains of arithmetic),
    // then the sums in row order.
    alignas(64) double terms[kStretchRows], residuals[kStretchRows];
    for (int k = from; k <= to; k += kLanes) {
        const int n = std::min(kLanes, to - k + 1), at = k - from;
        Lanes eta, y{}, P, Q, a;
        lanes_load(&eta, weight + at);
        for (int r = 0; r < n; ++r) y[r] = model.X[k + r][p + 2];  // the choice, after x_1..x_p (at X[k] + 1)
        lanes_probabilities(eta, &P, &Q, &a);
        const LaneBits chose = y == 1.0;
        const Lanes z = chose ? eta : -eta;
        Lanes log_term;
        lanes_log1p_unit(a, &log_term);
        const Lanes term = z >= 0.0 ? -log_term : z - log_term;
        const Lanes residual = chose ? Q : -P, w = P * Q;
        std::memcpy(terms + at, &term, sizeof term);
        std::memcpy(residuals + at, &residual, sizeof residual);
        std::memcpy(weight + at, &w, sizeof w);
    }
    double value = sums[0];
    for (int k = from; k <= to; ++k) value += terms[k - from];
    sums[0] = value;
    add_scaled_rows(model, from, to, residuals, sums);
}

__attribute__((target("avx512f"))) void terms_avx512(const LikelihoodModel& model, int from, int to, double* sums,
                                                     double* weight)
{
    lanes_terms(model, from, to, sums, weight);
}

__attribute__((target("avx2"))) void terms_avx2(const LikelihoodModel& model, int from, int to, double* sums,
                                                double* weight)
{
    lanes_terms(model, from, to, sums, weight);
}

void terms_portable(const LikelihoodModel& model, int from, int to, double* sums, double* weight)
{
    lanes_terms(model, from, to, sums, weight);
}

void stretch_terms(const LikelihoodModel& model, int from, int to, double* sums, double* weight)
{
    const SumsKernel kernel = sums_best_kernel();
    if (kernel == SumsKernel::avx512) terms_avx512(model, from, to, sums, weight);
    else if (kernel == SumsKernel::avx2) terms_avx2(model, from, to, sums, weight);
    else terms_portable(model, from, to, sums, weight);
}

// The sums of rows from..to for every point: sums[q] as stretch_terms
// has them, the packed lower triangle of I after them ([p + 1 ..]);
// weights: room for kStretchRows rows of each point; xt: room for the
// stretch's columns.
void stretch_plain(const LikelihoodModel& model, const std::vector<const std::vector<double>*>& bs, int from, int to,
                   const std::vector<double*>& sums, std::vector<double>* weights, double* xt)
{
    const int count = static_cast<int>(bs.size());
    std::vector<const double*> scales(count);
    std::vector<double*> packed(count);
    stretch_columns(model, from, to, xt);
    for (int q = 0; q < count; ++q) {
        double* weight = &(*weights)[static_cast<std::size_t>(q) * kStretchRows];
        stretch_etas(*bs[q], xt, model.p, to - from + 1, weight);
        stretch_terms(model, from, to, sums[q], weight);
        scales[q] = weight;
        packed[q] = sums[q] + model.p;
    }
    sums_block_scaled_products(sums_best_kernel(), model.X, from, to, model.p, count, scales.data(), packed.data());
}

// The sums of every row of layout 1 + p + p (p + 1) / 2 for point q and
// block at sums[(q * blocks + block) * size].
void combine_points(std::vector<double>* sums, int points, int blocks, std::size_t size)
{
    if (blocks > 1)
        for (int q = 0; q < points; ++q)
            sums_combine_blocks(&(*sums)[q * blocks * size], blocks, static_cast<int>(size));
}

}  // namespace

void likelihood_pass_plain(int threads, const LikelihoodModel& model, const std::vector<const std::vector<double>*>& bs,
                           std::vector<LikelihoodPoint>* points)
{
    const int p = model.p, stride = p + 1, blocks = std::max(sums_block_count(model.m), 1);
    const int count = static_cast<int>(bs.size());
    const std::size_t size = 1 + p + static_cast<std::size_t>(p) * (p + 1) / 2;
    std::vector<double> sums(size * blocks * count, 0.0);
    sums_each_block_on(threads, model.m, [&](int block, int first, int last) {
        std::vector<double> weights(static_cast<std::size_t>(kStretchRows) * count);
        std::vector<double> xt(static_cast<std::size_t>(p + 1) * kStretchRows);
        std::vector<double*> block_sums(count);
        for (int q = 0; q < count; ++q) block_sums[q] = &sums[(q * blocks + block) * size];
        for (int from = first; from <= last; from += kStretchRows)
            stretch_plain(model, bs, from, std::min(last, from + kStretchRows - 1), block_sums, &weights, xt.data());
    });
    combine_points(&sums, count, blocks, size);
    points->resize(count);
    for (int q = 0; q < count; ++q) {
        const double* s = &sums[q * blocks * size];
        LikelihoodPoint& point = (*points)[q];
        point.value = s[0];
        point.score.assign(s, s + p + 1);
        point.score[0] = 0.0;
        point.info.assign(static_cast<std::size_t>(stride) * stride, 0.0);
        const double* packed = s + p;  // packed[1..]: element (i, j), j <= i, row after row
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= i; ++j) {
                point.info[static_cast<std::size_t>(i) * stride + j] = packed[i * (i - 1) / 2 + j];
                point.info[static_cast<std::size_t>(j) * stride + i] = packed[i * (i - 1) / 2 + j];
            }
    }
}

namespace {

// v_i = sum over t <= i of L^-1(i, t) x_t in the order of t, each
// finished before it is squared into the norm in the order of i: the norms
// of a group's rows. With the number of regressors known when compiled
// (P > 0), each x_t is loaded once and the v_i stay in registers; the
// additions are the same.
template <int P>
__attribute__((always_inline)) inline void group_norms(const double* inverse, const double* columns, int p,
                                                       Lanes* norm)
{
    Lanes x;
    if constexpr (P > 0) {
        Lanes v[P] = {};
#pragma GCC unroll 16
        for (int t = 1; t <= P; ++t) {
            lanes_load(&x, columns + static_cast<std::size_t>(t) * kStretchRows);
#pragma GCC unroll 16
            for (int i = t; i <= P; ++i) v[i - 1] += inverse[static_cast<std::size_t>(t) * (P + 1) + i] * x;
        }
        Lanes sum{};
#pragma GCC unroll 16
        for (int i = 0; i < P; ++i) sum += v[i] * v[i];
        *norm = sum;
    } else {
        // Two at a time.
        Lanes sum{};
        for (int i = 1; i <= p; i += 2) {
            Lanes vi{}, vj{};
            const bool pair = i < p;
            for (int t = 1; t <= i; ++t) {
                lanes_load(&x, columns + static_cast<std::size_t>(t) * kStretchRows);
                vi += inverse[static_cast<std::size_t>(t) * (p + 1) + i] * x;
                if (pair) vj += inverse[static_cast<std::size_t>(t) * (p + 1) + i + 1] * x;
            }
            sum += vi * vi;
            if (!pair) break;
            lanes_load(&x, columns + static_cast<std::size_t>(i + 1) * kStretchRows);
            vj += inverse[static_cast<std::size_t>(i + 1) * (p + 1) + i + 1] * x;
            sum += vj * vj;
        }
        *norm = sum;
    }
}

// The leverage terms of rows from..to at b added to score[1..p]; xt: the
// stretch's columns (stretch_columns). P: as in group_norms.
template <int P>
__attribute__((always_inline)) inline void leverage_rows_of(const LikelihoodModel& model, const std::vector<double>& b,
                                                            const double* inverse, int from, int to, double* score,
                                                            double* xt)
{
    const int p = model.p;
    // First every group's factor h (1/2 - P), the groups independent of
    // each other, then the sums in row order.
    alignas(64) double factors[kStretchRows];
    for (int k = from; k <= to; k += kLanes) {
        const double* columns = xt + (k - from);  // x_t of the group's rows at columns[t * kStretchRows]
        Lanes eta, norm;
        group_eta(b, columns, p, &eta);
        group_norms<P>(inverse, columns, p, &norm);
        Lanes P_, Q, a;
        lanes_probabilities(eta, &P_, &Q, &a);
        const Lanes h = P_ * Q * norm, factor = h * (0.5 - P_);
        std::memcpy(factors + (k - from), &factor, sizeof factor);
    }
    add_scaled_rows(model, from, to, factors, score);
}

// leverage_rows_of with P = model.p when it is at most 16.
template <int P = 1>
__attribute__((always_inline)) inline void leverage_rows(const LikelihoodModel& model, const std::vector<double>& b,
                                                         const double* inverse, int from, int to, double* score,
                                                         double* xt)
{
    if constexpr (P > 16) {
        leverage_rows_of<0>(model, b, inverse, from, to, score, xt);
    } else {
        if (model.p == P) leverage_rows_of<P>(model, b, inverse, from, to, score, xt);
        else leverage_rows<P + 1>(model, b, inverse, from, to, score, xt);
    }
}

__attribute__((target("avx512f"))) void leverage_avx512(const LikelihoodModel& model, const std::vector<double>& b,
                                                        const double* inverse, int from, int to, double* score,
                                                        double* xt)
{
    leverage_rows(model, b, inverse, from, to, score, xt);
}

__attribute__((target("avx2"))) void leverage_avx2(const LikelihoodModel& model, const std::vector<double>& b,
                                                   const double* inverse, int from, int to, double* score,
                                                   double* xt)
{
    leverage_rows(model, b, inverse, from, to, score, xt);
}

void leverage_portable(const LikelihoodModel& model, const std::vector<double>& b, const double* inverse, int from,
                       int to, double* score, double* xt)
{
    leverage_rows(model, b, inverse, from, to, score, xt);
}

void stretch_leverage(const LikelihoodModel& model, const std::vector<double>& b, const std::vector<double>& inverse,
                      int from, int to, double* score, double* xt)
{
    const SumsKernel kernel = sums_best_kernel();
    if (kernel == SumsKernel::avx512) leverage_avx512(model, b, inverse.data(), from, to, score, xt);
    else if (kernel == SumsKernel::avx2) leverage_avx2(model, b, inverse.data(), from, to, score, xt);
    else leverage_portable(model, b, inverse.data(), from, to, score, xt);
}

}  // namespace

void likelihood_pass_leverage(int threads, const LikelihoodModel& model,
                              const std::vector<const std::vector<double>*>& bs,
                              const std::vector<const std::vector<double>*>& inverses,
                              std::vector<LikelihoodPoint*>* points)
{
    const int p = model.p, blocks = std::max(sums_block_count(model.m), 1);
    const int count = static_cast<int>(bs.size());
    const std::size_t size = static_cast<std::size_t>(p) + 1;
    std::vector<double> sums(size * blocks * count, 0.0);
    for (int q = 0; q < count; ++q)
        std::copy((*points)[q]->score.begin(), (*points)[q]->score.begin() + p + 1, &sums[q * blocks * size]);
    sums_each_block_on(threads, model.m, [&](int block, int first, int last) {
        std::vector<double> xt(static_cast<std::size_t>(p + 1) * kStretchRows);
        for (int from = first; from <= last; from += kStretchRows) {
            const int to = std::min(last, from + kStretchRows - 1);
            stretch_columns(model, from, to, xt.data());
            for (int q = 0; q < count; ++q)
                stretch_leverage(model, *bs[q], *inverses[q], from, to, &sums[(q * blocks + block) * size], xt.data());
        }
    });
    combine_points(&sums, count, blocks, size);
    for (int q = 0; q < count; ++q)
        for (int i = 1; i <= p; ++i) (*points)[q]->score[i] = sums[q * blocks * size + i];
}

double likelihood_pass_largest_change(int threads, const LikelihoodModel& model, const std::vector<double>& step)
{
    const int blocks = sums_block_count(model.m);
    std::vector<double> largest(std::max(blocks, 1), 0.0);
    sums_each_block_on(threads, model.m, [&](int block, int first, int last) {
        for (int k = first; k <= last; ++k)
            largest[block] = std::fmax(largest[block], std::fabs(driver_eta(step.data(), model.X[k] + 1, model.p)));
    });
    return *std::max_element(largest.begin(), largest.end());
}
