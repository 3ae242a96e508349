# The encoder lives in the GIF library; giflib is the baseline.
find_package(GIF REQUIRED)
target_link_libraries(${name} PRIVATE henkan_gif GIF::GIF)
