// Helpers shared by the files of driver/: the stop routine, the banner and
// the output-file sections. Private to the folder.
#ifndef DRIVER_DRIVER_INTERNAL_H
#define DRIVER_DRIVER_INTERNAL_H

#include <cmath>
#include <cstdio>

#include "driver/driver.h"

// Print a message on standard output and end the program with status 1.
[[noreturn]] void driver_stop(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The nine-line banner; purpose_verb is "is" (screen) or "was" (file).
void driver_banner(FILE* out, const char* purpose_verb);

// Open the output file for one section: mode "w" creates it (stop "Can't
// create Output File: %s\n"), mode "a" re-opens it (stop "Can't open Output
// File: %s\n").
FILE* driver_open_output(const RunSettings* s, const char* mode);

// Close a file written by the driver; a write error (disk full) stops with
// "Can't write %s: %s\n" (what, path).
void driver_close(FILE* file, const char* what, const char* path);

// The Newton-Raphson iterations of ESTIMATE_LOGIT, which runs them with its
// limit of 501: iteration max_iterations, if it does not converge, stops the
// run with "Not Converged\n" after the log lines 1 .. max_iterations - 1.
void driver_estimate(DMatrix X, int m, int p, const RunSettings* s, DVector b_rep, DMatrix V_rep,
                     double* LL_rep, int* iterations, DVector b_new, int max_iterations);

// The choice probability P = e / (e + 1) from e = exp(eta); every P of the
// estimation, the classification and the save file is formed here.
inline double driver_probability(double e)
{
    return e / (e + 1.0);
}

// e = exp(eta) at the linear predictor eta = b'x of coefficients b and
// regressors x[1..p]; eta is summed from 0 in index order, as DOT_V does, so
// that e / (e + 1) is bit for bit LOGIT_CONTRIB's P.
inline double driver_exp_eta(const double* b, const double* x, int p)
{
    double eta = 0.0;
    for (int i = 1; i <= p; ++i) eta += b[i] * x[i];
    return std::exp(eta);
}

#endif  // DRIVER_DRIVER_INTERNAL_H
