# Part of the install: the link on PATH to the real program, and the data
# file beside the program, which is copied only when no file (nor link) of
# that name is there, so that a user's data file survives every install.
# TAVO_INSTALL_DIR, TAVO_BIN_DIR, TAVO_LINK_TARGET and TAVO_DATA_FILE (the
# complete data file) are set by the install code before this script.
set(tavo_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

set(link "${tavo_root}/${TAVO_BIN_DIR}/tavo")
file(MAKE_DIRECTORY "${tavo_root}/${TAVO_BIN_DIR}")
if(IS_SYMLINK "${link}" OR EXISTS "${link}")
  file(REMOVE "${link}")
endif()
message(STATUS "Installing: ${link} -> ${TAVO_LINK_TARGET}")
file(CREATE_LINK "${TAVO_LINK_TARGET}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

set(ini "${tavo_root}/${TAVO_INSTALL_DIR}/tavo.ini")
if(IS_SYMLINK "${ini}" OR EXISTS "${ini}")
  message(STATUS "Keeping: ${ini} (a data file is there already)")
else()
  message(STATUS "Installing: ${ini}")
  file(COPY_FILE "${TAVO_DATA_FILE}" "${ini}")
  file(CHMOD "${ini}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${ini}")
