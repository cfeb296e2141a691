# cmake -DPREFIX=... -DBINARY_DIR=... -DCXX_COMPILER=... [-DCXX_FLAGS=...] [-DBUILD_TYPE=...]
#       -P CheckRefusedTemporary.cmake
# A decimating processor made from a temporary Pylar must not compile, and must fail for that
# reason alone: the same file with a named Pylar has to build.
include(${CMAKE_CURRENT_LIST_DIR}/PackageSteps.cmake)

configure_against_package(${CMAKE_CURRENT_LIST_DIR}/temporary_pylar ${BINARY_DIR})
run_step("build with a named Pylar" ${CMAKE_COMMAND} --build ${BINARY_DIR} --target named_pylar)

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target temporary_pylar
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "a decimating processor made from a temporary Pylar compiled")
endif()
if(NOT output MATCHES "deleted (function|constructor)")
  message(FATAL_ERROR "the temporary Pylar failed to compile, but not at the deleted constructor:\n${output}")
endif()
message(STATUS "a temporary Pylar is refused: ok")
