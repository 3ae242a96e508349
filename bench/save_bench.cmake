# The save bench makes its pictures with the bitmap generator.
add_dependencies(${name} make_test_bitmaps)
