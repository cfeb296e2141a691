# Steps shared by the scripts that build projects against the installed package.

# Runs the command; stops the script with its output unless it succeeds.
function(run_step description)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${description} failed (${result}):\n${output}")
  endif()
  message(STATUS "${description}: ok")
endfunction()

# Configures SOURCE_DIR in BINARY_DIR with nothing but CMAKE_PREFIX_PATH pointing at PREFIX, and
# the compiler, flags and build type given to the script.
function(configure_against_package source_dir binary_dir)
  file(REMOVE_RECURSE ${binary_dir})
  run_step("configure ${source_dir} with ${CXX_COMPILER}"
      ${CMAKE_COMMAND} -S ${source_dir} -B ${binary_dir} -G Ninja
      -DCMAKE_PREFIX_PATH=${PREFIX}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
      -DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}
      -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
endfunction()
