// The binary logit analysis: the run sequence and its phases.
#ifndef DRIVER_DRIVER_H
#define DRIVER_DRIVER_H

// RUN_LOGIT - one whole analysis for `logit PROGRAM_FILE`; returns the exit
// status.
int RUN_LOGIT(int argc, char** argv);

#endif  // DRIVER_DRIVER_H
