// exp and log1p over eight rows at once, for the likelihood engine's row
// terms (likelihood_pass.cpp): exp(x) for x <= 0 and log1p(a) for a in
// [0, 1], within 1.25 units in the last place. Their series are summed by
// Estrin's scheme (pairs of terms, then pairs of pairs), whose chains of
// dependent operations are short.
//
// Each is a fixed sequence of additions, multiplications and divisions
// (rounded to nearest, never contracted) and of integer operations on the
// bits, in the lanes of a vector: the results have the same bits whatever
// the width of the CPU's vectors, the CPU or its maths library. Private to
// driver/.
#ifndef DRIVER_ROW_MATH_H
#define DRIVER_ROW_MATH_H

#include <cstring>

// Eight doubles, one row in each; LaneBits, their bits as integers (and a
// comparison's all-ones or zero); LaneWords, the same unsigned, for shifts.
typedef double Lanes __attribute__((vector_size(8 * sizeof(double))));
typedef long long LaneBits __attribute__((vector_size(8 * sizeof(long long))));
typedef unsigned long long LaneWords __attribute__((vector_size(8 * sizeof(unsigned long long))));
constexpr int kLanes = 8;

// exp(x) for x <= 0 (NaN gives NaN): x = n ln2 + r with |r| <= ln2 / 2 (ln2
// in two parts, n ln2_hi exact), exp(r) by its Taylor series to r^13 (the
// rest is below 1e-17), times 2^n in two factors so that a result below the
// normal range is rounded once. Below -1000 the result is 0, as exp's is
// from -745.2.
__attribute__((always_inline)) inline void lanes_exp_nonpositive(const Lanes& argument, Lanes* result)
{
    const Lanes lowest = Lanes{} - 1000.0;
    const Lanes x = argument < lowest ? lowest : argument;
    // x / ln2 rounded to an integer: added to 1.5 * 2^52, n lands in the
    // low bits.
    const Lanes shifter = Lanes{} + 0x1.8p52;
    const Lanes t = x * 0x1.71547652b82fep0 + shifter;
    const Lanes n = t - shifter;
    const Lanes r = (x - n * 0x1.62e42fee00000p-1) - n * 0x1.a39ef35793c76p-33;
    // exp(r) = 1 + (r + r^2 T(r)), T(r) = sum of r^k / (k + 2)! to k = 11
    // by Estrin's scheme: pairs, then pairs of pairs in r^2, r^4 and r^8,
    // short chains of dependent operations; the 1 added last.
    const Lanes r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const Lanes p0 = 1.0 / 2.0 + r * (1.0 / 6.0), p1 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const Lanes p2 = 1.0 / 720.0 + r * (1.0 / 5040.0), p3 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const Lanes p4 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0), p5 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const Lanes s0 = p0 + p1 * r2, s1 = p2 + p3 * r2, s2 = p4 + p5 * r2;
    const Lanes T = (s0 + s1 * r4) + s2 * r8;
    const Lanes e = 1.0 + (r + r2 * T);
    LaneBits bits, shift;
    std::memcpy(&bits, &t, sizeof bits);
    std::memcpy(&shift, &shifter, sizeof shift);
    const LaneBits whole = bits - shift;  // n, -1443 <= n <= 0
    const LaneBits half = whole >> 1, rest = whole - half;
    const LaneWords one_half = (LaneWords)(half + 1023) << 52, one_rest = (LaneWords)(rest + 1023) << 52;
    Lanes scale_half, scale_rest;
    std::memcpy(&scale_half, &one_half, sizeof scale_half);
    std::memcpy(&scale_rest, &one_rest, sizeof scale_rest);
    *result = (e * scale_half) * scale_rest;
}

// log1p(a) for a in [0, 1] (NaN gives NaN): 1 + a = 2^k u with u within
// [sqrt(2)/2, sqrt(2)], f = u - 1 (f = a itself when k = 0), s = f / (2 + f),
// ln(1 + f) = 2 atanh(s) = f - s (f - R) with R = sum 2 s^2i / (2i + 1) to
// i = 10 (|s| <= 0.1716: the rest is below 1e-17); when k = 1, the error of
// rounding 1 + a comes back as c / (1 + a).
__attribute__((always_inline)) inline void lanes_log1p_unit(const Lanes& a, Lanes* result)
{
    const Lanes one = Lanes{} + 1.0, zero{};
    const Lanes sum = one + a;
    const LaneBits big = a > 0x1.a827999fcef32p-2;  // sqrt(2) - 1
    const Lanes f = big ? sum * 0.5 - one : a;
    const Lanes c = big ? (a - (sum - one)) / sum : zero;
    const Lanes k = big ? one : zero;
    const Lanes s = f / (2.0 + f), z = s * s;
    // R = z (sum of 2 z^(i-1) / (2i + 1) to i = 10) by Estrin's scheme.
    const Lanes z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const Lanes q0 = 2.0 / 3.0 + z * (2.0 / 5.0), q1 = 2.0 / 7.0 + z * (2.0 / 9.0), q2 = 2.0 / 11.0 + z * (2.0 / 13.0);
    const Lanes q3 = 2.0 / 15.0 + z * (2.0 / 17.0), q4 = 2.0 / 19.0 + z * (2.0 / 21.0);
    const Lanes R = z * (((q0 + q1 * z2) + (q2 + q3 * z2) * z4) + q4 * z8);
    const Lanes log_u = f - s * (f - R);
    *result = k * 0x1.62e42fee00000p-1 + (log_u + (c + k * 0x1.a39ef35793c76p-33));
}

// The same for one value, in lane 0 (the tests' reference loops).
inline double row_exp_nonpositive(double x)
{
    const Lanes argument = Lanes{} + x;
    Lanes result;
    lanes_exp_nonpositive(argument, &result);
    return result[0];
}

inline double row_log1p_unit(double a)
{
    const Lanes argument = Lanes{} + a;
    Lanes result;
    lanes_log1p_unit(argument, &result);
    return result[0];
}

#endif  // DRIVER_ROW_MATH_H
