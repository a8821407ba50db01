// The passes over the rows that the likelihood engine (likelihood.h) makes:
// the log-likelihood, the score and the information at b; the leverage
// terms of the penalised score; the largest change of a row's linear
// predictor along a step. Private to driver/.
//
// The rows are summed as the estimation's sums are (sums.h): in blocks of
// kSumBlockRows rows, each sum from 0 in row order within a block, the
// blocks combined in the fixed tree, shared between the threads of
// sums_thread_count(). Data of one block or less is summed exactly as one
// plain loop over the rows sums it, and every result has the same bits on
// one thread or two.
#ifndef DRIVER_LIKELIHOOD_PASS_H
#define DRIVER_LIKELIHOOD_PASS_H

#include <memory>
#include <vector>

#include "driver/likelihood.h"

// What the first pass at b leaves for the second: each row's P and weight
// P (1 - P), rows 1..m (room for `rows` rows, kept from pass to pass).
struct LikelihoodRows {
    std::unique_ptr<double[]> P, w;
    int rows = 0;
};

// A row's P = 1 / (1 + exp(-eta)) and Q = 1 - P from one exp:
// a = exp(-|eta|) <= 1, the larger 1 / (1 + a), the smaller a / (1 + a),
// or 0 where a is below the normal range (|eta| > 708): far out along a
// separating direction weights and residuals that small are rounding,
// and steps made from them go astray.
void likelihood_row_probabilities(double eta, double* P, double* Q, double* a);

// The log-likelihood, the plain score and I at b (1..p) on `threads`
// threads: point->value, point->score (1..p), point->info (full, as
// LikelihoodPoint holds it). With rows non-null each row's P and weight are
// kept there (room made here when it has too little).
void likelihood_pass_plain(int threads, const LikelihoodModel& model, const std::vector<double>& b,
                           LikelihoodPoint* point, LikelihoodRows* rows);

// Add sum_k h_k (1/2 - P_k) x_k to score (1..p), h_k = w_k |L^-1 x_k|^2,
// with inverse = L^-1 (lower triangular, by columns: element (i, t), i >= t,
// at t * (p + 1) + i) and the rows' P and w of the first pass. The score's
// sums continue from its values in the first block.
void likelihood_pass_leverage(int threads, const LikelihoodModel& model, const std::vector<double>& inverse,
                              const LikelihoodRows& rows, std::vector<double>* score);

// The largest |x_k'step| over the rows.
double likelihood_pass_largest_change(int threads, const LikelihoodModel& model, const std::vector<double>& step);

#endif  // DRIVER_LIKELIHOOD_PASS_H
