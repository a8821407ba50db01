// The fit's probabilities: formed at b_new and classified once, split by
// observed class and sorted once, and read by the classification, the
// statistics section and the charts. Private to driver/; calls rows.h and numbers.h.
#ifndef DRIVER_CLASSES_H
#define DRIVER_CLASSES_H

#include <string>

#include <vector>

#include "driver/driver.h"

// fit->prob[k] = exp(x_k'b_new) for every row (as the last log-likelihood
// pass of the estimation leaves them).
void fit_exponentials(const Observations* o, Fit* fit);

// From fit->prob holding exp(x_k'b_new): replace each by P_k and fill
// counts (at P > fit->cut), brier, all_numbers, n1 and n0.
void fit_classify(const Observations* o, Fit* fit);

// CUT=BEST, after fit_classify: the cut-off is chosen at the fitted P v for
// which "P > v predicts 1" gives the largest sensitivity + specificity - 1
// (the Youden index, compared exactly as c22 n0 + c11 n1), the smallest such
// v on a tie; fit->cut becomes the shortest decimal d (fit->cut_text, the
// fewest decimal places) with v <= d < the next larger fitted P (d <= 1 when
// v is the largest), so that "P > d" classifies every row as "P > v" does
// and the printed d typed back as CUT=d gives the same table; cut_best and
// the counts are set to it. Makes the
// probabilities by class. Without rows of both choices, or with a P that is
// not a number, nothing changes (cut_best stays false).
void fit_classify_best(const Observations* o, Fit* fit);

// The probabilities prob[1..m] of the rows split by class into a new
// vector v (1..m, release with FREE_VECTOR): those of the n1 rows of choice
// 1 in v[1..n1], the others in v[n1 + 1..m], each block ascending when sort
// (a radix sort of the bit patterns, O(m)). FIT_BY_CLASS's blocks.
DVector driver_by_class(const Observations* o, const DVector prob, int n1, bool sort);

// The cut-off as the report prints it: CUT=BEST's decimal (fit->cut_text),
// otherwise "%.6g" of fit->cut.
std::string driver_cut_text(const Fit* fit);

// The 97.5% point of the standard normal, z = sqrt(2) ERFINV(0.95): the 95%
// Wald limits of a coefficient are b -+ z sd.
double driver_wald_z();

// A walk over the rows of the fit's sorted probabilities by class
// (FIT_BY_CLASS) in ascending order of P: driver_walk_next gives the next
// row's P and choice y, false when every row was visited. Equal
// probabilities of the two classes come in either order.
struct ProbabilityWalk {
    DVector ones;
    int n1;
    DVector zeros;
    int n0;
    int i1, i0;  // next unvisited index of each block
};
ProbabilityWalk driver_walk(const Fit* fit);
bool driver_walk_next(ProbabilityWalk* w, double* P, int* y);

// The distinct quantiles of the m probabilities of a walk at i / 10 (i =
// 0..10), in ascending order, formed as the type 7 rule forms them: index =
// 1 + (m - 1) prob, prob = i * 0.1; x[lo] where index is whole or x[lo] and
// x[hi] are equal, otherwise (1 - h) x[lo] + h x[hi] with h = index - lo
// (the breaks of the Hosmer-Lemeshow groups). Empty for m = 0.
std::vector<double> driver_decile_breaks(ProbabilityWalk w, int m);

// The area under the ROC curve of the sorted probabilities by class: the
// share of the n1 n0 pairs of a choice-1 and a choice-0 row in which the
// choice-1 row has the larger P, a tie counting one half; NaN when a class
// has no rows or a P is not a number. O(m).
double driver_auc(const Fit* fit);

#endif  // DRIVER_CLASSES_H
