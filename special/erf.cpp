// The error function family. Two independent pairs:
//   ERF, ERFC   - erf(x) = sign(x) P(1/2, x^2), through the incomplete gamma
//                 function, and erfc = 1 - erf;
//   ERF_RAT, ERFC_RAT - Cody's rational Chebyshev approximations on
//                 |x| <= 0.46875, 0.46875 < |x| <= 4 and |x| > 4, through the
//                 shared evaluator ERF_RAT_EVAL.
// ERFINV inverts erf by a rational first guess and two Newton steps on ERF.
//
// ERF_RAT, ERFC_RAT and ERF_RAT_EVAL keep their argument copies, results
// and working values in file-level storage (not reentrant); no value carries
// meaning from one call to the next.
#include "special/special.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ERFINV first guess. Central region |y| <= 0.7, z = y^2:
//   x = y (a1 + a2 z + a3 z^2 + a4 z^3) / (1 + b1 z + b2 z^2 + b3 z^3 + b4 z^4).
// Tails, z = sqrt(-ln((1 - |y|) / 2)):
//   |x| = (c1 + c2 z + c3 z^2 + c4 z^3) / (1 + d1 z + d2 z^2).
constexpr double kErfinvCentral = 0.7;
constexpr double kErfinvA[4] = {0.886226899, -1.645349621, 0.914624893, -0.140543331};
constexpr double kErfinvB[4] = {-2.118377725, 1.442710462, -0.329097515, 0.012229801};
constexpr double kErfinvC[4] = {-1.970840454, -1.624906493, 3.429567803, 1.641345311};
constexpr double kErfinvD[2] = {3.5438892, 1.6370678};
constexpr double kTwoOverSqrtPi = 1.1283791670955126;  // erf'(x) = 2/sqrt(pi) e^(-x^2)

// Cody's rational Chebyshev approximations, his published coefficient sets.
constexpr double kRatSmall = 0.46875;      // end of the erf interval
constexpr double kRatMiddle = 4.0;         // end of the first erfc interval
constexpr double kRatTiny = 4.2e-16;       // below this, x^2 is taken as 0
constexpr double kRatLarge = 9.269;        // from here on erfc is taken as 0
constexpr double kOneOverSqrtPi = 0.5641895835477563;
// erf(x) ~ x A(x^2) / B(x^2) on |x| <= 0.46875 (degree 4 over 4).
constexpr double kRatA[5] = {3.1611237438705655, 113.86415415105016, 377.485237685302,
                             3209.3775891384694, 0.18577770618460315};
constexpr double kRatB[4] = {23.601290952344122, 244.02463793444417, 1282.6165260773723,
                             2844.236833439171};
// erfc(y) ~ e^(-y^2) C(y) / D(y) on 0.46875 < y <= 4 (degree 8 over 8).
constexpr double kRatC[9] = {0.5641884969886701, 8.883149794388377,  66.11919063714163,
                             298.6351381974001,  881.952221241769,   1712.0476126340707,
                             2051.0783778260716, 1230.3393547979972, 2.1531153547440383e-08};
constexpr double kRatD[8] = {15.744926110709835, 117.6939508913125, 537.1811018620099,
                             1621.3895745666903, 3290.7992357334597, 4362.619090143247,
                             3439.3676741437216, 1230.3393548037495};
// erfc(y) ~ e^(-y^2)/y (1/sqrt(pi) - s P(s)/Q(s)), s = 1/y^2, on y > 4
// (degree 5 over 5).
constexpr double kRatP[6] = {0.30532663496123236,  0.36034489994980445,   0.12578172611122926,
                             0.016083785148742275, 0.0006587491615298378, 0.016315387137302097};
constexpr double kRatQ[5] = {2.568520192289822, 1.8729528499234604, 0.5279051029514285,
                             0.06051834131244132, 0.0023352049762686918};

// Working values of ERF_RAT_EVAL.
double rat_x, rat_y, rat_s, rat_num, rat_den;
int rat_i;
// ERF_RAT's and ERFC_RAT's own argument copies, results and selectors.
double erf_rat_arg, erf_rat_result;
int erf_rat_selector;
double erfc_rat_arg, erfc_rat_result;
int erfc_rat_selector;

}  // namespace

double ERF(double x)
{
    if (x == 0) return 0.0;
    if (x == kInf) return 1.0;
    if (x == -kInf) return -1.0;
    if (std::isnan(x)) return kNaN;
    const double p = GAMMINC(x * x, 0.5);
    return x < 0 ? -p : p;
}

double ERFC(double x)
{
    if (x == 0) return 1.0;
    if (x == kInf) return 0.0;
    return 1.0 - ERF(x);  // -inf gives 2, NaN gives NaN
}

double ERFINV(double y)
{
    if (std::isnan(y)) RUNTIME_ERROR("Error in ERFINV: Non-finite input");
    if (y == -1.0) return -kInf;
    if (y == 1.0) return kInf;
    if (std::fabs(y) > 1.0) return kNaN;

    double x;
    if (std::fabs(y) <= kErfinvCentral) {
        const double z = y * y;
        const double num = ((kErfinvA[3] * z + kErfinvA[2]) * z + kErfinvA[1]) * z + kErfinvA[0];
        const double den = (((kErfinvB[3] * z + kErfinvB[2]) * z + kErfinvB[1]) * z + kErfinvB[0]) * z + 1.0;
        x = y * num / den;
    } else {
        // The tail formula is odd in y: evaluate at |y| and restore the sign.
        const double z = std::sqrt(-std::log((1.0 - std::fabs(y)) / 2.0));
        const double num = ((kErfinvC[3] * z + kErfinvC[2]) * z + kErfinvC[1]) * z + kErfinvC[0];
        const double den = (kErfinvD[1] * z + kErfinvD[0]) * z + 1.0;
        x = y > 0 ? num / den : -num / den;
    }
    // Newton on erf(x) - y = 0; the first guess is good to about 1e-6, so
    // two steps reach the accuracy of ERF.
    for (int step = 0; step < 2; ++step) x = x - (ERF(x) - y) / (kTwoOverSqrtPi * std::exp(-(x * x)));
    return x;
}

int ERF_RAT_EVAL(double* arg, double* result, int* selector)
{
    rat_x = *arg;
    rat_y = std::fabs(rat_x);
    if (rat_y <= kRatSmall) {
        // erf directly; below kRatTiny, x^2 would not change the ratio.
        rat_s = 0.0;
        if (rat_y > kRatTiny) rat_s = rat_y * rat_y;
        rat_num = kRatA[4] * rat_s;
        rat_den = rat_s;
        for (rat_i = 0; rat_i < 3; ++rat_i) {
            rat_num = (rat_num + kRatA[rat_i]) * rat_s;
            rat_den = (rat_den + kRatB[rat_i]) * rat_s;
        }
        double r = rat_x * (rat_num + kRatA[3]) / (rat_den + kRatB[3]);
        if (*selector != 0) r = 1.0 - r;
        *result = r;
        return 0;
    }

    // r = erfc(|x|) on the two outer intervals (a NaN argument falls
    // through to the last one and gives NaN).
    double r;
    if (rat_y <= kRatMiddle) {
        rat_num = kRatC[8] * rat_y;
        rat_den = rat_y;
        for (rat_i = 0; rat_i < 7; ++rat_i) {
            rat_num = (rat_num + kRatC[rat_i]) * rat_y;
            rat_den = (rat_den + kRatD[rat_i]) * rat_y;
        }
        r = std::exp(-(rat_y * rat_y)) * (rat_num + kRatC[7]) / (rat_den + kRatD[7]);
    } else if (rat_y >= kRatLarge) {
        r = 0.0;
    } else {
        rat_s = 1.0 / (rat_y * rat_y);
        rat_num = kRatP[5] * rat_s;
        rat_den = rat_s;
        for (rat_i = 0; rat_i < 4; ++rat_i) {
            rat_num = (rat_num + kRatP[rat_i]) * rat_s;
            rat_den = (rat_den + kRatQ[rat_i]) * rat_s;
        }
        r = rat_s * (rat_num + kRatP[4]) / (rat_den + kRatQ[4]);
        r = (std::exp(-rat_y * rat_y) / rat_y) * (kOneOverSqrtPi - r);
    }

    if (*selector == 0) {
        r = (0.5 - r) + 0.5;  // erf = 1 - erfc, in two halves
        if (rat_x < 0) r = -r;
    } else if (rat_x < 0) {
        r = 2.0 - r;  // erfc(-y) = 2 - erfc(y)
    }
    *result = r;
    return 0;
}

double ERF_RAT(double x)
{
    erf_rat_selector = 0;
    erf_rat_arg = x;
    ERF_RAT_EVAL(&erf_rat_arg, &erf_rat_result, &erf_rat_selector);
    return erf_rat_result;
}

double ERFC_RAT(double x)
{
    erfc_rat_selector = 1;
    erfc_rat_arg = x;
    ERF_RAT_EVAL(&erfc_rat_arg, &erfc_rat_result, &erfc_rat_selector);
    return erfc_rat_result;
}
