// The logit log-likelihood, plain or with Firth's penalty, its maximisation
// by Newton steps with some coefficient held fixed, and the search for the
// points where a profile falls by a given amount: the engine of firth.cpp
// and profile.cpp. Private to driver/.
//
// X, m, p are the observation matrix as in separation.h. Vectors of
// coefficients are std::vector<double> indexed 1..p (element 0 unused).
#ifndef DRIVER_LIKELIHOOD_H
#define DRIVER_LIKELIHOOD_H

#include <cstddef>
#include <functional>
#include <vector>

#include "arrays/arrays.h"

struct LikelihoodModel {
    DMatrix X;
    int m, p;
    bool penalised;  // l(b) + 0.5 ln det I(b) instead of l(b)
};

// The objective at one point b and what a Newton step needs.
struct LikelihoodPoint {
    double value;                // l(b) (+ 0.5 ln det I(b)); -inf when penalised and I is not positive definite
    std::vector<double> score;   // 1..p: the gradient of value (the modified score when penalised)
    std::vector<double> info;    // I(b), full, element (i, j) at i * (p + 1) + j, 1 <= i, j <= p
};

// The objective, its gradient and I at b. For the penalised objective the
// gradient is U*_j = sum_k (y_k - P_k + h_k (1/2 - P_k)) x_kj with the
// leverages h_k = P_k (1 - P_k) x_k' I^-1 x_k. O(m p^2).
void likelihood_at(const LikelihoodModel& model, const std::vector<double>& b, LikelihoodPoint* point);

// The same at several points bs[q], visit(q, point) called with each:
// the points share their passes over the rows, as many at a time as keep
// the memory of their sums and matrices within about 32 MB, and each
// point's numbers are the bits it has alone.
void likelihood_at_each(const LikelihoodModel& model, const std::vector<const std::vector<double>*>& bs,
                        const std::function<void(std::size_t q, LikelihoodPoint& point)>& visit);

// Maximise the objective over every coefficient but `fixed` (0: over all),
// from b (in-out): Newton steps I_ff^-1 U_f on the free coordinates, each
// first shortened so that no row's x_k'b changes by more than 20, then
// halved up to 30 times until the objective does not fall (by more than
// 1e-9 of its size: rounding near the maximum). It has converged when the
// largest full step is below 1e-10 (1 + |b_i|), or, with rise > 0, when the
// objective rose by less than rise (1 + |value|) or the next Newton step
// foretells a rise (U_f'step / 2) below that (rise = 0: never; a profile
// far out in a separated direction creeps towards its supremum), within
// max_steps; a step that no halving makes acceptable ends it unconverged.
// value (out): the objective at b; steps (out, may be null): steps made.
// Returns whether it converged.
bool likelihood_maximise(const LikelihoodModel& model, int fixed, int max_steps, double rise, std::vector<double>* b,
                         double* value, int* steps);

// The same from b with *at the point at b (its passes not made again); *at
// (out): the point at the maximiser.
bool likelihood_maximise_from(const LikelihoodModel& model, int fixed, int max_steps, double rise,
                              std::vector<double>* b, LikelihoodPoint* at, int* steps);

// The rise of the objective that the Newton step on the coordinates other
// than `fixed` foretells at a point, U_f' I_ff^-1 U_f / 2; +inf when I_ff is
// not positive definite.
double likelihood_foretold_rise(const LikelihoodPoint& at, int p, int fixed);

// The point that full Newton step reaches from the point at b (1..p), into
// *next; false when I_ff is not positive definite.
bool likelihood_newton_point(const LikelihoodPoint& at, int p, int fixed, const std::vector<double>& b,
                             std::vector<double>* next);

// The points c either side of b_top[j] where 2 (top - prof(c)) = drop,
// prof(c) the maximum with b_j = c, for every coefficient j: lower[j] and
// upper[j] (1..p). Each is first solved directly: Newton's method on the
// score of the other coordinates and the level together (one evaluation a
// step, the evaluations of all the limits sharing their passes over the
// rows), from where the quadratic approximation reaches the drop; when that
// fails or takes over 30 steps, searched along the profile: from c =
// b_top[j] + side 1.96 se the distance is doubled until the fall reaches
// drop, then regula falsi (Illinois) closes in to 1e-10 (1 + |c|). +-inf
// (side) when the profile levels off below drop (a change under 1e-7
// between two doublings, or 60 doublings). top: the objective at b_top
// (1..p); cov: I^-1 at b_top, as likelihood_covariance gives it (se =
// sqrt(cov_jj)).
void likelihood_limits(const LikelihoodModel& model, const std::vector<double>& b_top, double top,
                       const std::vector<double>& cov, double drop, double* lower, double* upper);

// I^-1 from a point's information, element (i, j) at i * (p + 1) + j,
// 1 <= i, j <= p; false when I is not positive definite.
bool likelihood_covariance(const LikelihoodPoint& point, int p, std::vector<double>* cov);

// A profile's maximisation also ends when the objective rises by less than
// this share of its size: its value is what counts, and a profile far out in
// a separated direction creeps towards its supremum without converging.
constexpr double kProfileRise = 1e-13;

// The 95% point of chi-square with one degree of freedom.
constexpr double kChiSquare95 = 3.8414588206941236;

#endif  // DRIVER_LIKELIHOOD_H
