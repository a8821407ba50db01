// CPU time of each phase of one logit run, as RUN_LOGIT chains them, and of
// one optional output (best of three calls, from the classification's
// probabilities as in a run), on a data file of driver_make_data: the share
// the extra adds to the whole run, measured in process CPU time so that other
// load on the machine disturbs it little.
//   stats  - the statistics section, also as WRITE_STATISTICS forms it from
//            b_new;
//   charts - the chart file, with its size; and, for comparison, the split
//            and sort of the probabilities as the statistics section does it.
//   driver_extras_phase stats|charts DATA_FILE ROWS   (run in a scratch
//                       folder: it writes phase.prg, .out, .sav, .svg there)
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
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
    const bool stats = argc == 4 && std::strcmp(argv[1], "stats") == 0;
    const bool charts = argc == 4 && std::strcmp(argv[1], "charts") == 0;
    if (!stats && !charts) {
        std::fprintf(stderr, "usage: driver_extras_phase stats|charts DATA_FILE ROWS\n");
        return 1;
    }
    FILE* program = std::fopen("phase.prg", "w");
    if (program == nullptr) return 1;
    std::fprintf(program, "DAT=%s;\nOUT=phase.out;\nSAV=phase.sav;\nNRO=%s;\nNCO=12;\nID=1;\n"
                          "COV=2,3,4,5,6,7,8,9,10,11;\nCH=12;\n%s\n",
                 argv[2], argv[3], stats ? "STATS=Y;" : "PLOT=phase.svg;");
    std::fclose(program);

    double t[5];
    t[0] = cpu_seconds();
    program = std::fopen("phase.prg", "r");
    RunSettings s;
    READ_PROGRAM_FILE(program, 10, &s);
    std::fclose(program);
    DMatrix X = nullptr;
    IVector selected = nullptr;
    int m = 0, p = 0;
    PREPARE_DATA(&s, &X, &m, &p, &selected);
    t[1] = cpu_seconds();
    DVector b_rep = VECTOR(1, p), b_new = VECTOR(1, p);
    DMatrix V_rep = MATRIX(1, p, 1, p);
    DVector fitted = VECTOR(1, m);
    double LL_rep = 0;
    int iterations = 0;
    driver_estimate(X, m, p, &s, b_rep, V_rep, &LL_rep, &iterations, b_new, kMaxIterations, fitted);
    t[2] = cpu_seconds();
    WRITE_ESTIMATES(b_rep, V_rep, LL_rep, iterations, &s);
    t[3] = cpu_seconds();
    Classification counts;
    driver_classify(X, m, p, fitted, &s, &counts);
    char warnings[2048];
    driver_separation(X, m, p, fitted, &counts, &s, warnings, sizeof warnings);
    t[4] = cpu_seconds();

    double best[2] = {1e300, 1e300};  // the extra as a run makes it; the comparison
    for (int round = 0; round < 3; ++round) {
        double start = cpu_seconds();
        if (stats) driver_statistics(X, m, p, b_rep, V_rep, LL_rep, fitted, warnings, &s);
        else WRITE_CHARTS(X, m, p, b_rep, V_rep, fitted, &s);
        double used = cpu_seconds() - start;
        if (used < best[0]) best[0] = used;
        start = cpu_seconds();
        if (stats) {
            WRITE_STATISTICS(X, m, p, b_rep, V_rep, LL_rep, b_new, warnings, &s);
        } else {
            ClassProbabilities c;
            driver_class_probabilities(X, m, p, nullptr, fitted, true, &c);
            driver_release_class_probabilities(&c);
        }
        used = cpu_seconds() - start;
        if (used < best[1]) best[1] = used;
    }
    const double run = t[4] - t[0];
    std::printf("\nCPU seconds: read and prepare %.3f, estimate %.3f, report %.3f, classify, save and"
                " separation check %.3f\n",
                t[1] - t[0], t[2] - t[1], t[3] - t[2], t[4] - t[3]);
    if (stats) {
        std::printf("run without the section %.3f; statistics section (best of 3) as a run makes it %.3f:"
                    " +%.1f%%; by WRITE_STATISTICS from b_new %.3f: +%.1f%%\n",
                    run, best[0], 100.0 * best[0] / run, best[1], 100.0 * best[1] / run);
    } else {
        struct stat status;
        const long long bytes = stat("phase.svg", &status) == 0 ? static_cast<long long>(status.st_size) : -1;
        std::printf("run without the charts %.3f, chart file %.3f (best of 3): +%.1f%%; %lld bytes\n", run,
                    best[0], 100.0 * best[0] / run, bytes);
        std::printf("(split and sort as the statistics section does it: %.3f)\n", best[1]);
    }
    FREE_VECTOR(fitted, 1, m);
    FREE_MATRIX(V_rep, 1, p, 1, p);
    FREE_VECTOR(b_new, 1, p);
    FREE_VECTOR(b_rep, 1, p);
    FREE_MATRIX(X, 1, m, 1, p + 2);
    FREE_IVECTOR(selected, 1, s.rows);
    FREE_IVECTOR(s.cov, 1, s.n_cov);
    return 0;
}
