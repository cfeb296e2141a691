# Installs the library, its headers and the CMake package (find_package(DrevaneLibrary CONFIG)
# -> DrevaneLibrary::DrevaneLibrary), with the host stand-in and its headers when the library is
# built on it.
include(CMakePackageConfigHelpers)

set(DREVANE_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/DrevaneLibrary)

set(installed_targets DrevaneLibrary)
if(DREVANE_ON_STAND_IN)
  list(APPEND installed_targets DrevaneHost)
endif()
install(TARGETS ${installed_targets}
    EXPORT DrevaneLibraryTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT DrevaneLibraryTargets
    NAMESPACE DrevaneLibrary::
    DESTINATION ${DREVANE_CMAKE_INSTALL_DIR})

configure_package_config_file(cmake/DrevaneLibraryConfig.cmake.in
    ${PROJECT_BINARY_DIR}/DrevaneLibraryConfig.cmake
    INSTALL_DESTINATION ${DREVANE_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DrevaneLibraryConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/DrevaneLibraryConfig.cmake
    ${PROJECT_BINARY_DIR}/DrevaneLibraryConfigVersion.cmake
    DESTINATION ${DREVANE_CMAKE_INSTALL_DIR})
