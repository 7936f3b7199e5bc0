# Installing tavo and twinkle, and their Debian packages.
#
# Under the prefix, in two components, one Debian package each
# (cmake --install <build> --component tavo|twinkle installs one alone):
#   tavo
#     lib/tavo/tavo           the real program
#     lib/tavo/tavo.ini       its data file, put there only when none is there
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
# in the data file's place (debian/rules; deb_layout.cmake for cpack).
#
# The Debian source package, debian/, makes its two packages from these
# install rules with dpkg-buildpackage; cpack, below, makes the same two
# where that is missing (scripts/package.sh).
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

# The data file the install puts down is the one the built program writes on
# its first run, made in a scratch folder. A cross build cannot run it; its
# install leaves the data file to the program's first run.
set(TAVO_DEFAULT_INI "${CMAKE_BINARY_DIR}/share/tavo.ini")
if(CMAKE_CROSSCOMPILING)
  set(TAVO_DEFAULT_INI "")
else()
  add_custom_command(
    OUTPUT "${TAVO_DEFAULT_INI}"
    COMMAND "${CMAKE_COMMAND}" -DTAVO=$<TARGET_FILE:tavo> -DSCRATCH=${CMAKE_BINARY_DIR}/default-ini
            -DOUTPUT=${TAVO_DEFAULT_INI} -P "${CMAKE_CURRENT_LIST_DIR}/default_ini.cmake"
    DEPENDS tavo "${CMAKE_CURRENT_LIST_DIR}/default_ini.cmake"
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
  set(TAVO_DEFAULT_INI \"${TAVO_DEFAULT_INI}\")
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

# The Debian packages: cpack in the build folder writes one package per
# component, tavo_<version>_<arch>.deb and twinkle_<version>_<arch>.deb.
# deb_layout.cmake adds what Debian asks of every package to the staged
# files. scripts/package.sh builds them with Debian's hardening flags.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tavo)
if(TARGET twinkle)
  list(APPEND CPACK_COMPONENTS_ALL twinkle)
endif()
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_DEBIAN_PACKAGE_SOURCE tavo-twinkle)
set(CPACK_PACKAGE_CONTACT "tavo and twinkle authors <tavo-twinkle@users.noreply.github.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_TAVO_PACKAGE_NAME tavo)
set(CPACK_DEBIAN_TAVO_PACKAGE_SECTION utils)
string(CONCAT CPACK_DEBIAN_TAVO_DESCRIPTION
    "recoder of Cyrillic text files between codepages\n"
    "tavo recodes Cyrillic text files between Windows 1251, DOS 866, KOI8-R,\n"
    "ISO 8859-5, UTF-8 and a Latin transliteration. Its data file, the\n"
    "configuration file /etc/tavo.ini, is the complete one: every character of\n"
    "the upper halves of the four one-byte codepages has an entry in every\n"
    "codepage, with a one-character stand-in where one lacks it, and a codepage\n"
    "added there is used by the next run. It works byte for byte, or by longest\n"
    "match over letter sequences, into a new file, in place or as a filter in a\n"
    "pipeline; in place, the original stays as it was until the whole result is\n"
    "on disk.")
set(CPACK_DEBIAN_TWINKLE_PACKAGE_NAME twinkle)
set(CPACK_DEBIAN_TWINKLE_PACKAGE_SECTION games)
string(CONCAT CPACK_DEBIAN_TWINKLE_DESCRIPTION
    "VGA palette-cycling screen effect\n"
    "twinkle scatters grey dots over a black picture that glow up and fade in\n"
    "turn, until a key or the mouse ends it. It runs on a small emulated VGA,\n"
    "shown full screen through SDL2, or drawn in a terminal with half-block\n"
    "characters where there is no display.")

# Depends: from the libraries each program links, so tavo's names no SDL.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(FILE_PROGRAM file)
if(DPKG_SHLIBDEPS AND FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_TAVO_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  set(CPACK_DEBIAN_TWINKLE_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0")
endif()
# /etc/tavo.ini is a configuration file: dpkg keeps the user's changes on
# upgrade and removes it only on purge.
file(WRITE "${CMAKE_BINARY_DIR}/deb/conffiles" "/etc/tavo.ini\n")
set(CPACK_DEBIAN_TAVO_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/deb/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_layout.cmake")
set(CPACK_TAVO_INSTALL_DIR "${TAVO_INSTALL_DIR}")
set(CPACK_TAVO_SYSTEM_INI "${PROJECT_SOURCE_DIR}/data/unicode.ini")
set(CPACK_TAVO_DEBIAN_DIR "${PROJECT_SOURCE_DIR}/debian")
set(CPACK_TAVO_STRIP "${CMAKE_STRIP}")
set(CPACK_TAVO_GZIP "${GZIP_PROGRAM}")
include(CPack)

# Every install rule names its package: a rule without one would end up in
# neither. Checked once the whole project is read.
function(tavo_check_components)
  get_cmake_property(components COMPONENTS)
  list(REMOVE_ITEM components ${CPACK_COMPONENTS_ALL})
  if(components)
    message(FATAL_ERROR "install rules of no package (COMPONENT tavo or twinkle): ${components}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL tavo_check_components)

if(BUILD_TESTING)
  add_test(NAME install_prefix
           COMMAND sh "${PROJECT_SOURCE_DIR}/tests/install_test.sh" "${CMAKE_BINARY_DIR}" "${TWINKLE_INSTALL_DIR}")
  add_test(NAME man_pages_lint
           COMMAND sh "${PROJECT_SOURCE_DIR}/tests/man_lint_test.sh" ${TAVO_MAN_PAGES}
           WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  add_test(NAME package_deb
           COMMAND bash "${PROJECT_SOURCE_DIR}/tests/package_test.sh" "${PROJECT_SOURCE_DIR}")
  # The fields above against debian/, which dpkg-buildpackage makes the
  # packages from.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME debian_fields
           COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/debian_fields_test.py" "${PROJECT_SOURCE_DIR}"
                   "${CMAKE_BINARY_DIR}")
  set_tests_properties(package_deb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  set_tests_properties(install_prefix PROPERTIES TIMEOUT 300)
  set_tests_properties(install_prefix package_deb PROPERTIES ENVIRONMENT "${TAVO_TEST_ENVIRONMENT}")
endif()
