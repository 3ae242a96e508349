/*
 * Builds small fixed pictures from formulas and encodes them through the reference libraries, so
 * that a test can work out the expected pixels.
 */
#include "tests/support/reference_pictures.h"

#include "tests/support/reference_encoders.h"

namespace henkan::test {

std::vector<uint8_t> RgbPng() {
  std::vector<std::vector<uint8_t>> Rows;
  for (int Y = 0; Y < 5; ++Y) {
    std::vector<uint8_t> Row;
    // Pixel (3, 2) is 90, 100, 200; no value exceeds 200, so the casts lose nothing.
    for (int X = 0; X < 7; ++X) Row.insert(Row.end(), {uint8_t(30 * X), uint8_t(50 * Y), 200});
    Rows.push_back(Row);
  }
  return EncodeWithLibpng(7, 5, 8, 2, false, Rows);
}

std::vector<uint8_t> RgbaPng() {
  std::vector<std::vector<uint8_t>> Rows;
  for (int Y = 0; Y < 3; ++Y) {
    std::vector<uint8_t> Row;
    for (int X = 0; X < 4; ++X)
      Row.insert(Row.end(), {200, uint8_t(60 * X), uint8_t(90 * Y), uint8_t(X == 0 ? 128 : 255)});
    Rows.push_back(Row);
  }
  return EncodeWithLibpng(4, 3, 8, 6, false, Rows);
}

std::vector<uint8_t> RgbJpeg() {
  std::vector<uint8_t> Samples;
  for (int I = 0; I < 16 * 8; ++I) Samples.insert(Samples.end(), {uint8_t(I * 2), uint8_t(255 - I), 90});
  return EncodeWithLibjpeg(16, 8, 3, Samples);
}

std::vector<uint8_t> TwoImageGif() {
  TGifFrameSpec First{0, 0, 4, 3, false, std::vector<uint8_t>(12, 0), {}, {}, 10};
  // Blue covers the left half of the red first image.
  TGifFrameSpec Second{0, 0, 2, 3, false, std::vector<uint8_t>(6, 1), {}, {}, 10};
  return EncodeWithGiflib(4, 3, {255, 0, 0, 0, 0, 255}, {First, Second}, 0);
}

}  // namespace henkan::test
