// Time per inverse of CHOL_INV and LU_INV on random well-conditioned
// matrices (A = M·Mᵀ + n·I, fixed seed) of the orders 5 to 400; the best of
// three rounds, each round repeating the inverse until it has run for at
// least 0.2 s. Prints one line per order.
//   algebra_inverse_bench [largest order]
#include "algebra/algebra.h"

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv)
{
    const int largest = argc > 1 ? std::atoi(argv[1]) : 400;
    std::mt19937 engine(20240611u);
    const int orders[] = {5, 10, 25, 50, 100, 200, 400};
    std::printf("%6s %14s %14s\n", "n", "CHOL_INV [s]", "LU_INV [s]");
    for (int n : orders) {
        if (n > largest) break;
        DMatrix M = MATRIX(1, n, 1, n);
        DMatrix A = MATRIX(1, n, 1, n);
        DMatrix Ainv = MATRIX(1, n, 1, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) M[i][j] = static_cast<double>(engine()) / 4294967296.0 - 0.5;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                double s = (i == j) ? n : 0.0;
                for (int k = 1; k <= n; ++k) s += M[i][k] * M[j][k];
                A[i][j] = s;
            }
        const double chol = seconds_per_call([&] { CHOL_INV(A, n, Ainv); });
        const double lu = seconds_per_call([&] { LU_INV(A, n, Ainv); });
        std::printf("%6d %14.3e %14.3e\n", n, chol, lu);
        FREE_MATRIX(Ainv, 1, n, 1, n);
        FREE_MATRIX(A, 1, n, 1, n);
        FREE_MATRIX(M, 1, n, 1, n);
    }
    return 0;
}
