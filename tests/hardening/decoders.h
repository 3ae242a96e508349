// Independent decoders for what the encoders write: libjpeg, giflib and
// libpng, each reporting errors and warnings instead of stopping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace henkan::test {

struct TDecoded {
  std::string Error;                  // empty when the file decoded
  std::vector<std::string> Warnings;  // what the decoder warned about
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;           // red, green, blue per pixel, top row first
};

TDecoded DecodeJpeg(const std::vector<uint8_t>& Bytes);

struct TDecodedGif : TDecoded {
  std::vector<uint8_t> Indices;       // one per pixel of the first frame
  std::vector<uint8_t> Palette;       // red, green, blue per entry of the table used
  int TransparentIndex = -1;          // from the graphic control extension
  int Frames = 0;
};

TDecodedGif DecodeGif(const std::vector<uint8_t>& Bytes);

struct TDecodedPng : TDecoded {
  // A tRNS chunk with one colour, or one clear palette entry (the others
  // opaque).
  bool HasTransparentColor = false;
  uint8_t TransparentRgb[3] = {0, 0, 0};
};

// Decoded to 8-bit RGB whatever the colour type; the tRNS colour is read
// from the file as it stands.
TDecodedPng DecodePng(const std::vector<uint8_t>& Bytes);

}  // namespace henkan::test
