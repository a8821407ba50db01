// What the program file's reader says about lines it did not read as
// statements. Private to driver/; calls only status.h.
#ifndef DRIVER_PROGRAM_H
#define DRIVER_PROGRAM_H

#include <string>
#include <vector>

#include "driver/driver.h"

// Warnings (whole lines, for standard error) about the lines of the program
// file's text that look like statements (they hold "=" or ";") but were
// not read as ones, each naming its line and why: an unknown keyword (with
// the nearest known one), a keyword in mixed case, a blank before the
// keyword or before the "=" of ID and CH, a second statement on a line, a
// statement past the lines read (no ";" at its end, or lines above that
// hold no statement taking its place). A warning whose statement would have
// asked for something the settings s (as read) lack ends with what the run
// goes without ("; the statistics section is not written"). status is
// READ_PROGRAM_FILE's: a required statement missing for one of these
// reasons is noted as well.
std::string program_notes(const std::string& text, int statements, const DriverStatus& status,
                          const RunSettings* s);

// The hint on standard error after the stop "Bad numeric item for ID",
// "... for CH", "... for COV" or "... for SEL" (status) whose value holds a
// name (a letter) while the first line of the data file (the last DAT
// statement among the lines read of text) holds text: "Hint: line 1 of %s
// holds text (\"%s\"): if it names the columns, add HEADER=Y; to the
// program file (columns may then be named, and NRO, NCO and ID left
// out)\n". "" otherwise. Opens the data file and reads its first line.
std::string program_header_hint(const std::string& text, int statements, const DriverStatus& status);

// The number of edits that turn a into b: a character added, dropped or
// changed, or two neighbours swapped. For "did you mean" suggestions.
std::size_t program_distance(const std::string& a, const std::string& b);

// The items of a list separated by "," outside parentheses, each without
// the blanks at its ends ("a, b(c,d)" gives "a" and "b(c,d)").
std::vector<std::string> program_items(const std::string& value);

#endif  // DRIVER_PROGRAM_H
