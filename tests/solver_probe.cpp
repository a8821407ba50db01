// Loads the separation check's solver (driver/solver.h) in a fresh process
// and says what the load did, one fact a line: "loaded" (or the reason it
// failed), "threads N" (the process's threads after it), the value of
// OPENBLAS_NUM_THREADS after it (or "unset"), "signals held yes|no" (every
// signal the outputs settle held in every thread but the main one), and
// "openblas yes|no" (OpenBLAS among the libraries loaded). Run by
// test_solver.
#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "driver/solver.h"

namespace {

// The status lines of every thread but the main one, and their count.
int threads(bool* others_hold)
{
    const std::string self = std::to_string(getpid());
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    int count = 0;
    *others_hold = true;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        ++count;
        if (self == entry->d_name) continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        unsigned long long mask = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigBlk:", 0) == 0) mask = std::stoull(line.substr(7), nullptr, 16);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
            *others_hold = *others_hold && ((mask >> (s - 1)) & 1ULL) != 0;
    }
    closedir(tasks);
    return count;
}

}  // namespace

int main()
{
    std::string why;
    std::printf("%s\n", lp_solver(&why) != nullptr ? "loaded" : why.c_str());
    bool held = false;
    std::printf("threads %d\n", threads(&held));
    const char* value = std::getenv("OPENBLAS_NUM_THREADS");
    std::printf("OPENBLAS_NUM_THREADS %s\n", value != nullptr ? value : "unset");
    std::printf("signals held %s\n", held ? "yes" : "no");
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    std::printf("openblas %s\n", text.find("openblas") != std::string::npos ? "yes" : "no");
    return 0;
}
