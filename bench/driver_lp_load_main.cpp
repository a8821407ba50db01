// The logit program with the benchmark hook of the separation check:
//   driver_lp_load_main usual|never|always PROGRAM_FILE
// runs `logit PROGRAM_FILE` with the exact check of separation made as
// usual, never, or whenever the rows have both choices
// (fit_check_separation_when). Linked as `logit` is, so that whole runs of
// the two compare (bench/driver_lp_load.sh).
#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "driver/warnings.h"

int main(int argc, char** argv)
{
    const char* mode = argc >= 3 ? argv[1] : "";
    if (std::strcmp(mode, "never") == 0)
        fit_check_separation_when(SeparationCheck::kNever);
    else if (std::strcmp(mode, "always") == 0)
        fit_check_separation_when(SeparationCheck::kAlways);
    else if (std::strcmp(mode, "usual") != 0) {
        std::fprintf(stderr, "usage: driver_lp_load_main usual|never|always PROGRAM_FILE\n");
        return 2;
    }
    return RUN_LOGIT(argc - 1, argv + 1);
}
