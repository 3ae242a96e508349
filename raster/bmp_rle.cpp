#include "raster/bmp_rle.h"

#include "platform/exceptions.h"
#include "platform/platform_messages.h"
#include "raster/raster_messages.h"

namespace henkan {

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(msg::kInvalidBitmap); }

// Expands the codes into the index bytes of an 8-bit raster. The codes
// count rows from the bottom; pixels they skip keep index 0.
class TRunLengthDecoder {
 public:
  TRunLengthDecoder(TRaster& Target, bool FourBit, std::span<const uint8_t> Data)
      : FTarget(Target), FWidth(Target.Width()), FHeight(Target.Height()), FFourBit(FourBit), FData(Data) {}

  void Decode() {
    while (FY < FHeight && FAt + 2 <= FData.size()) {
      const uint8_t First = FData[FAt++], Second = FData[FAt++];
      if (First != 0) {
        Run(First, Second);
        continue;
      }
      switch (Second) {
        case 0: FX = 0; ++FY; break;             // end of line
        case 1: return;                          // end of bitmap
        case 2: Move(); break;                   // delta
        default: Absolute(Second); break;
      }
    }
  }

 private:
  void Put(uint8_t Index) {
    if (FX >= FWidth) Invalid();
    FTarget.Row(FHeight - 1 - FY)[FX++] = Index;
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

  TRaster& FTarget;
  int32_t FWidth, FHeight;
  bool FFourBit;
  std::span<const uint8_t> FData;
  size_t FAt = 0;
  int32_t FX = 0, FY = 0;
};

}  // namespace

std::unique_ptr<TRaster> DecodeRunLength(const TBitmapInfoHeader& Header, const TRGBQuadArray& Table,
                                         std::span<const uint8_t> Data) {
  const int32_t Width = Header.biWidth, Height = Header.biHeight;
  // The screen-format raster needs four bytes a pixel, the most of the two:
  // when the platform refuses it, nothing else is allocated.
  std::unique_ptr<TRaster> Device = CreateCompatibleBitmap(Width, Height);
  if (!Device) throw EOutOfResources(msg::kOutOfResources);
  TBitmapInfoHeader Indexed;
  Indexed.biSize = 40;
  Indexed.biWidth = Width;
  Indexed.biHeight = Height;
  Indexed.biPlanes = 1;
  Indexed.biBitCount = 8;
  std::unique_ptr<TRaster> Staging = CreateDIBSection(Indexed, nullptr, Table);
  if (!Staging) throw EOutOfResources(msg::kOutOfResources);

  TRunLengthDecoder(*Staging, Header.biCompression == BI_RLE4, Data).Decode();
  CopyRaster(*Staging, *Device);
  return Device;
}

}  // namespace henkan
