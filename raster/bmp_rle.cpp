#include "bmp_rle.h"

#include <algorithm>
#include <cstring>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/packed_indices.h>
#include <henkan/platform/platform_messages.h>

namespace henkan {

namespace {

// Expands the codes into the index bytes of an 8-bit raster. The codes
// count rows from the bottom. The column never passes the row's width:
// writers pad each row's runs out to a multiple of four pixels, and the
// platform's decoder drops what lies beyond the width until the next
// end-of-line, delta or end-of-bitmap rather than wrapping it into the row
// above. The work per code is bounded by the width, whatever the counts say.
class TRunLengthDecoder {
 public:
  TRunLengthDecoder(TRaster& Target, bool FourBit, uint32_t Colors, std::span<const uint8_t> Data)
      : FTarget(Target), FWidth(Target.Width()), FHeight(Target.Height()), FFourBit(FourBit), FColors(Colors),
        FData(Data) {}

  void Decode() {
    while (FY < FHeight) {
      if (FData.size() - FAt < 2) return DataEnded();
      const uint8_t First = FData[FAt++], Second = FData[FAt++];
      if (First != 0) {
        Run(First, Second);
        continue;
      }
      switch (Second) {
        case 0: EndOfLine(); break;
        case 1: return;  // end of bitmap
        case 2:
          if (!Move()) return;
          break;
        default:
          if (!Absolute(Second)) return;
          break;
      }
    }
    // Codes that move or run beyond the last row are dropped.
  }

  bool EndedEarly() const { return FEndedEarly; }
  uint64_t IndicesBeyondTable() const { return FBeyond; }

 private:
  // The data ran out inside the picture: damaged unless the last row was
  // already complete.
  void DataEnded() { FEndedEarly = FY < FHeight - 1 || FX < FWidth; }

  uint8_t* CurrentRow() { return FTarget.Row(FHeight - 1 - FY); }
  // How many of Count pixels starting at the column still fit the row.
  int32_t Fitting(unsigned Count) const { return std::min(static_cast<int32_t>(Count), FWidth - FX); }
  void Note(uint8_t Index, uint64_t Times) {
    if (Index >= FColors) FBeyond += Times;
  }

  void EndOfLine() {
    FX = 0;
    ++FY;
  }

  // An encoded run: Count pixels of one value (two alternating nibbles in
  // the 4-bit form, the high one first).
  void Run(unsigned Count, uint8_t Value) {
    const int32_t N = Fitting(Count);
    uint8_t* Row = CurrentRow() + FX;
    if (!FFourBit) {
      std::memset(Row, Value, static_cast<size_t>(N));
      Note(Value, static_cast<uint64_t>(N));
    } else {
      const uint8_t High = static_cast<uint8_t>(PackedIndexAt(&Value, 0, 4));
      const uint8_t Low = static_cast<uint8_t>(PackedIndexAt(&Value, 1, 4));
      for (int32_t I = 0; I < N; ++I) Row[I] = I & 1 ? Low : High;
      Note(High, static_cast<uint64_t>(N + 1) / 2);
      Note(Low, static_cast<uint64_t>(N) / 2);
    }
    FX += N;
  }

  // A delta: right and up by the next two bytes; the column stops at the
  // row's end. False when the data ends inside it.
  bool Move() {
    if (FData.size() - FAt < 2) {
      FAt = FData.size();
      DataEnded();
      return false;
    }
    const int32_t DX = FData[FAt++], DY = FData[FAt++];
    FX = std::min(FX + DX, FWidth);
    FY += DY;
    return true;
  }

  // Count literal pixels, padded to an even number of bytes. A run the data
  // cuts short keeps the pixels it holds; false then.
  bool Absolute(unsigned Count) {
    const size_t Bytes = FFourBit ? (Count + 1) / 2 : Count;
    const size_t Held = std::min(Bytes, FData.size() - FAt);
    const unsigned Pixels = FFourBit ? std::min<unsigned>(Count, static_cast<unsigned>(Held * 2))
                                     : static_cast<unsigned>(Held);
    const int32_t N = Fitting(Pixels);
    const uint8_t* From = FData.data() + FAt;
    uint8_t* Row = CurrentRow() + FX;
    for (int32_t I = 0; I < N; ++I) {
      const uint8_t Index = FFourBit ? static_cast<uint8_t>(PackedIndexAt(From, I, 4)) : From[I];
      Row[I] = Index;
      Note(Index, 1);
    }
    FX += N;
    if (Held < Bytes) {
      FAt = FData.size();
      DataEnded();
      return false;
    }
    FAt = std::min(FAt + Bytes + (Bytes & 1), FData.size());
    return true;
  }

  TRaster& FTarget;
  int32_t FWidth, FHeight;
  bool FFourBit;
  uint32_t FColors;
  std::span<const uint8_t> FData;
  size_t FAt = 0;
  int32_t FX = 0, FY = 0;
  bool FEndedEarly = false;
  uint64_t FBeyond = 0;
};

}  // namespace

TRunLengthPicture DecodeRunLength(const TBitmapInfoHeader& Header, const TRGBQuadArray& Table,
                                  std::span<const uint8_t> Data) {
  const int32_t Width = Header.biWidth, Height = Header.biHeight;
  // The screen-format raster needs four bytes a pixel, the most of the two:
  // when the platform refuses it, nothing else is allocated.
  TRunLengthPicture Picture;
  Picture.Raster = CreateCompatibleBitmap(Width, Height);
  if (!Picture.Raster) throw EOutOfResources(msg::kOutOfResources);
  TBitmapInfoHeader Indexed;
  Indexed.biSize = 40;
  Indexed.biWidth = Width;
  Indexed.biHeight = Height;
  Indexed.biPlanes = 1;
  Indexed.biBitCount = 8;
  std::unique_ptr<TRaster> Staging = CreateDIBSection(Indexed, nullptr, Table);
  if (!Staging) throw EOutOfResources(msg::kOutOfResources);

  TRunLengthDecoder Decoder(*Staging, Header.biCompression == BI_RLE4, Header.biClrUsed, Data);
  Decoder.Decode();
  CopyRaster(*Staging, *Picture.Raster);
  Picture.EndedEarly = Decoder.EndedEarly();
  Picture.IndicesBeyondTable = Decoder.IndicesBeyondTable();
  return Picture;
}

}  // namespace henkan
