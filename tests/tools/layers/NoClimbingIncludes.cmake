# Fails when a file of the program includes by a path that climbs out of a folder
# ("../pipeline/X.h", "input/../pipeline/X.h"): the compiler finds such a file from beside the
# including one, past the include roots that hold the layers apart.
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
  foreach(line IN LISTS lines)
    list(APPEND found "${source}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" listed)
  message(FATAL_ERROR "includes that climb out of their folder:\n${listed}")
endif()
