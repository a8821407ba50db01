// The run sequence of one analysis: the program file read whole, the
// phases called in order, and the one place where a driver stop is
// printed, what was made released and the run ended. Makes and releases the
// three records.
#include "driver/driver.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "driver/diag.h"
#include "driver/infer.h"
#include "driver/outputs.h"
#include "driver/program.h"
#include "driver/remedies.h"
#include "driver/report.h"
#include "driver/status.h"

namespace {

// The longest program file read; a longer one is not a program file.
constexpr std::size_t kProgramFileLimit = 1 << 20;

// The program file's text, read once, whole, into memory: it may be a pipe
// (logit <(...), logit /dev/stdin), which cannot be read twice, and an
// endless or huge input ends at the limit instead of running for ever.
DriverStatus run_read_program(const char* path, std::string* text)
{
    FILE* program = std::fopen(path, "r");
    if (program == nullptr) return driver_fail("Can't open Program File: %s\n", path);
    struct stat status;
    if (fstat(fileno(program), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(program);
        return driver_fail("Can't open Program File: %s: it is a directory\n", path);
    }
    char chunk[1 << 16];
    for (std::size_t got; text->size() <= kProgramFileLimit && (got = std::fread(chunk, 1, sizeof chunk, program)) > 0;)
        text->append(chunk, got);
    const bool unreadable = std::ferror(program) != 0;
    std::fclose(program);
    if (unreadable) return driver_fail("Can't read Program File: %s\n", path);
    if (text->size() > kProgramFileLimit)
        return driver_fail("Program File %s is longer than %zu bytes: it is not a program file\n", path,
                           kProgramFileLimit);
    return {};
}

// The program file's warnings, said when the statements are read and once
// more after the run's last message, so that they are the last lines a
// student sees; after a toolkit stop (which exits inside the toolkit) an
// exit handler says them.
std::string g_program_warnings;

extern "C" void run_repeat_warnings()
{
    if (g_program_warnings.empty()) return;
    std::fflush(stdout);
    std::fputs(g_program_warnings.c_str(), stderr);
    g_program_warnings.clear();
}

// The statements of the program file's text: the number of lines to read
// is the number of ";" in the whole text, wherever they stand.
DriverStatus run_statements(const std::string& text, const char* path, RunSettings* s)
{
    int statements = 0;
    for (char c : text)
        if (c == ';') ++statements;
    // fmemopen cannot make a stream of no bytes: an empty file is read from
    // a one-byte buffer whose only read is the end of the file.
    char empty[1] = {'\0'};
    std::string copy = text;
    FILE* lines = copy.empty() ? fmemopen(empty, 1, "r") : fmemopen(&copy[0], copy.size(), "r");
    if (lines == nullptr) return driver_fail("Can't read Program File: %s\n", path);
    DriverStatus status = READ_PROGRAM_FILE(lines, statements, s);
    std::fclose(lines);
    // What was not understood, on standard error; the screen stays as it is.
    if (!status.ok) status.hint = program_header_hint(text, statements, status);
    g_program_warnings = program_notes(text, statements, status, s);
    std::fputs(g_program_warnings.c_str(), stderr);
    static bool repeat_at_exit = false;
    if (!repeat_at_exit && !g_program_warnings.empty()) repeat_at_exit = std::atexit(run_repeat_warnings) == 0;
    return status;
}

// FIRTH=Y after the maximum-likelihood estimation stopped on separated
// data: the stop becomes a warning, and Firth's fit stands in for the
// sections of the maximum-likelihood fit and fills the save file.
DriverStatus run_firth_instead(const Observations* o, const RunSettings* s, Fit* fit, const DriverStatus& stop)
{
    fit->warnings = driver_stop_warnings(o, s, fit, stop.message);
    std::fputs(fit->warnings.c_str(), stderr);
    fit->warnings = g_program_warnings + fit->warnings;  // the section's Warnings hold the program file's too
    // No chart and no predictions without the maximum-likelihood fit.
    if (s->plot) output_dropped(kOutputPlot);
    if (s->predict) output_dropped(kOutputPredict);
    if (s->diag) output_dropped(kOutputDiag);
    return WRITE_FIRTH(o, fit, s, true);
}

// The phases after the banner, each once and in order; the first stop ends
// them.
DriverStatus run_phases(const std::string& text, const char* path, RunSettings* s, Observations* o, Fit* fit)
{
    DriverStatus status = run_statements(text, path, s);
    if (status.ok) status = outputs_prepare(s, path);
    if (status.ok) status = CHECK_PREDICTION_DATA(s);
    if (status.ok) status = CHECK_VALIDATION(s);
    if (status.ok && !s->at.empty() && !s->margins)
        status = driver_fail("AT needs MARGINS=Y: it sets a column for the average marginal effects\n");
    if (status.ok && s->weight && s->weight_ref.empty())
        status = driver_fail("WEIGHT names no column: write WEIGHT=col; with a column's number or name\n");
    if (status.ok && s->weight && s->diag)
        status = driver_fail("WEIGHT and DIAG cannot be used together: the diagnostics are made per observation,"
                             " and a weighted row stands for several\n");
    if (status.ok) status = PREPARE_DATA(s, o);
    if (status.ok) status = ESTIMATE_LOGIT(o, s, fit);
    if (!status.ok && s->firth && fit->stopped_separated) return run_firth_instead(o, s, fit, status);
    if (status.ok) status = WRITE_ESTIMATES(o, fit, s);
    if (status.ok) status = CLASSIFY_AND_SAVE(o, fit, s);
    if (!status.ok) return status;
    // Warnings go to standard error: the screen, the output file and the
    // save file stay as they are.
    std::fputs(fit->warnings.c_str(), stderr);
    // The report's Warnings hold the program file's too.
    fit->warnings = g_program_warnings + fit->warnings;
    if (s->se_robust) infer_robust(o, fit);
    if (s->plot) status = WRITE_CHARTS(o, fit, s);
    if (status.ok && s->stats) status = WRITE_STATISTICS(o, fit, s);
    if (status.ok && s->stats) status = WRITE_CUTOFFS(o, fit, s);
    if (status.ok && s->margins) status = WRITE_MARGINS(o, fit, s);
    if (status.ok && !s->tests.empty()) status = WRITE_TESTS(o, fit, s);
    if (status.ok && (s->vcov || !s->lincoms.empty())) status = WRITE_INFERENCE(o, fit, s);
    if (status.ok && s->predict) status = WRITE_PREDICTIONS(o, fit, s);
    if (status.ok && s->firth) status = WRITE_FIRTH(o, fit, s, false);
    if (status.ok && s->diag) status = WRITE_DIAGNOSTICS(o, fit, s);
    if (status.ok && s->validate) status = WRITE_VALIDATION(o, fit, s);
    return status;
}

// A stop's message on standard output; where it cannot be written there
// (standard output full or closed), on standard error as well, so that no
// stop is silent.
void run_say_stop(const DriverStatus& status)
{
    std::fputs(status.message.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) std::fputs(status.message.c_str(), stderr);
    std::fputs(status.hint.c_str(), stderr);
}

}  // namespace

int RUN_LOGIT(int argc, char** argv)
{
    if (argc < 2 || argv[1] == nullptr) {
        std::printf("Usage: logit PROGRAM_FILE\n");
        return 1;
    }
    const char* path = argv[1];
    std::string text;
    DriverStatus status = run_read_program(path, &text);
    if (!status.ok) {
        run_say_stop(status);
        return 1;
    }

    std::fputs("\n\n\n", stdout);
    report_banner(stdout, "is");
    std::fputs("\n\n\n", stdout);

    RunSettings s;
    Observations o;
    Fit fit;
    try {
        status = run_phases(text, path, &s, &o, &fit);
    } catch (const std::bad_alloc&) {
        // The standard library's own allocations (names, levels, messages).
        status = driver_fail("Not enough memory for the analysis\n");
    }
    status = outputs_settle(status);
    RELEASE_FIT(&fit);
    RELEASE_OBSERVATIONS(&o);
    RELEASE_SETTINGS(&s);
    if (!status.ok) {
        run_say_stop(status);
        run_repeat_warnings();
        return 1;
    }
    std::fputs("\n  Analysis Done\n\n\n", stdout);
    run_repeat_warnings();
    return 0;
}
