// CPU time of each phase of one logit run and of the chart file (best of
// three calls of WRITE_CHARTS; and, for comparison, of splitting the
// probabilities and sorting each class as the statistics section does),
// on a data file of driver_make_data: the share the charts
// add to the whole run, measured in process CPU time so that other load on
// the machine disturbs it little; with the size of the file written.
//   driver_charts_phase DATA_FILE ROWS    (run in a scratch folder: it writes
//                                          phase.out, phase.sav, phase.svg)
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "driver/driver.h"
#include "driver/driver_internal.h"

namespace {

double cpu_seconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: driver_charts_phase DATA_FILE ROWS\n");
        return 1;
    }
    FILE* program = std::fopen("phase.prg", "w");
    if (program == nullptr) return 1;
    std::fprintf(program, "DAT=%s;\nOUT=phase.out;\nSAV=phase.sav;\nNRO=%s;\nNCO=12;\nID=1;\n"
                          "COV=2,3,4,5,6,7,8,9,10,11;\nCH=12;\nPLOT=phase.svg;\n", argv[1], argv[2]);
    std::fclose(program);

    double t[5];
    t[0] = cpu_seconds();
    program = std::fopen("phase.prg", "r");
    RunSettings s;
    READ_PROGRAM_FILE(program, 9, &s);
    std::fclose(program);
    DMatrix X = nullptr;
    IVector selected = nullptr;
    int m = 0, p = 0;
    PREPARE_DATA(&s, &X, &m, &p, &selected);
    t[1] = cpu_seconds();
    DVector b_rep = VECTOR(1, p), b_new = VECTOR(1, p);
    DMatrix V_rep = MATRIX(1, p, 1, p);
    double LL_rep = 0;
    int iterations = 0;
    ESTIMATE_LOGIT(X, m, p, &s, b_rep, V_rep, &LL_rep, &iterations, b_new);
    t[2] = cpu_seconds();
    WRITE_ESTIMATES(b_rep, V_rep, LL_rep, iterations, &s);
    t[3] = cpu_seconds();
    CLASSIFY_AND_SAVE(X, m, p, b_new, &s);
    t[4] = cpu_seconds();
    // The probabilities as the classification forms them.
    DVector prob = VECTOR(1, m);
    for (int k = 1; k <= m; ++k) prob[k] = driver_probability(std::exp(driver_eta(b_new, X[k] + 1, p)));
    double best = 1e300, best_split = 1e300;
    for (int round = 0; round < 3; ++round) {
        double start = cpu_seconds();
        WRITE_CHARTS(X, m, p, b_rep, V_rep, prob, &s);
        double used = cpu_seconds() - start;
        if (used < best) best = used;
        // The split and sort of the statistics section, for comparison.
        start = cpu_seconds();
        ClassProbabilities c;
        driver_class_probabilities(X, m, p, nullptr, prob, true, &c);
        used = cpu_seconds() - start;
        driver_release_class_probabilities(&c);
        if (used < best_split) best_split = used;
    }
    FREE_VECTOR(prob, 1, m);
    struct stat status;
    const long long bytes = stat("phase.svg", &status) == 0 ? static_cast<long long>(status.st_size) : -1;
    const double run = t[4] - t[0];
    std::printf("\nCPU seconds: read and prepare %.3f, estimate %.3f, report %.3f, classify and save %.3f\n",
                t[1] - t[0], t[2] - t[1], t[3] - t[2], t[4] - t[3]);
    std::printf("run without the charts %.3f, chart file %.3f (best of 3): +%.1f%%; %lld bytes\n", run, best,
                100.0 * best / run, bytes);
    std::printf("(split and sort as the statistics section does it: %.3f)\n", best_split);
    FREE_MATRIX(V_rep, 1, p, 1, p);
    FREE_VECTOR(b_new, 1, p);
    FREE_VECTOR(b_rep, 1, p);
    FREE_MATRIX(X, 1, m, 1, p + 2);
    FREE_IVECTOR(selected, 1, s.rows);
    FREE_IVECTOR(s.cov, 1, s.n_cov);
    return 0;
}
