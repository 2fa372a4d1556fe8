# Installation and Debian packages.
#
#   cmake --install <build> [--prefix DIR] [--component runtime|development|tools]
#   cpack --config <build>/CPackConfig.cmake -B <dir>
#
# Components and the packages made of them:
#   runtime      libtarvik1      libTarvik.so.1.2.0 and its SONAME link
#   development  libtarvik-dev   headers, libTarvik.so, tarvik.pc, CMake package
#   tools        tarvik-tools    tarvik-host and tarvik-sim, when they are built,
#                                their manual pages, the sample configuration
# Each package also has /usr/share/doc/<package>/copyright; libtarvik-dev
# carries the API reference (cmake/Documentation.cmake).
# The package architecture follows the compiler's target (amd64 natively,
# armhf with cmake/toolchain-armhf.cmake).

# Debian keeps libraries in the multiarch directory, so that the amd64 and the
# armhf packages do not collide. GNUInstallDirs chooses it only for native
# builds into /usr; cross builds and other prefixes get it here.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/Documentation.cmake)

set(TARVIK_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvik)
# Every header of include/ is public: tarvik.h includes the others.
file(GLOB TARVIK_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)

# The library: the real file and the SONAME link at run time, the link
# without version for building against it.
install(TARGETS Tarvik EXPORT TarvikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${TARVIK_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvik COMPONENT development)

# find_package(Tarvik): the imported target Tarvik::Tarvik, which brings Qt5::Core.
install(EXPORT TarvikTargets NAMESPACE Tarvik:: DESTINATION ${TARVIK_CMAKE_INSTALL_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarvikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarvikConfig.cmake INSTALL_DESTINATION ${TARVIK_CMAKE_INSTALL_DIR})
# The version file also rejects a consumer whose pointer width differs.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarvikConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarvikConfig.cmake ${PROJECT_BINARY_DIR}/TarvikConfigVersion.cmake
  DESTINATION ${TARVIK_CMAKE_INSTALL_DIR} COMPONENT development)

# pkg-config: the paths are relative to the file's own place, so an install
# unpacked anywhere (a sysroot, a staging directory) is found as it stands.
file(RELATIVE_PATH TARVIK_PC_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" TARVIK_PC_PREFIX "${TARVIK_PC_PREFIX}")
file(RELATIVE_PATH TARVIK_PC_LIBDIR "${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_FULL_LIBDIR}")
file(RELATIVE_PATH TARVIK_PC_INCLUDEDIR "${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvik.pc.in ${PROJECT_BINARY_DIR}/tarvik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# The commissioning tools, when this build makes them.
set(TARVIK_TOOL_TARGETS "")
if(TARVIK_BUILD_TOOLS)
  foreach(tool tarvik-host tarvik-sim)
    if(TARGET ${tool})
      list(APPEND TARVIK_TOOL_TARGETS ${tool})
    endif()
  endforeach()
endif()
if(TARVIK_TOOL_TARGETS)
  install(TARGETS ${TARVIK_TOOL_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # The demo's configuration and the simulator's values it polls, as they
  # are: what the examples of the manual pages run.
  set(TARVIK_TOOLS_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvik-tools)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/samples/demo-host.json
                ${PROJECT_SOURCE_DIR}/tools/samples/demo-values.json
    DESTINATION ${TARVIK_TOOLS_DOCDIR}/examples COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/packages/tarvik-tools.README
    DESTINATION ${TARVIK_TOOLS_DOCDIR} RENAME README COMPONENT tools)
endif()

# One copyright file in the machine-readable format per package, from one
# template; the API reference adds the notice of the scripts Doxygen puts
# into it.
set(TARVIK_COPYRIGHT_YEARS 2026)
set(TARVIK_COPYRIGHT_HOLDER "libTarvik maintainers")
set(TARVIK_CONTACT "libTarvik maintainers <tarvik@example.org>")
foreach(component runtime development tools)
  set(TARVIK_COPYRIGHT_EXTRA "")
  if(component STREQUAL "development" AND TARVIK_API_DOCS)
    file(READ ${PROJECT_SOURCE_DIR}/docs/packages/copyright-doxygen.in TARVIK_COPYRIGHT_EXTRA)
  endif()
  set(package_runtime libtarvik1)
  set(package_development libtarvik-dev)
  set(package_tools tarvik-tools)
  set(package ${package_${component}})
  configure_file(${PROJECT_SOURCE_DIR}/docs/packages/copyright.in
    ${PROJECT_BINARY_DIR}/copyright/${package}/copyright @ONLY)
  if(component STREQUAL "tools" AND NOT TARVIK_TOOL_TARGETS)
    continue()
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/copyright/${package}/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

# Debian package architecture of the compiler's target.
set(TARVIK_DEB_ARCH_x86_64-linux-gnu amd64)
set(TARVIK_DEB_ARCH_arm-linux-gnueabihf armhf)
set(TARVIK_DEB_ARCH_aarch64-linux-gnu arm64)
set(TARVIK_DEB_ARCH_i386-linux-gnu i386)
if(DEFINED TARVIK_DEB_ARCH_${CMAKE_LIBRARY_ARCHITECTURE})
  set(TARVIK_DEB_ARCH ${TARVIK_DEB_ARCH_${CMAKE_LIBRARY_ARCHITECTURE}})
else()
  find_program(TARVIK_DPKG dpkg)
  if(TARVIK_DPKG)
    execute_process(COMMAND ${TARVIK_DPKG} --print-architecture OUTPUT_VARIABLE TARVIK_DEB_ARCH
      OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()

# What the package checks (tests/packaging/check_packages.sh) need to know
# about this build, as shell assignments.
string(REPLACE ";" " " TARVIK_TOOL_LIST "${TARVIK_TOOL_TARGETS}")
set(TARVIK_BUILD_FACTS "")
foreach(fact
    "TARVIK_DEB_ARCH=${TARVIK_DEB_ARCH}"
    "TARVIK_LIBDIR=${CMAKE_INSTALL_LIBDIR}"
    "TARVIK_MULTIARCH=${CMAKE_LIBRARY_ARCHITECTURE}"
    "TARVIK_CXX=${CMAKE_CXX_COMPILER}"
    "TARVIK_TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
    "TARVIK_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    "TARVIK_NM=${CMAKE_NM}"
    "TARVIK_READELF=${CMAKE_READELF}"
    "TARVIK_TOOLS=${TARVIK_TOOL_LIST}"
    "TARVIK_VERSION=${PROJECT_VERSION}")
  string(REPLACE "'" "'\\''" fact "${fact}")
  string(REGEX REPLACE "^([A-Z_]+)=(.*)$" "\\1='\\2'" fact "${fact}")
  string(APPEND TARVIK_BUILD_FACTS "${fact}\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/packaging-facts.sh "${TARVIK_BUILD_FACTS}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR "libTarvik")
set(CPACK_PACKAGE_CONTACT ${TARVIK_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
if(TARVIK_TOOL_TARGETS)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARVIK_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies from the ELF files (dpkg-shlibdeps); each package
# also depends on the exact libtarvik1 it was built with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarvik1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file for the packages built on libtarvik1 (only the run-time
# package holds a shared object).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarvik-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The headers include Qt Core's; tarvik.pc and TarvikConfig.cmake find it.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qtbase5-dev (>= 5.15)")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tarvik-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)

# dpkg-shlibdeps reads the ELF files and the package database of the target
# architecture, which for a cross build is not the build machine's.
if(CMAKE_CROSSCOMPILING)
  set(TARVIK_CPACK_ENV ${PROJECT_BINARY_DIR}/CPackTarvikEnv.cmake)
  file(WRITE ${TARVIK_CPACK_ENV}
    "set(ENV{DEB_HOST_ARCH} \"${TARVIK_DEB_ARCH}\")\n"
    "set(ENV{DEB_HOST_MULTIARCH} \"${CMAKE_LIBRARY_ARCHITECTURE}\")\n"
    "set(ENV{DEB_HOST_GNU_TYPE} \"${CMAKE_LIBRARY_ARCHITECTURE}\")\n"
    "set(ENV{OBJDUMP} \"${CMAKE_OBJDUMP}\")\n")
  set(CPACK_PROJECT_CONFIG_FILE ${TARVIK_CPACK_ENV})
endif()

# Each package's description: its own synopsis (the first line) and text.
# CPack would put the project's one-line description in front of every
# package's text as a common synopsis; an empty summary keeps it out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "serial link driver for operator-panel runtimes (shared library)
libTarvik.so.1 is the communication driver for a small programmable
controller's serial link that an operator-panel runtime (the host) loads
into its own process. The host owns the screens and the line; the driver
chooses the next request, builds its frames, judges the replies, retries
and keeps the register image the screens read.
.
This package holds the shared library only.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "serial link driver for operator-panel runtimes (development files)
What a panel runtime is built against libTarvik with: the headers (the
entry points, records and diagnostics, with their contract in comments),
the link libTarvik.so, tarvik.pc for pkg-config and the CMake package
(find_package(Tarvik), imported target Tarvik::Tarvik).
.
The API reference, made from the headers, is in
/usr/share/doc/libtarvik-dev/html.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "commissioning tools for panels driven by libTarvik
tarvik-host is a reference host: it loads libTarvik, runs its exchange loop
on a serial port and polls, reads and writes the controller's memory, with
line statistics and the driver's exchange journal. tarvik-sim simulates
the controller on a serial device or a pseudo-terminal, with injectable
faults, for trying a panel's line without one.
.
Manual pages, a README and a sample configuration are included.")

# Multi-Arch: same lets the library of several architectures be installed
# side by side (amd64 and armhf for a panel's cross build); every file it
# holds lies in the multiarch directory or is the same on all of them.
# CPack has no field for it, so the packages named here are rewritten after
# they are made (cmake/DebMultiArch.cmake).
set(CPACK_TARVIK_MULTI_ARCH_SAME libtarvik1)
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(WARNING "CMake ${CMAKE_VERSION} runs no scripts after CPack (3.19 does): "
                  "libtarvik1 will lack its Multi-Arch field")
endif()
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebMultiArch.cmake)

include(CPack)

cpack_add_component(runtime DISPLAY_NAME "libTarvik run time")
cpack_add_component(development DISPLAY_NAME "libTarvik development files" DEPENDS runtime)
if(TARVIK_TOOL_TARGETS)
  cpack_add_component(tools DISPLAY_NAME "libTarvik commissioning tools" DEPENDS runtime)
endif()
