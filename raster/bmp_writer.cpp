// Writing a TBitmap as an uncompressed BMP file: file header, 40-byte info
// header, masks or colour table, then the rows as the raster stores them.
#include <cstring>
#include <vector>

#include <henkan/platform/platform_messages.h>
#include <henkan/raster/Graphics.h>
#include "raster_messages.h"

namespace henkan {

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

void TBitmap::SaveToStream(TStream& Stream) {
  HandleNeeded();
  const TRaster* Raster = FImage->FRaster.get();
  // An empty bitmap makes no BMP file: writing a header of nothing would
  // leave a file no reader opens.
  if (Raster == nullptr) throw EInvalidGraphic(msg::kEmptyBitmap);
  // A device-dependent raster may keep its rows on 2-byte boundaries; the
  // file's are on 4.
  std::unique_ptr<TRaster> Section;
  if (Raster->Stride() != DIBStride(Raster->Width(), Raster->BitCount())) {
    Section = CloneRaster(*Raster, true);
    if (!Section) throw EOutOfResources(msg::kOutOfResources);
    Raster = Section.get();
  }
  // A device-dependent raster is written in its 32-bit screen layout.
  const TBitmapInfoHeader& H = Raster->Header();
  const bool Masked = H.biCompression == BI_BITFIELDS;
  const uint32_t TableBytes = static_cast<uint32_t>(Raster->ColorTableSize() * 4);
  const uint32_t Extra = Masked ? 12 : TableBytes;
  const uint32_t PixelOffset = 14 + 40 + Extra;
  const uint64_t Pixels = Raster->BitsSize();

  std::vector<uint8_t> Head;
  Head.reserve(PixelOffset);
  Head.push_back('B');
  Head.push_back('M');
  Put32(Head, static_cast<uint32_t>(PixelOffset + Pixels));
  Put32(Head, 0);
  Put32(Head, PixelOffset);
  Put32(Head, 40);
  Put32(Head, static_cast<uint32_t>(H.biWidth));
  // The raster's own orientation: rows go out as they lie in memory.
  Put32(Head, static_cast<uint32_t>(H.biHeight));
  Put16(Head, 1);
  Put16(Head, H.biBitCount);
  Put32(Head, H.biCompression);
  Put32(Head, static_cast<uint32_t>(Pixels));
  Put32(Head, static_cast<uint32_t>(FImage->FDIB.dsBmih.biXPelsPerMeter));
  Put32(Head, static_cast<uint32_t>(FImage->FDIB.dsBmih.biYPelsPerMeter));
  Put32(Head, 0);
  Put32(Head, 0);
  if (Masked) {
    for (int I = 0; I < 3; ++I) Put32(Head, Raster->Masks()[I]);
  } else {
    for (const TRGBQuad& Q : Raster->ColorTable()) {
      Head.push_back(Q.rgbBlue);
      Head.push_back(Q.rgbGreen);
      Head.push_back(Q.rgbRed);
      Head.push_back(0);
    }
  }
  Stream.WriteBuffer(Head.data(), static_cast<int64_t>(Head.size()));
  Stream.WriteBuffer(Raster->Bits(), static_cast<int64_t>(Pixels));
}

}  // namespace henkan
