// The passes over the rows that the likelihood engine (likelihood.h) makes:
// the log-likelihood, the score and the information at points b; the
// leverage terms of the penalised score; the largest change of a row's
// linear predictor along a step. Several points share one pass: each stretch
// of rows is read from memory once for all of them. Private to driver/.
//
// The rows are summed as the estimation's sums are (sums.h): in blocks of
// kSumBlockRows rows, each sum from 0 in row order within a block, the
// blocks combined in the fixed tree, shared between the threads of
// sums_thread_count(). Data of one block or less is summed exactly as one
// plain loop over the rows sums it, and every result has the same bits on
// one thread or two, alone or with other points.
#ifndef DRIVER_LIKELIHOOD_PASS_H
#define DRIVER_LIKELIHOOD_PASS_H

#include <vector>

#include "driver/likelihood.h"

// The log-likelihood, the plain score and I at each point bs[q] (1..p) on
// `threads` threads: points[q].value, .score (1..p) and .info (full, as
// LikelihoodPoint holds it).
void likelihood_pass_plain(int threads, const LikelihoodModel& model, const std::vector<const std::vector<double>*>& bs,
                           std::vector<LikelihoodPoint>* points);

// Add sum_k h_k (1/2 - P_k) x_k to each points[q].score (1..p), P_k at
// bs[q], h_k = P_k (1 - P_k) |L^-1 x_k|^2 with inverses[q] = L^-1 (lower
// triangular, by columns: element (i, t), i >= t, at t * (p + 1) + i). The
// score's sums continue from its values in the first block.
void likelihood_pass_leverage(int threads, const LikelihoodModel& model,
                              const std::vector<const std::vector<double>*>& bs,
                              const std::vector<const std::vector<double>*>& inverses,
                              std::vector<LikelihoodPoint*>* points);

// The largest |x_k'step| over the rows.
double likelihood_pass_largest_change(int threads, const LikelihoodModel& model, const std::vector<double>& step);

#endif  // DRIVER_LIKELIHOOD_PASS_H
