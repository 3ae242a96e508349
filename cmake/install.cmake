# What `cmake --install` puts under the prefix, beside the programs and
# data the folders install themselves:
#   lib/                     the six libraries (static, or shared with
#                            -DBUILD_SHARED_LIBS=ON)
#   include/henkan/          their public headers, by folder
#   lib/cmake/henkan/        the package: find_package(henkan CONFIG)
#   lib/pkgconfig/henkan.pc  the same for pkg-config
include(CMakePackageConfigHelpers)

# One target for all of it.
add_library(henkan_all INTERFACE)
add_library(henkan::henkan ALIAS henkan_all)
get_property(henkan_package_libraries GLOBAL PROPERTY HENKAN_PACKAGE_LIBRARIES)
target_link_libraries(henkan_all INTERFACE ${henkan_package_libraries})
set_target_properties(henkan_all PROPERTIES EXPORT_NAME henkan)

install(TARGETS ${henkan_package_libraries} henkan_all
  EXPORT henkanTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  # <henkan/raster/Graphics.h>; henkan_library installs the headers.
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(henkan_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/henkan)
install(EXPORT henkanTargets NAMESPACE henkan:: DESTINATION ${henkan_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/henkanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/henkanConfig.cmake
  INSTALL_DESTINATION ${henkan_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/henkanConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/henkanConfig.cmake ${PROJECT_BINARY_DIR}/henkanConfigVersion.cmake
  DESTINATION ${henkan_cmake_dir})

# pkg-config: static libraries need their dependencies on every link, shared
# ones only when linking statically.
set(henkan_pc_libs "-lhenkan_formats -lhenkan_png -lhenkan_gif -lhenkan_jpeg -lhenkan_raster -lhenkan_platform")
if(BUILD_SHARED_LIBS)
  set(henkan_pc_requires "Requires.private: libjpeg zlib lcms2")
  set(henkan_pc_libs "${henkan_pc_libs}\nLibs.private: -pthread")
else()
  set(henkan_pc_requires "Requires: libjpeg zlib lcms2")
  set(henkan_pc_libs "${henkan_pc_libs} -pthread")
endif()
# The prefix found from the file's own place, so the tree can be moved.
file(RELATIVE_PATH henkan_pc_prefix_from_pcdir /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" henkan_pc_prefix_from_pcdir ${henkan_pc_prefix_from_pcdir})
configure_file(${PROJECT_SOURCE_DIR}/cmake/henkan.pc.in ${PROJECT_BINARY_DIR}/henkan.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/henkan.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
