# One manual page from a built tool's --help and --version, with help2man.
#
#   cmake -DHELP2MAN=<help2man> -DPROGRAM=<tool> [-DEMULATOR=<qemu-arm>]
#         -DINCLUDE=<file.h2m> -DOUTPUT=<dir/name.1> -P GenerateManPage.cmake
#
# Writes OUTPUT and OUTPUT.gz (compressed without a time stamp, as Debian
# installs manual pages). --help is the one source of the options and of any
# "Exit status:" table; INCLUDE adds the sections --help has no room for
# (NAME, EXAMPLES, FILES, SEE ALSO). A tool of a cross build runs through
# EMULATOR.
foreach(var HELP2MAN PROGRAM INCLUDE OUTPUT)
  if(NOT ${var})
    message(FATAL_ERROR "GenerateManPage.cmake: ${var} not given")
  endif()
endforeach()
get_filename_component(name "${OUTPUT}" NAME_WE)
get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")

# help2man runs its argument as the program; a cross-built tool needs the
# emulator in front, so it gets a wrapper named like the tool.
set(run "${PROGRAM}")
if(EMULATOR)
  set(run "${dir}/run/${name}")
  file(WRITE "${dir}/run.new/${name}" "#!/bin/sh\nexec '${EMULATOR}' '${PROGRAM}' \"$@\"\n")
  file(COPY "${dir}/run.new/${name}" DESTINATION "${dir}/run"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                        WORLD_EXECUTE)
  file(REMOVE_RECURSE "${dir}/run.new")
endif()

# The tools' texts are plain ASCII; a UTF-8 locale keeps Qt from warning.
set(ENV{LC_ALL} C.UTF-8)
execute_process(
  COMMAND "${HELP2MAN}" --no-info --include "${INCLUDE}" --output "${OUTPUT}.new" "${run}"
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${name}: ${status}\n${errors}")
endif()
file(READ "${OUTPUT}.new" page)
file(REMOVE "${OUTPUT}.new")
if(NOT page MATCHES "\n\\.SH OPTIONS\n")
  message(FATAL_ERROR "help2man ${name}: no OPTIONS section; is '${PROGRAM} --help' right?")
endif()

# help2man makes a subsection of any "Heading:" line; the table of exit
# statuses is a section of its own in a manual page.
string(REGEX REPLACE "\n\\.SS \"[Ee]xit ([Ss]tatus|[Ss]tatuses|[Cc]odes?):?\"\n" "\n.SH \"EXIT STATUS\"\n"
       page "${page}")
file(WRITE "${OUTPUT}" "${page}")

execute_process(COMMAND gzip -9 -n -c "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT}: ${status}")
endif()
