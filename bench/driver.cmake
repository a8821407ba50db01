# The whole logit run on a generated 1,000,000-row file, against statsmodels
# and R: bench/driver_compare.sh (run by hand; not part of CI).
add_executable(driver_make_data ${CMAKE_CURRENT_SOURCE_DIR}/driver_make_data.cpp)
