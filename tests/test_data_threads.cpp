// The data file read on one thread and on two (LOGIT_THREADS): the same
// outputs byte for byte, and the same stop when the file holds faults in
// both of the parts the reader splits it into.
#include "driver_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// 120,000 rows (more than one block of the sums; over the 4 MiB from which
// the reader uses two threads): ID, five covariates with four decimals, and
// a choice that no covariate separates.
constexpr int kRows = 120000;

std::string threads_data()
{
    std::string text;
    char line[128];
    for (int i = 1; i <= kRows; ++i) {
        double x[5];
        double eta = -0.25;
        for (int j = 0; j < 5; ++j) {
            const unsigned h = static_cast<unsigned>(i) * 2654435761u + static_cast<unsigned>(j) * 97u;
            x[j] = static_cast<double>(h % 40001u) / 10000.0 - 2.0;
            eta += (j % 2 == 0 ? 0.6 : -0.4) * x[j];
        }
        const unsigned draw = (static_cast<unsigned>(i) * 40503u) % 1000u;
        const int y = draw < 1000.0 / (1.0 + std::exp(-eta)) ? 1 : 0;
        std::snprintf(line, sizeof line, "%d %.4f %.4f %.4f %.4f %.4f %d\n", i, x[0], x[1], x[2], x[3], x[4], y);
        text += line;
    }
    return text;
}

const char* const kProgram =
    "DAT=big.dat;\nOUT=big.out;\nSAV=big.sav;\nNRO=120000;\nNCO=7;\nID=1;\nCOV=2,3,4,5,6;\nCH=7;\nINT=Y;\n";
// The same with the statistics section (the Brier score, the groups of the
// Hosmer-Lemeshow test, the area under the curve) and the best cut-off.
const char* const kStatsProgram =
    "DAT=big.dat;\nOUT=big.out;\nSAV=big.sav;\nNRO=120000;\nNCO=7;\nID=1;\nCOV=2,3,4,5,6;\nCH=7;\nINT=Y;\n"
    "STATS=Y;\nCUT=BEST;\n";

// Cell `column` of line `line` of data replaced by text.
void spoil(std::string* data, int line, int column, const char* text)
{
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = data->find('\n', at) + 1;
    for (int c = 1; c < column; ++c) at = data->find(' ', at) + 1;
    data->replace(at, data->find_first_of(" \n", at) - at, text);
}

// A run of logit big.prg in dir, on one thread or on the machine's own
// count, with its output and save files (empty when not written).
struct ThreadsRun {
    RunResult run;
    std::string out, sav;
};

ThreadsRun run_on(const TempDir& dir, bool one_thread)
{
    std::remove(dir.file("big.out").c_str());
    std::remove(dir.file("big.sav").c_str());
    if (one_thread) setenv("LOGIT_THREADS", "1", 1);
    ThreadsRun r{run_logit(dir, "big.prg"), "", ""};
    unsetenv("LOGIT_THREADS");
    r.out = read_text(dir.file("big.out"));
    r.sav = read_text(dir.file("big.sav"));
    return r;
}

}  // namespace

TEST(DataThreads, OneAndTwoThreadsWriteTheSameBytes)
{
    TempDir dir;
    const std::string data = threads_data();
    ASSERT_GT(data.size(), 4u << 20);
    write_text(dir.file("big.dat"), data);
    write_text(dir.file("big.prg"), kStatsProgram);
    const ThreadsRun one = run_on(dir, true), two = run_on(dir, false);
    ASSERT_EQ(one.run.status, 0) << one.run.screen;
    EXPECT_EQ(two.run.status, 0);
    EXPECT_NE(one.sav.find("\n120000\t"), std::string::npos);  // the last row saved
    EXPECT_EQ(two.run.screen, one.run.screen);
    EXPECT_EQ(two.run.errors, one.run.errors);
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(two.sav, one.sav);
}

// A bad cell near the start and another near the end: the first is named,
// by its line, whatever the threads; nothing is written.
TEST(DataThreads, FirstBadCellInFileOrderIsNamed)
{
    TempDir dir;
    std::string data = threads_data();
    spoil(&data, 20, 2, "x0.25");
    spoil(&data, kRows - 100, 2, "y1.5");
    write_text(dir.file("big.dat"), data);
    write_text(dir.file("big.prg"), kProgram);
    for (bool one_thread : {true, false}) {
        SCOPED_TRACE(one_thread ? "one thread" : "two threads");
        const ThreadsRun r = run_on(dir, one_thread);
        EXPECT_EQ(r.run.status, 1);
        const std::string stop = "Bad numeric item on line 20 of big.dat\n";
        ASSERT_GE(r.run.screen.size(), stop.size());
        EXPECT_EQ(r.run.screen.substr(r.run.screen.size() - stop.size()), stop);
        EXPECT_EQ(r.run.errors, "Hint: line 20 of big.dat, column 2, holds the text \"x0.25\": a column of text is read"
                                " with HEADER=Y; (or NAMES=...;), as a category with CAT=... or as the choice with"
                                " CH=column(level);\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.sav, "");
    }
}

// Values that are no finite number, in other blocks of rows than the first:
// whatever the threads, the first in file order is named, and within a line
// the first the analysis reads (the ID, the choice, then the covariates in
// list order).
TEST(DataThreads, FirstValueThatIsNoNumberIsNamed)
{
    struct Case {
        std::vector<std::pair<int, int>> cells;  // (line, column) set to inf
        const char* stop;
    };
    const Case cases[] = {
        {{{100000, 2}, {30000, 4}}, "Value in line 30000, column 4 of big.dat is not a finite number\n"},
        {{{70000, 4}, {70000, 7}, {119999, 1}}, "Value in line 70000, column 7 of big.dat is not a finite number\n"},
        {{{kRows, 6}}, "Value in line 120000, column 6 of big.dat is not a finite number\n"},
    };
    TempDir dir;
    write_text(dir.file("big.prg"), kProgram);
    const std::string clean = threads_data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        std::string data = clean;
        for (const auto& cell : c.cells) spoil(&data, cell.first, cell.second, "inf");
        write_text(dir.file("big.dat"), data);
        for (bool one_thread : {true, false}) {
            SCOPED_TRACE(one_thread ? "one thread" : "two threads");
            const ThreadsRun r = run_on(dir, one_thread);
            EXPECT_EQ(r.run.status, 1);
            const std::string stop = c.stop;
            ASSERT_GE(r.run.screen.size(), stop.size());
            EXPECT_EQ(r.run.screen.substr(r.run.screen.size() - stop.size()), stop);
            EXPECT_EQ(r.sav, "");
        }
    }
}
