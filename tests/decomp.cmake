# The decompositions: unit tests, with LAPACK (through LAPACKE) as the
# independent oracle for singular values, eigenvalues and solutions.
find_library(LAPACKE_LIBRARY lapacke REQUIRED)
find_library(LAPACK_LIBRARY lapack REQUIRED)
find_library(BLAS_LIBRARY blas REQUIRED)
find_path(LAPACKE_INCLUDE_DIR lapacke.h REQUIRED)

toolkit_gtest(test_decomp toolkit_decomp toolkit_algebra toolkit_arrays)
target_include_directories(test_decomp PRIVATE ${LAPACKE_INCLUDE_DIR})
target_link_libraries(test_decomp PRIVATE ${LAPACKE_LIBRARY} ${LAPACK_LIBRARY} ${BLAS_LIBRARY})
