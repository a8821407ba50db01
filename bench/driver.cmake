# The whole logit run on a generated 1,000,000-row file, against statsmodels
# and R: bench/driver_compare.sh; with and without the statistics section or
# the chart file: bench/driver_extras.sh stats|charts (all run by hand; not
# part of CI).
add_executable(driver_make_data ${CMAKE_CURRENT_SOURCE_DIR}/driver_make_data.cpp)
# CPU time per phase of one run and of the statistics section or the chart
# file (driver_extras.sh runs it on the million-row file).
add_executable(driver_extras_phase ${CMAKE_CURRENT_SOURCE_DIR}/driver_extras_phase.cpp)
target_include_directories(driver_extras_phase PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(driver_extras_phase PRIVATE logit_driver)
# CPU time of the separation check, Firth's fit and their share of a fit,
# on matrices made in memory (run by hand: build/bench/driver_separation).
add_executable(driver_separation ${CMAKE_CURRENT_SOURCE_DIR}/driver_separation.cpp)
target_include_directories(driver_separation PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(driver_separation PRIVATE logit_driver)
# CPU time of the separation check, Firth's section and the profile limits
# against the run (run by hand: driver_remedies_phase DATA_FILE ROWS on a
# driver_make_data file; bench/driver_remedies.sh runs it after whole runs
# with and without FIRTH=Y and CI=PROFILE).
add_executable(driver_remedies_phase ${CMAKE_CURRENT_SOURCE_DIR}/driver_remedies_phase.cpp)
target_include_directories(driver_remedies_phase PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(driver_remedies_phase PRIVATE logit_driver)
# CPU time of the marginal effects, a likelihood-ratio test and the
# prediction file against the run they extend (bench/course_sections.sh).
add_executable(course_phase ${CMAKE_CURRENT_SOURCE_DIR}/course_phase.cpp)
target_include_directories(course_phase PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(course_phase PRIVATE logit_driver)
# The information pass against OpenBLAS's dsyrk (sums_information.sh; OpenBLAS
# serves this benchmark only and is skipped when missing).
set(BLA_VENDOR OpenBLAS)
find_package(BLAS QUIET)
find_path(OPENBLAS_INCLUDE_DIR cblas.h PATH_SUFFIXES openblas-pthread openblas)
if(BLAS_FOUND AND OPENBLAS_INCLUDE_DIR)
  add_executable(sums_information ${CMAKE_CURRENT_SOURCE_DIR}/sums_information.cpp)
  target_include_directories(sums_information PRIVATE ${PROJECT_SOURCE_DIR} ${OPENBLAS_INCLUDE_DIR})
  target_link_libraries(sums_information PRIVATE logit_driver BLAS::BLAS)
else()
  message(STATUS "OpenBLAS not found: the benchmark sums_information is not built")
endif()
# The logit program with the separation check made as usual, never or always
# (bench/driver_lp_load.sh: what the check and its solver's load cost).
add_executable(driver_lp_load_main ${CMAKE_CURRENT_SOURCE_DIR}/driver_lp_load_main.cpp)
target_include_directories(driver_lp_load_main PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(driver_lp_load_main PRIVATE logit_driver)
# Models too large to be made (a 33-part and a 16-part product, crossed
# categories) stop before their design matrix: bench/term_bounds.sh, run by
# hand, times each stop against a plain run on the same table.
# CPU time of the diagnostics (DIAG=FILE) against the run, the computations
# apart from the file's text (bench/diag.sh runs it after whole runs).
add_executable(diag_phase ${CMAKE_CURRENT_SOURCE_DIR}/diag_phase.cpp)
target_include_directories(diag_phase PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(diag_phase PRIVATE logit_driver)
