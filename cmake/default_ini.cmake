# Writes the default data file the way a user's first run does: a copy of
# the built program in a scratch folder, run once without arguments, writes
# it beside itself. So the installed file is always the program's own, never
# a copy kept by hand.
#
# Its size must be DEFAULT_INI_SIZE of the core's header, the one place that
# names it.
#
# cmake -DTAVO=<built program> -DHEADER=<default_ini.h> -DSCRATCH=<folder> -DOUTPUT=<file>
#       -P default_ini.cmake
file(STRINGS "${HEADER}" line REGEX "DEFAULT_INI_SIZE = [0-9]+")
if(NOT line MATCHES "DEFAULT_INI_SIZE = ([0-9]+)")
  message(FATAL_ERROR "no DEFAULT_INI_SIZE in ${HEADER}")
endif()
set(expected "${CMAKE_MATCH_1}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(COPY_FILE "${TAVO}" "${SCRATCH}/tavo")
# A data file of the builder's own (~/.config/tavo) would be read instead,
# and none written.
set(ENV{XDG_CONFIG_HOME} "${SCRATCH}/no-user-config")
execute_process(COMMAND "${SCRATCH}/tavo" WORKING_DIRECTORY "${SCRATCH}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT EXISTS "${SCRATCH}/tavo.ini")
  message(FATAL_ERROR "tavo wrote no default data file (status ${status})")
endif()
file(SIZE "${SCRATCH}/tavo.ini" size)
if(NOT size EQUAL expected)
  message(FATAL_ERROR "the default data file has ${size} bytes, not ${expected}")
endif()
# Ninja makes the folder of a command's output; make does not.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(COPY_FILE "${SCRATCH}/tavo.ini" "${OUTPUT}")
file(REMOVE_RECURSE "${SCRATCH}")
