# Run by cpack on the staged files before it builds the Debian package: the
# complete data file (CPACK_TAVO_SYSTEM_INI) becomes the configuration file
# /etc/tavo.ini, and the data file beside the real program a link to it,
# which the program follows.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(beside "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TAVO_INSTALL_DIR}/tavo.ini")
if(NOT EXISTS "${beside}" OR IS_SYMLINK "${beside}")
  message(FATAL_ERROR "no data file staged at ${beside}")
endif()
file(MAKE_DIRECTORY "${stage}/etc")
file(REMOVE "${beside}")
file(COPY_FILE "${CPACK_TAVO_SYSTEM_INI}" "${stage}/etc/tavo.ini")
file(CREATE_LINK /etc/tavo.ini "${beside}" SYMBOLIC)
