# The decoding bench reads through libpng and libjpeg itself and runs
# henkan-convert, djpeg and the bitmap generator as children.
find_package(PNG REQUIRED)
target_link_libraries(${name} PRIVATE henkan_png henkan_jpeg PNG::PNG JPEG::JPEG)
add_dependencies(${name} henkan-convert make_test_bitmaps)
