# henkan_library(NAME SOURCES files...)
# henkan_library_link(NAME PUBLIC|PRIVATE items...)
#
# One library of the installed package, built from the folder NAME/: the
# target henkan_NAME, seen by other projects (and by this one, through the
# alias) as henkan::NAME. The folder shows its faces by where the headers
# lie:
#   NAME/include/henkan/NAME/   the public headers, installed as they lie
#                               (#include <henkan/NAME/...>);
#   NAME/internal/henkan/NAME/  those it offers this project's other modules
#                               besides, through henkan_NAME_internal, which
#                               they link PRIVATE; never installed;
#   NAME/*.h                    its own, beside the sources ("name.h").
# Our warning and sanitizer flags apply to its sources only: they never
# become part of what a consumer compiles with.
#
# The sources are compiled once, with hidden visibility, so that a shared
# library exports its API and nothing else. Shared (-DBUILD_SHARED_LIBS=ON),
# the same objects also make a static library, henkan_NAME_static, for the
# programs under tests/, bench/ and fuzz/, which reach the inner pieces:
# for them henkan_NAME stands for that one, for every other target for the
# shared library (installed as libhenkan_NAME.so). A program links one copy
# of each library, never both: the static ones link each other, and so do
# the shared ones. Nothing in this is for a consumer to know: any target
# links henkan::NAME.
define_property(TARGET PROPERTY HENKAN_STATIC_TWINS INHERITED)
define_property(DIRECTORY PROPERTY HENKAN_STATIC_TWINS INHERITED)
function(henkan_library name)
  cmake_parse_arguments(L "" "" "SOURCES" ${ARGN})
  set(objects henkan_${name}_objects)
  add_library(${objects} OBJECT ${L_SOURCES})
  set_target_properties(${objects} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ${BUILD_SHARED_LIBS})
  target_link_libraries(${objects} PRIVATE henkan_warnings)

  if(BUILD_SHARED_LIBS)
    add_library(henkan_${name}_shared SHARED $<TARGET_OBJECTS:${objects}>)
    add_library(henkan_${name}_static STATIC $<TARGET_OBJECTS:${objects}>)
    set_target_properties(henkan_${name}_shared PROPERTIES OUTPUT_NAME henkan_${name})
    set(flavours henkan_${name}_shared henkan_${name}_static)
    set(packaged henkan_${name}_shared)
    add_library(henkan_${name} INTERFACE)
    target_link_libraries(henkan_${name} INTERFACE
      $<IF:$<BOOL:$<TARGET_PROPERTY:HENKAN_STATIC_TWINS>>,henkan_${name}_static,henkan_${name}_shared>)
  else()
    add_library(henkan_${name} STATIC $<TARGET_OBJECTS:${objects}>)
    set(flavours henkan_${name})
    set(packaged henkan_${name})
  endif()
  add_library(henkan::${name} ALIAS henkan_${name})
  foreach(library ${flavours})
    target_link_libraries(${library} PRIVATE $<BUILD_INTERFACE:henkan_warnings>)
  endforeach()
  set_target_properties(${packaged} PROPERTIES
    EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  set_property(GLOBAL APPEND PROPERTY HENKAN_PACKAGE_LIBRARIES ${packaged})
  set_property(GLOBAL APPEND PROPERTY HENKAN_LIBRARY_NAMES henkan_${name})
  set_property(GLOBAL PROPERTY HENKAN_${name}_FLAVOURS ${flavours})

  set(public ${CMAKE_CURRENT_SOURCE_DIR}/include)
  foreach(built ${objects} ${flavours})
    target_include_directories(${built} PUBLIC $<BUILD_INTERFACE:${public}>
                               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  endforeach()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/internal)
    add_library(henkan_${name}_internal INTERFACE)
    target_include_directories(henkan_${name}_internal INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/internal ${public})
    target_include_directories(${objects} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/internal)
    # The tests, benchmarks and fuzz targets see every module's offers.
    target_link_libraries(henkan_internals INTERFACE henkan_${name}_internal)
  endif()
  install(DIRECTORY ${public}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# The libraries henkan_NAME links: the shared one links the shared ones,
# the twin the twins.
function(henkan_library_link name)
  get_property(flavours GLOBAL PROPERTY HENKAN_${name}_FLAVOURS)
  get_property(libraries GLOBAL PROPERTY HENKAN_LIBRARY_NAMES)
  target_link_libraries(henkan_${name}_objects ${ARGN})
  foreach(library ${flavours})
    string(REGEX MATCH "_(shared|static)$" suffix ${library})
    set(items)
    foreach(item ${ARGN})
      if(suffix AND item IN_LIST libraries)
        string(APPEND item ${suffix})
      endif()
      list(APPEND items ${item})
    endforeach()
    target_link_libraries(${library} ${items})
  endforeach()
endfunction()

# Shared, the installed programs find the libraries beside them in lib/.
if(BUILD_SHARED_LIBS)
  file(RELATIVE_PATH henkan_lib_from_bin
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${henkan_lib_from_bin}")
endif()
