// CPU time of the course sections against the run they extend, on a data
// file of driver_make_data (ID, 10 covariates, choice; 12 columns):
//   MARGINS - the marginal effects section against the whole run before it
//             (goal: at most 10%);
//   TEST    - one likelihood-ratio test (one covariate dropped) against the
//             estimation (best of three as well; goal: at most one more fit);
//   PREDICT - the prediction file of every row of PRED_FILE against reading
//             that file alone with the toolkit's reader (goal: at most the
//             time of reading them).
// Each section is the best of three calls, in process CPU time, which other
// load on a shared machine disturbs far less than wall time.
//   course_phase DATA_FILE ROWS PRED_FILE   (run in a scratch folder: it
//                writes phase.prg, .out, .sav, -pred.csv there)
#include <cstdio>
#include <ctime>
#include <string>

#include "bench/driver_phases.h"
#include "driver/driver.h"
#include "driver/course.h"
#include "driver/memory.h"
#include "textio/textio.h"

namespace {

// The best CPU time of three calls of f.
template <typename F>
double best_of_three(F f)
{
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const double start = cpu_seconds();
        f();
        const double used = cpu_seconds() - start;
        if (used < best) best = used;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: course_phase DATA_FILE ROWS PRED_FILE\n");
        return 1;
    }
    const std::string extra = std::string("MARGINS=Y;\nTEST=2;\nPREDICT=") + argv[3] + ",phase-pred.csv;";
    if (!write_phase_program(argv[1], argv[2], extra.c_str())) return 1;

    double t[5];
    RunSettings s;
    Observations o;
    Fit fit;
    if (!run_timed_phases("phase.prg", 11, &s, &o, &fit, t)) return 1;
    const double run = t[4] - t[0];
    // The estimation again, best of three, for the measure of a refit.
    const double estimate = best_of_three([&] {
        Fit again;
        ESTIMATE_LOGIT(&o, &s, &again);
        RELEASE_FIT(&again);
    });

    const double margins = best_of_three([&] { WRITE_MARGINS(&o, &fit, &s); });
    const double test = best_of_three([&] { WRITE_TESTS(&o, &fit, &s); });
    int rows = 0;
    // Reading: counting the lines, then the toolkit's reader, as the section does.
    const double read = best_of_three([&] {
        FILE* lines_of = std::fopen(argv[3], "r");
        rows = static_cast<int>(data_count_lines(lines_of));
        std::fclose(lines_of);
        DMatrix a = MATRIX(1, rows, 1, 12);
        PageReadier readier(&a[1][1], &a[rows][12] + 1);
        READM_DOUBLE(a, rows, 12, argv[3]);
        FREE_MATRIX(a, 1, rows, 1, 12);
    });
    const double predict = best_of_three([&] { WRITE_PREDICTIONS(&o, &fit, &s); });

    std::printf("CPU seconds: read and prepare %.3f, estimate %.3f (%d iterations; best of three %.3f), report %.3f,"
                " classify and save %.3f; run %.3f\n", t[1] - t[0], t[2] - t[1], fit.iterations + 1, estimate,
                t[3] - t[2], t[4] - t[3], run);
    std::printf("MARGINS: %.3f = %.1f%% of the run (goal <= 10%%)\n", margins, 100.0 * margins / run);
    std::printf("TEST (one covariate): %.3f = %.2f fits (goal <= 1)\n", test, test / estimate);
    std::printf("PREDICT (%d rows): %.3f; reading them alone %.3f; the rest %.3f, %.2f of the reading (goal <= 1)\n",
                rows, predict, read, predict - read, (predict - read) / read);
    RELEASE_FIT(&fit);
    RELEASE_OBSERVATIONS(&o);
    RELEASE_SETTINGS(&s);
    return 0;
}
