// Load speed of READM_DOUBLE against `wc -w` on the same file.
//
//   textio_load [FILE]                    parse speed, in one process
//   textio_load --once FILE ROWS COLS     one load as a whole process
//
// Parse speed: when FILE (default /tmp/textio_bench_1000000x12.txt) does not
// exist it is generated first: 1,000,000 lines of 12 whitespace-separated
// numbers with 4 decimals (d.dddd, about 84 MB), from a fixed-seed generator.
// Both tools then run three times, alternately, on the file as it sits in
// the page cache, into a matrix that was filled once before (so that its
// pages are already mapped); the best time of each and their ratio are
// printed.
//
// --once: allocates a fresh ROWS x COLS matrix, fills it from FILE with
// READM_DOUBLE, prints its last element and releases it. Timed from outside
// as a whole process (bench/speed.sh), it counts everything a program that
// loads the file pays: start-up, the first touch of the fresh matrix, the
// shape check, the parse and the release.
#include "arrays/arrays.h"
#include "textio/textio.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr int kRows = 1000000;
constexpr int kCols = 12;

void generate(const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::mt19937 engine(20240611);
    char line[16 * kCols];
    for (int i = 0; i < kRows; ++i) {
        char* p = line;
        for (int j = 0; j < kCols; ++j) {
            const unsigned v = engine() % 100000;  // d.dddd in [0, 10)
            *p++ = static_cast<char>('0' + v / 10000);
            *p++ = '.';
            *p++ = static_cast<char>('0' + v / 1000 % 10);
            *p++ = static_cast<char>('0' + v / 100 % 10);
            *p++ = static_cast<char>('0' + v / 10 % 10);
            *p++ = static_cast<char>('0' + v % 10);
            *p++ = j + 1 < kCols ? ' ' : '\n';
        }
        std::fwrite(line, 1, static_cast<std::size_t>(p - line), out);
    }
    std::fclose(out);
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int load_once(const char* path, int rows, int cols)
{
    DMatrix a = MATRIX(1, rows, 1, cols);
    READM_DOUBLE(a, rows, cols, path);
    std::printf("%.17g\n", a[rows][cols]);
    FREE_MATRIX(a, 1, rows, 1, cols);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--once") {
        if (argc != 5) {
            std::fprintf(stderr, "usage: textio_load --once FILE ROWS COLS\n");
            return 1;
        }
        return load_once(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    const std::string path = argc > 1 ? argv[1] : "/tmp/textio_bench_1000000x12.txt";
    if (FILE* probe = std::fopen(path.c_str(), "r")) {
        std::fclose(probe);
    } else {
        std::printf("generating %s\n", path.c_str());
        generate(path);
    }
    const std::string wc = "wc -w < '" + path + "' > /dev/null";

    DMatrix a = MATRIX(1, kRows, 1, kCols);
    double best_wc = 1e300;
    double best_load = 1e300;
    double checksum = 0;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(wc.c_str()) != 0) {
            std::printf("wc -w failed\n");
            return 1;
        }
        const double t_wc = seconds_since(start);
        start = std::chrono::steady_clock::now();
        READM_DOUBLE(a, kRows, kCols, path.c_str());
        const double t_load = seconds_since(start);
        if (t_wc < best_wc) best_wc = t_wc;
        if (t_load < best_load) best_load = t_load;
        checksum = 0;
        for (int i = 1; i <= kRows; ++i)
            for (int j = 1; j <= kCols; ++j) checksum += a[i][j];
    }
    FREE_MATRIX(a, 1, kRows, 1, kCols);
    std::printf("file      %s\n", path.c_str());
    std::printf("wc -w     %.3f s (best of 3)\n", best_wc);
    std::printf("READM     %.3f s (best of 3)\n", best_load);
    std::printf("ratio     %.2f (parse alone; the whole-process figures are bench/speed.sh's)\n", best_load / best_wc);
    std::printf("checksum  %.6f\n", checksum);
    return 0;
}
