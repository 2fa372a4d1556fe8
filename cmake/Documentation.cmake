# The API reference (Doxygen, from the comments of include/*.h) and the
# tools' manual pages (help2man, from their --help and --version).
#
#   TARVIK_BUILD_DOCS=AUTO  build each when its tool is installed (default;
#                           sanitizer builds, which are never packaged, make
#                           neither)
#   TARVIK_BUILD_DOCS=ON    both, and fail when doxygen or help2man is missing
#   TARVIK_BUILD_DOCS=OFF   neither
#
# Both are part of the default build when enabled and are installed with
# their packages: the reference with libtarvik-dev
# (share/doc/libtarvik-dev/html), the pages with tarvik-tools
# (share/man/man1). A Doxygen warning fails the build, as a compiler
# warning does. scripts/deps packaging installs both tools.
set(TARVIK_BUILD_DOCS AUTO CACHE STRING "API reference and manual pages: AUTO, ON or OFF")
set_property(CACHE TARVIK_BUILD_DOCS PROPERTY STRINGS AUTO ON OFF)

set(TARVIK_API_DOCS OFF)
set(TARVIK_MAN_PAGES OFF)
set(TARVIK_DOCS_WHY "TARVIK_BUILD_DOCS=${TARVIK_BUILD_DOCS}")
if(TARVIK_SANITIZE)
  string(APPEND TARVIK_DOCS_WHY ", sanitizer build")
endif()
if(TARVIK_BUILD_DOCS STREQUAL "ON" OR (TARVIK_BUILD_DOCS STREQUAL "AUTO" AND NOT TARVIK_SANITIZE))
  find_package(Doxygen QUIET)
  find_program(TARVIK_HELP2MAN help2man)
  if(TARVIK_BUILD_DOCS STREQUAL "ON")
    if(NOT DOXYGEN_FOUND)
      message(FATAL_ERROR "TARVIK_BUILD_DOCS=ON needs doxygen (scripts/deps docs)")
    endif()
    if(TARVIK_BUILD_TOOLS AND NOT TARVIK_HELP2MAN)
      message(FATAL_ERROR "TARVIK_BUILD_DOCS=ON needs help2man (scripts/deps packaging)")
    endif()
  endif()
  set(TARVIK_API_DOCS ${DOXYGEN_FOUND})
  if(TARVIK_HELP2MAN)
    set(TARVIK_MAN_PAGES ON)
  endif()
endif()

# API reference: html/ in the build tree.
if(TARVIK_API_DOCS)
  file(GLOB TARVIK_DOC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
  set(TARVIK_DOC_INPUT_LIST ${TARVIK_DOC_HEADERS} ${PROJECT_SOURCE_DIR}/docs/api/mainpage.md)
  string(REPLACE ";" " " TARVIK_DOC_INPUT "${TARVIK_DOC_INPUT_LIST}")
  set(TARVIK_DOC_OUTPUT ${PROJECT_BINARY_DIR}/api-reference)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
  # Doxygen leaves files of an earlier run behind; the output is made afresh.
  add_custom_command(OUTPUT ${TARVIK_DOC_OUTPUT}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TARVIK_DOC_OUTPUT}
    COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/Doxyfile
    DEPENDS ${TARVIK_DOC_INPUT_LIST} ${PROJECT_BINARY_DIR}/Doxyfile
    COMMENT "API reference from include/*.h (Doxygen, warnings are errors)"
    VERBATIM)
  add_custom_target(api-reference ALL DEPENDS ${TARVIK_DOC_OUTPUT}/html/index.html)
  install(DIRECTORY ${TARVIK_DOC_OUTPUT}/html DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtarvik-dev
    COMPONENT development)
else()
  message(STATUS "API reference: not built (${TARVIK_DOCS_WHY}, doxygen: ${DOXYGEN_EXECUTABLE})")
endif()

# Manual pages: man/<tool>.1 and man/<tool>.1.gz in the build tree, made by
# running the built tool (through the emulator in a cross build).
if(TARVIK_MAN_PAGES AND TARVIK_BUILD_TOOLS)
  set(TARVIK_MAN_PAGE_FILES "")
  foreach(tool tarvik-host tarvik-sim)
    if(NOT TARGET ${tool})
      continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${tool}.1)
    add_custom_command(OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${TARVIK_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${tool}>
              -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
              -DINCLUDE=${PROJECT_SOURCE_DIR}/docs/man/${tool}.h2m -DOUTPUT=${page}
              -P ${PROJECT_SOURCE_DIR}/cmake/GenerateManPage.cmake
      DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/docs/man/${tool}.h2m
              ${PROJECT_SOURCE_DIR}/cmake/GenerateManPage.cmake
      COMMENT "Manual page ${tool}(1) from ${tool} --help"
      VERBATIM)
    list(APPEND TARVIK_MAN_PAGE_FILES ${page}.gz)
  endforeach()
  add_custom_target(man-pages ALL DEPENDS ${TARVIK_MAN_PAGE_FILES})
  install(FILES ${TARVIK_MAN_PAGE_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
elseif(TARVIK_BUILD_TOOLS)
  message(STATUS "Manual pages: not built (${TARVIK_DOCS_WHY}, help2man: ${TARVIK_HELP2MAN})")
endif()
