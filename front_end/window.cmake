# The conversion test window and the program that opens it.
find_package(Qt6 QUIET COMPONENTS Widgets)
if(NOT Qt6_FOUND)
  message(WARNING "Qt 6 Widgets not found: the window (bin/henkan) is not built")
  return()
endif()

include(${PROJECT_SOURCE_DIR}/platform/qt/qt.cmake)

add_library(henkan_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/form_resource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
)
target_link_libraries(henkan_window PUBLIC henkan_qt henkan_actions PRIVATE henkan_warnings)

add_executable(henkan ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(henkan PRIVATE henkan_window henkan_warnings)
# The test bitmaps lie beside the program, where its buttons look for them.
add_dependencies(henkan test_bitmaps)
