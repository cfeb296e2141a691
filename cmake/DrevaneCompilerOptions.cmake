# Warnings (as errors unless switched off) and sanitizers for the project's own targets.
function(drevane_set_compiler_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                                           -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
  if(DREVANE_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND "address" IN_LIST DREVANE_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/ScalableAllocatorToMalloc.cpp)
    target_link_libraries(${target} PRIVATE TBB::tbbmalloc)
  endif()
endfunction()

if(DREVANE_SANITIZE)
  list(JOIN DREVANE_SANITIZE "," _drevane_sanitizers)
  add_compile_options(-fsanitize=${_drevane_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_drevane_sanitizers})
endif()
