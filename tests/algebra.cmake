# Vector and matrix algebra. LAPACK (through LAPACKE) serves only as an
# independent oracle for the Cholesky and LU solves and inverses.
toolkit_gtest(test_algebra toolkit_algebra toolkit_arrays)

find_path(LAPACKE_INCLUDE_DIR lapacke.h)
find_library(LAPACKE_LIBRARY lapacke)
find_library(LAPACK_LIBRARY lapack)
find_library(BLAS_LIBRARY blas)
if(NOT LAPACKE_INCLUDE_DIR OR NOT LAPACKE_LIBRARY OR NOT LAPACK_LIBRARY OR NOT BLAS_LIBRARY)
  message(FATAL_ERROR
    "test_algebra needs LAPACKE, LAPACK and BLAS as a test oracle "
    "(Debian: liblapacke-dev, installed by scripts/install-deps); "
    "found lapacke.h='${LAPACKE_INCLUDE_DIR}', lapacke='${LAPACKE_LIBRARY}', "
    "lapack='${LAPACK_LIBRARY}', blas='${BLAS_LIBRARY}'")
endif()
target_include_directories(test_algebra PRIVATE ${LAPACKE_INCLUDE_DIR})
target_link_libraries(test_algebra PRIVATE ${LAPACKE_LIBRARY} ${LAPACK_LIBRARY} ${BLAS_LIBRARY})
