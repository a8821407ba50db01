// What a run promises about the files it writes: an output is either the
// complete old file or the complete new one, never a part, and never
// another run's. The built program is run as a user runs it, and stopped
// by signals, by a full disk (a limit on the size of the files it may
// write), by a second run at the same time, by links, FIFOs and a standard
// output that is full or closed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "test_support.h"

namespace {

struct Files {
    std::string out, sav, svg;
    bool operator==(const Files& o) const { return out == o.out && sav == o.sav && svg == o.svg; }
};

Files read_files(const TempDir& dir, const std::string& stem)
{
    return {read_text(dir.file(stem + ".out")), read_text(dir.file(stem + ".sav")), read_text(dir.file(stem + ".svg"))};
}

void write_files(const TempDir& dir, const std::string& stem, const Files& f)
{
    write_text(dir.file(stem + ".out"), f.out);
    write_text(dir.file(stem + ".sav"), f.sav);
    write_text(dir.file(stem + ".svg"), f.svg);
}

const Files kOld = {"report of an earlier run\n", "1\t0.5000\n", "<svg/>\n"};

// The names of the files in the folder that a run left unfinished.
std::vector<std::string> unfinished(const TempDir& dir)
{
    std::vector<std::string> names;
    DIR* folder = opendir(dir.path().c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder))
        if (std::string(entry->d_name).find(".logit-unfinished-") != std::string::npos) names.push_back(entry->d_name);
    closedir(folder);
    return names;
}

// A data file of n rows: ID, two covariates, a 0/1 covariate and a choice
// drawn from a logit model (a fixed generator, so every run has the same
// file).
void write_data(const std::string& path, int n)
{
    std::string text;
    unsigned long long state = 12345;
    auto uniform = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    char line[128];
    for (int k = 1; k <= n; ++k) {
        const double x1 = std::floor(uniform() * 400.0) / 100.0, x2 = std::floor(uniform() * 50.0);
        const int d = uniform() < 0.4 ? 1 : 0;
        const double eta = -1.0 + 0.6 * x1 - 0.03 * x2 + 0.8 * d;
        const int y = uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1 : 0;
        std::snprintf(line, sizeof line, "%d %.2f %.0f %d %d\n", k, x1, x2, d, y);
        text += line;
    }
    write_text(path, text);
}

std::string big_program(const std::string& stem, int rows, const std::string& cov, bool plot = true)
{
    return "DAT=big.dat;\nOUT=" + stem + ".out;\nSAV=" + stem + ".sav;\nNRO=" + std::to_string(rows) +
           ";\nNCO=5;\nID=1;\nCOV=" + cov + ";\nCH=5;\nSTATS=Y;\n" + (plot ? "PLOT=" + stem + ".svg;\n" : "");
}

// Start logit PROGRAM in the folder, its screen and errors into files.
pid_t start_logit(const TempDir& dir, const std::string& program, const std::string& tag)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        const int out = open((tag + ".screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((tag + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execl(kLogit.c_str(), kLogit.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The exit status, or 1000 + the signal that ended it.
int wait_logit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// A run stopped by a signal at moments from before the output file exists
// to the writing of the save and chart files: every time, the three outputs
// are the old ones byte for byte, or all the new and complete ones, and no
// unfinished file is left.
TEST(Outputs, SignalsLeaveTheOldFilesOrAllNewOnes)
{
    const int rows = 150000;
    TempDir dir;
    write_data(dir.file("big.dat"), rows);
    write_text(dir.file("big.prg"), big_program("big", rows, "2,3,4"));
    ASSERT_EQ(wait_logit(start_logit(dir, "big.prg", "full")), 0);
    const Files fresh = read_files(dir, "big");
    ASSERT_NE(fresh.svg.find("</svg>"), std::string::npos);

    const int delays_us[] = {0, 1000, 5000, 15000, 30000, 60000, 100000, 150000, 250000, 400000, 700000};
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int killed = 0, completed = 0, n = 0;
    for (int delay : delays_us) {
        const int sig = signals[n++ % 3];
        SCOPED_TRACE(testing::Message() << "signal " << sig << " after " << delay << " us");
        write_files(dir, "big", kOld);
        const pid_t pid = start_logit(dir, "big.prg", "run");
        usleep(static_cast<useconds_t>(delay));
        kill(pid, sig);
        const int status = wait_logit(pid);
        const Files now = read_files(dir, "big");
        if (status == 0) {
            ++completed;
            EXPECT_EQ(now, fresh);
        } else {
            EXPECT_EQ(status, 1000 + sig);
            ++killed;
            EXPECT_TRUE(now == kOld || now == fresh);
        }
        EXPECT_TRUE(unfinished(dir).empty());
    }
    EXPECT_GT(killed, 0);
    std::printf("%d runs killed, %d completed\n", killed, completed);
}

// A full disk, made by a limit on the size of the files logit may write
// (the signal of an exceeded limit ignored, so that the write fails as on a
// full disk): the stop names the file, and every old output stays.
TEST(Outputs, FailedWritesKeepEveryOldOutput)
{
    struct Case {
        int rows;
        bool plot;
        int kilobytes;
        std::string message;
    };
    // The report is about 4 KB with its statistics section, the save file
    // about 12 bytes a row, the chart file some 48 bytes a row.
    const Case cases[] = {
        {5000, false, 30, "Can't write Save File: big.sav\n"},
        {300, true, 8, "Can't write Plot File: big.svg\n"},
        {100, false, 2, "Can't write Output File: big.out\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        write_data(dir.file("big.dat"), c.rows);
        write_text(dir.file("big.prg"), big_program("big", c.rows, "2,3,4", c.plot));
        write_files(dir, "big", kOld);
        const std::string command = "cd '" + dir.path() + "' && bash -c \"trap '' XFSZ; ulimit -f " +
                                    std::to_string(c.kilobytes) + "; exec '" + kLogit +
                                    "' big.prg\" 2>stderr.txt | cat > screen.txt";
        (void)std::system(command.c_str());
        const std::string screen = read_text(dir.file("screen.txt"));
        ASSERT_GE(screen.size(), c.message.size());
        EXPECT_EQ(screen.substr(screen.size() - c.message.size()), c.message);
        EXPECT_EQ(read_files(dir, "big"), kOld);
        EXPECT_TRUE(unfinished(dir).empty());
    }
}

// A stop after the report has begun: the report as the run stands is the
// stop's record; the save and chart files of an earlier run stay.
TEST(Outputs, AStopKeepsTheReportAsItsRecord)
{
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    write_text(dir.file("c.prg"), "DAT=grades.dat;\nOUT=big.out;\nSAV=big.sav;\nNRO=32;\nNCO=5;\nID=1;\n"
                                  "COV=2,2;\nCH=5;\nPLOT=big.svg;\n");
    write_files(dir, "big", kOld);
    const RunResult run = run_logit(dir, "c.prg");
    EXPECT_EQ(run.status, 1);
    const std::string report = read_text(dir.file("big.out"));
    EXPECT_NE(report.find("\tAll 32 observations are used\n"), std::string::npos);
    const std::string stop = "Collinear regressors: Col. No. 2 is (nearly) a linear combination of the regressors"
                             " before it; drop one of them from COV\n";
    ASSERT_GE(run.screen.size(), stop.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - stop.size()), stop);
    EXPECT_EQ(read_text(dir.file("big.sav")), kOld.sav);
    EXPECT_EQ(read_text(dir.file("big.svg")), kOld.svg);
    EXPECT_TRUE(unfinished(dir).empty());
}

bool is_link(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The entries of /proc/locks on the folder's inode: held locks, or those a
// process waits for (the lines with "->").
int folder_locks(const std::string& folder, bool waiting)
{
    struct stat status;
    if (stat(folder.c_str(), &status) != 0) return -1;
    const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(status.st_ino)) + " ";
    std::istringstream locks(read_text("/proc/locks"));
    int n = 0;
    for (std::string line; std::getline(locks, line);)
        if (line.find(inode) != std::string::npos && (line.find("->") != std::string::npos) == waiting) ++n;
    return n;
}

// Has the child pid ended (a zombie not yet waited for)?
bool has_ended(pid_t pid)
{
    const std::string stat = read_text("/proc/" + std::to_string(static_cast<long>(pid)) + "/stat");
    const std::size_t close = stat.rfind(") ");
    return close == std::string::npos || stat[close + 2] == 'Z';
}

// Has the run of process pid made its new file of the named output?
bool has_unfinished(const TempDir& dir, const std::string& name, pid_t pid)
{
    return std::ifstream(dir.file("." + name + ".logit-unfinished-" + std::to_string(static_cast<long>(pid)))).good();
}

// Two runs with the same output, save and chart files at once, many times:
// the three files are whole and all from one of the two runs. The test
// holds the folder's lock while both runs compute, so that both come to
// their renames at the same time and wait for the folder together (seen in
// /proc/locks); released, they rename one after the other.
TEST(Outputs, ConcurrentRunsNeverSplice)
{
    const int rows = 20000;
    TempDir dir;
    write_data(dir.file("big.dat"), rows);
    write_text(dir.file("a.prg"), big_program("same", rows, "2,3,4"));
    write_text(dir.file("b.prg"), big_program("same", rows, "3,2"));
    ASSERT_EQ(wait_logit(start_logit(dir, "a.prg", "a")), 0);
    const Files a = read_files(dir, "same");
    ASSERT_EQ(wait_logit(start_logit(dir, "b.prg", "b")), 0);
    const Files b = read_files(dir, "same");
    ASSERT_NE(a.out, b.out);
    ASSERT_NE(a.sav, b.sav);
    int together = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t first = start_logit(dir, round % 2 ? "a.prg" : "b.prg", "a");
        const pid_t second = start_logit(dir, round % 2 ? "b.prg" : "a.prg", "b");
        // Once both have made their new files (the chart file's last),
        // the folder is held until both wait for it or have ended.
        const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        for (int spin = 0; spin < 200000; ++spin) {
            if (has_unfinished(dir, "same.svg", first) && has_unfinished(dir, "same.svg", second)) break;
            if (has_ended(first) || has_ended(second)) break;
            usleep(50);
        }
        if (has_unfinished(dir, "same.svg", first) && has_unfinished(dir, "same.svg", second)) {
            ASSERT_EQ(flock(folder, LOCK_EX), 0);
            // A run that renamed before the test took the folder has ended.
            auto settled = [&] {
                return folder_locks(dir.path(), true) + (has_ended(first) ? 1 : 0) + (has_ended(second) ? 1 : 0) >= 2;
            };
            for (int spin = 0; spin < 600000 && !settled(); ++spin) usleep(100);
            together += folder_locks(dir.path(), true) == 2 ? 1 : 0;
            flock(folder, LOCK_UN);
        }
        close(folder);
        EXPECT_EQ(wait_logit(first), 0);
        EXPECT_EQ(wait_logit(second), 0);
        const Files now = read_files(dir, "same");
        EXPECT_TRUE(now == a || now == b);
        EXPECT_TRUE(unfinished(dir).empty());
    }
    EXPECT_GT(together, 0);
    std::printf("%d of 12 rounds renamed at the same moment\n", together);
}

// An unfinished file that a run left (killed where nothing could remove
// it) is removed by a later run that writes the same output, unless a live
// run holds its lock.
TEST(Outputs, ALaterRunRemovesOnlyOwnerlessUnfinishedFiles)
{
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    const std::string left = dir.file(".g.out.logit-unfinished-99999999");
    const std::string owned = dir.file(".g.out.logit-unfinished-99999998");
    const std::string other = dir.file(".other.out.logit-unfinished-99999997");
    for (const std::string& path : {left, owned, other}) write_text(path, "part of a report\n");
    const int held = open(owned.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    write_text(dir.file("g.prg"),
               "DAT=grades.dat;\nOUT=g.out;\nSAV=g.sav;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\n");
    EXPECT_EQ(run_logit(dir, "g.prg").status, 0);
    close(held);
    EXPECT_FALSE(std::ifstream(left).good());
    EXPECT_TRUE(std::ifstream(owned).good());  // a live run's
    EXPECT_TRUE(std::ifstream(other).good());  // another output's
}

// A loop of links as any output is refused before anything is written.
TEST(Outputs, ALoopOfLinksIsRefused)
{
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    ASSERT_EQ(symlink("loop-b", dir.file("loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", dir.file("loop-b").c_str()), 0);
    ASSERT_EQ(symlink("self", dir.file("self").c_str()), 0);
    const std::string body = "DAT=grades.dat;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\n";
    struct Case {
        std::string lines, message;
    };
    const Case cases[] = {
        {"OUT=loop-a;\nSAV=g.sav;\n", "Can't create Output File: loop-a: its symbolic links form a loop\n"},
        {"OUT=g.out;\nSAV=self;\n", "Can't create Save File: self: its symbolic links form a loop\n"},
        {"OUT=g.out;\nSAV=g.sav;\nPLOT=loop-b;\n", "Can't create Plot File: loop-b: its symbolic links form a loop\n"},
        {"OUT=g.out;\nSAV=g.sav;\nPREDICT=grades.dat,self/p.csv;\n",
         "Can't create Prediction File: self/p.csv: its symbolic links form a loop\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        write_text(dir.file("l.prg"), c.lines + body);
        const RunResult run = run_logit(dir, "l.prg");
        EXPECT_EQ(run.status, 1);
        ASSERT_GE(run.screen.size(), c.message.size());
        EXPECT_EQ(run.screen.substr(run.screen.size() - c.message.size()), c.message);
        EXPECT_TRUE(is_link(dir.file("loop-a")) && is_link(dir.file("loop-b")) && is_link(dir.file("self")));
        EXPECT_FALSE(std::ifstream(dir.file("g.out")).good());
        EXPECT_TRUE(unfinished(dir).empty());
    }
}

// Links are followed and stay links; a dangling link is compared by what it
// will name; a FIFO is refused at once; /dev/null takes any output; a new
// file takes the permission bits of the one it replaces.
TEST(Outputs, LinksFifosNullAndPermissions)
{
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    // The example's report, its save file named as given.
    auto expected_report = [&dir](const std::string& save) {
        std::string text = read_text(dir.file("grades.out"));
        const std::string named = "in a file grades.sav\n";
        return text.replace(text.find(named), named.size(), "in a file " + save + "\n");
    };
    const std::string body = "DAT=grades.dat;\nNRO=32;\nNCO=5;\nID=1;\nCOV=2,3,4;\nCH=5;\n";

    // A dangling link as the output file: the report goes where it points.
    ASSERT_EQ(symlink("reports/real.out", dir.file("link.out").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("reports").c_str(), 0755), 0);
    write_text(dir.file("l.prg"), "OUT=link.out;\nSAV=l.sav;\n" + body);
    RunResult run = run_logit(dir, "l.prg");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(is_link(dir.file("link.out")));
    EXPECT_EQ(read_text(dir.file("reports/real.out")), expected_report("l.sav"));

    // A link to the save file the run is about to make.
    ASSERT_EQ(symlink("s.sav", dir.file("to-save.out").c_str()), 0);
    write_text(dir.file("s.prg"), "OUT=to-save.out;\nSAV=s.sav;\n" + body);
    run = run_logit(dir, "s.prg");
    EXPECT_EQ(run.status, 1);
    const std::string same = "The Save File would overwrite the Output File: s.sav and to-save.out are the same file\n";
    ASSERT_GE(run.screen.size(), same.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - same.size()), same);
    EXPECT_FALSE(std::ifstream(dir.file("s.sav")).good());

    // A dangling chart link: untouched by a stop, kept by a completed run.
    ASSERT_EQ(symlink("pictures.svg", dir.file("p.svg").c_str()), 0);
    write_text(dir.file("p.prg"), "OUT=p.out;\nSAV=p.sav;\nPLOT=p.svg;\n" + body);
    write_text(dir.file("bad.prg"), "OUT=p.out;\nSAV=p.sav;\nPLOT=p.svg;\nDAT=grades.dat;\nNRO=33;\nNCO=5;\nID=1;\n"
                                    "COV=2,3,4;\nCH=5;\n");
    EXPECT_EQ(run_logit(dir, "bad.prg").status, 1);
    EXPECT_TRUE(is_link(dir.file("p.svg")));
    EXPECT_FALSE(std::ifstream(dir.file("pictures.svg")).good());
    EXPECT_EQ(run_logit(dir, "p.prg").status, 0);
    EXPECT_TRUE(is_link(dir.file("p.svg")));
    EXPECT_NE(read_text(dir.file("pictures.svg")).find("</svg>"), std::string::npos);

    // A FIFO is refused without waiting for a reader.
    ASSERT_EQ(mkfifo(dir.file("pipe.out").c_str(), 0644), 0);
    write_text(dir.file("f.prg"), "OUT=pipe.out;\nSAV=f.sav;\n" + body);
    run = run_logit(dir, "f.prg");
    EXPECT_EQ(run.status, 1);
    const std::string fifo = "Can't create Output File: pipe.out: it is not a regular file\n";
    ASSERT_GE(run.screen.size(), fifo.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - fifo.size()), fifo);

    // /dev/null takes the output and the save file.
    write_text(dir.file("n.prg"), "OUT=/dev/null;\nSAV=/dev/null;\n" + body);
    EXPECT_EQ(run_logit(dir, "n.prg").status, 0);

    // Permission bits.
    write_text(dir.file("m.out"), "old\n");
    ASSERT_EQ(chmod(dir.file("m.out").c_str(), 0640), 0);
    write_text(dir.file("m.prg"), "OUT=m.out;\nSAV=m.sav;\n" + body);
    EXPECT_EQ(run_logit(dir, "m.prg").status, 0);
    struct stat status;
    ASSERT_EQ(stat(dir.file("m.out").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(read_text(dir.file("m.out")), expected_report("m.sav"));
    EXPECT_TRUE(unfinished(dir).empty());
}

// A stop is never silent: with standard output closed or full, its message
// goes to standard error too, for a stop of the driver and one of the data
// file reader alike.
TEST(Outputs, StopsWithStandardOutputClosedOrFull)
{
    TempDir dir;
    copy_folder(kExamples + "/grades", dir);
    write_text(dir.file("nro.prg"), "DAT=grades.dat;\nOUT=g.out;\nSAV=g.sav;\nNRO=abc;\n");
    write_text(dir.file("rows.prg"), "DAT=grades.dat;\nOUT=g.out;\nSAV=g.sav;\nNRO=30;\nNCO=5;\nID=1;\nCOV=2;\nCH=5;\n");
    const std::string rows_message = "Mismatch of lines in grades.dat\nNo. of lines in grades.dat: 32\n"
                                     "No. of lines you gave: 30\n";
    struct Case {
        std::string program, redirect, message;
    };
    const Case cases[] = {
        {"nro.prg", ">&-", "Bad numeric item for NRW\n"},
        {"nro.prg", ">/dev/full", "Bad numeric item for NRW\n"},
        {"rows.prg", ">&-", rows_message},
        {"rows.prg", ">/dev/full", rows_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.redirect);
        const std::string command =
            "cd '" + dir.path() + "' && '" + kLogit + "' " + c.program + " " + c.redirect + " 2>stderr.txt";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_EQ(read_text(dir.file("stderr.txt")), c.message);
    }
}

// The data file's lines are counted before its matrix is made: a large
// file of another number of lines stops at once, in little memory.
TEST(Outputs, LineCountComesBeforeTheDataMatrix)
{
    TempDir dir;
    const int fd = open(dir.file("sparse.dat").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100 << 20), 0);  // 100 MB, one line
    close(fd);
    write_text(dir.file("s.prg"), "DAT=sparse.dat;\nOUT=s.out;\nSAV=s.sav;\nNRO=20000000;\nNCO=2;\nID=1;\nCOV=2;\nCH=2;\n");
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit = "";  // the sanitizer reserves far more address space
#else
    const std::string limit = "ulimit -v 200000; ";  // the old order made 320 MB first
#endif
    const std::string command = "cd '" + dir.path() + "' && bash -c \"" + limit + "exec '" + kLogit +
                                "' s.prg\" > screen.txt 2>stderr.txt";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    const std::string message = "Mismatch of lines in sparse.dat\nNo. of lines in sparse.dat: 1\n"
                                "No. of lines you gave: 20000000\n";
    const std::string screen = read_text(dir.file("screen.txt"));
    ASSERT_GE(screen.size(), message.size());
    EXPECT_EQ(screen.substr(screen.size() - message.size()), message);
    EXPECT_EQ(read_text(dir.file("stderr.txt")), "");
}

}  // namespace
