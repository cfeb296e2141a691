# cmake -DPREFIX=... -DSOURCE_DIR=... -DBINARY_DIR=... -DCXX_COMPILER=... [-DCXX_FLAGS=...]
#       [-DBUILD_TYPE=...] [-DRUN=program] -P BuildAgainstPackage.cmake
# Configures and builds a project against the installed package, then runs RUN from its build
# tree if given.
include(${CMAKE_CURRENT_LIST_DIR}/PackageSteps.cmake)

configure_against_package(${SOURCE_DIR} ${BINARY_DIR})
run_step("build ${SOURCE_DIR}" ${CMAKE_COMMAND} --build ${BINARY_DIR})
if(RUN)
  run_step("run ${RUN}" ${BINARY_DIR}/${RUN})
endif()
