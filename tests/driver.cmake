# The logit analysis: phases called directly, and the built program run on
# the fixtures of tests/data/driver (expected texts from the independent
# reference tests/data/driver/oracle.py, or worked by hand).
#
# logit_gtest(NAME): a test program of the driver that also runs the built
# program on fixtures and examples (tests/driver_test_support.h).
function(logit_gtest name)
  toolkit_gtest(${name} logit_driver)
  target_compile_definitions(${name} PRIVATE
    LOGIT_PROGRAM="$<TARGET_FILE:logit>"
    DRIVER_FIXTURES="${PROJECT_SOURCE_DIR}/tests/data/driver"
    DRIVER_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(${name} logit)
endfunction()

logit_gtest(test_driver)

# The data file read on one thread and on two: the same bytes, the same stop.
logit_gtest(test_data_threads)

# The statistics section (STATS=Y): fixtures under tests/data/driver/stats
# (expected texts from tests/data/driver/stats_oracle.py), the grades figures
# against statsmodels' fit (values printed by stats_statsmodels.py), direct
# calls of WRITE_STATISTICS.
logit_gtest(test_stats)

# The cut-off of the classification (CUT=c, CUT=BEST), the number texts of
# the statistics section and the warnings on coefficients shown as 0.00000.
logit_gtest(test_cutoffs)

# The chart file (PLOT=FILE): every chart the tests write is parsed by xmllint,
# rendered by rsvg-convert and read back by tests/data/driver/charts/
# chart_check.py against the statistics section's independent reference.
logit_gtest(test_charts)

# Whole runs under valgrind's memory checker: no invalid access, no
# uninitialised value used, every block released (the sanitizer build has its
# own instrumentation instead) but the dynamic loader's records of the
# solver's library, opened at run time and kept (valgrind-dlopen.supp). logit_valgrind(NAME FOLDER PROGRAM) runs
# logit PROGRAM in a copy of FOLDER.
find_program(VALGRIND_PROGRAM valgrind)
function(logit_valgrind name folder program)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/valgrind-${name})
  add_test(NAME driver_valgrind_${name}_setup COMMAND ${CMAKE_COMMAND} -E copy_directory ${folder} ${work})
  add_test(NAME driver_valgrind_${name}
    COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=all
            --suppressions=${CMAKE_CURRENT_SOURCE_DIR}/valgrind-dlopen.supp
            $<TARGET_FILE:logit> ${program}
    WORKING_DIRECTORY ${work})
  set_tests_properties(driver_valgrind_${name}_setup PROPERTIES FIXTURES_SETUP valgrind_${name})
  set_tests_properties(driver_valgrind_${name} PROPERTIES FIXTURES_REQUIRED valgrind_${name})
endfunction()
if(VALGRIND_PROGRAM AND NOT LOGIT_SANITIZE)
  # The grades example.
  logit_valgrind(grades ${PROJECT_SOURCE_DIR}/examples/grades grades.prg)
  # The statistics section (its sorted blocks and merging walks).
  logit_valgrind(stats ${PROJECT_SOURCE_DIR}/tests/data/driver/stats/ties ties.prg)
  # The grades example with the statistics section and the chart file (the
  # split, the radix sort of each class, the document built in memory).
  logit_valgrind(charts ${PROJECT_SOURCE_DIR}/examples/grades grades-stats.prg)
  # The course sections: marginal effects, refits on a view of the
  # observations, the prediction file.
  logit_valgrind(course ${PROJECT_SOURCE_DIR}/tests/data/driver/course mtcars-course.prg)
  # The course sections on a table: terms, categories, names, the rows to
  # predict read by name, the tests and the cut-off.
  logit_valgrind(course_table ${PROJECT_SOURCE_DIR}/examples/titanic titanic-course.prg)
endif()

# What a run promises about its outputs (written whole or not at all):
# signals, a full disk, concurrent runs, links, FIFOs, closed standard output.
logit_gtest(test_outputs)

# Separation and its remedies: exact detection by linear programming, Firth's
# penalised fit, profile-likelihood limits, on the data sets of
# tests/data/driver/separation against the numbers its oracle.R prints (R's
# brglm2, glm and profiles).
logit_gtest(test_separation)

# Separation in a run: the exact check's warnings, the diverging rows of the
# statistics section, FIRTH=Y, CI=PROFILE, and the estimation free of the
# columns' units, against the R numbers of tests/data/driver/remedies
# (oracle.R) and tests/data/driver/separation.
logit_gtest(test_remedies)
# The course sections (MARGINS, TEST, PREDICT): fixtures under
# tests/data/driver/course with the values of course_oracle.R (R's glm).
logit_gtest(test_course)

# The row sums of the estimation (driver/sums.h) and the passes of the
# likelihood engine behind FIRTH=Y and CI=PROFILE (driver/likelihood_pass.h)
# against plain loops over the rows, bit for bit: one block, several blocks
# on one and two threads, every kernel the CPU runs.
toolkit_gtest(test_sums logit_driver)

# Data files with names, quoted text, missing cells and categories (HEADER,
# NAMES, MISSING, CAT, CH=column(level)): the files of tests/data/csv against
# R's glm, every new message and hint.
logit_gtest(test_tables)
target_compile_definitions(test_tables PRIVATE CSV_FIXTURES="${PROJECT_SOURCE_DIR}/tests/data/csv")

# The separation check without its solver: the proof from the fit's own
# probabilities, the solver loaded at its first use and the warning when it
# cannot be, and the one BLAS thread it loads on (seen by solver_probe in a
# fresh process).
add_executable(solver_probe solver_probe.cpp)
target_include_directories(solver_probe PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(solver_probe PRIVATE logit_driver)
logit_gtest(test_solver)
target_compile_definitions(test_solver PRIVATE SOLVER_PROBE="$<TARGET_FILE:solver_probe>")
add_dependencies(test_solver solver_probe)

# The words of the user guide: every message it quotes is found among the
# program's string literals.
toolkit_gtest(test_docs)
target_compile_definitions(test_docs PRIVATE DOCS_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")

# The diagnostics file and section (DIAG=FILE): three real data sets against
# R's values (tests/data/driver/diag/diag_oracle.R).
logit_gtest(test_diag)

# The level of the limits, the covariance matrix and linear combinations of
# the coefficients: fixtures and R's values under tests/data/driver/infer.
logit_gtest(test_infer)
