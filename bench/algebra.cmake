# CHOL_INV and LU_INV on random well-conditioned matrices of several orders:
# prints the time per inverse.
add_executable(algebra_inverse_bench ${CMAKE_CURRENT_SOURCE_DIR}/algebra_inverse.cpp)
target_include_directories(algebra_inverse_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(algebra_inverse_bench PRIVATE toolkit_algebra toolkit_arrays)
