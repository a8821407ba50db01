// Helpers shared by the tests of the logit program (test_driver, test_stats,
// test_charts): the built program run in a temporary folder, the fixtures
// and examples copied there, and the grades observations.
#ifndef TESTS_DRIVER_TEST_SUPPORT_H
#define TESTS_DRIVER_TEST_SUPPORT_H

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "arrays/arrays.h"
#include "test_support.h"

inline const std::string kLogit = LOGIT_PROGRAM;
inline const std::string kFixtures = DRIVER_FIXTURES;
inline const std::string kExamples = DRIVER_EXAMPLES;

struct RunResult {
    int status;
    std::string screen;  // standard output
    std::string errors;  // standard error
};

// Run logit in the folder with the given argument text (as the shell reads
// it); standard output and standard error are captured.
inline RunResult run_logit(const TempDir& dir, const std::string& args)
{
    const std::string command =
        "cd '" + dir.path() + "' && '" + kLogit + "' " + args + " > screen.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    RunResult run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.screen = read_text(dir.file("screen.txt"));
    run.errors = read_text(dir.file("stderr.txt"));
    return run;
}

inline void copy_folder(const std::string& folder, const TempDir& dir)
{
    const std::string command = "cp '" + folder + "'/* '" + dir.path() + "'/";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// A fixture's files; the grades fixture takes its program and data file from
// the example whose report it checks.
inline void copy_fixture(const std::string& name, const TempDir& dir)
{
    if (name == "grades") copy_folder(kExamples + "/grades", dir);
    copy_folder(kFixtures + "/" + name, dir);
}

// The grades program file of the fixtures, with extra lines at its end.
inline std::string grades_program(const std::string& extra)
{
    return "DAT=grades.dat;\nOUT=grades.out;\nSAV=grades.sav;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\n"
           "INT=Y;\nSEL=All;\n" +
           extra;
}

// Run the grades fixture's program file with extra lines at its end, in a
// new folder: the run must complete, and its screen be base_screen with echo
// before the iteration log. Returns the output file's text.
inline std::string run_grades_echoing(const std::string& extra, const std::string& base_screen,
                                      const std::string& echo)
{
    TempDir dir;
    copy_fixture("grades", dir);
    write_text(dir.file("grades.prg"), grades_program(extra));
    const RunResult run = run_logit(dir, "grades.prg");
    EXPECT_EQ(run.status, 0);
    std::string screen = base_screen;
    screen.insert(screen.find("\n\n   Iteration   Log-likelihood\n"), echo);
    EXPECT_EQ(run.screen, screen);
    EXPECT_EQ(read_text(dir.file("grades.sav")), read_text(dir.file("expected.sav")));
    return read_text(dir.file("grades.out"));
}

// The observation matrix of the grades data (32 students): ID, 1.0, GPA,
// TUCE, PSI, GRADE. Release with FREE_MATRIX(X, 1, 32, 1, 6).
inline DMatrix grades_observations()
{
    std::ifstream in(kExamples + "/grades/grades.dat");
    DMatrix X = MATRIX(1, 32, 1, 6);
    for (int k = 1; k <= 32; ++k) {
        double id, gpa, tuce, psi, grade;
        in >> id >> gpa >> tuce >> psi >> grade;
        const double row[] = {0, id, 1.0, gpa, tuce, psi, grade};
        for (int j = 1; j <= 6; ++j) X[k][j] = row[j];
    }
    EXPECT_TRUE(in.good());
    return X;
}

// A printed number equals R's value to its printed digits: they differ by
// at most half a unit of the last printed digit ("%.6g", "%.4f", "%.5f"
// alike). "<0.0001" holds a value below 0.0001.
inline void expect_printed(const std::string& printed, double r, const std::string& what)
{
    SCOPED_TRACE(what + ": printed " + printed);
    if (printed == "<0.0001") {
        EXPECT_LT(r, 0.0001);
        return;
    }
    char* end = nullptr;
    const double v = std::strtod(printed.c_str(), &end);
    ASSERT_TRUE(end != printed.c_str() && *end == '\0');
    const std::size_t e = printed.find_first_of("eE");
    const std::string mantissa = printed.substr(0, e);
    const std::size_t dot = mantissa.find('.');
    const int places = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    const int exponent = e == std::string::npos ? 0 : std::atoi(printed.c_str() + e + 1);
    const double half = 0.5 * std::pow(10.0, exponent - places);
    // R's values are kept with 10 significant digits.
    EXPECT_LE(std::fabs(v - r), half * (1 + 1e-6) + 1e-9 * std::fabs(r)) << "R " << r;
}

#endif  // TESTS_DRIVER_TEST_SUPPORT_H
