# cmake -DPROGRAM=... -DREADME=... -DEXAMPLE=<path of its source> -P RunExample.cmake
# Runs an example and compares what it prints with the README's block "output of <EXAMPLE>".
# Log lines carry the time and addresses, which the README shows as <time> and 0x<address>.
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeBlock.cmake)

execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${result}):\n${output}")
endif()
string(REGEX REPLACE "\\[[0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+:[0-9.]+\\]" "[<time>]" output "${output}")
string(REGEX REPLACE "0x[0-9a-f]+" "0x<address>" output "${output}")

readme_block(${README} "output of ${EXAMPLE}" expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed\n${output}\nwhere ${README} says\n${expected}")
endif()
