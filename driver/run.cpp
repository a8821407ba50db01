// The run sequence of one analysis and the helpers every phase shares: the
// stop routine and the closing of a written file.
#include "driver/driver.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/driver_internal.h"

void driver_stop(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    std::exit(1);
}

void driver_close(FILE* file, const char* what, const char* path)
{
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) driver_stop("Can't write %s: %s\n", what, path);
}

namespace {

// The longest program file read; a longer one is not a program file.
constexpr std::size_t kProgramFileLimit = 1 << 20;

// What a path names, for telling whether two paths name the same file: the
// device and inode of an existing file; for a file still to be made, those
// of the folder it goes into, and its name there.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    std::string name;  // empty for an existing file
    bool known;        // false when neither the file nor its folder exists
};

FileIdentity file_identity(const char* path)
{
    struct stat status;
    if (stat(path, &status) == 0) return {status.st_dev, status.st_ino, "", true};
    const char* slash = std::strrchr(path, '/');
    const std::string folder = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
    const std::string name = slash == nullptr ? path : slash + 1;
    if (stat(folder.c_str(), &status) == 0) return {status.st_dev, status.st_ino, name, true};
    return {0, 0, path, false};
}

bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    if (!a.known || !b.known) return !a.known && !b.known && a.name == b.name;
    return a.device == b.device && a.inode == b.inode && a.name == b.name;
}

}  // namespace

void driver_check_files(const RunSettings* s, const char* program_path)
{
    struct Named {
        const char* what;
        const char* path;
        FileIdentity id;
    };
    const Named program = {"Program File", program_path, file_identity(program_path)};
    const Named data = {"Data File", s->data_file, file_identity(s->data_file)};
    const Named output = {"Output File", s->output_file, file_identity(s->output_file)};
    const Named save = {"Save File", s->save_file, file_identity(s->save_file)};
    const Named plot = {"Plot File", s->plot_file, s->plot ? file_identity(s->plot_file) : FileIdentity{}};
    // Each file the run writes against every file it reads or wrote before.
    const Named* pairs[][2] = {{&output, &data}, {&output, &program}, {&save, &data}, {&save, &program},
                               {&save, &output}, {&plot, &data}, {&plot, &program}, {&plot, &output},
                               {&plot, &save}};
    const int checked = s->plot ? 9 : 5;  // the last four pairs only with a PLOT statement
    for (int i = 0; i < checked; ++i) {
        const Named* const* pair = pairs[i];
        if (same_file(pair[0]->id, pair[1]->id)) {
            if (std::strcmp(pair[0]->path, pair[1]->path) == 0)
                driver_stop("The %s would overwrite the %s: both are %s\n", pair[0]->what, pair[1]->what,
                            pair[0]->path);
            driver_stop("The %s would overwrite the %s: %s and %s are the same file\n", pair[0]->what,
                        pair[1]->what, pair[0]->path, pair[1]->path);
        }
    }
}

int RUN_LOGIT(int argc, char** argv)
{
    if (argc < 2 || argv[1] == nullptr) {
        std::printf("Usage: logit PROGRAM_FILE\n");
        return 1;
    }
    // The program file is read once, whole, into memory: it may be a pipe
    // (logit <(...), logit /dev/stdin), which cannot be read twice, and an
    // endless or huge input ends at the limit instead of running for ever.
    const char* path = argv[1];
    FILE* program = std::fopen(path, "r");
    if (program == nullptr) {
        std::printf("Can't open Program File: %s\n", path);
        return 1;
    }
    struct stat status;
    if (fstat(fileno(program), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(program);
        std::printf("Can't open Program File: %s: it is a directory\n", path);
        return 1;
    }
    std::string text;
    char chunk[1 << 16];
    for (std::size_t got; text.size() <= kProgramFileLimit && (got = std::fread(chunk, 1, sizeof chunk, program)) > 0;)
        text.append(chunk, got);
    const bool unreadable = std::ferror(program) != 0;
    std::fclose(program);
    if (unreadable) {
        std::printf("Can't read Program File: %s\n", path);
        return 1;
    }
    if (text.size() > kProgramFileLimit) {
        std::printf("Program File %s is longer than %zu bytes: it is not a program file\n", path,
                    kProgramFileLimit);
        return 1;
    }

    // The number of statement lines to read is the number of ";" in the
    // whole file, wherever they stand.
    int statements = 0;
    for (char c : text)
        if (c == ';') ++statements;

    std::fputs("\n\n\n", stdout);
    report_banner(stdout, "is");
    std::fputs("\n\n\n", stdout);

    RunSettings s;
    // fmemopen cannot make a stream of no bytes: an empty file is read from
    // a one-byte buffer whose only read is the end of the file.
    char empty[1] = {'\0'};
    FILE* lines = text.empty() ? fmemopen(empty, 1, "r") : fmemopen(&text[0], text.size(), "r");
    if (lines == nullptr) driver_stop("Can't read Program File: %s\n", path);
    READ_PROGRAM_FILE(lines, statements, &s);
    std::fclose(lines);
    driver_check_files(&s, path);
    driver_check_plot_file(&s);

    DMatrix X = nullptr;
    IVector selected = nullptr;
    int m = 0;
    int p = 0;
    PREPARE_DATA(&s, &X, &m, &p, &selected);

    DVector b_rep = VECTOR(1, p);
    DMatrix V_rep = MATRIX(1, p, 1, p);
    DVector b_new = VECTOR(1, p);
    DVector fitted = VECTOR(1, m);  // exp(x'b_new), then P, of every row
    PageReadier readier(&fitted[1], &fitted[m] + 1);
    double LL_rep = 0.0;
    int iterations = 0;
    driver_estimate(X, m, p, &s, b_rep, V_rep, &LL_rep, &iterations, b_new, kMaxIterations, fitted);
    readier.finish();
    WRITE_ESTIMATES(b_rep, V_rep, LL_rep, iterations, &s);
    Classification counts;
    driver_classify(X, m, p, fitted, &s, &counts);
    // Warnings go to standard error: the screen, the output file and the
    // save file stay as they are.
    char warnings[2048];
    driver_separation(X, m, p, fitted, &counts, &s, warnings, sizeof warnings);
    std::fputs(warnings, stderr);
    if (s.plot) WRITE_CHARTS(X, m, p, b_rep, V_rep, fitted, &s);  // fitted holds P
    if (s.stats) driver_statistics(X, m, p, b_rep, V_rep, LL_rep, fitted, warnings, &s);

    FREE_VECTOR(fitted, 1, m);
    FREE_VECTOR(b_new, 1, p);
    FREE_MATRIX(V_rep, 1, p, 1, p);
    FREE_VECTOR(b_rep, 1, p);
    FREE_MATRIX(X, 1, m, 1, p + 2);
    FREE_IVECTOR(selected, 1, s.rows);
    FREE_IVECTOR(s.cov, 1, s.n_cov);
    std::fputs("\n  Analysis Done\n\n\n", stdout);
    return 0;
}
