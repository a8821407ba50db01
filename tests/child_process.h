// A piece of code run in a child process with its standard output captured,
// for the routines that stop the program (a message on standard output and
// exit status 1): the test or the corpus replay watches the stop from the
// parent. Needs no test framework.
#ifndef TESTS_CHILD_PROCESS_H
#define TESTS_CHILD_PROCESS_H

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// How a child ended.
struct ChildOutcome {
    int status;       // exit status; 1000 + the signal number when a signal
                      // ended it; -1 when no child could be started
    std::string out;  // everything it wrote on standard output
};

// run_child - runs body in a forked child whose standard output is a pipe
// read whole by the parent. The child ends with exit status 0 when body
// returns (standard output flushed first), or as body ends it (a stop, an
// _exit of its own, a signal). seconds > 0 arms an alarm in the child, so
// that a hang ends by SIGALRM (status 1000 + 14) instead of holding the
// parent.
inline ChildOutcome run_child(const std::function<void()>& body, unsigned seconds = 0)
{
    int channel[2];
    if (pipe(channel) != 0) return {-1, ""};
    // Nothing buffered before the fork may be written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {-1, ""};
    }
    if (child == 0) {
        close(channel[0]);
        dup2(channel[1], 1);
        close(channel[1]);
        if (seconds > 0) alarm(seconds);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    close(channel[1]);
    std::string out;
    char chunk[4096];
    ssize_t got;
    while ((got = read(channel[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status), out};
}

#endif  // TESTS_CHILD_PROCESS_H
