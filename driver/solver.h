// The linear-programming solver of the separation check (COIN-OR CLP),
// loaded at its first use. Private to driver/; a leaf: it calls nothing
// else of the driver.
//
// The program does not link the solver: a run that solves no linear
// program (one above 100,000 rows with no sign of separation, one whose
// fit proves its rows free of it (certificate.h), or one that stops
// before) loads nothing, and one that solves pays the load then. The library is
// opened by its soname (LOGIT_LP_SONAME, read from the library the build
// compiled against, "libClp.so.1" on Debian 12) through the dynamic
// loader's usual search, and used through its C interface only
// (Clp_C_Interface.h), whose functions and types the compiler checks here.
//
// The solver links BLAS and LAPACK, which may be OpenBLAS, whose library
// starts worker threads when it is loaded unless OPENBLAS_NUM_THREADS says
// otherwise. The problems the check solves use no BLAS, so the library is
// loaded on one thread: OPENBLAS_NUM_THREADS=1 while it loads, unless the
// environment sets it already (the user's value then holds); the
// environment is as it was once the load is over. The signals that the
// outputs settle (outputs.h) are held in the loading thread while the
// library loads, so that any thread its libraries start holds them too.
#ifndef DRIVER_SOLVER_H
#define DRIVER_SOLVER_H

#include <Clp_C_Interface.h>

#include <string>

// The entry points the separation check calls, as Clp_C_Interface.h
// declares them.
struct LpSolver {
    decltype(&Clp_newModel) new_model;
    decltype(&Clp_deleteModel) delete_model;
    decltype(&Clp_setLogLevel) set_log_level;
    decltype(&Clp_loadProblem) load_problem;
    decltype(&Clp_setPrimalTolerance) set_primal_tolerance;
    decltype(&Clp_setDualTolerance) set_dual_tolerance;
    decltype(&Clp_chgColumnLower) change_column_lower;
    decltype(&Clp_chgRowLower) change_row_lower;
    decltype(&Clp_chgRowUpper) change_row_upper;
    decltype(&Clp_primal) primal;
    decltype(&Clp_dual) dual;
    decltype(&Clp_status) status;
    decltype(&Clp_secondaryStatus) secondary_status;
    decltype(&Clp_primalColumnSolution) primal_column_solution;
    decltype(&Clp_dualRowSolution) dual_row_solution;
};

// lp_solver - the solver, loaded at the first call.
//   why (out): when the solver cannot be loaded, the reason, ending in
//   ": separation was not checked exactly".
// Returns the entry points, or nullptr when the library or one of its entry
// points cannot be found; a failed load is not tried again (every later
// call gives the same reason). Not thread-safe: the driver's main thread
// calls it.
const LpSolver* lp_solver(std::string* why);

// Test hook: lp_solver loads the library soname from now on (nullptr: the
// solver's own soname), tried afresh at its next call.
void lp_solver_use(const char* soname);

#endif  // DRIVER_SOLVER_H
