// Small pictures written by libpng, libjpeg and giflib that the window, the
// desktop and the clipboard tests all open: one fixture each, so that what
// one suite checks of a picture holds of the picture the others use.
#pragma once

#include <cstdint>
#include <vector>

namespace henkan::test {

// 7 × 5 RGB by libpng: red across, green down, blue 200.
std::vector<uint8_t> RgbPng();
// 4 × 3 RGBA by libpng, the left column half transparent.
std::vector<uint8_t> RgbaPng();
// 16 × 8 RGB by libjpeg.
std::vector<uint8_t> RgbJpeg();
// Two 4 × 3 images of one table, 100 ms each, looping forever: red, then
// blue over its left half.
std::vector<uint8_t> TwoImageGif();

}  // namespace henkan::test
