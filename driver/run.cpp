// The run sequence of one analysis (placeholder until the phases exist).
#include "driver/driver.h"

#include <cstdio>

int RUN_LOGIT(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("Usage: logit PROGRAM_FILE\n");
        return 1;
    }
    std::printf("\n  Analysis Done\n\n\n");
    (void)argv;
    return 0;
}
