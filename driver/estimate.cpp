// Newton-Raphson estimation of the binary logit model
//   P(y = 1 | x) = exp(x'b) / (exp(x'b) + 1),
//   LL(b) = sum_k [y_k ln P_k + (1 - y_k) ln(1 - P_k)],
//   g(b) = sum_k (y_k - P_k) x_k,   H(b) = sum_k P_k (1 - P_k) x_k x_k',
//   b_new = b + H^-1 g,
// from b = 0, until |LL(b_new) - LL(b)| <= 0.0001.
//
// LOGIT_CONTRIB states one row's terms literally; the main loop forms exactly
// the same floating-point values without the per-row copies and full outer
// products (a test holds the two to the same bits): x is read in place from
// the observation row, and only the lower triangle of x x' is accumulated
// (x_i x_j and x_j x_i are the same product, so the upper triangle is a
// copy), in a packed vector allocated once. The log-likelihood pass of
// iteration t evaluates exp(x'b_new) for every row, and iteration t + 1
// starts from b = b_new: those values are kept (one double per row) and
// reused instead of being computed a second time; after the converging
// iteration they are the classification's exponentials.
#include "driver/driver.h"

#include <cmath>
#include <cstdio>

#include "algebra/algebra.h"
#include "driver/driver_internal.h"

namespace {

// Convergence: largest change of the log-likelihood that ends the iterations.
constexpr double kTolerance = 0.0001;

}  // namespace

void COPY_ROW_V(DMatrix X, int k, int first, int last, DVector x)
{
    for (int i = 1; i <= last - first + 1; ++i) x[i] = X[k][first + i - 1];
}

void LOGIT_CONTRIB(DMatrix X, int k, int first, int last, DVector x, DVector b, int p, double* P,
                   DVector g, DMatrix H)
{
    COPY_ROW_V(X, k, first, last, x);
    const double eta = DOT_V(b, p, x);
    const double e = std::exp(eta);
    *P = driver_probability(e);
    // g = (y - P) x, with y = 1 only for a choice of exactly 1.0.
    COPY_V(x, p, g);
    SCALE_V(g, p, -*P);
    if (X[k][last + 1] == 1.0) ADD_V(g, p, x, g);
    // H = P (1 - P) x x', the factor written P / (e + 1).
    OUTER_V(x, p, x, H);
    SCALEM(H, p, p, *P / (e + 1.0));
}

void ESTIMATE_LOGIT(DMatrix X, int m, int p, const RunSettings* s, DVector b_rep, DMatrix V_rep,
                    double* LL_rep, int* iterations, DVector b_new)
{
    DVector fitted = VECTOR(1, m);
    driver_estimate(X, m, p, s, b_rep, V_rep, LL_rep, iterations, b_new, kMaxIterations, fitted);
    FREE_VECTOR(fitted, 1, m);
}

void driver_estimate(DMatrix X, int m, int p, const RunSettings* s, DVector b_rep, DMatrix V_rep,
                     double* LL_rep, int* iterations, DVector b_new, int max_iterations, DVector e_at_b)
{
    const int packed_size = p * (p + 1) / 2;
    DVector b = VECTOR(1, p);
    DVector g_sum = VECTOR(1, p);
    DVector step = VECTOR(1, p);
    DVector h_sum = VECTOR(1, packed_size);  // lower triangle of H_sum, row by row
    DMatrix H_sum = MATRIX(1, p, 1, p);
    DMatrix V = MATRIX(1, p, 1, p);

    ZERO_V(b, p);
    // e_at_b[k] = exp(x_k'b) at the current b
    for (int k = 1; k <= m; ++k) e_at_b[k] = std::exp(driver_eta(b, X[k] + 1, p));
    double LL = m * std::log(0.5);  // every P is 0.5 at b = 0

    report_log_head(s);

    for (int t = 1;; ++t) {
        ZERO_V(g_sum, p);
        ZERO_V(h_sum, packed_size);
        ZEROM(H_sum, p, p);
        ZERO_V(b_new, p);
        const double LL_prev = LL;

        // Gradient and information, summed over the rows in order. Row k's
        // regressors are X[k][2..p + 1], that is x[1..p] with x = X[k] + 1,
        // and its choice X[k][p + 2] = x[p + 1].
        for (int k = 1; k <= m; ++k) {
            const double* x = X[k] + 1;
            const double e = e_at_b[k];
            const double P = driver_probability(e);
            const double w = P / (e + 1.0);
            const double minus_P = -P;
            const bool y = x[p + 1] == 1.0;
            for (int i = 1; i <= p; ++i) {
                double gi = minus_P * x[i];
                if (y) gi = gi + x[i];
                g_sum[i] += gi;
            }
            for (int i = 1; i <= p; ++i) {
                double* h = driver_packed_row(h_sum, i);
                const double xi = x[i];
                for (int j = 1; j <= i; ++j) h[j] += (xi * x[j]) * w;
            }
        }
        for (int i = 1; i <= p; ++i) {
            const double* h = driver_packed_row(h_sum, i);
            for (int j = 1; j <= i; ++j) H_sum[i][j] = H_sum[j][i] = h[j];
        }

        CHOL_INV(H_sum, p, V);
        MULT_MV(V, p, p, g_sum, step);
        ADD_V(b, p, step, b_new);

        // Log-likelihood at the candidate.
        LL = 0.0;
        for (int k = 1; k <= m; ++k) {
            const double* x = X[k] + 1;
            const double e = std::exp(driver_eta(b_new, x, p));
            const double P = driver_probability(e);
            LL += x[p + 1] == 1.0 ? std::log(P) : std::log(1.0 - P);
            e_at_b[k] = e;  // at b_new: the next iteration's b, or the classification's
        }

        // Converged (a change that is not a number counts as converged): the
        // reported point is b, where this iteration started.
        if (!(std::fabs(LL - LL_prev) > kTolerance)) {
            *LL_rep = LL_prev;
            COPY_V(b, p, b_rep);
            COPYM(V, p, p, V_rep);
            std::printf("\n  Convergence Reached\n");
            *iterations = t - 1;
            break;
        }
        COPY_V(b_new, p, b);
        COPY_V(b_new, p, b_rep);
        if (t >= max_iterations) driver_stop("Not Converged\n");
        report_log_line(s, t, LL);  // LL_rep = LL
    }

    FREE_MATRIX(V, 1, p, 1, p);
    FREE_MATRIX(H_sum, 1, p, 1, p);
    FREE_VECTOR(h_sum, 1, packed_size);
    FREE_VECTOR(step, 1, p);
    FREE_VECTOR(g_sum, 1, p);
    FREE_VECTOR(b, 1, p);
}
