// Independent looks at JPEG bytes for the tests: libjpeg's own decoder with
// its standard error handling, and libjpeg-turbo's cjpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"

namespace henkan::test {

struct TDecodedJpeg {
  int Width = 0;
  int Height = 0;
  int Components = 0;           // in the file
  bool Progressive = false;
  bool Jfif = false;
  int DensityUnit = -1, XDensity = 0, YDensity = 0;
  int LuminanceQuant0 = 0;      // first entry of quantisation table 0
  std::vector<uint8_t> RGB;     // Width × Height × 3, top row first

  // Red, green, blue of pixel (X, Y), Y from the top.
  const uint8_t* At(int X, int Y) const { return RGB.data() + (static_cast<size_t>(Y) * Width + X) * 3; }
};

// Decodes Bytes to RGB with libjpeg; fails the test (and returns an empty
// result) when libjpeg rejects them.
TDecodedJpeg DecodeJpeg(const std::vector<uint8_t>& Bytes);

// What cjpeg -dct float -quality 75 -baseline writes for the BMP file.
std::vector<uint8_t> CjpegOf(const std::string& BmpPath);

// Compresses Bitmap as the window's JPEG action does (quality 75) into memory.
std::vector<uint8_t> CompressToBytes(const TBitmap& Bitmap, int Quality = 75);
// All that SaveToStream writes.
std::vector<uint8_t> SavedBytes(TJPEGImage& Image);

}  // namespace henkan::test
