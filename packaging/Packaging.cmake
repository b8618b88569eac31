# The Debian package. `cpack -G DEB` in a build tree (./package.sh does it in a build
# of its own) makes quorvel_<version>_<arch>.deb from what `cmake --install` puts in
# place, with the documents Debian asks every package for. Its dependencies are those
# of the shared libraries the programs link, found by dpkg-shlibdeps.

set(quorvel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorvel)

# LICENSE is the one place of the copyright holder and the contact address: its line
# "Copyright (c) <years> <holder> <<address>>", then the license text.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quorvel_license)
if(NOT quorvel_license MATCHES "\nCopyright \\(c\\) ([0-9, -]+) (([^\n<]+) <[^\n>]+>)\n\n(.+)$")
    message(FATAL_ERROR "LICENSE: no line \"Copyright (c) <years> <holder> <<address>>\" "
                        "followed by the license text")
endif()
set(quorvel_copyright "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
set(quorvel_contact "${CMAKE_MATCH_2}")
set(quorvel_vendor "${CMAKE_MATCH_3}")
string(STRIP "${CMAKE_MATCH_4}" quorvel_license_text)

# The copyright file in Debian's machine-readable form, in which each line of a
# field's body starts with a space and an empty line is written " .".
string(REPLACE "\n\n" "\n.\n" quorvel_license_text "${quorvel_license_text}")
string(REPLACE "\n" "\n " quorvel_license_text "${quorvel_license_text}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quorvel
Upstream-Contact: ${quorvel_contact}

Files: *
Copyright: ${quorvel_copyright}
License: Expat
 ${quorvel_license_text}
")
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${CMAKE_CURRENT_LIST_DIR}/changelog
    DESTINATION ${quorvel_doc_dir})

# The changelog's newest entry is the version being packaged.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog quorvel_changelog_top LIMIT_COUNT 1)
if(NOT quorvel_changelog_top MATCHES "^quorvel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with \"${quorvel_changelog_top}\", "
                        "not with an entry for version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${quorvel_vendor}")
set(CPACK_PACKAGE_CONTACT "${quorvel_contact}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "show the same bytes in hexadecimal, decimal and binary")
# The lines as they are shown: Debian wants them under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
Quorvel is a desktop tool for people who work with byte values. Type or
paste byte values written in one number base, and Quorvel writes the same
values in the two other bases, side by side in three text views, keeping the
spaces and line breaks of the source. Any file can be imported; a file that
is not number text is shown as a hex dump.

The command quorvel-convert applies the same rules to a file or to standard
input.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Directories as Debian wants them, whatever the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# What Debian's own tools do to a package's files and `cmake --install` does not:
# programs stripped, manual pages and changelogs compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/FinishStaging.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no linked library tells: Qt loads the platform plugin that shows the window
# (xcb, wayland) at run time, and without it the program cannot start; Qt itself only
# recommends it. The captions were laid out for Liberation Sans; another sans-serif
# face stands in without it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)

include(CPack)
