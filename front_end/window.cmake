# The conversion test window and the program that opens it.
find_package(Qt6 QUIET COMPONENTS Widgets)
if(NOT Qt6_FOUND)
  message(WARNING "Qt 6 Widgets not found: the window (bin/henkan) is not built")
  return()
endif()

include(${PROJECT_SOURCE_DIR}/platform/qt/qt.cmake)

add_library(henkan_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bitmap_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_resource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
)
target_include_directories(henkan_window PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(henkan_window PUBLIC henkan_qt henkan_actions henkan_input_picture PRIVATE henkan_warnings)

add_executable(henkan ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(henkan PRIVATE henkan_window henkan_warnings)
# The test bitmaps lie beside the program, where its buttons look for them.
add_dependencies(henkan test_bitmaps)

# Installed, the program finds the test bitmaps in share/henkan/ when they
# are not beside it: the way there from bin/, so the tree can be moved.
file(RELATIVE_PATH henkan_data_from_bin
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/henkan)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bitmap_folders.cpp PROPERTIES
  COMPILE_DEFINITIONS HENKAN_DATA_FROM_BIN="${henkan_data_from_bin}")

install(TARGETS henkan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(henkan_man ${PROJECT_BINARY_DIR}/man/henkan.1.gz)
add_custom_command(
  OUTPUT ${henkan_man}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/henkan.1 > ${henkan_man}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/henkan.1)
add_custom_target(henkan_man_page ALL DEPENDS ${henkan_man})
install(FILES ${henkan_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/henkan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
add_dependencies(henkan icons)
