#include "tests/support/bmp_builder.h"

namespace henkan::test {

namespace {

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

}  // namespace

size_t BmpStride(int32_t Width, unsigned BitCount) {
  return ((static_cast<size_t>(Width) * BitCount + 31) / 32) * 4;
}

std::vector<uint8_t> BuildBmp(const TBmpLayout& S) {
  std::vector<uint8_t> Body;
  Put32(Body, S.HeaderSize);
  if (S.HeaderSize == 12) {
    Put16(Body, static_cast<uint32_t>(S.Width));
    Put16(Body, static_cast<uint32_t>(S.Height));
    Put16(Body, S.Planes);
    Put16(Body, S.BitCount);
  } else {
    Put32(Body, static_cast<uint32_t>(S.Width));
    Put32(Body, static_cast<uint32_t>(S.Height));
    Put16(Body, S.Planes);
    Put16(Body, S.BitCount);
    Put32(Body, S.Compression);
    Put32(Body, static_cast<uint32_t>(S.Pixels.size()));
    Put32(Body, static_cast<uint32_t>(S.XPelsPerMeter));
    Put32(Body, static_cast<uint32_t>(S.YPelsPerMeter));
    Put32(Body, S.ColorsUsed);
    Put32(Body, 0);
    // Longer headers: the masks at bytes 40 to 51, then zeros.
    for (size_t I = 0; Body.size() < S.HeaderSize; ++I) {
      if (Body.size() + 4 <= S.HeaderSize && I < 3 && S.HeaderSize > 40 && I < S.Masks.size()) Put32(Body, S.Masks[I]);
      else Body.push_back(0);
    }
    if (S.HeaderSize == 40 && S.Compression == BI_BITFIELDS)
      for (uint32_t M : S.Masks) Put32(Body, M);
  }
  for (const TRGBQuad& Q : S.Colors) {
    Body.push_back(Q.rgbBlue);
    Body.push_back(Q.rgbGreen);
    Body.push_back(Q.rgbRed);
    if (S.HeaderSize != 12) Body.push_back(Q.rgbReserved);
  }
  Body.insert(Body.end(), S.Gap, 0xEE);
  const uint32_t Offset = S.PixelOffset >= 0 ? static_cast<uint32_t>(S.PixelOffset)
                                             : static_cast<uint32_t>(14 + Body.size());
  Body.insert(Body.end(), S.Pixels.begin(), S.Pixels.end());

  std::vector<uint8_t> File = {'B', 'M'};
  Put32(File, static_cast<uint32_t>(14 + Body.size()));
  Put32(File, 0);
  Put32(File, Offset);
  File.insert(File.end(), Body.begin(), Body.end());
  return File;
}

void LoadBmp(TBitmap& Bitmap, const std::vector<uint8_t>& Bytes) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream.SetPosition(0);
  Bitmap.LoadFromStream(Stream);
}

uint32_t PixelAt(TBitmap& Bitmap, int32_t X, int32_t Y) {
  const uint8_t* Row = Bitmap.RowAddress(Y);
  if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) {
    const uint8_t* P = Row + 4 * X;
    return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<uint32_t>(P[3]) << 24);
  }
  const uint8_t* P = Row + 3 * X;
  return P[0] | (P[1] << 8) | (P[2] << 16);
}

}  // namespace henkan::test
