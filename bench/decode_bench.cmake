# The decoding bench reads through libpng and libjpeg itself and runs
# henkan-convert, djpeg, the bitmap generator and the libjpeg baseline
# program as children.
find_package(PNG REQUIRED)
target_link_libraries(${name} PRIVATE henkan_png henkan_jpeg PNG::PNG JPEG::JPEG)
add_executable(libjpeg_whole_picture ${CMAKE_CURRENT_SOURCE_DIR}/libjpeg_whole_picture.cpp)
set_target_properties(libjpeg_whole_picture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
target_link_libraries(libjpeg_whole_picture PRIVATE JPEG::JPEG henkan_warnings)
add_dependencies(${name} henkan-convert make_test_bitmaps libjpeg_whole_picture)
