// Time per call of the decompositions on random n x n matrices (entries
// uniform in [-0.5, 0.5), fixed seed) of the orders 10 to 400: dsvdcmp (on a
// fresh copy each call, the copy included), SVD "R" "Y", SVD_TOL "R",
// EIGENVALUES on the symmetric and the general path, and QR_SOLVE. The best
// of three rounds, each round repeating the call until it has run for at
// least 0.2 s. The work is O(n^3): doubling n should multiply a time by
// about 8.
//   decomp_bench [largest order]
#include "algebra/algebra.h"
#include "decomp/decomp.h"

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv)
{
    const int largest = argc > 1 ? std::atoi(argv[1]) : 400;
    std::mt19937 engine(20240613u);
    const int orders[] = {10, 25, 50, 100, 200, 400};
    std::printf("%6s %12s %12s %12s %12s %12s %12s\n", "n", "dsvdcmp [s]", "SVD [s]", "SVD_TOL [s]", "EIG R [s]",
                "EIG G [s]", "QR_SOLVE [s]");
    for (int n : orders) {
        if (n > largest) break;
        DMatrix A = MATRIX(1, n, 1, n);
        DMatrix U = MATRIX(1, n, 1, n);
        DMatrix V = MATRIX(1, n, 1, n);
        DVector w = VECTOR(1, n);
        DVector wi = VECTOR(1, n);
        DVector b = VECTOR(1, n);
        DVector x = VECTOR(1, n);
        for (int i = 1; i <= n; ++i) {
            b[i] = static_cast<double>(engine()) / 4294967296.0 - 0.5;
            for (int j = 1; j <= n; ++j) A[i][j] = static_cast<double>(engine()) / 4294967296.0 - 0.5;
        }
        const double t_dsvdcmp = seconds_per_call([&] {
            COPYM(A, n, n, U);
            dsvdcmp(U, n, n, w, V);
        });
        const double t_svd = seconds_per_call([&] { SVD("R", "Y", A, n, n, U, w, V); });
        const double t_svd_tol = seconds_per_call([&] { SVD_TOL("R", A, n, n, U, w, V); });
        const double t_sym = seconds_per_call([&] { EIGENVALUES(A, n, "R", w, wi); });
        const double t_gen = seconds_per_call([&] { EIGENVALUES(A, n, "G", w, wi); });
        const double t_qr = seconds_per_call([&] { QR_SOLVE(A, n, b, x); });
        std::printf("%6d %12.3e %12.3e %12.3e %12.3e %12.3e %12.3e\n", n, t_dsvdcmp, t_svd, t_svd_tol, t_sym, t_gen,
                    t_qr);
        FREE_VECTOR(x, 1, n);
        FREE_VECTOR(b, 1, n);
        FREE_VECTOR(wi, 1, n);
        FREE_VECTOR(w, 1, n);
        FREE_MATRIX(V, 1, n, 1, n);
        FREE_MATRIX(U, 1, n, 1, n);
        FREE_MATRIX(A, 1, n, 1, n);
    }
    return 0;
}
