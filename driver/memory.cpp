// The records' storage (memory.h): makes and releases the arrays of
// RunSettings, Observations and Fit, and readies the pages of the large
// blocks the data loading and the estimation make.
#include "driver/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

void fit_make(Fit* fit, int m, int p)
{
    *fit = Fit{};
    fit->m = m;
    fit->p = p;
    fit->b_rep = VECTOR(1, p);
    fit->b_new = VECTOR(1, p);
    fit->V_rep = MATRIX(1, p, 1, p);
    fit->unit = VECTOR(1, p);
    for (int j = 1; j <= p; ++j) fit->unit[j] = 1.0;
    fit->prob = VECTOR(1, m);
}

void RELEASE_FIT(Fit* fit)
{
    const int m = fit->m, p = fit->p;
    if (fit->by_class != nullptr) FREE_VECTOR(fit->by_class, 1, m);
    if (fit->prob != nullptr) FREE_VECTOR(fit->prob, 1, m);
    if (fit->by_class_star != nullptr) FREE_VECTOR(fit->by_class_star, 1, m);
    if (fit->prob_star != nullptr) FREE_VECTOR(fit->prob_star, 1, m);
    if (fit->V_star != nullptr) FREE_MATRIX(fit->V_star, 1, p, 1, p);
    if (fit->V_robust != nullptr) FREE_MATRIX(fit->V_robust, 1, p, 1, p);
    if (fit->b_star != nullptr) FREE_VECTOR(fit->b_star, 1, p);
    if (fit->unit != nullptr) FREE_VECTOR(fit->unit, 1, p);
    if (fit->V_rep != nullptr) FREE_MATRIX(fit->V_rep, 1, p, 1, p);
    if (fit->b_new != nullptr) FREE_VECTOR(fit->b_new, 1, p);
    if (fit->b_rep != nullptr) FREE_VECTOR(fit->b_rep, 1, p);
    *fit = Fit{};
}

void RELEASE_OBSERVATIONS(Observations* o)
{
    if (o->block_rows > 0 && o->X != nullptr) FREE_MATRIX(o->X, 1, o->block_rows, 1, o->block_cols);
    if (o->selected != nullptr) FREE_IVECTOR(o->selected, 1, o->rows);
    *o = Observations{};
}

void RELEASE_SETTINGS(RunSettings* s)
{
    if (s->cov != nullptr) FREE_IVECTOR(s->cov, 1, s->n_cov);
    s->cov = nullptr;
    s->n_cov = 0;
}

PageReadier::PageReadier(const void* begin, const void* end)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kWorth = std::uintptr_t{32} << 20;
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(page_size);
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(begin) / page * page;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end);
    if (to - from < kWorth) return;
    thread_ = std::thread([from, to] {
        // In steps of 2 MiB, front to back, ahead of the first writes. A step
        // holds the process's map for reading: short ones let another
        // thread's change of the map (a new thread's stack) through soon.
        const std::uintptr_t step = std::uintptr_t{2} << 20;
        for (std::uintptr_t at = from; at < to; at += step)
            if (madvise(reinterpret_cast<void*>(at), std::min(step, to - at), MADV_POPULATE_WRITE) != 0) return;
    });
#else
    (void)begin;
    (void)end;
#endif
}
