// Independent looks at JPEG bytes for the tests: libjpeg's decoder through
// the read-back library, and libjpeg-turbo's cjpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <henkan/jpeg/jpeg.h>
#include <henkan/readback/readback.h>

namespace henkan::test {

// What libjpeg (through the read-back library) makes of the bytes: the
// header's facts and the pixels.
struct TDecodedJpeg : readback::TJpegStructure {
  std::vector<uint8_t> RGB;  // Width × Height × 3, top row first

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
