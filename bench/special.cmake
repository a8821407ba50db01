# sort against std::sort on 10,000,000 doubles: prints both times and the ratio.
add_executable(special_sort_bench ${CMAKE_CURRENT_SOURCE_DIR}/special_sort.cpp)
target_include_directories(special_sort_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(special_sort_bench PRIVATE toolkit_special toolkit_arrays)
