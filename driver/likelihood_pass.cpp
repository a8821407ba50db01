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

#include "driver/sums.h"

void likelihood_row_probabilities(double eta, double* P, double* Q, double* a)
{
    *a = std::exp(-std::fabs(eta));
    const double larger = 1.0 / (1.0 + *a);
    const double smaller = *a < std::numeric_limits<double>::min() ? 0.0 : *a / (1.0 + *a);
    *P = eta >= 0.0 ? larger : smaller;
    *Q = eta >= 0.0 ? smaller : larger;
}

namespace {

// The sums of rows first..last at b into sums: [0] the log-likelihood,
// [1..p] the score, [p + 1 ..] the packed lower triangle of I; each row's P
// and weight into P and w when not null. weight: room for the block's
// weights.
void block_plain(const LikelihoodModel& model, const std::vector<double>& b, int first, int last, double* sums,
                 double* P_out, double* w_out, std::vector<double>* weight)
{
    const int p = model.p;
    double value = 0.0;
    double* score = sums;  // score[i], 1 <= i <= p
    std::fill(score + 1, score + p + 1, 0.0);
    for (int k = first; k <= last; ++k) {
        const double* x = model.X[k] + 1;
        double eta = 0.0;
        for (int i = 1; i <= p; ++i) eta += b[i] * x[i];
        const bool y = x[p + 1] == 1.0;
        double P, Q, a;
        likelihood_row_probabilities(eta, &P, &Q, &a);
        const double z = y ? eta : -eta;
        value += z >= 0.0 ? -std::log1p(a) : z - std::log1p(a);
        const double residual = y ? Q : -P, w = P * Q;
        for (int i = 1; i <= p; ++i) score[i] += residual * x[i];
        (*weight)[k - first] = w;
        if (P_out != nullptr) {
            P_out[k] = P;
            w_out[k] = w;
        }
    }
    sums[0] = value;
    sums_block_scaled_products(sums_best_kernel(), model.X, first, last, p, weight->data(), sums + p);
}

}  // namespace

void likelihood_pass_plain(int threads, const LikelihoodModel& model, const std::vector<double>& b,
                           LikelihoodPoint* point, LikelihoodRows* rows)
{
    const int p = model.p, stride = p + 1, blocks = sums_block_count(model.m);
    const std::size_t size = 1 + p + static_cast<std::size_t>(p) * (p + 1) / 2;
    std::vector<double> sums(size * std::max(blocks, 1), 0.0);
    if (rows != nullptr && rows->rows < model.m) {
        rows->P.reset(new double[model.m + 1]);
        rows->w.reset(new double[model.m + 1]);
        rows->rows = model.m;
    }
    sums_share_blocks(threads, blocks, [&](int block) {
        const int first = block * kSumBlockRows + 1;
        std::vector<double> weight(kSumBlockRows);
        block_plain(model, b, first, std::min(model.m, first + kSumBlockRows - 1), &sums[block * size],
                    rows == nullptr ? nullptr : rows->P.get(), rows == nullptr ? nullptr : rows->w.get(), &weight);
    });
    if (blocks > 1) sums_combine_blocks(sums.data(), blocks, static_cast<int>(size));
    point->value = sums[0];
    point->score.assign(sums.begin(), sums.begin() + p + 1);
    point->score[0] = 0.0;
    point->info.assign(static_cast<std::size_t>(stride) * stride, 0.0);
    const double* packed = &sums[p];  // packed[1..]: element (i, j), j <= i, row after row
    for (int i = 1; i <= p; ++i)
        for (int j = 1; j <= i; ++j) {
            const double element = packed[i * (i - 1) / 2 + j];
            point->info[static_cast<std::size_t>(i) * stride + j] = element;
            point->info[static_cast<std::size_t>(j) * stride + i] = element;
        }
}

namespace {

// Eight rows at a time: the leverages' norms are formed in the lanes of a
// vector, each lane's operations those of one row's loop, in its order;
// the code is compiled for the widest vectors the CPU has.
typedef double Lanes __attribute__((vector_size(8 * sizeof(double))));
constexpr int kLanes = 8;

__attribute__((always_inline)) inline void lanes_load(Lanes* lanes, const double* from)
{
    std::memcpy(lanes, from, sizeof *lanes);
}

__attribute__((always_inline)) inline void lanes_store(double* to, const Lanes& lanes)
{
    std::memcpy(to, &lanes, sizeof lanes);
}

// The leverage terms of rows first..last added to score[1..p]; xt and v:
// room for p + 1 lanes each (lane r of element i at [i * kLanes + r]).
__attribute__((always_inline)) inline void leverage_rows(const LikelihoodModel& model, const double* inverse,
                                                         const LikelihoodRows& rows, int first, int last,
                                                         double* score, double* xt, double* v)
{
    const int p = model.p;
    for (int k = first; k <= last; k += kLanes) {
        const int n = std::min(kLanes, last - k + 1);
        for (int r = 0; r < kLanes; ++r) {
            const double* x = model.X[k + std::min(r, n - 1)] + 1;  // short of rows: the last again
            for (int t = 1; t <= p; ++t) xt[t * kLanes + r] = x[t];
        }
        std::fill(v + kLanes, v + (p + 1) * kLanes, 0.0);
        for (int t = 1; t <= p; ++t) {
            const double* column = inverse + static_cast<std::size_t>(t) * (p + 1);
            Lanes x, vi;
            lanes_load(&x, xt + t * kLanes);
            for (int i = t; i <= p; ++i) {
                lanes_load(&vi, v + i * kLanes);
                vi += column[i] * x;
                lanes_store(v + i * kLanes, vi);
            }
        }
        Lanes norm{};
        for (int i = 1; i <= p; ++i) {
            Lanes vi;
            lanes_load(&vi, v + i * kLanes);
            norm += vi * vi;
        }
        for (int r = 0; r < n; ++r) {
            const double* x = model.X[k + r] + 1;
            const double P = rows.P[k + r], h = rows.w[k + r] * norm[r];
            for (int i = 1; i <= p; ++i) score[i] += h * (0.5 - P) * x[i];
        }
    }
}

__attribute__((target("avx512f"))) void leverage_avx512(const LikelihoodModel& model, const double* inverse,
                                                        const LikelihoodRows& rows, int first, int last,
                                                        double* score, double* xt, double* v)
{
    leverage_rows(model, inverse, rows, first, last, score, xt, v);
}

__attribute__((target("avx2"))) void leverage_avx2(const LikelihoodModel& model, const double* inverse,
                                                   const LikelihoodRows& rows, int first, int last, double* score,
                                                   double* xt, double* v)
{
    leverage_rows(model, inverse, rows, first, last, score, xt, v);
}

void leverage_portable(const LikelihoodModel& model, const double* inverse, const LikelihoodRows& rows, int first,
                       int last, double* score, double* xt, double* v)
{
    leverage_rows(model, inverse, rows, first, last, score, xt, v);
}

void block_leverage(const LikelihoodModel& model, const std::vector<double>& inverse, const LikelihoodRows& rows,
                    int first, int last, double* score)
{
    std::vector<double> xt((model.p + 1) * kLanes), v((model.p + 1) * kLanes);
    const SumsKernel kernel = sums_best_kernel();
    if (kernel == SumsKernel::avx512)
        leverage_avx512(model, inverse.data(), rows, first, last, score, xt.data(), v.data());
    else if (kernel == SumsKernel::avx2)
        leverage_avx2(model, inverse.data(), rows, first, last, score, xt.data(), v.data());
    else
        leverage_portable(model, inverse.data(), rows, first, last, score, xt.data(), v.data());
}

}  // namespace

void likelihood_pass_leverage(int threads, const LikelihoodModel& model, const std::vector<double>& inverse,
                              const LikelihoodRows& rows, std::vector<double>* score)
{
    const int p = model.p, blocks = sums_block_count(model.m);
    const std::size_t size = static_cast<std::size_t>(p) + 1;
    std::vector<double> sums(size * std::max(blocks, 1), 0.0);
    std::copy(score->begin(), score->begin() + p + 1, sums.begin());
    sums_share_blocks(threads, blocks, [&](int block) {
        const int first = block * kSumBlockRows + 1;
        block_leverage(model, inverse, rows, first, std::min(model.m, first + kSumBlockRows - 1),
                       &sums[block * size]);
    });
    if (blocks > 1) sums_combine_blocks(sums.data(), blocks, static_cast<int>(size));
    for (int i = 1; i <= p; ++i) (*score)[i] = sums[i];
}

double likelihood_pass_largest_change(int threads, const LikelihoodModel& model, const std::vector<double>& step)
{
    const int blocks = sums_block_count(model.m);
    std::vector<double> largest(std::max(blocks, 1), 0.0);
    sums_share_blocks(threads, blocks, [&](int block) {
        const int first = block * kSumBlockRows + 1, last = std::min(model.m, first + kSumBlockRows - 1);
        for (int k = first; k <= last; ++k) {
            const double* x = model.X[k] + 1;
            double change = 0.0;
            for (int i = 1; i <= model.p; ++i) change += step[i] * x[i];
            largest[block] = std::fmax(largest[block], std::fabs(change));
        }
    });
    return *std::max_element(largest.begin(), largest.end());
}
