# The Debian package: `cmake --build BUILD --target package` makes
# meshbridge_VERSION_ARCH.deb from what `cmake --install` installs.
# tools/package does it all from a clean clone, with Debian's build flags.

include(GNUInstallDirs)

# The licence, in the form Debian reads it: its terms as the indented text of
# one License paragraph, a lone "." for each blank line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${licence}" ${terms_start} -1 MESHBRIDGE_LICENSE_TEXT)
string(STRIP "${MESHBRIDGE_LICENSE_TEXT}" MESHBRIDGE_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" MESHBRIDGE_LICENSE_TEXT "${MESHBRIDGE_LICENSE_TEXT}")
string(REPLACE "\n" "\n " MESHBRIDGE_LICENSE_TEXT "${MESHBRIDGE_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)

# Debian wants its changelog compressed, without a time stamp in the gzip header.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
add_custom_command(
  OUTPUT changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_target(meshbridge_changelog ALL DEPENDS changelog.gz)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/meshbridge)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME meshbridge)
set(CPACK_PACKAGE_VENDOR Larchmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert OBJ meshes to STL files for 3D printing")
set(CPACK_PACKAGE_DESCRIPTION
    "Meshbridge turns a Wavefront OBJ mesh, as 3D modellers export it, into an
STL file, binary or ASCII, ready for a slicer or a 3D printer. Facets of
four or more corners are split into triangles, concave ones by ear
clipping. The output is renamed into place only when whole, so a failed
conversion never loses an older file.

The package holds the window program, meshbridge, and its command-line
companion, meshbridge-cli, which converts many files at once and can
scale a model to millimetres and turn its up axis.")
set(CPACK_PACKAGE_CONTACT "${MESHBRIDGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MESHBRIDGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MESHBRIDGE_HOMEPAGE}")
# the dependencies are read off the programs by dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
