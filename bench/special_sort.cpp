// sort against std::sort on the same 10,000,000 doubles (fixed seed).
// Each sort runs on a fresh copy of the data; the best of three runs is
// reported for each, with the ratio sort / std::sort.
//   special_sort_bench [count]
#include "arrays/arrays.h"
#include "special/special.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned n = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 10000000u;
    std::mt19937_64 engine(20240601u);
    std::vector<double> data(n);
    for (double& v : data) v = static_cast<double>(engine() >> 11) * 0x1.0p-53;

    DVector arr = VECTOR(1, static_cast<int>(n));
    std::vector<double> copy(n);
    double best_sort = 1e300;
    double best_std = 1e300;
    for (int run = 0; run < 3; ++run) {
        std::memcpy(&arr[1], data.data(), n * sizeof(double));
        auto start = std::chrono::steady_clock::now();
        sort(arr, n);
        best_sort = std::min(best_sort, seconds_since(start));

        copy = data;
        start = std::chrono::steady_clock::now();
        std::sort(copy.begin(), copy.end());
        best_std = std::min(best_std, seconds_since(start));

        if (std::memcmp(&arr[1], copy.data(), n * sizeof(double)) != 0) {
            std::fprintf(stderr, "sort and std::sort disagree\n");
            return 1;
        }
    }
    FREE_VECTOR(arr, 1, static_cast<int>(n));

    std::printf("elements        %u\n", n);
    std::printf("sort            %.3f s\n", best_sort);
    std::printf("std::sort       %.3f s\n", best_std);
    std::printf("ratio           %.3f\n", best_sort / best_std);
    return 0;
}
