// The run sequence of one analysis and the helpers every phase shares: the
// stop routine and the closing of a written file.
#include "driver/driver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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

int RUN_LOGIT(int argc, char** argv)
{
    if (argc < 2 || argv[1] == nullptr) {
        std::printf("Usage: logit PROGRAM_FILE\n");
        return 1;
    }
    FILE* program = std::fopen(argv[1], "r");
    if (program == nullptr) {
        std::printf("Can't open Program File: %s\n", argv[1]);
        return 1;
    }

    // The number of statement lines to read is the number of ";" in the
    // whole file, wherever they stand.
    int statements = 0;
    for (int c = std::getc(program); c != EOF; c = std::getc(program))
        if (c == ';') ++statements;

    std::fputs("\n\n\n", stdout);
    report_banner(stdout, "is");
    std::fputs("\n\n\n", stdout);

    RunSettings s;
    std::rewind(program);
    READ_PROGRAM_FILE(program, statements, &s);
    std::fclose(program);

    DMatrix X = nullptr;
    IVector selected = nullptr;
    int m = 0;
    int p = 0;
    PREPARE_DATA(&s, &X, &m, &p, &selected);

    DVector b_rep = VECTOR(1, p);
    DMatrix V_rep = MATRIX(1, p, 1, p);
    DVector b_new = VECTOR(1, p);
    DVector fitted = VECTOR(1, m);  // exp(x'b_new), then P, of every row
    double LL_rep = 0.0;
    int iterations = 0;
    driver_estimate(X, m, p, &s, b_rep, V_rep, &LL_rep, &iterations, b_new, kMaxIterations, fitted);
    WRITE_ESTIMATES(b_rep, V_rep, LL_rep, iterations, &s);
    Classification counts;
    driver_classify(X, m, p, fitted, &s, &counts);
    // Warnings go to standard error: the screen, the output file and the
    // save file stay as they are.
    char warnings[2048];
    driver_separation(X, m, p, fitted, &counts, &s, warnings, sizeof warnings);
    std::fputs(warnings, stderr);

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
