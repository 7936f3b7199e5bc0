# The Debian packages, from the components of install.cmake, which includes
# this file: cpack in the build folder writes one package per component,
# tavo_<version>_<arch>.deb and twinkle_<version>_<arch>.deb.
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
    "KOI8-U, ISO 8859-5, DOS 1125, DOS 855, Mac Cyrillic, PT 154, KZ-1048, UTF-8\n"
    "and a Latin transliteration. Its data file, the configuration file\n"
    "/etc/tavo.ini, is the complete one: every byte of every one-byte codepage\n"
    "has an entry in every codepage, a character a codepage lacks is written as\n"
    "one stand-in (its base letter, the nearest Russian letter, a plain\n"
    "character, else ?), and a codepage added there is used by the next run. It\n"
    "works byte for byte, or by longest match over letter sequences, into a new\n"
    "file, in place or as a filter in a pipeline; in place, the original stays\n"
    "as it was until the whole result is on disk.")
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
