// logit PROGRAM_FILE: one binary logit analysis.
#include "driver/driver.h"

int main(int argc, char** argv)
{
    return RUN_LOGIT(argc, argv);
}
