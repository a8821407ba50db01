// In-place quicksorts of a ranged vector: sort, and sort2, which carries a
// companion vector along. Non-recursive: median-of-three pivot, straight
// insertion for ranges of at most 7 elements, and an explicit stack of
// pending ranges in which the longer part of each partition waits while the
// shorter is sorted, so that at most log2(n) ranges wait at once.
// Index arithmetic is unsigned; every range in hand is non-empty.
#include "special/special.h"

namespace {

constexpr unsigned kSortInsertion = 7;  // ranges with ir - lo < 7 are inserted
constexpr int kSortNstack = 50;         // stack entries: two per pending range

// The quicksort of arr[1..n]; with kCompanion, every move of an arr element
// is made on brr at the same indices. overflow_message is the stop text of
// a full stack.
template <bool kCompanion>
void sort_quick(unsigned n, DVector arr, DVector brr, const char* overflow_message)
{
    // An empty vector: nothing to do, and n - 1 below would wrap around.
    if (n == 0) return;

    IVector stack = IVECTOR(1, kSortNstack);
    int top = 0;  // index of the top entry in use
    unsigned lo = 1;
    unsigned ir = n;
    const auto exchange = [arr, brr](unsigned p, unsigned q) {
        const double t = arr[p];
        arr[p] = arr[q];
        arr[q] = t;
        if constexpr (kCompanion) {
            const double u = brr[p];
            brr[p] = brr[q];
            brr[q] = u;
        }
    };

    for (;;) {
        if (ir - lo < kSortInsertion) {
            // Straight insertion of arr[lo+1..ir]. The scan may pass below lo:
            // the element before a range is never larger than any in it, so it
            // stops there, and it never passes index 1.
            for (unsigned j = lo + 1; j <= ir; ++j) {
                const double a = arr[j];
                double b = 0.0;
                if constexpr (kCompanion) b = brr[j];
                unsigned i = j - 1;
                for (; i >= 1; --i) {
                    if (arr[i] <= a) break;
                    arr[i + 1] = arr[i];
                    if constexpr (kCompanion) brr[i + 1] = brr[i];
                }
                arr[i + 1] = a;
                if constexpr (kCompanion) brr[i + 1] = b;
            }
            if (top == 0) break;
            ir = static_cast<unsigned>(stack[top]);
            lo = static_cast<unsigned>(stack[top - 1]);
            top -= 2;
            continue;
        }

        // Median of the elements at lo, k and ir: afterwards
        // arr[lo+1] <= arr[lo] <= arr[ir], and arr[lo] is the pivot. The two
        // outer elements stop the scans below (the middle index is written
        // without the sum lo + ir, which could wrap).
        const unsigned k = lo + (ir - lo) / 2;
        exchange(k, lo + 1);
        if (arr[lo + 1] > arr[ir]) exchange(lo + 1, ir);
        if (arr[lo] > arr[ir]) exchange(lo, ir);
        if (arr[lo + 1] > arr[lo]) exchange(lo + 1, lo);

        // Partition: elements equal to the pivot stop both scans and are
        // exchanged, which splits runs of equal keys near the middle.
        unsigned i = lo + 1;
        unsigned j = ir;
        const double a = arr[lo];
        double b = 0.0;
        if constexpr (kCompanion) b = brr[lo];
        for (;;) {
            do ++i;
            while (arr[i] < a);
            do --j;
            while (arr[j] > a);
            if (j < i) break;
            exchange(i, j);
        }
        // The pivot to its final index j: arr[lo..j-1] <= a <= arr[i..ir].
        arr[lo] = arr[j];
        arr[j] = a;
        if constexpr (kCompanion) {
            brr[lo] = brr[j];
            brr[j] = b;
        }

        top += 2;
        if (top > kSortNstack) {
            FREE_IVECTOR(stack, 1, kSortNstack);
            RUNTIME_ERROR(overflow_message);
        }
        // Push the longer part, go on with the shorter. The stack holds ints:
        // an index above INT_MAX comes back unchanged from the round trip
        // through int (two's complement).
        if (ir - i + 1 >= j - lo) {
            stack[top] = static_cast<int>(ir);
            stack[top - 1] = static_cast<int>(i);
            ir = j - 1;
        } else {
            stack[top] = static_cast<int>(j - 1);
            stack[top - 1] = static_cast<int>(lo);
            lo = i;
        }
    }
    FREE_IVECTOR(stack, 1, kSortNstack);
}

}  // namespace

void sort(DVector arr, unsigned n)
{
    sort_quick<false>(n, arr, nullptr, "NSTACK too small in sort.");
}

void sort2(unsigned n, DVector arr, DVector brr)
{
    sort_quick<true>(n, arr, brr, "NSTACK too small in sort2.");
}
