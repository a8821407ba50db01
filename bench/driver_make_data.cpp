// Writes the benchmark data file of the logit program: ROWS lines of
// "ID x1 ... xC choice" (C covariates, 10 unless given), covariates uniform
// in [-2, 2) with four decimals, the choice drawn from a logit model with
// known coefficients (fixed seed, so every run writes the same file). The
// coefficients of x11 onwards alternate +-0.05, so that a file of many
// covariates is no more separated than one of 10.
//   driver_make_data PATH [ROWS [COVARIATES]]   (ROWS defaults to 1,000,000)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: driver_make_data PATH [ROWS [COVARIATES]]\n");
        return 1;
    }
    const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
    const int covariates = argc > 3 ? std::atoi(argv[3]) : 10;
    if (rows < 1 || covariates < 1) {
        std::fprintf(stderr, "driver_make_data: ROWS and COVARIATES must be positive\n");
        return 1;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    std::mt19937 engine(20240601u);
    auto uniform = [&engine] { return static_cast<double>(engine()) / 4294967296.0; };
    const double first[11] = {-0.5, 0.8, -0.6, 0.4, -0.3, 0.25, -0.2, 0.15, -0.1, 0.05, 0.0};
    std::vector<double> beta(static_cast<std::size_t>(covariates) + 1);
    for (int j = 0; j <= covariates; ++j) beta[j] = j <= 10 ? first[j] : (j % 2 == 1 ? 0.05 : -0.05);
    std::vector<double> x(static_cast<std::size_t>(covariates));
    for (long id = 1; id <= rows; ++id) {
        double eta = beta[0];
        std::fprintf(out, "%ld", id);
        for (int j = 0; j < covariates; ++j) {
            x[j] = std::round((uniform() * 4.0 - 2.0) * 10000.0) / 10000.0;
            eta += beta[j + 1] * x[j];
            std::fprintf(out, " %.4f", x[j]);
        }
        const int choice = uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1 : 0;
        std::fprintf(out, " %d\n", choice);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
