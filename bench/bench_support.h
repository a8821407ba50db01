// Helpers shared by the benchmark programs.
#ifndef BENCH_BENCH_SUPPORT_H
#define BENCH_BENCH_SUPPORT_H

#include <chrono>

// Seconds per call of call(): the best of three rounds, each round repeating
// the call until it has run for at least 0.2 s.
template <typename F>
double seconds_per_call(F call)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        long calls = 0;
        const Clock::time_point start = Clock::now();
        double elapsed = 0;
        do {
            call();
            ++calls;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.2);
        if (elapsed / calls < best) best = elapsed / calls;
    }
    return best;
}

#endif  // BENCH_BENCH_SUPPORT_H
