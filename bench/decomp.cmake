# The decompositions on random square matrices of several orders: prints the
# time per call of each front end.
add_executable(decomp_bench ${CMAKE_CURRENT_SOURCE_DIR}/decomp_bench.cpp)
target_include_directories(decomp_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(decomp_bench PRIVATE toolkit_decomp toolkit_algebra toolkit_arrays)
