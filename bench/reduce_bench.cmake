# The colour reduction lives in the GIF library.
target_link_libraries(${name} PRIVATE henkan_gif)
