// The logit log-likelihood, plain or penalised, maximised with coefficients
// held fixed, and the points where its profile falls by a given amount
// (see likelihood.h).
//
// The passes over the rows (likelihood_pass.cpp) form every row's
// probability and log-likelihood term without rounding to 0 or 1 where it
// matters: P = 1 / (1 + exp(-eta)), 1 - P = 1 / (1 + exp(eta)),
// ln P = -ln(1 + exp(-eta)) for eta >= 0 and eta - ln(1 + exp(eta)) below,
// so that a profile far out in a separated direction keeps finite values. The information matrix is factorised by
// Cholesky (CHOLDC_FLAG); ln det I = 2 sum ln L(i, i).
#include "driver/likelihood.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "algebra/algebra.h"
#include "driver/likelihood_pass.h"
#include "driver/sums.h"

namespace {

// A p x p matrix of the toolkit, released with its owner.
struct OwnedMatrix {
    explicit OwnedMatrix(int n) : a(MATRIX(1, n, 1, n)), p(VECTOR(1, n)), n(n) {}
    ~OwnedMatrix()
    {
        FREE_VECTOR(p, 1, n);
        FREE_MATRIX(a, 1, n, 1, n);
    }
    OwnedMatrix(const OwnedMatrix&) = delete;
    OwnedMatrix& operator=(const OwnedMatrix&) = delete;
    DMatrix a;
    DVector p;  // the diagonal of the Cholesky factor
    int n;
};

// A Cholesky pivot at or below this share of its diagonal element counts as
// zero, as in the estimation (driver/estimate.cpp).
constexpr double kNegligiblePivot = 1e-10;

// Cholesky factor of the information restricted to the coordinates other
// than `fixed` (0: all), into f (n = p or p - 1); false when not safely
// positive definite.
bool factor_information(const LikelihoodPoint& point, int p, int fixed, OwnedMatrix* f)
{
    const int stride = p + 1;
    for (int i = 1, r = 1; i <= p; ++i) {
        if (i == fixed) continue;
        for (int j = 1, c = 1; j <= p; ++j) {
            if (j == fixed) continue;
            f->a[r][c++] = point.info[static_cast<std::size_t>(i) * stride + j];
        }
        ++r;
    }
    std::vector<double> diagonal(f->n + 1);
    for (int i = 1; i <= f->n; ++i) diagonal[i] = f->a[i][i];
    if (CHOLDC_FLAG(f->a, f->n, f->p) != 1) return false;
    // A pivot at or below kNegligiblePivot of its diagonal element is a
    // collinearity that rounding has left positive.
    for (int i = 1; i <= f->n; ++i)
        if (!(f->p[i] * f->p[i] > kNegligiblePivot * diagonal[i])) return false;
    return true;
}

// L^-1 of a Cholesky factor (f.a below the diagonal, f.p on it), lower
// triangular, by columns: element (i, t), i >= t, at t * (n + 1) + i.
std::vector<double> lower_inverse(const OwnedMatrix& f)
{
    const int n = f.n, stride = n + 1;
    std::vector<double> inverse(static_cast<std::size_t>(stride) * stride, 0.0);
    for (int t = 1; t <= n; ++t) {
        double* column = &inverse[static_cast<std::size_t>(t) * stride];
        for (int i = t; i <= n; ++i) {
            double sum = i == t ? 1.0 : 0.0;
            for (int r = t; r < i; ++r) sum -= f.a[i][r] * column[r];
            column[i] = sum / f.p[i];
        }
    }
    return inverse;
}

}  // namespace

namespace {

// The points bs (all of them) in one pass over the rows (two when
// penalised, but for value_only): (*points)[q]; value_only: the penalised
// score without its leverage terms.
void likelihood_at_many(const LikelihoodModel& model, const std::vector<const std::vector<double>*>& bs,
                        std::vector<LikelihoodPoint>* points, bool value_only)
{
    const int threads = sums_thread_count(), p = model.p;
    likelihood_pass_plain(threads, model, bs, points);
    if (!model.penalised) return;
    // h_k = w_k |L^-1 x_k|^2, added as h_k (1/2 - P_k) x_k to the score, at
    // the points where I is positive definite.
    std::vector<const std::vector<double>*> at;
    std::vector<std::vector<double>> inverses;
    std::vector<LikelihoodPoint*> finite;
    inverses.reserve(bs.size());
    for (std::size_t q = 0; q < bs.size(); ++q) {
        LikelihoodPoint& point = (*points)[q];
        OwnedMatrix f(p);
        if (!factor_information(point, p, 0, &f)) {
            point.value = -HUGE_VAL;
            continue;
        }
        double log_det = 0.0;
        for (int i = 1; i <= p; ++i) log_det += 2.0 * std::log(f.p[i]);
        point.value += 0.5 * log_det;
        if (value_only) continue;
        inverses.push_back(lower_inverse(f));
        at.push_back(bs[q]);
        finite.push_back(&point);
    }
    std::vector<const std::vector<double>*> inverse_of;
    for (const std::vector<double>& inverse : inverses) inverse_of.push_back(&inverse);
    if (!at.empty()) likelihood_pass_leverage(threads, model, at, inverse_of, &finite);
}

// Doubles that a shared evaluation may hold for its points: each point's
// sums in every block and its matrices (the information, L^-1, a copy of
// each) besides the weights of a stretch.
constexpr double kSharedDoubles = 4.0 * 1024 * 1024;

std::size_t points_per_pass(const LikelihoodModel& model)
{
    const double p = model.p, blocks = std::max(1, sums_block_count(model.m));
    const double per_point = (1.0 + 2.0 * p + p * (p + 1) / 2) * blocks + 4.0 * (p + 1) * (p + 1) + 4096.0;
    return static_cast<std::size_t>(std::max(1.0, std::floor(kSharedDoubles / per_point)));
}

}  // namespace

void likelihood_at_each(const LikelihoodModel& model, const std::vector<const std::vector<double>*>& bs,
                        const std::function<void(std::size_t q, LikelihoodPoint& point)>& visit, bool value_only)
{
    const std::size_t chunk = points_per_pass(model);
    for (std::size_t from = 0; from < bs.size(); from += chunk) {
        const std::vector<const std::vector<double>*> part(bs.begin() + from,
                                                           bs.begin() + std::min(bs.size(), from + chunk));
        std::vector<LikelihoodPoint> points;
        likelihood_at_many(model, part, &points, value_only);
        for (std::size_t q = 0; q < part.size(); ++q) visit(from + q, points[q]);
    }
}

void likelihood_at(const LikelihoodModel& model, const std::vector<double>& b, LikelihoodPoint* point)
{
    std::vector<LikelihoodPoint> points;
    likelihood_at_many(model, {&b}, &points, false);
    *point = std::move(points[0]);
}

bool likelihood_covariance(const LikelihoodPoint& point, int p, std::vector<double>* cov)
{
    OwnedMatrix f(p);
    if (!factor_information(point, p, 0, &f)) return false;
    // Column i of I^-1 solves I c = e_i.
    const int stride = p + 1;
    DVector e = VECTOR(1, p), c = VECTOR(1, p);
    cov->assign(static_cast<std::size_t>(stride) * stride, 0.0);
    for (int i = 1; i <= p; ++i) {
        ZERO_V(e, p);
        e[i] = 1.0;
        CHOL_SUBST(f.a, p, f.p, e, c);
        for (int r = 1; r <= p; ++r) (*cov)[static_cast<std::size_t>(r) * stride + i] = c[r];
    }
    FREE_VECTOR(c, 1, p);
    FREE_VECTOR(e, 1, p);
    return true;
}

namespace {

// The scoring step I_ff^-1 U_f on the free coordinates at a point (the
// Newton step of the plain objective), and the standard deviations
// sqrt(diag I_ff^-1) of the free coordinates in *sd (may be null; 0 at
// fixed): false when the restricted information is not positive definite.
bool newton_step(const LikelihoodPoint& at, int p, int fixed, std::vector<double>* step, std::vector<double>* sd = nullptr)
{
    const int n = fixed == 0 ? p : p - 1;
    step->assign(p + 1, 0.0);
    if (sd != nullptr) sd->assign(p + 1, 0.0);
    if (n == 0) return true;
    OwnedMatrix f(n);
    if (!factor_information(at, p, fixed, &f)) return false;
    DVector u = VECTOR(1, n), s = VECTOR(1, n);
    for (int i = 1, r = 1; i <= p; ++i)
        if (i != fixed) u[r++] = at.score[i];
    CHOL_SUBST(f.a, n, f.p, u, s);
    for (int i = 1, r = 1; i <= p; ++i)
        if (i != fixed) (*step)[i] = s[r++];
    FREE_VECTOR(s, 1, n);
    FREE_VECTOR(u, 1, n);
    if (sd != nullptr) {
        // (I_ff^-1)_tt is the sum of squares of column t of L^-1.
        const std::vector<double> inverse = lower_inverse(f);
        for (int i = 1, t = 1; i <= p; ++i) {
            if (i == fixed) continue;
            double sum = 0.0;
            for (int r = t; r <= n; ++r) sum += inverse[static_cast<std::size_t>(t) * (n + 1) + r] *
                                                inverse[static_cast<std::size_t>(t) * (n + 1) + r];
            (*sd)[i] = std::sqrt(sum);
            ++t;
        }
    }
    return true;
}

// The rise of the objective that a Newton step foretells, U'step / 2.
double foretold_by(const LikelihoodPoint& at, int p, const std::vector<double>& step)
{
    double gain = 0.0;
    for (int i = 1; i <= p; ++i) gain += 0.5 * at.score[i] * step[i];
    return gain;
}

// Where the restricted information is not positive definite (far out in a
// flat region every weight P (1 - P) has underflowed), the step is the
// gradient on the free coordinates, shortened like any step.
void ascent_step(const LikelihoodPoint& at, int p, int fixed, std::vector<double>* step)
{
    step->assign(p + 1, 0.0);
    for (int i = 1; i <= p; ++i)
        if (i != fixed) (*step)[i] = at.score[i];
}

// The largest change of a row's linear predictor that one step may make at
// first: a longer Newton step (far out in a flat region, where I is tiny) is
// shortened to it before any halving; after each such step taken whole the
// next may go 4 times as far.
constexpr double kLongestStep = 20.0;

// Shorten a step whose largest change of x_k'b exceeds longest; true when
// it was shortened.
bool limit_step(const LikelihoodModel& model, double longest, std::vector<double>* step)
{
    const double largest = likelihood_pass_largest_change(sums_thread_count(), model, *step);
    if (!(largest > longest)) return false;
    for (int i = 1; i <= model.p; ++i) (*step)[i] *= longest / largest;
    return true;
}

// A fall of the objective within this share of its size is rounding: near
// the maximum the value no longer tells points apart, and the modified-score
// steps (whose I is not the Hessian of the penalised objective) still close
// in on it.
constexpr double kValueNoise = 1e-9;

// Halve the step until the objective does not fall beyond rounding (up to
// 30 times); b and
// at move to the accepted point. Returns the share of the step taken, 0
// when none was accepted.
double take_step(const LikelihoodModel& model, const std::vector<double>& step, std::vector<double>* b,
                 LikelihoodPoint* at)
{
    std::vector<double> trial(model.p + 1);
    LikelihoodPoint next;
    double share = 1.0;
    for (int halving = 0; halving <= 30; ++halving, share *= 0.5) {
        for (int i = 1; i <= model.p; ++i) trial[i] = (*b)[i] + share * step[i];
        likelihood_at(model, trial, &next);
        if (!(next.value >= at->value - kValueNoise * (1.0 + std::fabs(at->value)))) continue;
        *b = trial;
        *at = next;
        return share;
    }
    return 0.0;
}

// The Newton step of the penalised objective on the free coordinates:
// minus its Hessian H formed by forward differences of its exact gradient
// (the modified score) at b + delta_i e_i, delta_i = 1e-5 sd_i, the points
// evaluated together, symmetrised and factorised by Cholesky; step =
// (-H)^-1 U_f. False when -H is not positive definite (no maximum near) or
// a point is not finite.
bool hessian_step(const LikelihoodModel& model, const LikelihoodPoint& at, const std::vector<double>& b, int fixed,
                  const std::vector<double>& sd, std::vector<double>* step)
{
    const int p = model.p;
    std::vector<int> free;
    for (int i = 1; i <= p; ++i)
        if (i != fixed) free.push_back(i);
    const int n = static_cast<int>(free.size());
    if (n == 0) return false;
    std::vector<std::vector<double>> points(static_cast<std::size_t>(n), b);
    std::vector<const std::vector<double>*> bs;
    for (int r = 0; r < n; ++r) {
        points[r][free[r]] += 1e-5 * sd[free[r]];
        bs.push_back(&points[r]);
    }
    // minus the Hessian, column r from the point moved along free[r].
    std::vector<double> minus(static_cast<std::size_t>(n) * n);
    bool finite = true;
    likelihood_at_each(model, bs, [&](std::size_t r, LikelihoodPoint& moved) {
        if (!std::isfinite(moved.value)) finite = false;
        const double delta = points[r][free[r]] - b[free[r]];
        for (int c = 0; c < n; ++c)
            minus[static_cast<std::size_t>(c) * n + r] = -(moved.score[free[c]] - at.score[free[c]]) / delta;
    });
    if (!finite) return false;
    LikelihoodPoint hessian;  // -H as an information of the free coordinates alone
    hessian.info.assign(static_cast<std::size_t>(p + 1) * (p + 1), 0.0);
    hessian.score.assign(p + 1, 0.0);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            hessian.info[static_cast<std::size_t>(free[r]) * (p + 1) + free[c]] =
                0.5 * (minus[static_cast<std::size_t>(r) * n + c] + minus[static_cast<std::size_t>(c) * n + r]);
        hessian.score[free[r]] = at.score[free[r]];
    }
    return newton_step(hessian, p, fixed, step);
}

// Steps whose size (in standard deviations) shrinks by less than this
// factor from one to the next close in too slowly: the penalised
// maximisation then takes Newton steps with the differenced Hessian.
constexpr double kSlowShrink = 0.2;

}  // namespace

bool likelihood_maximise_from(const LikelihoodModel& model, int fixed, int max_steps, double rise,
                              std::vector<double>* b, LikelihoodPoint* at, int* steps)
{
    std::vector<double> step, sd, newton;
    bool converged = false, hessian = false;
    double longest = kLongestStep;  // the largest change of x_k'b a step may make
    double before_size = 0.0, shrink = 0.0;  // the size of the last scoring step, its ratio to the one before
    int made = 0;
    while (!converged && made < max_steps) {
        const bool scoring = newton_step(*at, model.p, fixed, &step, &sd);
        if (!scoring) ascent_step(*at, model.p, fixed, &step);
        bool exact = !model.penalised;  // the step is the Newton step of the objective
        if (scoring && model.penalised && hessian && hessian_step(model, *at, *b, fixed, sd, &newton)) {
            step = newton;
            exact = true;
        }
        double size = 0.0;  // of the full step, in standard deviations
        if (scoring)
            for (int i = 1; i <= model.p; ++i)
                if (i != fixed) size = std::fmax(size, std::fabs(step[i]) / sd[i]);
        // Converged: no coordinate would move by kMaximumStep of its
        // standard deviation (a scoring step of the penalised objective
        // foretells the distance to the maximum when its steps shrink fast).
        if (scoring && size < kMaximumStep && (exact || (made >= 1 && shrink <= 0.5))) {
            converged = true;
            break;
        }
        const double gain = foretold_by(*at, model.p, step);
        if (scoring && rise > 0.0 && gain < rise * (1.0 + std::fabs(at->value))) {
            converged = true;  // the step would not rise by enough to count
            break;
        }
        const bool shortened = limit_step(model, longest, &step);
        const double before = at->value;
        const double share = take_step(model, step, b, at);
        // A shortened step taken whole lets the next go 4 times as far: a
        // regressor of large values would otherwise crawl.
        longest = shortened && share == 1.0 ? 4.0 * longest : kLongestStep;
        ++made;
        if (share == 0.0) break;  // no point along the step is as high
        if (scoring && !exact) {
            shrink = before_size > 0.0 ? size / before_size : 0.0;
            before_size = size;
            if (model.penalised && made >= 2 && shrink > kSlowShrink) hessian = true;
        }
        converged = rise > 0.0 && share == 1.0 && at->value - before < rise * (1.0 + std::fabs(at->value));
    }
    if (steps != nullptr) *steps = made;
    return converged;
}

bool likelihood_maximise(const LikelihoodModel& model, int fixed, int max_steps, double rise, std::vector<double>* b,
                         double* value, int* steps)
{
    LikelihoodPoint at;
    likelihood_at(model, *b, &at);
    const bool converged = likelihood_maximise_from(model, fixed, max_steps, rise, b, &at, steps);
    *value = at.value;
    return converged;
}

bool likelihood_newton_point(const LikelihoodPoint& at, int p, int fixed, const std::vector<double>& b,
                             std::vector<double>* next)
{
    std::vector<double> step;
    if (!newton_step(at, p, fixed, &step)) return false;
    *next = b;
    for (int i = 1; i <= p; ++i) (*next)[i] += step[i];
    return true;
}

double likelihood_foretold_rise(const LikelihoodPoint& at, int p, int fixed)
{
    std::vector<double> step;
    if (!newton_step(at, p, fixed, &step)) return HUGE_VAL;
    return foretold_by(at, p, step);
}

namespace {

// Steps of a profile's maximisation at most.
constexpr int kProfileSteps = 200;

// One evaluated point of a profile: distance t from the top, f = 2 (top -
// prof) - drop, the maximiser b, the slope of 2 (top - prof) there (-2
// side U_j at the maximiser: the free coordinates' score is 0) and whether
// the maximum is certified: the maximisation converged (the free
// coordinates' score is 0 to kMaximumStep of their standard deviations) and
// the restricted information is positive definite there. An uncertified
// point's value is still the objective at a point with b_j = c, so no more
// than the profile: its f is at least the profile's (f < 0 proves the
// profile below the level there).
struct ProfileEnd {
    double t, f;
    std::vector<double> b;
    double slope = 0.0;
    bool certified = false;
};

struct ProfileSearch {
    const LikelihoodModel& model;
    int j, side;
    const std::vector<double>& b_top;
    double top, drop;

    double c(double t) const { return b_top[j] + side * t; }

    // The profile at distance t, maximised from the free coordinates of
    // start (maximise false: only the objective at start).
    ProfileEnd at(double t, const std::vector<double>& start, bool maximise = true) const
    {
        ProfileEnd end{t, 0.0, start};
        end.b[j] = c(t);
        LikelihoodPoint point;
        likelihood_at(model, end.b, &point);
        bool converged = false;
        if (maximise) converged = likelihood_maximise_from(model, j, kProfileSteps, kProfileRise, &end.b, &point, nullptr);
        std::vector<double> step;
        // The plain objective is concave: where its ascent has converged it
        // is at its maximum (a supremum, where a separation lets the others
        // run off and their information vanishes).
        end.certified = converged && std::isfinite(point.value) &&
                        (!model.penalised || newton_step(point, model.p, j, &step));
        end.f = 2.0 * (top - point.value) - drop;
        end.slope = std::isfinite(point.value) ? -2.0 * side * point.score[j] : 0.0;
        return end;
    }
};

// How far a limit's search got.
struct LimitFound {
    double limit = NAN;
    std::string why;  // when not found
};

// Not found at c: its maximum could not be certified.
LimitFound uncertified(const ProfileSearch& search, double t)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "the maximum of the profile at %.6g could not be certified (its score does not vanish or its"
                  " information is not positive definite there)",
                  search.c(t));
    return LimitFound{NAN, text};
}

// The first crossing between low (f < 0) and high (f >= 0, certified):
// regula falsi (Illinois) that halves the value kept at an end that stays
// twice in a row, to 1e-10 (1 + |c|); every point with f >= 0 certified.
LimitFound limit_root(const ProfileSearch& search, ProfileEnd low, ProfileEnd high)
{
    int last = 0;  // +1: the high end moved last, -1: the low end
    const double scale = 1.0 + std::fabs(search.b_top[search.j]);
    for (int round = 0; round < 200 && high.t - low.t > 1e-10 * (scale + high.t); ++round) {
        double t = (low.t * high.f - high.t * low.f) / (high.f - low.f);
        if (!(t > low.t && t < high.t)) t = 0.5 * (low.t + high.t);
        std::vector<double> start = low.b;
        const double share = (t - low.t) / (high.t - low.t);
        for (std::size_t i = 1; i < start.size(); ++i) start[i] += share * (high.b[i] - low.b[i]);
        ProfileEnd mid = search.at(t, start);
        if (mid.f >= 0.0 && !mid.certified) return uncertified(search, t);
        if (mid.f >= 0.0) {
            const double kept = low.f;
            high = std::move(mid);
            if (last == 1) low.f = 0.5 * kept;
            last = 1;
        } else {
            const double kept = high.f;
            low = std::move(mid);
            if (last == -1) high.f = 0.5 * kept;
            last = -1;
        }
    }
    return LimitFound{search.c(0.5 * (low.t + high.t)), {}};
}

// The largest rise of 2 (top - prof) that a step of the walk along a
// profile is meant to make, and twice that, the largest it may make: a
// crossing of the level and back within a step would need a bump of the
// profile that the points either side do not show.
constexpr double kWalkRise = 1.0;

// Points of a walk at most.
constexpr int kWalkPoints = 400;

// The next step of a walk from a point of slope s after a step of `last`
// (0: the first): where the quadratic of that slope and curvature kappa
// rises by kWalkRise, the first at most se, the others at most twice the
// one before, all at least se / 64.
double walk_step(double s, double kappa, double se, double last)
{
    double step = HUGE_VAL;
    if (kappa > 0.0) step = (-s + std::sqrt(s * s + 2.0 * kappa * kWalkRise)) / kappa;
    else if (s > 0.0) step = kWalkRise / s;
    if (!(step > se / 64.0)) step = se / 64.0;
    return std::fmin(step, last > 0.0 ? 2.0 * last : se);
}

// The walk along the profile from the top outwards (Venzon and Moolgavkar
// aside): points in steps of walk_step, each a maximised profile point
// started where the last two maximisers extrapolate to (exact where the
// profile runs along a separating direction), until the first with f >= 0
// (certified), then limit_root. A step whose f changes by more than
// 2 kWalkRise is halved (up to 20 times). +-inf (side) when the profile
// levels off below the level: f changes by less than 1e-7 over a step
// twice as long as the one before, or over 60 doublings.
LimitFound limit_walk(const ProfileSearch& search, double se)
{
    ProfileEnd low{0.0, -search.drop, search.b_top, 0.0, true};
    ProfileEnd before = low;
    double last = 0.0, kappa = 2.0 / (se * se);  // the curvature of 2 (top - prof), from the slopes
    for (int point = 0; point < kWalkPoints; ++point) {
        double step = walk_step(low.slope, kappa, se, last);
        ProfileEnd high;
        for (int halving = 0; halving <= 20; ++halving, step *= 0.5) {
            std::vector<double> start = low.b;
            if (low.t > before.t)
                for (std::size_t i = 1; i < start.size(); ++i)
                    start[i] += step / (low.t - before.t) * (low.b[i] - before.b[i]);
            high = search.at(low.t + step, start);
            if (std::fabs(high.f - low.f) <= 2.0 * kWalkRise) break;
        }
        if (high.f >= 0.0) {
            if (!high.certified) return uncertified(search, high.t);
            return limit_root(search, low, high);
        }
        const bool doubled = last > 0.0 && step >= 1.999 * last;
        if ((doubled && std::fabs(high.f - low.f) < 1e-7) || high.t > se * 1e18)
            return LimitFound{search.side * HUGE_VAL, {}};
        kappa = std::fmax(0.0, (high.slope - low.slope) / step);
        before = low;
        low = high;
        last = step;
    }
    return LimitFound{NAN, "the walk along the profile did not reach the level in " + std::to_string(kWalkPoints) +
                               " steps"};
}

// A limit found directly, at distance t with maximiser b, certified: the
// maximum there is certified and its f is 0 to 1e-6; where the profile
// need not fall monotonically (penalised), the walk from the top to t, on
// the straight path from b_top to b (the objective alone at each point,
// no more than the profile there, in steps of walk_step), stays below the
// level, each point with f >= 0 maximised (a crossing certified there is
// searched between it and the point before). The profile of the plain
// log-likelihood is concave (the maximum over some coordinates of a
// concave function): from its maximum it falls monotonically, so its only
// crossing on a side is the first.
LimitFound limit_certify(const ProfileSearch& search, double se, double t, const std::vector<double>& b)
{
    const ProfileEnd end = search.at(t, b);
    if (!end.certified || !(std::fabs(end.f) <= 1e-6)) return limit_walk(search, se);
    if (!search.model.penalised) return LimitFound{search.c(t), {}};
    ProfileEnd low{0.0, -search.drop, search.b_top, 0.0, true};
    double last = 0.0, slope = 0.0;  // the slope of the last step
    for (int point = 0; point < kWalkPoints; ++point) {
        double step = walk_step(slope, 2.0 / (se * se), se, last);
        if (low.t + step >= t * (1.0 - 1e-9)) return LimitFound{search.c(t), {}};
        ProfileEnd high;
        for (int halving = 0; halving <= 20; ++halving, step *= 0.5) {
            std::vector<double> start = search.b_top;
            for (std::size_t i = 1; i < start.size(); ++i) start[i] += (low.t + step) / t * (b[i] - search.b_top[i]);
            high = search.at(low.t + step, start, false);
            if (std::fabs(high.f - low.f) <= 2.0 * kWalkRise) break;
        }
        if (high.f >= 0.0) {
            high = search.at(high.t, high.b);
            if (high.f >= 0.0) {
                if (!high.certified) return uncertified(search, high.t);
                return limit_root(search, low, high);
            }
        }
        slope = (high.f - low.f) / step;
        low = high;
        last = step;
    }
    return limit_walk(search, se);
}

// Newton steps of the direct solution of a limit at most: a limit that
// takes more (a profile far from quadratic, or one that runs along a
// separating direction) is searched along its profile instead.
constexpr int kDirectSteps = 30;

// The step of the direct solution at a point: U_f + I_ff d_f + I_fj d_j = 0
// on the free coordinates (I for minus the Hessian) and gap + U'd = 0 on
// the height gap of the objective above the level sought. False when I_ff
// is not positive definite or the profile does not fall outwards there.
bool direct_step(const LikelihoodPoint& at, int p, int j, int side, double gap, std::vector<double>* step)
{
    const int n = p - 1, stride = p + 1;
    OwnedMatrix f(n > 0 ? n : 1);
    if (n > 0 && !factor_information(at, p, j, &f)) return false;
    // a = I_ff^-1 U_f, v = I_ff^-1 I_fj: d_f = a - v d_j.
    std::vector<double> a(p + 1, 0.0), v(p + 1, 0.0);
    if (n > 0) {
        DVector u = VECTOR(1, n), w = VECTOR(1, n), x = VECTOR(1, n), y = VECTOR(1, n);
        for (int i = 1, r = 1; i <= p; ++i)
            if (i != j) {
                u[r] = at.score[i];
                w[r++] = at.info[static_cast<std::size_t>(i) * stride + j];
            }
        CHOL_SUBST(f.a, n, f.p, u, x);
        CHOL_SUBST(f.a, n, f.p, w, y);
        for (int i = 1, r = 1; i <= p; ++i)
            if (i != j) {
                a[i] = x[r];
                v[i] = y[r++];
            }
        FREE_VECTOR(y, 1, n);
        FREE_VECTOR(x, 1, n);
        FREE_VECTOR(w, 1, n);
        FREE_VECTOR(u, 1, n);
    }
    double slope = at.score[j], rise = 0.0;  // the profile's slope; U_f'a
    for (int i = 1; i <= p; ++i) {
        slope -= at.score[i] * v[i];
        rise += at.score[i] * a[i];
    }
    if (!(side * slope < 0.0)) return false;
    step->assign(p + 1, 0.0);
    (*step)[j] = -(gap + rise) / slope;
    for (int i = 1; i <= p; ++i)
        if (i != j) (*step)[i] = a[i] - v[i] * (*step)[j];
    return true;
}

// A limit solved directly is taken when the last move of every coordinate
// is below kDirectClose (1 + |b_i|), or the moves still to come, as the last
// two foretell them, are below kDirectFore (1 + |b_i|): with a ratio
// q = last / before < 1/2, last q / (1 - q), which linear convergence
// reaches and the faster convergence of these steps (the information is the
// Hessian, or near it) beats by far. With the start the quadratic
// approximation gives, two passes over the rows usually suffice.
constexpr double kDirectClose = 1e-10;
constexpr double kDirectFore = 1e-9;

// The limit of coefficient j on side solved directly (Venzon and
// Moolgavkar): Newton's method on U_f(b) = 0 and 2 (top - value(b)) = drop
// together, each step one evaluation at b, from where the quadratic
// approximation at the top reaches the drop, b_top + side sqrt(drop / C_jj)
// C_.j (C = I^-1 at b_top). Converged when no coordinate moves by 1e-10
// (1 + |b_i|). Several limits advance together, their evaluations sharing
// the passes over the rows.
struct DirectLimit {
    int j, side;
    std::vector<double> b;
    double before = 0.0;  // the largest move of the step before
    int made = 0;         // steps made
    int state = 0;        // 0: going on, 1: solved (limit), -1: failed
    double limit = 0.0;
};

void direct_start(const LikelihoodModel& model, const std::vector<double>& b_top, const std::vector<double>& cov,
                  double drop, DirectLimit* d)
{
    const int p = model.p, stride = p + 1, j = d->j;
    const double reach = d->side * std::sqrt(drop / cov[static_cast<std::size_t>(j) * stride + j]);
    d->b = b_top;
    for (int i = 1; i <= p; ++i) d->b[i] += reach * cov[static_cast<std::size_t>(i) * stride + j];
}

// One step of a direct solution from the point at its b.
void direct_advance(const LikelihoodModel& model, const LikelihoodPoint& at, const std::vector<double>& b_top,
                    double top, double drop, DirectLimit* d)
{
    const int p = model.p;
    std::vector<double> step;
    if (!std::isfinite(at.value) || !direct_step(at, p, d->j, d->side, at.value - (top - 0.5 * drop), &step)) {
        d->state = -1;
        return;
    }
    double largest = 0.0;
    for (int i = 1; i <= p; ++i) {
        d->b[i] += step[i];
        largest = std::fmax(largest, std::fabs(step[i]) / (1.0 + std::fabs(d->b[i])));
    }
    if (largest < kDirectClose || (d->made > 0 && largest < 0.5 * d->before &&
                                   largest * largest / (d->before - largest) < kDirectFore)) {
        d->limit = d->b[d->j];
        d->state = d->side * (d->b[d->j] - b_top[d->j]) > 0.0 ? 1 : -1;
        return;
    }
    d->before = largest;
    if (++d->made >= kDirectSteps) d->state = -1;
}

// The limits of the direct solutions, advanced together until each is
// solved or has failed.
void limits_direct(const LikelihoodModel& model, const std::vector<double>& b_top, double top,
                   const std::vector<double>& cov, double drop, std::vector<DirectLimit>* limits)
{
    for (DirectLimit& d : *limits) direct_start(model, b_top, cov, drop, &d);
    for (;;) {
        std::vector<DirectLimit*> going;
        std::vector<const std::vector<double>*> bs;
        for (DirectLimit& d : *limits)
            if (d.state == 0) {
                going.push_back(&d);
                bs.push_back(&d.b);
            }
        if (going.empty()) return;
        likelihood_at_each(model, bs, [&](std::size_t q, LikelihoodPoint& point) {
            direct_advance(model, point, b_top, top, drop, going[q]);
        });
    }
}

}  // namespace

namespace {

// Where the straight path from b_top to a limit's maximiser is checked at
// once: shares of the way at which the quadratic 2 (top - prof) = drop s^2
// rises by about 1.4, 1.7 and 0.7 from point to point (at most 2 kWalkRise).
constexpr double kPathShares[] = {0.6, 0.9};

// The limits solved directly certified together, their evaluations sharing
// the passes over the rows: at each maximiser, the maximum is certified
// when the restricted information is positive definite and the Newton step
// there is below kMaximumStep of every free coordinate's standard deviation
// (plain) or foretells a rise below kProfileRise (1 + |value|) (penalised),
// and f is 0 to 1e-6; for the penalised objective, then the points of the
// path at kPathShares, each with f < 0 and f changing by at most 2 kWalkRise
// from point to point (from -drop at the top to 0 at the limit). done[i]
// (out): limits[i] is certified so; the others are left to limit_certify.
void limits_certify_together(const LikelihoodModel& model, const std::vector<double>& b_top, double top,
                             double drop, const std::vector<DirectLimit>& limits, std::vector<char>* done)
{
    const int p = model.p;
    done->assign(limits.size(), 0);
    std::vector<const std::vector<double>*> bs;
    std::vector<std::size_t> of;
    for (std::size_t i = 0; i < limits.size(); ++i)
        if (limits[i].state == 1) {
            bs.push_back(&limits[i].b);
            of.push_back(i);
        }
    likelihood_at_each(model, bs, [&](std::size_t q, LikelihoodPoint& at) {
        const DirectLimit& d = limits[of[q]];
        std::vector<double> step, sd;
        if (!std::isfinite(at.value) || !newton_step(at, p, d.j, &step, &sd)) return;
        const double f = 2.0 * (top - at.value) - drop;
        if (!(std::fabs(f) <= 1e-6)) return;
        double size = 0.0;
        for (int i = 1; i <= p; ++i)
            if (i != d.j) size = std::fmax(size, std::fabs(step[i]) / sd[i]);
        const bool maximum = model.penalised ? foretold_by(at, p, step) < kProfileRise * (1.0 + std::fabs(at.value))
                                             : size < kMaximumStep;
        (*done)[of[q]] = maximum ? 1 : 0;
    });
    if (!model.penalised) return;
    // The paths of the limits certified so far.
    std::vector<std::vector<double>> path;
    std::vector<std::size_t> path_of;
    for (std::size_t i = 0; i < limits.size(); ++i) {
        if (!(*done)[i]) continue;
        for (double share : kPathShares) {
            path.push_back(b_top);
            for (int k = 1; k <= p; ++k) path.back()[k] += share * (limits[i].b[k] - b_top[k]);
            path_of.push_back(i);
        }
    }
    bs.clear();
    for (const std::vector<double>& b : path) bs.push_back(&b);
    std::vector<double> f(path.size());
    likelihood_at_each(
        model, bs, [&](std::size_t q, LikelihoodPoint& at) { f[q] = 2.0 * (top - at.value) - drop; }, true);
    constexpr std::size_t shares = sizeof kPathShares / sizeof kPathShares[0];
    for (std::size_t q = 0; q < path.size(); q += shares) {
        double before = -drop;
        bool below = true;
        for (std::size_t k = 0; k <= shares; ++k) {
            const double now = k < shares ? f[q + k] : 0.0;
            below = below && (k == shares || now < 0.0) && std::fabs(now - before) <= 2.0 * kWalkRise;
            before = now;
        }
        if (!below) (*done)[path_of[q]] = 0;
    }
}

}  // namespace

void likelihood_limits(const LikelihoodModel& model, const std::vector<double>& b_top, double top,
                       const std::vector<double>& cov, double drop, double* lower, double* upper,
                       std::vector<std::string>* why)
{
    std::vector<DirectLimit> limits;
    for (int j = 1; j <= model.p; ++j)
        for (int side : {-1, +1}) {
            limits.emplace_back();
            limits.back().j = j;
            limits.back().side = side;
        }
    limits_direct(model, b_top, top, cov, drop, &limits);
    std::vector<char> done;
    limits_certify_together(model, b_top, top, drop, limits, &done);
    if (why != nullptr) why->assign(2 * (static_cast<std::size_t>(model.p) + 1), std::string());
    for (std::size_t i = 0; i < limits.size(); ++i) {
        const DirectLimit& d = limits[i];
        const double se = std::sqrt(cov[static_cast<std::size_t>(d.j) * (model.p + 1) + d.j]);
        const ProfileSearch search{model, d.j, d.side, b_top, top, drop};
        const LimitFound found = done[i]            ? LimitFound{d.limit, {}}
                                 : d.state == 1 ? limit_certify(search, se, d.side * (d.limit - b_top[d.j]), d.b)
                                                : limit_walk(search, se);
        (d.side < 0 ? lower : upper)[d.j] = found.limit;
        if (why != nullptr) (*why)[2 * static_cast<std::size_t>(d.j) + (d.side > 0 ? 1 : 0)] = found.why;
    }
}
