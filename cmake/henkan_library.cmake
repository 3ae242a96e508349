# henkan_library(NAME SOURCES files... PUBLIC_HEADERS files... [INTERNAL_HEADERS files...])
# henkan_library_link(NAME PUBLIC|PRIVATE items...)
#
# One library of the installed package, built from the folder NAME/: the
# target henkan_NAME, seen by other projects (and by this one, through the
# alias) as henkan::NAME. The public headers are installed under
# include/henkan/ with their folder, so that they include each other as they
# do here ("raster/Graphics.h"), with NAME/NAME_export.h, which defines
# HENKAN_NAME_API for what the library exports; the internal ones are
# offered to this project's other libraries only (henkan_NAME_internal) and
# never installed. Our warning and sanitizer flags apply to its sources
# only: they never become part of what a consumer compiles with.
#
# The sources are compiled once, with hidden visibility, so that a shared
# library exports its API and nothing else. Shared (-DBUILD_SHARED_LIBS=ON),
# the same objects also make a static twin, henkan_NAME_static, for the
# programs that test the libraries' inner pieces; henkan_NAME then stands
# for the shared library (henkan_NAME_shared, installed as libhenkan_NAME.so)
# or, in a target with the property HENKAN_STATIC_TWINS, for the twin. One
# program links one copy of each library, never both: the twins link each
# other, and so do the shared ones.
function(henkan_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_HEADERS;INTERNAL_HEADERS" ${ARGN})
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

  henkan_include_roots(henkan_${name} FOLDER ${name} TARGETS ${objects} ${flavours}
    PUBLIC_HEADERS ${L_PUBLIC_HEADERS} INTERNAL_HEADERS ${L_INTERNAL_HEADERS})
  henkan_export_header(${name} ${objects})
  list(TRANSFORM L_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/${name}/)
  install(FILES ${L_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/include/henkan_${name}/public/${name}/${name}_export.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/henkan/${name})
endfunction()

# NAME/NAME_export.h in the library's public root: HENKAN_NAME_API marks
# the classes and functions the library exports.
function(henkan_export_header name objects)
  string(TOUPPER ${name} upper)
  include(GenerateExportHeader)
  generate_export_header(${objects}
    BASE_NAME henkan_${name}
    EXPORT_MACRO_NAME HENKAN_${upper}_API
    EXPORT_FILE_NAME ${PROJECT_BINARY_DIR}/include/henkan_${name}/public/${name}/${name}_export.h)
  # Compiling the library itself, as a shared library's own sources would
  # be told.
  target_compile_definitions(${objects} PRIVATE henkan_${name}_objects_EXPORTS)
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

# henkan_include_roots(TARGET FOLDER folder [TARGETS targets...] [PUBLIC_HEADERS files...]
#                      [INTERNAL_HEADERS files...])
#
# Where TARGET's sources and its users find headers (those of TARGETS, when
# one library is made of several targets). The source tree itself
# is on no include path, so that the compiler refuses a header another
# module keeps to itself. Each target gets roots of its own under
# build/include/TARGET/, holding links into FOLDER with the spelling the
# sources use ("gif/gif_image.h"):
#   public/    the headers TARGET offers whatever links it;
#   internal/  those it offers this project's other modules besides, through
#              the target TARGET_internal, which they link PRIVATE and which
#              is never installed;
#   private/   all of FOLDER, for TARGET's own sources.
# Tests, benchmarks and fuzz targets that need a module's inner pieces link
# henkan_internals instead.
function(henkan_include_roots target)
  cmake_parse_arguments(R "" "FOLDER" "TARGETS;PUBLIC_HEADERS;INTERNAL_HEADERS" ${ARGN})
  if(NOT R_TARGETS)
    set(R_TARGETS ${target})
  endif()
  set(roots ${PROJECT_BINARY_DIR}/include/${target})
  # Restaged at each configure, so that a header taken off a list is gone.
  file(REMOVE_RECURSE ${roots})
  henkan_stage_headers(${roots}/public ${R_FOLDER} ${R_PUBLIC_HEADERS})
  henkan_stage_headers(${roots}/internal ${R_FOLDER} ${R_INTERNAL_HEADERS})
  # The whole folder, so that a header added to it needs no new configure.
  get_filename_component(folder_parent ${roots}/private/${R_FOLDER} DIRECTORY)
  file(MAKE_DIRECTORY ${folder_parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${R_FOLDER} ${roots}/private/${R_FOLDER} SYMBOLIC)

  foreach(built ${R_TARGETS})
    target_include_directories(${built} PRIVATE ${roots}/private)
    if(R_PUBLIC_HEADERS)
      target_include_directories(${built} PUBLIC $<BUILD_INTERFACE:${roots}/public>)
    endif()
  endforeach()
  if(R_INTERNAL_HEADERS)
    add_library(${target}_internal INTERFACE)
    target_include_directories(${target}_internal INTERFACE ${roots}/internal ${roots}/public)
  endif()
endfunction()

# Links under ROOT/FOLDER/ to the given headers of FOLDER.
function(henkan_stage_headers root folder)
  foreach(header ${ARGN})
    set(source ${PROJECT_SOURCE_DIR}/${folder}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${folder}/${header} is listed but does not exist")
    endif()
    file(MAKE_DIRECTORY ${root}/${folder})
    file(CREATE_LINK ${source} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
endfunction()

# Shared, the installed programs find the libraries beside them in lib/.
if(BUILD_SHARED_LIBS)
  file(RELATIVE_PATH henkan_lib_from_bin
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${henkan_lib_from_bin}")
endif()
