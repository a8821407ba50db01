// The sums over the observation rows that each Newton-Raphson iteration
// makes: the gradient and the information matrix at b, and the
// log-likelihood at the candidate b_new. Private to driver/.
//
// Every sum has one value, whatever the CPU and the number of threads: the
// rows are taken in blocks of kSumBlockRows (the last block may be shorter);
// within a block each sum starts at 0 and adds the rows' terms one after the
// other, in row order; the sums of the blocks are then combined in a fixed
// tree (sums_combine_blocks). Data of one block or less is therefore summed
// exactly as a plain loop over the rows sums it. The blocks are shared
// between up to two threads (sums_thread_count).
//
// Row k of the observation matrix X holds x = X[k] + 1: the regressors
// x[1..p] and the choice x[p + 1] (a choice of exactly 1.0 counts as 1).
// With keep (a view of some of the regressors, for a refit) the sums' row
// is x[keep[1]], ..., x[keep[p]] and its choice x[keep[p + 1]], read where
// they stand; keep null is x[1..p + 1] itself.
#ifndef DRIVER_SUMS_H
#define DRIVER_SUMS_H

#include <functional>

#include "driver/driver.h"

// Rows summed from 0 before block sums are combined.
constexpr int kSumBlockRows = 65536;

// g_sum[1..p] += sum_k (y_k - P_k) x_k and h_sum (the packed lower triangle
// of driver_packed_row) += sum_k P_k (1 - P_k) x_k x_k' over the rows
// k = 1..m, where e_at_b[k] = exp(x_k'b), P_k = driver_probability(e) and
// the weight P_k (1 - P_k) is written P_k / (e + 1). Term by term: element
// (i, j) adds (x_i * x_j) * weight, g_i adds -P x_i and then x_i when y = 1.
void sums_gradient_information(DMatrix X, int m, int p, const double* e_at_b, double* g_sum, double* h_sum,
                               const int* keep = nullptr);

// The log-likelihood at b (1..p): the sum over rows 1..m of
// driver_log_term(eta, e, driver_probability(e), y) with eta = driver_eta(b,
// x, p) and e = exp(eta); e_out[k] (1..m) receives each row's e.
double sums_log_likelihood(DMatrix X, int m, int p, const double* b, double* e_out, const int* keep = nullptr);

// The same with the number of threads given (1 or 2); the results are the
// same bits for either.
void sums_gradient_information_on(int threads, DMatrix X, int m, int p, const double* e_at_b, double* g_sum,
                                  double* h_sum, const int* keep = nullptr);
double sums_log_likelihood_on(int threads, DMatrix X, int m, int p, const double* b, double* e_out,
                              const int* keep = nullptr);

// The threads the sums and the data file reader use: 1 when the environment
// variable LOGIT_THREADS is "1", otherwise min(2, hardware threads).
int sums_thread_count();

// The blocks that rows 1..m make (block b holds rows b kSumBlockRows + 1
// onwards), and work(block, first, last) run for each of them on the
// threads the sums use. Blocks are taken in no fixed order: work writes only
// what belongs to its own block, and the caller combines the blocks' results
// in block order.
int sums_block_count(int m);
void sums_each_block(int m, const std::function<void(int block, int first, int last)>& work);
// The same on the number of threads given (1 or 2).
void sums_each_block_on(int threads, int m, const std::function<void(int block, int first, int last)>& work);

// Combine the sums of blocks 0 .. blocks - 1, each of size doubles at
// sums + block * size, into sums[0 .. size - 1]: pairwise by block index,
// level by level ((0 + 1), (2 + 3), ...; an odd last block goes up a level
// as it is), until one is left.
void sums_combine_blocks(double* sums, int blocks, int size);

// The kernels of the information sums: the portable one, and those using
// AVX2 and AVX-512 (without fused multiply-add), which give the same bits;
// the sums above use the widest the CPU has. sums_have_kernel: can the CPU
// run it?
enum class SumsKernel { portable, avx2, avx512 };
bool sums_have_kernel(SumsKernel kernel);

// The gradient and information sums of rows first..last of X, each element
// summed from 0 in row order with the given kernel, into g[1..p] and the
// packed lower triangle h (both overwritten).
void sums_block_gradient_information(SumsKernel kernel, DMatrix X, int first, int last, int p,
                                     const double* e_at_b, double* g, double* h);

// For each point q < count: add to the packed lower triangle
// hs[q][1 .. p (p + 1) / 2] the terms (s_k x_ki) x_kj of rows k =
// first..last of X, s_k = scales[q][k - first], each element's sum
// continued in row order with the given kernel: the information as a plain
// loop forms it from the row's weight times x_i. The rows are copied once
// for all the points.
void sums_block_scaled_products(SumsKernel kernel, DMatrix X, int first, int last, int p, int count,
                                const double* const* scales, double* const* hs);

// The widest kernel the CPU has.
SumsKernel sums_best_kernel();

// other on a second thread while here runs on this one (on threads 1, or
// when no thread can be started, other after here on this thread); an
// exception of either (no memory) is thrown here once both are done.
void sums_beside(int threads, const std::function<void()>& other, const std::function<void()>& here);

#endif  // DRIVER_SUMS_H
