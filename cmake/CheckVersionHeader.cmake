# Checks that the version macros of include/tarvik_version.h are the
# project's version, the one the packages and the library file carry.
#   cmake -DHEADER=<tarvik_version.h> -DVERSION=<major.minor.patch> -P CheckVersionHeader.cmake
if(NOT HEADER OR NOT VERSION)
  message(FATAL_ERROR "usage: cmake -DHEADER=<file> -DVERSION=<x.y.z> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
file(READ "${HEADER}" text)
set(found "")
foreach(part MAJOR MINOR PATCH)
  if(NOT text MATCHES "#define TARVIK_VERSION_${part} ([0-9]+)\n")
    message(FATAL_ERROR "${HEADER}: no TARVIK_VERSION_${part}")
  endif()
  list(APPEND found ${CMAKE_MATCH_1})
endforeach()
string(REPLACE ";" "." found "${found}")
if(NOT found STREQUAL VERSION)
  message(FATAL_ERROR "${HEADER} says ${found}, the project's version is ${VERSION}: "
                      "set TARVIK_VERSION_MAJOR/MINOR/PATCH to the version of project() "
                      "in CMakeLists.txt")
endif()
message(STATUS "version macros: ${found}, as the project")
