# The logit analysis: phases called directly, and the built program run on
# the fixtures of tests/data/driver (expected texts from the independent
# reference tests/data/driver/oracle.py, or worked by hand).
toolkit_gtest(test_driver logit_driver)
target_compile_definitions(test_driver PRIVATE
  LOGIT_PROGRAM="$<TARGET_FILE:logit>"
  DRIVER_FIXTURES="${PROJECT_SOURCE_DIR}/tests/data/driver"
  DRIVER_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(test_driver logit)

# The statistics section (STATS=Y): fixtures under tests/data/driver/stats
# (expected texts from tests/data/driver/stats_oracle.py), the grades figures
# against statsmodels' fit (values printed by stats_statsmodels.py), direct
# calls of WRITE_STATISTICS.
toolkit_gtest(test_stats logit_driver)
target_compile_definitions(test_stats PRIVATE
  LOGIT_PROGRAM="$<TARGET_FILE:logit>"
  DRIVER_FIXTURES="${PROJECT_SOURCE_DIR}/tests/data/driver"
  DRIVER_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(test_stats logit)

# The chart file (PLOT=FILE): every chart the tests write is parsed by xmllint,
# rendered by rsvg-convert and read back by tests/data/driver/charts/
# chart_check.py against the statistics section's independent reference.
toolkit_gtest(test_charts logit_driver)
target_compile_definitions(test_charts PRIVATE
  LOGIT_PROGRAM="$<TARGET_FILE:logit>"
  DRIVER_FIXTURES="${PROJECT_SOURCE_DIR}/tests/data/driver"
  DRIVER_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(test_charts logit)

# The grades example run under valgrind's memory checker: no invalid access, no
# uninitialised value used, every block released (the sanitizer build has its
# own instrumentation instead).
find_program(VALGRIND_PROGRAM valgrind)
if(VALGRIND_PROGRAM AND NOT LOGIT_SANITIZE)
  set(valgrind_folder ${CMAKE_CURRENT_BINARY_DIR}/valgrind-grades)
  add_test(NAME driver_valgrind_grades_setup
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/examples/grades ${valgrind_folder})
  add_test(NAME driver_valgrind_grades
    COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=all
            $<TARGET_FILE:logit> grades.prg
    WORKING_DIRECTORY ${valgrind_folder})
  set_tests_properties(driver_valgrind_grades_setup PROPERTIES FIXTURES_SETUP valgrind_grades)
  set_tests_properties(driver_valgrind_grades PROPERTIES FIXTURES_REQUIRED valgrind_grades)

  # The same with the statistics section (its sorted blocks and merging walks).
  set(valgrind_stats_folder ${CMAKE_CURRENT_BINARY_DIR}/valgrind-stats)
  add_test(NAME driver_valgrind_stats_setup
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/tests/data/driver/stats/ties ${valgrind_stats_folder})
  add_test(NAME driver_valgrind_stats
    COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=all
            $<TARGET_FILE:logit> ties.prg
    WORKING_DIRECTORY ${valgrind_stats_folder})
  set_tests_properties(driver_valgrind_stats_setup PROPERTIES FIXTURES_SETUP valgrind_stats)
  set_tests_properties(driver_valgrind_stats PROPERTIES FIXTURES_REQUIRED valgrind_stats)

  # The grades example with the statistics section and the chart file (the
  # split, the radix sort of each class, the document built in memory).
  set(valgrind_charts_folder ${CMAKE_CURRENT_BINARY_DIR}/valgrind-charts)
  add_test(NAME driver_valgrind_charts_setup
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/examples/grades ${valgrind_charts_folder})
  add_test(NAME driver_valgrind_charts
    COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=all
            $<TARGET_FILE:logit> grades-stats.prg
    WORKING_DIRECTORY ${valgrind_charts_folder})
  set_tests_properties(driver_valgrind_charts_setup PROPERTIES FIXTURES_SETUP valgrind_charts)
  set_tests_properties(driver_valgrind_charts PROPERTIES FIXTURES_REQUIRED valgrind_charts)
endif()
