// Replays kept fuzz cases (fuzz/corpus) through the numeric text file
// checkers and readers with the ordinary build: each case runs in a child
// process, which must either return (its stored values then agree with the
// naive model of textio_model.h, checked in the child) or stop with exit
// status 1 and exactly the model's standard output. Any other end - a
// signal, a sanitizer report, a hang - fails the replay.
//
//   textio_replay CORPUS_DIR
#include "fuzz/textio_model.h"
#include "tests/child_process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// A sanitizer report must not be mistaken for a stop's exit status 1.
extern "C" const char* __asan_default_options()
{
    return "exitcode=77";
}
extern "C" const char* __ubsan_default_options()
{
    return "exitcode=77";
}

namespace {

constexpr unsigned kSecondsPerCase = 20;

// Runs one case; returns true when it ended as the model says.
bool replay(const std::string& name, const std::string& bytes, const std::string& path)
{
    const textio_fuzz::Case c =
        textio_fuzz::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    {
        std::ofstream file(path, std::ios::binary);
        file << c.text;
    }
    const ChildOutcome o = run_child(
        [&c, &path] {
            textio_fuzz::Arrays arrays;
            textio_fuzz::run_case(c, path.c_str(), &arrays);
            std::fflush(stdout);
            const bool agrees = textio_fuzz::agrees_with_model(c, path, true, "", arrays);
            textio_fuzz::release_case(&arrays);
            _exit(agrees ? 0 : 3);
        },
        kSecondsPerCase);
    bool ok = false;
    if (o.status == 0) {
        ok = o.out.empty();
    } else if (o.status == 1) {
        const textio_fuzz::Arrays none;
        ok = textio_fuzz::agrees_with_model(c, path, false, o.out, none);
    }
    if (!ok) {
        std::fprintf(stderr, "FAILED %s: ", name.c_str());
        if (o.status >= 1000) std::fprintf(stderr, "signal %d\n", o.status - 1000);
        else std::fprintf(stderr, "exit status %d\n", o.status);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: textio_replay CORPUS_DIR\n");
        return 2;
    }
    const std::string corpus = argv[1];
    std::vector<std::string> names;
    if (DIR* dir = opendir(corpus.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        std::fprintf(stderr, "no cases in %s\n", corpus.c_str());
        return 1;
    }
    char pattern[] = "/tmp/textio-replay-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string path = std::string(pattern) + "/case.txt";
    int failed = 0;
    for (const std::string& name : names) {
        std::ifstream in(corpus + "/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!replay(name, bytes, path)) ++failed;
    }
    std::remove(path.c_str());
    rmdir(pattern);
    std::printf("replayed %zu cases: %zu passed, %d failed\n", names.size(), names.size() - failed, failed);
    return failed == 0 ? 0 : 1;
}
