// Files written by the reference libraries themselves (libpng, giflib,
// libjpeg): what other programs hand us, and what henkan's own writers
// never produce (every PNG colour type and filter, interlaced GIF rows, a
// frame smaller than its screen).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace henkan::test {

// A PNG written by libpng from rows of file samples (packed below 8 bits,
// big-endian at 16), with an optional palette (red, green, blue per entry)
// and tRNS as stored. libpng picks the filter of each row among all five.
// Empty when libpng refuses the description.
std::vector<uint8_t> EncodeWithLibpng(uint32_t Width, uint32_t Height, int BitDepth, int ColorType, bool Adam7,
                                      const std::vector<std::vector<uint8_t>>& Rows,
                                      const std::vector<uint8_t>& Palette = {}, const std::vector<uint8_t>& Trns = {});

struct TGifFrameSpec {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlace = false;
  std::vector<uint8_t> Indices;          // Width × Height, top row first
  std::optional<int> TransparentIndex;   // written as a graphic control extension
  std::vector<uint8_t> LocalColours;     // red, green, blue per entry; none: the global table
  int Delay = 0;                         // hundredths of a second; with one, a control extension is written
};

// A GIF written by giflib: the screen, its global table (red, green, blue
// per entry, a power of 2 entries) and the frames.
// Loops, when given, is written as a NETSCAPE2.0 looping block before the
// first frame (0: forever).
std::vector<uint8_t> EncodeWithGiflib(int ScreenWidth, int ScreenHeight, const std::vector<uint8_t>& GlobalColours,
                                      const std::vector<TGifFrameSpec>& Frames, std::optional<int> Loops = {});

// A baseline JPEG written by libjpeg from samples (1 a pixel: grey, 3: red,
// green, blue), top row first.
std::vector<uint8_t> EncodeWithLibjpeg(int Width, int Height, int Components, const std::vector<uint8_t>& Samples,
                                       int Quality = 90);
// A four-component JPEG written by libjpeg from CMYK samples as stored (4 a
// pixel, top row first), as CMYK or, Ycck, as YCCK; with or without the
// Adobe marker libjpeg writes by default.
std::vector<uint8_t> EncodeInkWithLibjpeg(int Width, int Height, const std::vector<uint8_t>& Samples, bool Ycck,
                                          bool AdobeMarker = true);

// A progressive JPEG of exactly Scans scans (190 to 2080) written by libjpeg
// from red, green, blue samples: one DC scan, then every AC coefficient of
// every component in a scan of its own, the extra scans spent on
// successive-approximation refinements.
std::vector<uint8_t> EncodeScansWithLibjpeg(int Width, int Height, const std::vector<uint8_t>& Samples, int Scans);

}  // namespace henkan::test
