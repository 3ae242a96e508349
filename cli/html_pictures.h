// The pictures of henkan-convert's HTML page: the loaded raster as the
// encoders read it, the maps derived from a decoded output, scaled views of
// large pictures, and their embedding as PNG data URIs written by our own
// PNG writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "raster/Graphics.h"

namespace henkan {

// Red, green, blue, alpha, top row first.
struct TRgbaPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Rgba;

  uint64_t Pixels() const { return uint64_t(Width > 0 ? Width : 0) * uint64_t(Height > 0 ? Height : 0); }
  const uint8_t* Pixel(int32_t X, int32_t Y) const { return Rgba.data() + (size_t(Y) * size_t(Width) + size_t(X)) * 4; }
  uint8_t* Pixel(int32_t X, int32_t Y) { return Rgba.data() + (size_t(Y) * size_t(Width) + size_t(X)) * 4; }
  // Whether every alpha is 255: such a picture is embedded without alpha.
  bool Opaque() const;
};

// The colours the encoders read from Loaded, opaque: blue, green, red of a
// 24- or 32-bit raster (a premultiplied one is the picture over black);
// other formats through a 24-bit copy.
TRgbaPicture PictureOfBitmap(TBitmap& Loaded);

// How far Decoded's colours lie from Loaded's, channel by channel, times
// Gain and clipped at 255, opaque: black where the output is exact.
// Alpha is left aside, as the report's PSNR leaves it.
TRgbaPicture ErrorMap(const TRgbaPicture& Loaded, const TRgbaPicture& Decoded, int Gain);

// The loaded picture dimmed, with every pixel Decoded shows fully
// transparent in magenta; Hidden receives their count.
TRgbaPicture HiddenPixelMask(const TRgbaPicture& Loaded, const TRgbaPicture& Decoded, uint64_t& Hidden);

// Every Factor × Factor block averaged into one pixel (the blocks of the
// last row and column may be smaller).
TRgbaPicture Downscaled(const TRgbaPicture& Picture, int32_t Factor);

// The smallest whole factor that brings Picture to at most MaxPixels.
int32_t ScaleFactorFor(const TRgbaPicture& Picture, uint64_t MaxPixels);

// "data:image/png;base64,..." of the picture, written by TPngImage: RGB
// when opaque, else RGB with an alpha plane.
std::string PngDataUri(const TRgbaPicture& Picture);

std::string Base64(std::span<const uint8_t> Bytes);

}  // namespace henkan
