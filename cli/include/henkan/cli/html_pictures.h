// The pictures of henkan-convert's HTML page: the loaded raster as the
// encoders read it, its embedding as a PNG written by our own PNG writer,
// the files embedded as data URIs, and the digest by which the page checks
// that the browser decodes them as libjpeg, giflib and libpng do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <henkan/raster/Graphics.h>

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

// FNV-1a over red, green, blue, alpha, a fully transparent pixel counted as
// four zeros: a canvas keeps no colour under alpha 0, so the page's script
// takes the same digest over what the browser decoded.
uint32_t PixelHash(std::span<const uint8_t> Rgba);

// The pixels whose alpha is 0.
uint64_t ClearPixels(std::span<const uint8_t> Rgba);

// How many screen pixels a file pixel takes in the page's main view: 1 at
// a usual size; a small picture is enlarged until its longer side nears
// kEnlargedSide, and a thin one until its shorter side is kThinSide, so
// that neither vanishes (a thin one then runs longer than kEnlargedSide).
constexpr int32_t kEnlargedSide = 256, kThinSide = 16;
// The narrowest screen the page is made for, in CSS pixels.
constexpr int32_t kNarrowScreen = 360;
int32_t EnlargementFor(int32_t Width, int32_t Height);

// "data:<Mime>;base64,..." of the bytes.
std::string DataUri(std::string_view Mime, std::span<const uint8_t> Bytes);

// The data URI of the picture written by TPngImage: RGB when opaque, else
// RGB with an alpha plane.
std::string PngDataUri(const TRgbaPicture& Picture);

std::string Base64(std::span<const uint8_t> Bytes);

}  // namespace henkan
