# cpack -G DEB (in the build folder): one Debian package with the programs,
# the libraries with their headers and package files, and the data.
set(CPACK_PACKAGE_NAME henkan)
set(CPACK_PACKAGE_VENDOR "the henkan developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image format conversion test tool and library")
set(CPACK_PACKAGE_DESCRIPTION
  "henkan loads BMP files into its own raster and writes them as JPEG\n(through libjpeg), GIF (its own octree quantizer, ditherers and LZW\nwriter) and PNG (its own chunk writer and filters over zlib). The\npackage holds the Japanese test window (henkan), the same conversions\nwithout it (henkan-convert) and the C++ libraries with their CMake\npackage and pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# A native package: henkan_<version>_<arch>.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "henkan developers <maintainers@users.noreply.c-seed-81b0af82.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link are found by dpkg-shlibdeps, with their
# versions: zlib1g, libjpeg62-turbo, liblcms2-2, libgif7 and libpng16-16
# (the decoders henkan-convert --report reads its outputs back with) and,
# with the window, Qt 6 widgets. Named here is what is used without being linked: the font
# of the window's captions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Shared libraries: their shlibs file, so that packages linking them get a
# dependency on this one, and the linker cache refreshed by dpkg's trigger.
if(BUILD_SHARED_LIBS)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
endif()

# Debian wants a copyright file and a compressed changelog in the package's
# documentation folder.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
