# cpack -G DEB (in the build folder): one Debian package with the programs,
# the libraries and headers, and the data.
set(CPACK_PACKAGE_NAME henkan)
set(CPACK_PACKAGE_VENDOR "henkan")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image format conversion test tool and library")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
