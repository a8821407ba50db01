// CPU time of the separation check, Firth's fit and the profile-likelihood
// limits against the run they join, on a data file of driver_make_data
// (ID, 10 covariates, choice; clean data): the run's phases as RUN_LOGIT
// chains them (the check included where the run makes it), then, each
// alone, the exact check as a run makes it when it is always made (up to
// 100,000 rows) or on a sign (best of 3), Firth's estimates alone (from the
// ordinary fit's, as the section starts), the section of Firth's fit with
// its limits, and the profile limits of CI=PROFILE. Last, the wall time of
// the section and of the profile limits against that of the ordinary fit
// (ESTIMATE_LOGIT) in the run.
//   driver_remedies_phase DATA_FILE ROWS   (run in a scratch folder: it
//                         writes phase.prg, .out, .sav there)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "driver/driver.h"
#include "driver/likelihood.h"
#include "driver/remedies.h"
#include "driver/warnings.h"

namespace {

double cpu_seconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: driver_remedies_phase DATA_FILE ROWS\n");
        return 1;
    }
    FILE* program = std::fopen("phase.prg", "w");
    if (program == nullptr) return 1;
    std::fprintf(program, "DAT=%s;\nOUT=phase.out;\nSAV=phase.sav;\nNRO=%s;\nNCO=12;\nID=1;\n"
                          "COV=2,3,4,5,6,7,8,9,10,11;\nCH=12;\n", argv[1], argv[2]);
    std::fclose(program);

    const double t0 = cpu_seconds();
    program = std::fopen("phase.prg", "r");
    RunSettings s;
    Observations o;
    Fit fit;
    if (!READ_PROGRAM_FILE(program, 8, &s).ok) return 1;
    std::fclose(program);
    if (!PREPARE_DATA(&s, &o).ok) return 1;
    const double fit_start = wall_seconds();
    if (!ESTIMATE_LOGIT(&o, &s, &fit).ok) return 1;
    const double fit_wall = wall_seconds() - fit_start;
    if (!WRITE_ESTIMATES(&o, &fit, &s).ok || !CLASSIFY_AND_SAVE(&o, &fit, &s).ok) return 1;
    const double run = cpu_seconds() - t0;
    const bool in_run = fit.separation_checked;

    double check = 1e300;
    for (int round = 0; round < 3; ++round) {
        const double start = cpu_seconds();
        fit_check_separation(&o, &fit, true, false);
        if (cpu_seconds() - start < check) check = cpu_seconds() - start;
    }
    double start = cpu_seconds(), wall = wall_seconds();
    const LikelihoodModel penalised{o.X, o.m, o.p, true};
    std::vector<double> b(static_cast<std::size_t>(o.p) + 1, 0.0);
    for (int j = 1; j <= o.p; ++j) b[static_cast<std::size_t>(j)] = fit.b_new[j];
    double top = 0.0;
    int steps = 0;
    likelihood_maximise(penalised, 0, 100, 0.0, &b, &top, &steps);
    const double firth_estimates = cpu_seconds() - start, estimates_wall = wall_seconds() - wall;
    start = cpu_seconds();
    wall = wall_seconds();
    if (!WRITE_FIRTH(&o, &fit, &s, false).ok) return 1;
    const double firth = cpu_seconds() - start, firth_wall = wall_seconds() - wall;
    start = cpu_seconds();
    wall = wall_seconds();
    std::vector<double> lower(static_cast<std::size_t>(o.p) + 1), upper(static_cast<std::size_t>(o.p) + 1);
    driver_profile_limits(&o, &fit, lower.data(), upper.data());
    const double profile = cpu_seconds() - start, profile_wall = wall_seconds() - wall;
    std::printf("rows %s: run %.3f s (the check made in the run: %s; separation found: %d)\n", argv[2], run,
                in_run ? "yes" : "no", fit.separation.kind);
    std::printf("Firth's estimates alone %.3f s (%.2f runs, %d Newton steps)\n", firth_estimates,
                firth_estimates / run, steps);
    std::printf("exact check %.4f s (%.1f%% of the run); Firth's section %.3f s (%.2f runs); profile limits"
                " %.3f s (%.2f runs)\n", check, 100.0 * check / run, firth, firth / run, profile, profile / run);
    std::printf("wall: the ordinary fit %.3f s; Firth's estimates alone %.3f s (%.1f fits); Firth's section %.3f s"
                " (%.1f fits); profile limits %.3f s (%.1f fits)\n", fit_wall, estimates_wall,
                estimates_wall / fit_wall, firth_wall, firth_wall / fit_wall, profile_wall, profile_wall / fit_wall);
    RELEASE_FIT(&fit);
    RELEASE_OBSERVATIONS(&o);
    RELEASE_SETTINGS(&s);
    return 0;
}
