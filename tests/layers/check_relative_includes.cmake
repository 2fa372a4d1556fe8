# Refuses an include that names its header through "..": cmake -DROOT=DIR -P
# this file. A file of src/<layer> that writes "../core/instance/tarvik.h" is found
# next to itself, before any include root, so the layers' roots cannot keep
# it out; and "<layer>/../core/..." walks out of a root. Every file under ROOT
# must name a header by its layer root ("lists/blocks.h") or its own name.
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "check_relative_includes: ROOT='${ROOT}' is not a folder")
endif()
file(GLOB_RECURSE files "${ROOT}/*.h" "${ROOT}/*.cpp")
set(refused "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line ${lines})
    file(RELATIVE_PATH name ${ROOT} ${file})
    string(STRIP "${line}" line)
    string(APPEND refused "\n  ${name}: ${line}")
  endforeach()
endforeach()
list(LENGTH files count)
if(refused)
  message(FATAL_ERROR "includes that reach out through \"..\" (name the header by its layer "
                      "root instead):${refused}")
endif()
message(STATUS "no include of ${count} files under ${ROOT} names its header through \"..\"")
