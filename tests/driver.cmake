# The logit analysis: phases called directly, and the built program run on
# the fixtures of tests/data/driver (expected texts from the independent
# reference tests/data/driver/oracle.py, or worked by hand).
toolkit_gtest(test_driver logit_driver)
target_compile_definitions(test_driver PRIVATE
  LOGIT_PROGRAM="$<TARGET_FILE:logit>"
  DRIVER_FIXTURES="${PROJECT_SOURCE_DIR}/tests/data/driver")
add_dependencies(test_driver logit)
