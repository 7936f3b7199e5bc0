# Run by cpack on the staged files before it builds the Debian packages, one
# staged tree per component. It gives each package what Debian asks of it:
#   /usr/share/doc/<package>/copyright           (debian/copyright)
#   /usr/share/doc/<package>/changelog.Debian.gz (debian/changelog)
#   /usr/share/lintian/overrides/<package>       (debian/<package>.lintian-overrides)
# and every ELF file stripped as Debian's dh_strip does: no symbols, no
# .comment or .note section. In tavo's, the complete data file
# (CPACK_TAVO_SYSTEM_INI) becomes the configuration file /etc/tavo.ini, and
# the data file beside the real program a link to it, which the program
# follows.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(debian "${CPACK_TAVO_DEBIAN_DIR}")

foreach(package IN LISTS CPACK_COMPONENTS_ALL)
  set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${package}")
  set(usr "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT IS_DIRECTORY "${usr}")
    message(FATAL_ERROR "nothing staged for ${package} in ${usr}")
  endif()

  set(doc "${usr}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${debian}/copyright" "${doc}/copyright")
  execute_process(COMMAND "${CPACK_TAVO_GZIP}" -9nc "${debian}/changelog"
                  OUTPUT_FILE "${doc}/changelog.Debian.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${debian}/changelog")
  endif()
  if(EXISTS "${debian}/${package}.lintian-overrides")
    file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
    file(COPY_FILE "${debian}/${package}.lintian-overrides" "${usr}/share/lintian/overrides/${package}")
    file(CHMOD "${usr}/share/lintian/overrides/${package}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  file(CHMOD "${doc}/copyright" "${doc}/changelog.Debian.gz"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  file(GLOB_RECURSE staged LIST_DIRECTORIES false "${stage}/*")
  foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
      continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND "${CPACK_TAVO_STRIP}" --strip-unneeded --remove-section=.comment
                              --remove-section=.note "${file}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "strip failed on ${file}")
      endif()
    endif()
  endforeach()
endforeach()

set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/tavo${CPACK_PACKAGING_INSTALL_PREFIX}")
set(beside "${usr}/${CPACK_TAVO_INSTALL_DIR}/tavo.ini")
if(NOT EXISTS "${beside}" OR IS_SYMLINK "${beside}")
  message(FATAL_ERROR "no data file staged at ${beside}")
endif()
set(etc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/tavo/etc")
file(MAKE_DIRECTORY "${etc}")
file(REMOVE "${beside}")
file(COPY_FILE "${CPACK_TAVO_SYSTEM_INI}" "${etc}/tavo.ini")
file(CHMOD "${etc}/tavo.ini" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CREATE_LINK /etc/tavo.ini "${beside}" SYMBOLIC)
