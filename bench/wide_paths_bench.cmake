# The wide paths live in the raster, platform and GIF libraries.
target_link_libraries(${name} PRIVATE henkan_gif)
add_dependencies(${name} make_test_bitmaps)
