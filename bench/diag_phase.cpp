// CPU time of the diagnostics (DIAG=FILE) against the run they extend, on a
// data file of driver_make_data (ID, 10 covariates, choice): the converged
// point, the rows' measures without their text, the AUC's DeLong limits (the
// split and sort by class and the placements), the generalised VIFs, and
// then the whole phase as a run makes it, with the file's text and writing
// (best of three), and the file's size.
//   diag_phase DATA_FILE ROWS   (run in a scratch folder: it writes
//                                phase.prg, .out, .sav and phase-diag.csv)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/driver_phases.h"
#include "driver/converge.h"
#include "driver/diag.h"
#include "driver/driver.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: diag_phase DATA_FILE ROWS\n");
        return 1;
    }
    if (!write_phase_program(argv[1], argv[2], "DIAG=phase-diag.csv;")) return 1;
    double t[5];
    RunSettings s;
    Observations o;
    Fit fit;
    if (!run_timed_phases("phase.prg", 9, &s, &o, &fit, t)) return 1;
    const double run = t[4] - t[0];
    const int p = fit.p, m = o.m;

    double start = cpu_seconds();
    // The converged point, as the estimation makes it when DIAG asks (the
    // bench's columns need no working copy of other units).
    const RegressorView view = {&o, o.p, nullptr, true};
    converge_view(&view, &fit);
    converge_settle(&o, &fit);
    const double star = cpu_seconds() - start;

    // The rows' measures, as the file's loop forms them, without the text.
    start = cpu_seconds();
    std::vector<double> dfbeta(static_cast<std::size_t>(p) + 1), work(2 * static_cast<std::size_t>(p) + 2);
    std::vector<double> ones{0.0}, zeros{0.0};
    ones.reserve(static_cast<std::size_t>(m) + 1);
    zeros.reserve(static_cast<std::size_t>(m) + 1);
    double check = 0.0;
    for (int k = 1; k <= m; ++k) {
        DiagRow r;
        const bool y = OBS_Y(&o, k);
        diag_row(OBS_ROW(&o, k), y, p, fit.b_star, fit.V_star, &fit, &r, dfbeta.data(), work.data());
        check += r.cook + dfbeta[p];
        (y ? ones : zeros).push_back(r.P);
    }
    const double rows = cpu_seconds() - start;

    start = cpu_seconds();
    std::sort(ones.begin() + 1, ones.end());
    std::sort(zeros.begin() + 1, zeros.end());
    const AucDeLong auc = diag_auc_delong(ones.data(), static_cast<int>(ones.size()) - 1, zeros.data(),
                                          static_cast<int>(zeros.size()) - 1);
    const double delong = cpu_seconds() - start;

    start = cpu_seconds();
    std::vector<std::vector<int>> groups;
    for (int j = 2; j <= p; ++j) groups.push_back({j});
    const std::vector<double> gvif = diag_gvif(fit.V_star, p, 1, groups);
    const double vif = cpu_seconds() - start;

    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        start = cpu_seconds();
        WRITE_DIAGNOSTICS(&o, &fit, &s);
        best = std::min(best, cpu_seconds() - start);
    }
    struct stat status;
    const long long bytes = stat("phase-diag.csv", &status) == 0 ? static_cast<long long>(status.st_size) : -1;
    const double compute = star + rows + delong + vif;
    std::printf("\nCPU seconds: run without DIAG %.3f (read and prepare %.3f, estimate %.3f, report %.3f, classify"
                " and save %.3f)\n", run, t[1] - t[0], t[2] - t[1], t[3] - t[2], t[4] - t[3]);
    std::printf("DIAG's computations %.3f = +%.1f%% of the run: converged point %.3f, rows' measures %.3f, DeLong"
                " (sort and placements) %.3f = +%.1f%%, VIFs %.3f\n", compute, 100.0 * compute / run, star, rows,
                delong, 100.0 * delong / run, vif);
    std::printf("the whole phase as a run makes it (with the file's text and writing) %.3f = +%.1f%%; the file:"
                " %lld bytes (AUC %.6f, se %.6f; %.3g)\n", best, 100.0 * best / run, bytes, auc.auc, auc.se,
                check + gvif[0]);
    RELEASE_FIT(&fit);
    RELEASE_OBSERVATIONS(&o);
    RELEASE_SETTINGS(&s);
    return 0;
}
