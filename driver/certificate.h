// A proof, from a converged fit, that the rows are not separated, so that
// the linear programs need not run. Private to driver/; a leaf.
#ifndef DRIVER_CERTIFICATE_H
#define DRIVER_CERTIFICATE_H

#include "driver/driver.h"

// True when the fit at b_rep with V_rep proves that no direction d != 0 has
// s_k x_k'd >= 0 in every row (s_k = +1 for choice 1, -1 otherwise): the
// rows are neither completely nor quasi-completely separated. False proves
// nothing (the linear programs then decide).
//
// Why. At any b, with P_k = P(x_k'b), the gradient is
//   r = sum_k (y_k - P_k) x_k = sum_k l_k s_k x_k,  l_k = 1 - P_k (y_k = 1) or P_k,
// and l_k >= w_k = P_k (1 - P_k). For a d with every a_k = s_k x_k'd >= 0
// and M = max a_k:
//   r'd = sum l_k a_k >= sum w_k a_k >= sum w_k a_k^2 / M = d'I d / M,
// with I = sum w_k x_k x_k' and M <= max ||x_k|| ||d||. So
//   lambda_min(I) ||d|| <= ||r|| max ||x_k||,
// and d = 0 wherever lambda_min(I) > ||r|| max ||x_k||. Separation is the
// same in any units, so the columns are first scaled by t_i = sqrt(V_ii)
// (then lambda_min(I) >= 1 / G, G = max_i sum_j |V_ij| / (t_i t_j), by
// Gershgorin's circles on V = I^-1). The test asks for a margin of 2 over
// the bound, with the rounding of r added to ||r||. The rows are taken in
// the columns of V (centred where the fit's working copy was, Fit::shift).
// One pass over the rows.
bool separation_excluded(const Observations* o, const Fit* fit);

#endif  // DRIVER_CERTIFICATE_H
