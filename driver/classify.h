// The save file's lines. Private to driver/.
#ifndef DRIVER_CLASSIFY_H
#define DRIVER_CLASSIFY_H

#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"

// The save file's lines "%d\t%.4f\n" of rows 1..m: the ID X[k][1] truncated
// toward zero, and prob[k]; with ids (1..m), "%s\t%.4f\n" with the text ID.
void driver_save_lines(FILE* save, DMatrix X, int m, DVector prob, const std::vector<std::string>* ids = nullptr);

// The save file's lines of the observations o with prob[1..m]: as above,
// but with WEIGHT one line per row used (its first copy's), not per copy.
void driver_save_observations(FILE* save, const Observations* o, DVector prob);

#endif  // DRIVER_CLASSIFY_H
