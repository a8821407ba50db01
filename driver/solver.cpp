// The linear-programming solver, loaded at its first use (solver.h).
#include "driver/solver.h"

#include <dlfcn.h>
#include <pthread.h>

#include <csignal>
#include <cstdlib>

#ifndef LOGIT_LP_SONAME
#error "LOGIT_LP_SONAME (the soname of the solver's library) must be defined by the build"
#endif

namespace {

// The state of the load: not tried, loaded, or failed (with its reason).
struct LoadState {
    std::string soname = LOGIT_LP_SONAME;
    bool tried = false;
    LpSolver solver{};
    bool loaded = false;
    std::string why;
};

LoadState g_load;

// The signals the outputs settle (outputs.h), held while the library loads.
const int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

// dlopen on one BLAS thread, with the outputs' signals held; the caller's
// environment and signal mask are as they were afterwards. (setenv is safe
// here: no other thread of the program reads the environment.)
void* open_on_one_thread(const char* soname)
{
    const bool set_here = std::getenv("OPENBLAS_NUM_THREADS") == nullptr;
    if (set_here) setenv("OPENBLAS_NUM_THREADS", "1", 0);
    sigset_t held, before;
    sigemptyset(&held);
    for (int s : kHeldSignals) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (set_here) unsetenv("OPENBLAS_NUM_THREADS");
    return library;
}

// The entry point name of the library into *entry; false (why) when it is
// missing.
template <typename Function>
bool find_entry(void* library, const char* name, Function* entry, std::string* why)
{
    void* address = dlsym(library, name);
    if (address == nullptr) {
        *why = g_load.soname + " has no " + name;
        return false;
    }
    *entry = reinterpret_cast<Function>(address);
    return true;
}

bool find_entries(void* library, LpSolver* s, std::string* why)
{
    return find_entry(library, "Clp_newModel", &s->new_model, why) &&
           find_entry(library, "Clp_deleteModel", &s->delete_model, why) &&
           find_entry(library, "Clp_setLogLevel", &s->set_log_level, why) &&
           find_entry(library, "Clp_loadProblem", &s->load_problem, why) &&
           find_entry(library, "Clp_setPrimalTolerance", &s->set_primal_tolerance, why) &&
           find_entry(library, "Clp_setDualTolerance", &s->set_dual_tolerance, why) &&
           find_entry(library, "Clp_chgColumnLower", &s->change_column_lower, why) &&
           find_entry(library, "Clp_chgRowLower", &s->change_row_lower, why) &&
           find_entry(library, "Clp_chgRowUpper", &s->change_row_upper, why) &&
           find_entry(library, "Clp_primal", &s->primal, why) &&
           find_entry(library, "Clp_dual", &s->dual, why) &&
           find_entry(library, "Clp_status", &s->status, why) &&
           find_entry(library, "Clp_secondaryStatus", &s->secondary_status, why) &&
           find_entry(library, "Clp_primalColumnSolution", &s->primal_column_solution, why) &&
           find_entry(library, "Clp_dualRowSolution", &s->dual_row_solution, why);
}

void load()
{
    g_load.tried = true;
    void* library = open_on_one_thread(g_load.soname.c_str());
    std::string why;
    if (library == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : g_load.soname + " could not be opened";
    } else if (find_entries(library, &g_load.solver, &why)) {
        g_load.loaded = true;  // kept open until the program ends
        return;
    } else {
        dlclose(library);
    }
    g_load.why = "the linear-programming solver could not be loaded (" + why +
                 "; the Debian package coinor-libclp1 holds it): separation was not checked exactly";
}

}  // namespace

const LpSolver* lp_solver(std::string* why)
{
    if (!g_load.tried) load();
    if (g_load.loaded) return &g_load.solver;
    *why = g_load.why;
    return nullptr;
}

void lp_solver_use(const char* soname)
{
    g_load = LoadState{};
    if (soname != nullptr) g_load.soname = soname;
}
