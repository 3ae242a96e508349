# The in-process benchmarks compress through the JPEG library directly, and
# the floor through libjpeg itself.
find_package(JPEG REQUIRED)
target_link_libraries(jpeg_bench PRIVATE henkan_jpeg JPEG::JPEG)
add_dependencies(jpeg_bench henkan-convert make_test_bitmaps)
