# The GIF bench runs henkan-convert and the bitmap generator as children
# and converts in process through the GIF library.
target_link_libraries(${name} PRIVATE henkan_gif)
add_dependencies(${name} henkan-convert make_test_bitmaps)
