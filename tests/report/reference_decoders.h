// The reference readers of the report tests: libjpeg, libpng and giflib
// decode a written file so that the report's figures can be recomputed
// without the converter's own reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "raster/Graphics.h"

namespace henkan::test {

struct TDecodedPicture {
  bool Ok = false;
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;  // top row first, red, green, blue
  std::optional<uint32_t> Transparent;  // 0x00BBGGRR
  std::optional<int> TransparentIndex;  // GIF
  int TableEntries = 0;                 // GIF
};

TDecodedPicture DecodeWithLibjpeg(const std::string& Path);
TDecodedPicture DecodeWithLibpng(const std::string& Path);
TDecodedPicture DecodeWithGiflib(const std::string& Path);

// Distinct colours of the picture.
int CountColours(const TDecodedPicture& Picture);
// PSNR of the picture against a 24-bit or 32-bit bitmap's rows.
double PsnrAgainst(TBitmap& Bitmap, const TDecodedPicture& Picture);

// Writers that exercise what henkan's own writers never produce: a PNG
// whose rows use every filter (libpng picks per row) and an interlaced GIF.
void WritePngAllFilters(const std::string& Path, TBitmap& Bitmap);
// Bitmap must hold at most 256 colours.
void WriteInterlacedGif(const std::string& Path, TBitmap& Bitmap);

}  // namespace henkan::test
