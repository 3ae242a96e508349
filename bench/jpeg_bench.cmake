# The in-process benchmark compresses through the JPEG library directly.
target_link_libraries(jpeg_bench PRIVATE henkan_jpeg)
