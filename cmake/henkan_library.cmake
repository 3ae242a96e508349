# henkan_library(NAME SOURCES files... PUBLIC_HEADERS files...)
#
# One library of the installed package: the target henkan_NAME, seen by
# other projects (and by this one, through the alias) as henkan::NAME. The
# public headers are installed under include/henkan/ with their folder, so
# that they include each other as they do here ("raster/Graphics.h"). Our
# warning and sanitizer flags apply to its sources only: they never become
# part of what a consumer compiles with.
function(henkan_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_HEADERS" ${ARGN})
  add_library(henkan_${name} ${L_SOURCES})
  add_library(henkan::${name} ALIAS henkan_${name})
  target_sources(henkan_${name} PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${L_PUBLIC_HEADERS})
  target_link_libraries(henkan_${name} PRIVATE $<BUILD_INTERFACE:henkan_warnings>)
  set_target_properties(henkan_${name} PROPERTIES
    EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  set_property(GLOBAL APPEND PROPERTY HENKAN_PACKAGE_LIBRARIES henkan_${name})
endfunction()

# Shared, the installed programs find the libraries beside them in lib/.
if(BUILD_SHARED_LIBS)
  file(RELATIVE_PATH henkan_lib_from_bin
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${henkan_lib_from_bin}")
endif()
