// libFuzzer target: arbitrary bytes as a case for the numeric text file
// checkers and readers (see textio_model.h), checked against the naive
// model: the exact standard output of every stop, and every stored value
// bit for bit when the routine returns.
//
// The routines stop through exit(1). The target is linked with
// --wrap=exit,--wrap=fopen,--wrap=fclose: while a case runs, exit jumps
// back here instead of ending the process, and the files a routine opened
// and left open are closed. Standard output goes to a scratch file that is
// read back after every case.
#include "fuzz/textio_model.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
[[noreturn]] void __real_exit(int status);
FILE* __real_fopen(const char* path, const char* mode);
int __real_fclose(FILE* file);
}

namespace {

std::jmp_buf g_jump;
bool g_armed = false;
int g_exit_status = 0;
std::vector<FILE*> g_opened;
std::string g_dir;
textio_fuzz::Arrays g_arrays;

std::string take_stdout()
{
    std::fflush(stdout);
    std::string text;
    std::rewind(stdout);
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdout)) > 0) text.append(chunk, got);
    std::rewind(stdout);
    if (ftruncate(fileno(stdout), 0) != 0) std::abort();
    return text;
}

}  // namespace

extern "C" [[noreturn]] void __wrap_exit(int status)
{
    if (g_armed) {
        g_armed = false;
        g_exit_status = status;
        std::longjmp(g_jump, 1);
    }
    __real_exit(status);
}

extern "C" FILE* __wrap_fopen(const char* path, const char* mode)
{
    FILE* file = __real_fopen(path, mode);
    if (g_armed && file != nullptr) g_opened.push_back(file);
    return file;
}

extern "C" int __wrap_fclose(FILE* file)
{
    g_opened.erase(std::remove(g_opened.begin(), g_opened.end(), file), g_opened.end());
    return __real_fclose(file);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/textio-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    g_dir = pattern;
    if (std::freopen((g_dir + "/stdout.txt").c_str(), "w+", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const textio_fuzz::Case c = textio_fuzz::decode(data, size);
    const std::string path = g_dir + "/case.txt";
    FILE* out = __real_fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fwrite(c.text.data(), 1, c.text.size(), out);
    __real_fclose(out);

    bool completed = false;
    g_exit_status = 0;
    if (setjmp(g_jump) == 0) {
        g_armed = true;
        textio_fuzz::run_case(c, path.c_str(), &g_arrays);
        g_armed = false;
        completed = true;
    }
    if (!completed && g_exit_status != 1) {
        std::fprintf(stderr, "exit status %d\n", g_exit_status);
        std::abort();
    }
    const std::string printed = take_stdout();
    const bool agrees = textio_fuzz::agrees_with_model(c, path, completed, printed, g_arrays);
    textio_fuzz::release_case(&g_arrays);
    while (!g_opened.empty()) __wrap_fclose(g_opened.back());
    if (!agrees) std::abort();
    return 0;
}
