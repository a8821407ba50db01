# The installed package: install this build into a private prefix, then
# configure, build and run a separate project that uses find_package(logit).
set(package_prefix ${CMAKE_CURRENT_BINARY_DIR}/package-prefix)
set(consumer_build ${CMAKE_CURRENT_BINARY_DIR}/package-consumer)
set(consumer_flags "")
if(LOGIT_SANITIZE)
  set(consumer_flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined")
endif()
add_test(NAME package_install
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${package_prefix})
add_test(NAME package_consumer_configure
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR}/consumer -B ${consumer_build}
          -DCMAKE_PREFIX_PATH=${package_prefix} ${consumer_flags})
add_test(NAME package_consumer_build COMMAND ${CMAKE_COMMAND} --build ${consumer_build})
add_test(NAME package_consumer_run COMMAND ${consumer_build}/consumer)
set_tests_properties(package_install PROPERTIES FIXTURES_SETUP package_installed)
set_tests_properties(package_consumer_configure PROPERTIES FIXTURES_REQUIRED package_installed FIXTURES_SETUP package_configured)
set_tests_properties(package_consumer_build PROPERTIES FIXTURES_REQUIRED package_configured FIXTURES_SETUP package_built)
set_tests_properties(package_consumer_run PROPERTIES FIXTURES_REQUIRED package_built PASS_REGULAR_EXPRESSION "^23\n$")
