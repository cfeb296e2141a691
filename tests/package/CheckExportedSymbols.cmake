# cmake -DNM=... -DLIBRARY=... -P CheckExportedSymbols.cmake
# The library exports its three classes and nothing of its internals.
execute_process(COMMAND ${NM} -DC --defined-only ${LIBRARY}
    RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

set(problems "")
foreach(expected IN ITEMS
    "quorvel::DrevaneLibrary::initialize()"
    "quorvel::DrevaneLibrary::deinitialize()"
    "quorvel::DrevaneLibrary::operator=(quorvel::DrevaneLibrary const&)"
    "quorvel::DrevaneLibrary::operator=(quorvel::DrevaneLibrary&&)"
    "typeinfo for quorvel::drevane::LoggingSink"
    "quorvel::drevane::LoggingSink::LoggingSink("
    "quorvel::drevane::LoggingSink::processItem("
    "quorvel::drevane::LoggingSink::usingSources() const"
    "quorvel::drevane::LoggingSink::name() const"
    "typeinfo for quorvel::staging::DecimatingProcessor"
    "quorvel::staging::DecimatingProcessor::DecimatingProcessor("
    "quorvel::staging::DecimatingProcessor::processItem("
    "quorvel::staging::DecimatingProcessor::outputSource() const"
    "quorvel::staging::DecimatingProcessor::setDecimationPolicy(")
  string(FIND "${symbols}" "${expected}" position)
  if(position EQUAL -1)
    string(APPEND problems "\n  not exported: ${expected}")
  endif()
endforeach()
string(FIND "${symbols}" "sharedLogger" position)
if(NOT position EQUAL -1)
  string(APPEND problems "\n  exported although internal: sharedLogger")
endif()

if(problems)
  message(FATAL_ERROR "${LIBRARY}:${problems}")
endif()
