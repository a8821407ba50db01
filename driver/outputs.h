// The files a run writes, and what a run promises about them: an output is
// either the complete old file or the complete new one, never a part of
// either and never another run's. Private to driver/; calls only status.h.
//
// Each output (the output file, the save file, the chart file, the
// prediction file, the diagnostics file) is written to
// a new file of its own in the folder of the file it will replace, named
// ".NAME.logit-unfinished-PID" (NAME the file's name), and renamed over it
// when the run is done, after its data have reached the disk (fsync). A link
// is followed: the rename replaces the file the link names, so the link
// stays; a loop of links is refused. The new file takes the permission bits
// of the file it replaces. /dev/null is accepted as any output and written
// where it stands.
//
// Runs at the same time. A run holds an advisory lock (flock) on each of
// its new files from the moment it is made until it is renamed or removed,
// and locks the outputs' folders (each once, in the order of device and
// inode) while it makes its new files and while it renames them: two runs
// that complete leave every output from one of them. A run removes the
// unfinished files that earlier runs left for its outputs' names only when
// it can take their lock, that is when no live run owns them.
//
// How a run ends decides what is kept:
//   completed           every new file is renamed into place;
//   a stop              the output file as the run stands (its finished
//                       sections) is renamed into place as the stop's
//                       record, when its first section was written; the
//                       other new files are removed;
//   a failed write      every new file is removed; every old output stays;
//   SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT
//                       every new file is removed, and the signal then ends
//                       the program as it would have;
//   a kill that cannot be caught
//                       leaves at most the unfinished files, by their names.
// A toolkit stop (which exits inside the toolkit) is a stop: a handler
// registered with atexit settles the outputs on that path.
#ifndef DRIVER_OUTPUTS_H
#define DRIVER_OUTPUTS_H

#include <cstdio>
#include <string>

#include "driver/driver.h"

enum OutputKind { kOutputReport, kOutputSave, kOutputPlot, kOutputPredict, kOutputDiag, kOutputKinds };

// Check every output of the settings and make its new file, before anything
// is read or written: each output must be creatable in its folder; an
// existing one must be a regular file (or /dev/null); links are followed to
// the file they name (a dangling link by its target's folder and name); no
// two outputs, and no output and an input (the data file, the program file
// at program_path, the prediction data file), may be the same file. Stops:
//   "The %s would overwrite the %s: %s and %s are the same file\n",
//   "The %s would overwrite the %s: both are %s\n" (what and path of each);
//   "Can't create %s: %s: it is a directory\n", "Can't create %s: %s: it is
//   not a regular file\n", "Can't create %s: %s: its symbolic links form a
//   loop\n", "Can't create %s: %s\n" (what, path).
// What is made is settled by outputs_settle, or at exit.
DriverStatus outputs_prepare(const RunSettings* s, const char* program_path);

// The path a section writes the output of kind to: its new file once
// outputs_prepare has made it, else the path the settings give (the phases
// called on their own write there directly).
std::string output_path(OutputKind kind, const RunSettings* s);

// Note that the output file's first section has been written (a stop then
// keeps what the run wrote).
void output_started(OutputKind kind);

// An output the run will not write after all (the chart file of a run whose
// maximum-likelihood fit stopped): its new file is removed, the old file
// stays as it was.
void output_dropped(OutputKind kind);

// Settle the outputs at the end of a run: completed (every new file
// renamed into place), or after the stop status (see above). A completed
// run whose renames fail becomes the stop "Can't write %s: %s\n".
DriverStatus outputs_settle(const DriverStatus& status);

#endif  // DRIVER_OUTPUTS_H
