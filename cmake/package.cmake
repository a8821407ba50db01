# Debian binary packages, made with `cpack -G DEB` in the build folder:
#   logit      the program, its manual page, the user guide, README, examples
#   logit-dev  the toolkit: static library, headers, package config
# Both install under /usr. The version is the project's; the run-time
# dependencies of the program are computed by dpkg-shlibdeps. The files a
# Debian package carries beside the installed ones (copyright, changelog,
# compressed manual pages) are added to the staging tree by
# cmake/debian-files.cmake, so that a plain `cmake --install` stays as it is.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME logit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The logit project")
set(CPACK_PACKAGE_CONTACT "The logit project <logit@example.org>")
# Each package's description below begins with its own synopsis line. CPack
# would put the summary in front of it again unless the summary keeps CPack's
# default text, so it keeps that.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME logit)
# The separation check loads COIN-OR CLP's shared library by its soname at
# its first use (driver/solver.h); the program does not link it, so
# dpkg-shlibdeps cannot see it and the dependency is stated here.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "coinor-libclp1")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "binary logit analysis for teaching
logit fits a logistic regression of a 0/1 choice on a set of covariates by
maximum likelihood, with Newton-Raphson iterations. A student writes a data
file and a short program file of keyword statements, runs the program once,
and reads the report: the estimates with their standard deviations and Z
values, the log-likelihood, a classification table, and a file of predicted
probabilities. The package holds the program, its manual page, the user
guide and worked examples.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME logit-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "numerical toolkit of the logit program (development files)
The C++17 toolkit under the logit program, as a static library with its
headers and a CMake package config (find_package(logit), target
logit::toolkit): vectors and matrices with arbitrary index ranges, vector
and matrix algebra, Cholesky, LU, QR and singular value decompositions,
eigen-solvers, special functions, sorting, and readers and writers of
numeric text files.")

# Debian's own files for each package's staging tree: the package names by
# component, the copyright file, and a changelog entry for this version.
set(CPACK_LOGIT_PACKAGES "program=logit;development=logit-dev")
string(TIMESTAMP LOGIT_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
  ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
set(CPACK_LOGIT_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
# The copyright file, in the machine-readable format: the licence by its SPDX
# identifier, and its terms (LICENSE from "Permission" on) as the paragraph's
# text: every line indented by one blank, an empty line written " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE LOGIT_LICENSE_TERMS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(FIND "${LOGIT_LICENSE_TERMS}" "Permission" terms_start)
string(SUBSTRING "${LOGIT_LICENSE_TERMS}" ${terms_start} -1 LOGIT_LICENSE_TERMS)
string(STRIP "${LOGIT_LICENSE_TERMS}" LOGIT_LICENSE_TERMS)
string(REPLACE "\n\n" "\n.\n" LOGIT_LICENSE_TERMS "${LOGIT_LICENSE_TERMS}")
string(REPLACE "\n" "\n " LOGIT_LICENSE_TERMS " ${LOGIT_LICENSE_TERMS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in
  ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
set(CPACK_LOGIT_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-files.cmake)

include(CPack)
