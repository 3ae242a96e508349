# henkan_library(NAME SOURCES files... PUBLIC_HEADERS files... [INTERNAL_HEADERS files...])
#
# One library of the installed package: the target henkan_NAME, seen by
# other projects (and by this one, through the alias) as henkan::NAME, built
# from the folder NAME/. The public headers are installed under
# include/henkan/ with their folder, so that they include each other as they
# do here ("raster/Graphics.h"); the internal ones are offered to this
# project's other libraries only (henkan_NAME_internal) and never installed.
# Our warning and sanitizer flags apply to its sources only: they never
# become part of what a consumer compiles with.
function(henkan_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_HEADERS;INTERNAL_HEADERS" ${ARGN})
  add_library(henkan_${name} ${L_SOURCES})
  add_library(henkan::${name} ALIAS henkan_${name})
  henkan_include_roots(henkan_${name} FOLDER ${name}
    PUBLIC_HEADERS ${L_PUBLIC_HEADERS} INTERNAL_HEADERS ${L_INTERNAL_HEADERS})
  list(TRANSFORM L_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/${name}/)
  install(FILES ${L_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/henkan/${name})
  target_link_libraries(henkan_${name} PRIVATE $<BUILD_INTERFACE:henkan_warnings>)
  set_target_properties(henkan_${name} PROPERTIES
    EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  set_property(GLOBAL APPEND PROPERTY HENKAN_PACKAGE_LIBRARIES henkan_${name})
endfunction()

# henkan_include_roots(TARGET FOLDER folder [PUBLIC_HEADERS files...] [INTERNAL_HEADERS files...])
#
# Where TARGET's sources and its users find headers. The source tree itself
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
  cmake_parse_arguments(R "" "FOLDER" "PUBLIC_HEADERS;INTERNAL_HEADERS" ${ARGN})
  set(roots ${PROJECT_BINARY_DIR}/include/${target})
  # Restaged at each configure, so that a header taken off a list is gone.
  file(REMOVE_RECURSE ${roots})
  henkan_stage_headers(${roots}/public ${R_FOLDER} ${R_PUBLIC_HEADERS})
  henkan_stage_headers(${roots}/internal ${R_FOLDER} ${R_INTERNAL_HEADERS})
  # The whole folder, so that a header added to it needs no new configure.
  get_filename_component(folder_parent ${roots}/private/${R_FOLDER} DIRECTORY)
  file(MAKE_DIRECTORY ${folder_parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${R_FOLDER} ${roots}/private/${R_FOLDER} SYMBOLIC)

  target_include_directories(${target} PRIVATE ${roots}/private)
  if(R_PUBLIC_HEADERS)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${roots}/public>)
  endif()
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
