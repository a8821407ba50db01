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
#include <string>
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
// value_only: the penalised objective's value without the second pass
// (its score then lacks the leverage terms).
void likelihood_at_each(const LikelihoodModel& model, const std::vector<const std::vector<double>*>& bs,
                        const std::function<void(std::size_t q, LikelihoodPoint& point)>& visit,
                        bool value_only = false);

// Maximise the objective over every coefficient but `fixed` (0: over all),
// from b (in-out): scoring steps I_ff^-1 U_f on the free coordinates (the
// Newton steps of the plain objective); for the penalised objective, once
// these shrink by less than a factor 5 a step, Newton steps with its
// Hessian (differenced from the exact modified score). Each step is first
// shortened so that no row's x_k'b changes by more than 20, then halved up
// to 30 times until the objective does not fall (by more than 1e-9 of its
// size: rounding near the maximum). It has converged when no free
// coordinate's step is kMaximumStep of its standard deviation sqrt(diag
// I_ff^-1) (the Newton step, or a scoring step that shrank by half at
// least from the one before), or, with rise > 0, when a full step rose by
// less than rise (1 + |value|) or the next step foretells a rise (U_f'step
// / 2) below that (rise = 0: never; a profile far out in a separated
// direction creeps towards its supremum), within max_steps; a step that no
// halving makes acceptable ends it unconverged.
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

// The points c either side of b_top[j] where 2 (top - prof(c)) = drop
// first, on the way out from b_top[j], prof(c) the maximum with b_j = c,
// for every coefficient j: lower[j] and upper[j] (1..p), NaN when not
// found, with the reason in (*why)[2 j] and (*why)[2 j + 1] (why may be
// null; "" for a limit found). Each is first solved directly: Newton's
// method on the score of the other coordinates and the level together
// (one evaluation a step, the evaluations of all the limits sharing their
// passes over the rows), from where the quadratic approximation reaches
// the drop. A limit solved so is certified: the profile's maximum there is
// certified (the free coordinates' score vanishes, their information is
// positive definite) and reaches the level; for the penalised objective,
// whose profile need not fall monotonically, the objective on the straight
// path from b_top to that maximiser (no more than the profile there) stays
// below the level, changing by at most 2 in 2 (top - prof) from point to
// point: first at 0.6 and 0.9 of the way, for all limits together, where
// that fails in steps of about 1 (the profile maximised at a point past
// the level, a crossing certified there searched between it and the point
// before). Otherwise, or when that fails or takes over 30 steps,
// the profile is walked outwards from b_top[j] in such steps, each point
// maximised, up to the first point past the level, and regula falsi
// (Illinois) closes in to 1e-10 (1 + |c|). +-inf (side) when the profile
// levels off below drop (a change under 1e-7 over a step twice as long as
// the one before). top: the objective at b_top (1..p); cov: I^-1 at b_top,
// as likelihood_covariance gives it (se = sqrt(cov_jj)).
void likelihood_limits(const LikelihoodModel& model, const std::vector<double>& b_top, double top,
                       const std::vector<double>& cov, double drop, double* lower, double* upper,
                       std::vector<std::string>* why = nullptr);

// I^-1 from a point's information, element (i, j) at i * (p + 1) + j,
// 1 <= i, j <= p; false when I is not positive definite.
bool likelihood_covariance(const LikelihoodPoint& point, int p, std::vector<double>* cov);

// A profile's maximisation also ends when the objective rises by less than
// this share of its size: its value is what counts, and a profile far out in
// a separated direction creeps towards its supremum without converging.
constexpr double kProfileRise = 1e-13;

// A maximisation has converged when no coordinate's step is this share of
// its standard deviation.
constexpr double kMaximumStep = 1e-8;

// The 95% point of chi-square with one degree of freedom.
constexpr double kChiSquare95 = 3.8414588206941236;

#endif  // DRIVER_LIKELIHOOD_H
