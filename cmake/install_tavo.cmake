# Part of the install: the link on PATH to the real program, and the data
# file beside the program, which is copied only when no file (nor link) of
# that name is there, so that a user's data file survives every install.
# TAVO_INSTALL_DIR, TAVO_BIN_DIR, TAVO_LINK_TARGET and TAVO_DEFAULT_INI are
# set by the install code before this script; TAVO_DEFAULT_INI is empty in a
# cross build, which cannot run the program to write it.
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
if(NOT TAVO_DEFAULT_INI)
  message(STATUS "Skipping: ${ini} (a cross build; the program's first run writes it)")
  return()
elseif(IS_SYMLINK "${ini}" OR EXISTS "${ini}")
  message(STATUS "Keeping: ${ini} (a data file is there already)")
else()
  message(STATUS "Installing: ${ini}")
  file(COPY_FILE "${TAVO_DEFAULT_INI}" "${ini}")
  file(CHMOD "${ini}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${ini}")
