# Load speed of the data file reader against `wc -w` (run by hand).
add_executable(textio_load ${CMAKE_CURRENT_SOURCE_DIR}/textio_load.cpp)
target_link_libraries(textio_load PRIVATE toolkit_textio toolkit_arrays)
target_include_directories(textio_load PRIVATE ${PROJECT_SOURCE_DIR})
