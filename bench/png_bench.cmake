# The PNG bench deflates with zlib itself and runs the converter and the
# bitmap generator as children.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE henkan_png ZLIB::ZLIB)
add_dependencies(${name} henkan-convert make_test_bitmaps)
