// Special functions and sorting: the gamma family, the error functions, the
// regularised incomplete beta function, and in-place quicksorts.
//
// All arguments and results are doubles. Invalid arguments stop the program
// through RUNTIME_ERROR (arrays/arrays.h) with the messages given below;
// other arguments outside a function's domain give a result (NaN or an
// infinity) instead of a stop.
//
// Non-finite arguments: the plain limits P(a, +inf) = 1, P(+inf, x) = 0,
// erf(+-inf) = +-1, erfc(-inf) = 2 and ln Gamma(+inf) = +inf are returned.
// A NaN gives NaN from the functions that answer out-of-domain arguments
// with a value (GAMMALN, GAMMA, BETA, ERF, ERFC, ERF_RAT, ERFC_RAT, BETAINC's
// a and b) and stops the functions that stop on invalid arguments (FACTRL,
// FACTLN, BINCOEF, GAMMINC, ERFINV, BETAINC's x). Other infinities flow on
// by IEEE rules (BETA(+inf, w) is NaN) or end in a stop of the evaluator
// that cannot converge on them (BETAINC with an infinite shape).
// Every iteration has a fixed limit, so no argument makes a function hang.
//
// Not reentrant: FACTRL and FACTLN fill tables kept at file level, and
// ERF_RAT, ERFC_RAT and ERF_RAT_EVAL work in file-level storage.
#ifndef SPECIAL_SPECIAL_H
#define SPECIAL_SPECIAL_H

#include "arrays/arrays.h"

// ---------------------------------------------------------------- gamma

// GAMMALN - ln Gamma(x).
//   x (in): x > 0; +inf gives +inf. x <= 0 or NaN gives NaN (no stop).
// Method: Lanczos approximation, g = 7, nine coefficients, the smallest
// terms summed first.
double GAMMALN(double x);

// GAMMA - Gamma(x) = exp(GAMMALN(x)) for x > 0; NaN for x <= 0 or NaN.
// Overflows to +inf from x of about 171.6 on.
double GAMMA(double x);

// FACTRL - n!.
//   n (in): n >= 0. For n <= 32 the result is j! with j = n truncated
//   toward zero, taken from a table of factorials that is multiplied out up
//   to j on the first call that needs it (entries 0..4 are there from the
//   start). For n > 32 it is Gamma(n + 1) computed from n itself, not
//   truncated (so FACTRL(32.5) = Gamma(33.5)); n >= 171 gives +inf.
// Stop: "Error in FACTRL: Negative factorial" for n < 0 or NaN.
// Not reentrant (the factorial table).
double FACTRL(double n);

// FACTLN - ln(j!), j = n truncated toward zero.
//   n (in): j >= 0 (so -0.5 gives ln 0! = 0). ln(j!) for j = 2..100 is
//   computed once and cached; larger j are computed on each call.
// Stop: "Error in FACTLN: Negative factorial" for j < 0 or n NaN.
// Not reentrant (the cache).
double FACTLN(double n);

// BINCOEF - the binomial coefficient C(n, k) = n! / (k! (n - k)!), rounded
// to the nearest whole number: floor(0.5 + exp(FACTLN(n) - FACTLN(k) -
// FACTLN(n - k))). Arguments are truncated by FACTLN.
// Stop: "Error in FACTLN: Negative factorial" when n - k, k or n truncates
// to a negative number (or is NaN).
double BINCOEF(double n, double k);

// BETA - B(z, w) = Gamma(z) Gamma(w) / Gamma(z + w)
//        = exp(GAMMALN(z) + GAMMALN(w) - GAMMALN(z + w)).
//   z, w (in): z > 0 and w > 0; otherwise (NaN included) NaN.
double BETA(double z, double w);

// GAMMINC - P(a, x) = gamma(a, x) / Gamma(a), the regularised lower
// incomplete gamma function.
//   x (in, first): the upper limit, x >= 0; x = +inf gives 1.
//   a (in, second): the shape, a > 0; a = +inf with finite x gives 0.
// Method: the series (gser) for x < a + 1, otherwise 1 minus the continued
// fraction (gcf).
// Stops: "Error in GAMMINC; Invalid arguments" for x < 0, a <= 0, either
// NaN, or both infinite; and the stops of gser and gcf.
double GAMMINC(double x, double a);

// gser - P(a, x) by its series
//   P(a, x) = e^-x x^a / Gamma(a) * sum_{n>=0} x^n / (a (a+1) ... (a+n)),
// summed until a term falls below 3e-12 of the sum, at most 300 terms.
//   gamser (out): P(a, x); 0 for x = 0.
//   a (in): shape; x (in): upper limit.
//   gln (out): ln Gamma(a), always set first.
// Stops: "x less than 0 in routine gser" for x < 0; "a too large, ITMAX too
// small in routine gser" when 300 terms do not converge (also for an
// infinite or NaN a or x, which GAMMINC keeps away from it).
void gser(double* gamser, double a, double x, double* gln);

// gcf - Q(a, x) = 1 - P(a, x) by its continued fraction
//   Q(a, x) = e^-x x^a / Gamma(a) * 1/(x+1-a- 1(1-a)/(x+3-a- 2(2-a)/(x+5-a- ...))),
// evaluated by the modified Lentz method until a step changes the value by
// less than 3e-12 relative, at most 300 steps.
//   gammcf (out): Q(a, x). a (in): shape; x (in): upper limit.
//   gln (out): ln Gamma(a).
// Stop: "a too large, ITMAX too small in gcf" when 300 steps do not converge
// (also for an infinite or NaN a or x, which GAMMINC keeps away from it).
void gcf(double* gammcf, double a, double x, double* gln);

// ------------------------------------------------------- error functions

// ERF - erf(x) = 2/sqrt(pi) int_0^x e^(-t^2) dt = sign(x) P(1/2, x^2).
//   x (in): any double; erf(+-inf) = +-1, erf(NaN) = NaN.
// Method: GAMMINC(x^2, 0.5). Accurate to about 1e-11 relative; for |x|
// below about 1e-154, x^2 underflows and the result loses accuracy.
// Stops: those of gser and gcf (not reached for finite x).
double ERF(double x);

// ERFC - erfc(x) = 1 - erf(x), computed as 1 - ERF(x) (so with the absolute,
// not relative, accuracy of ERF). erfc(+inf) = 0, erfc(-inf) = 2, NaN gives
// NaN.
double ERFC(double x);

// ERFINV - the x with erf(x) = y.
//   y (in): -1 < y < 1; y = -1 gives -inf, y = 1 gives +inf, |y| > 1
//   (infinities included) gives NaN.
// Method: a rational first guess (central region |y| <= 0.7, tails beyond),
// refined by two Newton steps on ERF.
// Stop: "Error in ERFINV: Non-finite input" for y NaN.
double ERFINV(double y);

// ERF_RAT - erf(x) by rational Chebyshev approximations on the three
// intervals |x| <= 0.46875, 0.46875 < |x| <= 4 and |x| > 4 (Cody's
// coefficient sets); erf(x) = +-1 exactly for |x| >= 9.269. Relative accuracy
// about 1e-15. NaN gives NaN. Not reentrant.
double ERF_RAT(double x);

// ERFC_RAT - erfc(x) by the same approximations; erfc(x) = 0 exactly for
// x >= 9.269 and 2 for x <= -9.269; erfc(x) = 2 - erfc(-x) for x < 0.
// NaN gives NaN. Not reentrant.
double ERFC_RAT(double x);

// ERF_RAT_EVAL - the shared evaluator of ERF_RAT and ERFC_RAT.
//   arg (in): the argument X.
//   result (out): erf(X) when *selector is 0, erfc(X) for any other value.
//   selector (in): 0 for erf, otherwise erfc.
// Returns 0. Works in file-level storage: not reentrant.
int ERF_RAT_EVAL(double* arg, double* result, int* selector);

// ------------------------------------------------------ incomplete beta

// BETAINC - I_x(a, b) = B_x(a, b) / B(a, b), the regularised incomplete beta
// function, B_x(a, b) = int_0^x t^(a-1) (1-t)^(b-1) dt.
//   x (in, first): 0 <= x <= 1.
//   a, b (in): a > 0, b > 0; they are not tested: non-positive values give
//   NaN through GAMMALN, NaN gives NaN, and an infinite value ends in the
//   stop of betacf.
// Method: the continued fraction betacf for x < (a + 1)/(a + b + 2),
// otherwise 1 - I_(1-x)(b, a) by the same fraction.
// Stops: "Error in BETAINC: Bad x" for x < 0, x > 1 or NaN; the stop of
// betacf.
double BETAINC(double x, double a, double b);

// betacf - the continued fraction of I_x(a, b):
//   I_x(a, b) = x^a (1-x)^b / (a B(a, b)) * 1/(1+ d1/(1+ d2/(1+ ...))),
//   d(2m+1) = -(a+m)(a+b+m) x / ((a+2m)(a+2m+1)),
//   d(2m)   = m (b-m) x / ((a+2m-1)(a+2m)),
// evaluated by the modified Lentz method until a double step changes the
// value by less than 3e-12 relative, at most 300 double steps.
//   x (in, first), a, b (in). Returns the value of the fraction.
// Stop: "a or b too big, or MAXIT too small in betacf" when 300 steps do not
// converge.
double betacf(double x, double a, double b);

// --------------------------------------------------------------- sorting

// sort - sorts arr[1..n] into ascending order, in place.
//   arr (in-out): elements 1..n. n (in): the count; n = 0 does nothing.
// Method: non-recursive quicksort, median-of-three pivot, straight
// insertion for ranges of at most 7 elements, a 50-entry stack of pending
// ranges (the longer part is pushed, the shorter sorted first). Not stable.
// Stop: "NSTACK too small in sort." when more than 25 ranges wait (only for
// n of about 2^28 or more); the allocator's stop for the stack vector.
void sort(DVector arr, unsigned n);

// sort2 - sorts arr[1..n] into ascending order and moves brr[1..n] along,
// so that brr[i] ends beside the arr value it stood beside.
//   n (in, first): the count; n = 0 does nothing.
//   arr (in-out): keys, elements 1..n. brr (in-out): companions, 1..n.
// Method and stack as sort; comparisons look at arr only. Not stable.
// Stop: "NSTACK too small in sort2."; the allocator's stop for the stack.
void sort2(unsigned n, DVector arr, DVector brr);

#endif  // SPECIAL_SPECIAL_H
