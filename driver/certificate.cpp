// The proof that a converged fit's rows are not separated (certificate.h).
// Reads Observations and the Fit's b_rep and V_rep.
#include "driver/certificate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "driver/rows.h"

namespace {

// G = max_i sum_j |V_ij| / (t_i t_j) with t_i = sqrt(V_ii); 0 when a V_ii is
// not a positive finite number.
double certificate_circles(const DMatrix V, int p, std::vector<double>* t)
{
    t->assign(static_cast<std::size_t>(p) + 1, 0.0);
    for (int i = 1; i <= p; ++i) {
        if (!(V[i][i] > 0.0) || !std::isfinite(V[i][i])) return 0.0;
        (*t)[static_cast<std::size_t>(i)] = std::sqrt(V[i][i]);
    }
    double G = 0.0;
    for (int i = 1; i <= p; ++i) {
        double row = 0.0;
        for (int j = 1; j <= p; ++j)
            row += std::fabs(V[i][j]) / ((*t)[static_cast<std::size_t>(i)] * (*t)[static_cast<std::size_t>(j)]);
        G = std::max(G, row);
    }
    return G;
}

}  // namespace

bool separation_excluded(const Observations* o, const Fit* fit)
{
    const int m = o->m, p = o->p;
    if (fit->b_rep == nullptr || fit->V_rep == nullptr || m < 1) return false;
    std::vector<double> t;
    // G is the same in any units of the columns; t_i in the columns' own.
    const double G = certificate_circles(fit->V_rep, p, &t);
    if (!(G > 0.0) || !std::isfinite(G)) return false;
    for (int i = 1; i <= p; ++i) t[static_cast<std::size_t>(i)] *= fit->unit[i];
    // In the scaled columns x~_i = t_i x_i: the gradient r~, the largest
    // ||x~_k||, and sum |y_k - P_k| ||x~_k||, which bounds the rounding of r~.
    std::vector<double> r(static_cast<std::size_t>(p) + 1, 0.0);
    double longest = 0.0, mass = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double* x = OBS_ROW(o, k);
        const double P = driver_probability(std::exp(driver_eta(fit->b_rep, x, p)));
        const double residual = (OBS_Y(o, k) ? 1.0 : 0.0) - P;
        double length = 0.0;
        for (int i = 1; i <= p; ++i) {
            // The columns of V: centred where the fit's copy was.
            const double column = fit->shift.empty() || i == 1 ? x[i] : x[i] - fit->shift[i] * x[1];
            const double scaled = t[static_cast<std::size_t>(i)] * column;
            r[static_cast<std::size_t>(i)] += residual * scaled;
            length += scaled * scaled;
        }
        length = std::sqrt(length);
        longest = std::max(longest, length);
        mass += std::fabs(residual) * length;
    }
    double norm = 0.0;
    for (int i = 1; i <= p; ++i) norm += r[static_cast<std::size_t>(i)] * r[static_cast<std::size_t>(i)];
    norm = std::sqrt(norm) + 4.0 * (m + p) * DBL_EPSILON * mass;
    const double bound = 2.0 * norm * longest;
    return std::isfinite(bound) && 1.0 / G > bound;
}
