# cmake -DREADME=... -DSOURCE_ROOT=... -DFILE=<path from SOURCE_ROOT> -P CheckReadmeSnippet.cmake
# The README shows FILE in the block marked with its path, exactly as the file holds it.
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeBlock.cmake)

readme_block(${README} "${FILE}" shown)
file(READ ${SOURCE_ROOT}/${FILE} actual)
if(NOT shown STREQUAL actual)
  message(FATAL_ERROR "${README} shows ${FILE} differently from the file; copy the file into the README.\n"
                      "The file:\n${actual}\nThe README:\n${shown}")
endif()
