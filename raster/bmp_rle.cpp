#include "raster/bmp_rle.h"

#include <vector>

#include "platform/exceptions.h"
#include "platform/platform_messages.h"
#include "raster/raster_messages.h"

namespace henkan {

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(msg::kInvalidBitmap); }

// Expands the codes into one index byte per pixel, rows bottom-up.
class TRunLengthDecoder {
 public:
  TRunLengthDecoder(int32_t Width, int32_t Height, bool FourBit, std::span<const uint8_t> Data)
      : FWidth(Width), FHeight(Height), FFourBit(FourBit), FData(Data),
        FPixels(static_cast<size_t>(Width) * static_cast<size_t>(Height), 0) {}

  std::vector<uint8_t> Decode() {
    while (FY < FHeight && FAt + 2 <= FData.size()) {
      const uint8_t First = FData[FAt++], Second = FData[FAt++];
      if (First != 0) {
        Run(First, Second);
        continue;
      }
      switch (Second) {
        case 0: FX = 0; ++FY; break;             // end of line
        case 1: return std::move(FPixels);       // end of bitmap
        case 2: Move(); break;                   // delta
        default: Absolute(Second); break;
      }
    }
    return std::move(FPixels);
  }

 private:
  void Put(uint8_t Index) {
    if (FX >= FWidth) Invalid();
    FPixels[static_cast<size_t>(FY) * FWidth + FX++] = Index;
  }

  // An encoded run: Count pixels of one value (two alternating nibbles in
  // the 4-bit form).
  void Run(unsigned Count, uint8_t Value) {
    for (unsigned I = 0; I < Count; ++I) Put(FFourBit ? (I & 1 ? Value & 15 : Value >> 4) : Value);
  }

  void Move() {
    if (FAt + 2 > FData.size()) return;
    const int32_t DX = FData[FAt++], DY = FData[FAt++];
    if (FX + DX > FWidth || FY + DY > FHeight) Invalid();
    FX += DX;
    FY += DY;
  }

  // Count literal pixels, padded to an even number of bytes.
  void Absolute(unsigned Count) {
    const size_t Bytes = FFourBit ? (Count + 1) / 2 : Count;
    if (FAt + Bytes > FData.size()) {
      FAt = FData.size();
      return;
    }
    for (unsigned I = 0; I < Count; ++I) {
      const uint8_t B = FData[FAt + (FFourBit ? I / 2 : I)];
      Put(FFourBit ? (I & 1 ? B & 15 : B >> 4) : B);
    }
    FAt += Bytes + (Bytes & 1);
  }

  int32_t FWidth, FHeight;
  bool FFourBit;
  std::span<const uint8_t> FData;
  std::vector<uint8_t> FPixels;
  size_t FAt = 0;
  int32_t FX = 0, FY = 0;
};

}  // namespace

std::unique_ptr<TRaster> DecodeRunLength(const TBitmapInfoHeader& Header, const TRGBQuadArray& Table,
                                         std::span<const uint8_t> Data) {
  const int32_t Width = Header.biWidth, Height = Header.biHeight;
  // Checked by the caller against the raster limit; one byte per pixel
  // fits within it as the 32-bit raster below does.
  TBitmapInfoHeader Indexed;
  Indexed.biSize = 40;
  Indexed.biWidth = Width;
  Indexed.biHeight = Height;
  Indexed.biPlanes = 1;
  Indexed.biBitCount = 8;
  std::unique_ptr<TRaster> Device = CreateCompatibleBitmap(Width, Height);
  std::unique_ptr<TRaster> Staging = CreateDIBSection(Indexed, nullptr, Table);
  if (!Device || !Staging) throw EOutOfResources(msg::kOutOfResources);

  TRunLengthDecoder Decoder(Width, Height, Header.biCompression == BI_RLE4, Data);
  const std::vector<uint8_t> Pixels = Decoder.Decode();
  for (int32_t Y = 0; Y < Height; ++Y) {
    // Decoded row Y counts from the bottom, as the file stores them.
    const uint8_t* From = Pixels.data() + static_cast<size_t>(Y) * Width;
    uint8_t* To = Staging->Row(Height - 1 - Y);
    std::copy(From, From + Width, To);
  }
  CopyRaster(*Staging, *Device);
  return Device;
}

}  // namespace henkan
