// Builds BMP files byte by byte for the tests, valid or broken on purpose.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <henkan/raster/Graphics.h>

namespace henkan::test {

struct TBmpLayout {
  int32_t Width = 2;
  int32_t Height = 2;           // negative: top-down
  uint16_t BitCount = 24;
  uint32_t Compression = BI_RGB;
  uint32_t HeaderSize = 40;     // 12 for the core header, 40, 108, 124...
  uint16_t Planes = 1;
  uint32_t ColorsUsed = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  std::vector<uint32_t> Masks;  // red, green, blue when BI_BITFIELDS; alpha fourth (headers above 40 bytes)
  std::vector<TRGBQuad> Colors; // the colour table as written
  std::vector<uint8_t> Pixels;  // rows exactly as stored, padding included
  uint32_t Gap = 0;             // bytes between the table and the pixels
  int64_t PixelOffset = -1;     // -1: the true offset; else this value
};

// The file bytes of a layout.
std::vector<uint8_t> BuildBmp(const TBmpLayout& Layout);

// Row stride of a BMP with this width and bit count.
size_t BmpStride(int32_t Width, unsigned BitCount);

// A 24- or 32-bit layout whose pixel (X, Y), Y from the top, is Pixel(X, Y)
// as 0xAARRGGBB.
template <class F>
TBmpLayout TrueColorLayout(int32_t Width, int32_t Height, uint16_t BitCount, F Pixel) {
  TBmpLayout S;
  S.Width = Width;
  S.Height = Height;
  S.BitCount = BitCount;
  const int32_t Rows = Height < 0 ? -Height : Height;
  const size_t Stride = BmpStride(Width, BitCount);
  S.Pixels.assign(Stride * static_cast<size_t>(Rows), 0);
  for (int32_t Y = 0; Y < Rows; ++Y) {
    const int32_t Stored = Height < 0 ? Y : Rows - 1 - Y;
    uint8_t* Row = S.Pixels.data() + Stride * static_cast<size_t>(Stored);
    for (int32_t X = 0; X < Width; ++X) {
      const uint32_t P = Pixel(X, Y);
      uint8_t* Out = Row + static_cast<size_t>(X) * (BitCount / 8);
      Out[0] = static_cast<uint8_t>(P);
      Out[1] = static_cast<uint8_t>(P >> 8);
      Out[2] = static_cast<uint8_t>(P >> 16);
      if (BitCount == 32) Out[3] = static_cast<uint8_t>(P >> 24);
    }
  }
  return S;
}

// A 24-bit BMP of hashed noise, different for each Seed: it deflates
// slowly, so that a save of it lasts long enough to be caught at work.
std::vector<uint8_t> NoiseBmp(int32_t Width, int32_t Height, uint32_t Seed = 0);

// A run-length layout (RLE8 for 8 bits, RLE4 for 4) in the form the common
// writers produce: each row's indices out to a multiple of PadTo pixels
// (the pixels past Width are PadIndex), as runs of equal indices, with
// Literals groups of three or more differing indices as absolute runs; an
// end-of-line after every row, then an end-of-bitmap. Index(X, Y) gives
// the picture, Y from the top; the table has 2^BitCount distinct colours.
TBmpLayout RunLengthLayout(int32_t Width, int32_t Height, uint16_t BitCount, int32_t PadTo, bool Literals,
                           const std::function<uint8_t(int32_t X, int32_t Y)>& Index, uint8_t PadIndex = 0);
// The colour of table entry I in RunLengthLayout, as 0x00BBGGRR.
TColor RunLengthColor(unsigned I);

// Loads BMP bytes into a bitmap (optionally with the 32-bit preset).
void LoadBmp(TBitmap& Bitmap, const std::vector<uint8_t>& Bytes);

// The pixel (X, Y) of a 24- or 32-bit bitmap as 0xAARRGGBB (alpha 0 for
// 24 bits), read through RowAddress.
uint32_t PixelAt(TBitmap& Bitmap, int32_t X, int32_t Y);

}  // namespace henkan::test
