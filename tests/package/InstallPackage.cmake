# cmake -DBUILD_DIR=... -DPREFIX=... -P InstallPackage.cmake
# Installs BUILD_DIR into a fresh PREFIX, for the projects that are built against it.
include(${CMAKE_CURRENT_LIST_DIR}/PackageSteps.cmake)

file(REMOVE_RECURSE ${PREFIX})
run_step("install into ${PREFIX}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
