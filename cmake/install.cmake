# Installing tavo and twinkle.
#
# Under the prefix, in two components, as the two Debian packages split them
# (cmake --install <build> --component tavo|twinkle installs one alone):
#   tavo
#     lib/tavo/tavo           the real program
#     lib/tavo/tavo.ini       the complete data file, put there only when none is there
#     bin/tavo                a symbolic link to ../lib/tavo/tavo
#     share/doc/tavo/TAVO.TXT the user's manual
#     share/man/man1/tavo.1
#     share/bash-completion/completions/tavo   its bash completion
#   twinkle, when it is built
#     bin/twinkle             the screen effect (games/twinkle in the Debian
#                             package: TWINKLE_INSTALL_DIR)
#     share/man/man6/twinkle.6
#
# Every install rule names its component; a file added to the tavo package,
# such as its shell completion, needs nothing more than
#   install(FILES <file> DESTINATION share/bash-completion/completions COMPONENT tavo)
#
# tavo reads the data file beside the real program, links followed, so the
# program and its data file keep a folder of their own and PATH reaches the
# program through the link. The Debian package puts the complete data file,
# data/unicode.ini, in /etc/tavo.ini, a configuration file, and a link to it
# in the data file's place (debian/rules, tavo.links).
#
# The Debian source package, debian/, makes its two packages, tavo and
# vga-twinkle, from these install rules with dpkg-buildpackage
# (scripts/package.sh).
include(GNUInstallDirs)

set(TAVO_INSTALL_DIR "lib/tavo" CACHE STRING
    "Folder under the prefix of the real tavo program and its data file")
# Debian's policy puts games in /usr/games, which a user's PATH holds on
# Debian alone; an install from the source puts twinkle beside tavo, where
# every system's PATH finds it.
set(TWINKLE_INSTALL_DIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING
    "Folder under the prefix of twinkle (games for a Debian package)")
set(TAVO_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tavo")
foreach(dir TAVO_INSTALL_DIR CMAKE_INSTALL_BINDIR TWINKLE_INSTALL_DIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix")
  endif()
endforeach()

# The data file the install puts down is the complete one, data/unicode.ini,
# every character of every Cyrillic codepage, also in a cross build. The
# build also writes the default data file the way the program's first run
# does, in a scratch folder (TAVO_DEFAULT_INI), for the tests that compare
# a first run with it; a cross build cannot run the program for it.
set(TAVO_DATA_FILE "${PROJECT_SOURCE_DIR}/data/unicode.ini")
if(TAVO_DEFAULT_INI)
  set(header "${PROJECT_SOURCE_DIR}/tavo/core/datafile/default_ini.h")
  add_custom_command(
    OUTPUT "${TAVO_DEFAULT_INI}"
    COMMAND "${CMAKE_COMMAND}" -DTAVO=$<TARGET_FILE:tavo> -DHEADER=${header}
            -DSCRATCH=${CMAKE_BINARY_DIR}/default-ini -DOUTPUT=${TAVO_DEFAULT_INI}
            -P "${CMAKE_CURRENT_LIST_DIR}/default_ini.cmake"
    DEPENDS tavo "${header}" "${CMAKE_CURRENT_LIST_DIR}/default_ini.cmake"
    COMMENT "Writing the default data file with the built tavo"
    VERBATIM)
endif()

# Manual pages go compressed, as man finds them on Debian.
set(TAVO_MAN_PAGES doc/tavo.1)
if(TARGET twinkle)
  list(APPEND TAVO_MAN_PAGES doc/twinkle.6)
endif()
find_program(GZIP_PROGRAM gzip)
set(TAVO_MAN_OUTPUTS)
foreach(page IN LISTS TAVO_MAN_PAGES)
  get_filename_component(name "${page}" NAME)
  set(src "${PROJECT_SOURCE_DIR}/${page}")
  if(GZIP_PROGRAM)
    set(out "${CMAKE_BINARY_DIR}/man/${name}.gz")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
      COMMAND sh -c "\"$1\" -9nc \"$2\" >\"$3\"" sh "${GZIP_PROGRAM}" "${src}" "${out}"
      DEPENDS "${src}"
      VERBATIM)
  else()
    set(out "${src}")
  endif()
  list(APPEND TAVO_MAN_OUTPUTS "${out}")
endforeach()
add_custom_target(tavo_install_files ALL DEPENDS ${TAVO_DEFAULT_INI} ${TAVO_MAN_OUTPUTS})

install(TARGETS tavo RUNTIME DESTINATION "${TAVO_INSTALL_DIR}" COMPONENT tavo)

file(RELATIVE_PATH TAVO_LINK_TARGET "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${TAVO_INSTALL_DIR}/tavo")
install(CODE "
  set(TAVO_INSTALL_DIR \"${TAVO_INSTALL_DIR}\")
  set(TAVO_BIN_DIR \"${CMAKE_INSTALL_BINDIR}\")
  set(TAVO_LINK_TARGET \"${TAVO_LINK_TARGET}\")
  set(TAVO_DATA_FILE \"${TAVO_DATA_FILE}\")
" COMPONENT tavo)
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/install_tavo.cmake" COMPONENT tavo)

install(FILES doc/TAVO.TXT DESTINATION "${TAVO_DOC_DIR}" COMPONENT tavo)
# Where bash-completion loads a command's completion when it is first used.
install(FILES tavo/completion/tavo DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        COMPONENT tavo)
foreach(out IN LISTS TAVO_MAN_OUTPUTS)
  string(REGEX MATCH "([a-z]+)\\.([0-9])(\\.gz)?$" _ "${out}")
  install(FILES "${out}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${CMAKE_MATCH_2}"
          COMPONENT ${CMAKE_MATCH_1})
endforeach()

if(TARGET twinkle)
  install(TARGETS twinkle RUNTIME DESTINATION "${TWINKLE_INSTALL_DIR}" COMPONENT twinkle)
endif()

# Every install rule names its component: a rule without one would install
# with neither alone. Checked once the whole project is read.
function(tavo_check_components)
  get_cmake_property(components COMPONENTS)
  list(REMOVE_ITEM components tavo twinkle)
  if(components)
    message(FATAL_ERROR "install rules of no component (COMPONENT tavo or twinkle): ${components}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL tavo_check_components)
