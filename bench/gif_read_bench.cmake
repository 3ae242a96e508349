# Our GIF reader and renderer against giflib's DGifSlurp; the photo comes
# from the bitmap generator, converted as the window converts it.
find_package(GIF REQUIRED)
target_link_libraries(${name} PRIVATE henkan_gif GIF::GIF)
add_dependencies(${name} make_test_bitmaps)
