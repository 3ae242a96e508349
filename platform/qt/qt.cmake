# The window toolkit layer over Qt Widgets. Its headers show no Qt, so what
# links it builds without Qt's headers.
add_library(henkan_qt STATIC
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
)
target_include_directories(henkan_qt PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(henkan_qt PUBLIC henkan_raster PRIVATE Qt6::Widgets henkan_platform_internal henkan_warnings)
