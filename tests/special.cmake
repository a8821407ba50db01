# Special functions and sorting. Boost.Math (header-only) is the tests'
# independent oracle; the toolkit itself does not use it.
find_package(Boost REQUIRED)
toolkit_gtest(test_special toolkit_special toolkit_arrays)
target_link_libraries(test_special PRIVATE Boost::headers)
