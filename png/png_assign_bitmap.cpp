// Assignment from a bitmap: 16 bits per pixel and more become 8-bit RGB,
// fewer become palette indexes of the same depth. And back: the image as a
// bitmap (AssignTo).
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "png/png_image.h"
#include "png/png_memory.h"

namespace henkan {

namespace {

void FillHeaderFromBitmap(TChunkIHDR& Header, const TRaster& Bitmap) {
  const unsigned BitsPerPixel = Bitmap.BitCount();
  Header.SetWidth(static_cast<uint32_t>(Bitmap.Width()));
  Header.SetHeight(static_cast<uint32_t>(Bitmap.Height()));
  if (BitsPerPixel >= 16) {
    Header.SetBitDepth(8);
    Header.SetColorType(COLOR_RGB);
  } else {
    Header.SetBitDepth(static_cast<uint8_t>(BitsPerPixel));
    Header.SetColorType(COLOR_PALETTE);
  }
  Header.SetCompressionMethod(0);
  Header.SetFilterMethod(0);
  Header.SetInterlaceMethod(0);
  Header.PrepareImageMemory();
  // The conversion writes bottom-up rows in the memory's own form and, for
  // indexes, the bitmap's colour table.
  const int32_t Rows = Bitmap.Height();
  if (GetDIBits(Bitmap, 0, Rows, Header.ImageData.get(), Header.BitmapInfo) != Rows) RaiseOutOfMemory();
  Header.SyncSectionColors();
}

}  // namespace

void TPngImage::AssignHandle(const TRaster* Handle, bool Transparent, uint32_t TransparentColor) {
  ClearChunkList();
  // An empty bitmap gives an empty image.
  if (Handle == nullptr || Handle->Width() < 1 || Handle->Height() < 1) return;

  auto Header = std::make_unique<TChunkIHDR>(this);
  FillHeaderFromBitmap(*Header, *Handle);
  const unsigned BitsPerPixel = Header->BitmapInfo.bmiHeader.biBitCount;

  std::unique_ptr<TChunkPLTE> Plte;
  if (Header->HasPalette) Plte = std::make_unique<TChunkPLTE>(this);
  std::unique_ptr<TChunktRNS> Trns;
  if (Transparent) Trns = std::make_unique<TChunktRNS>(this);
  auto Idat = std::make_unique<TChunkIDAT>(this);
  auto Iend = std::make_unique<TChunkIEND>(this);

  TChunkIHDR* H = Header.get();
  TChunkPLTE* P = Plte.get();
  TChunktRNS* T = Trns.get();
  fChunkList->AppendItem(std::move(Header));
  if (Plte) fChunkList->AppendItem(std::move(Plte));
  if (Trns) fChunkList->AppendItem(std::move(Trns));
  fChunkList->AppendItem(std::move(Idat));
  fChunkList->AppendItem(std::move(Iend));

  if (H->HasPalette) {
    const unsigned Count = 1u << BitsPerPixel;
    P->SetCount(static_cast<int32_t>(Count));
    std::vector<TPaletteEntry> Entries(Count);
    for (unsigned I = 0; I < Count; ++I) {
      const TRGBQuad& C = H->BitmapInfo.bmiColors[I];
      Entries[I] = {C.rgbRed, C.rgbGreen, C.rgbBlue, 0};
    }
    ReplacePalette(CreatePalette(Entries), false);
  }
  if (T != nullptr) T->SetTransparentColor(TransparentColor);
}


// ---------------------------------------------------------------------------
// The other way: the image as a bitmap. Pixel memory without alpha keeps its
// form (indexes with the colour table, or 24-bit blue, green, red), a bit
// key becomes the bitmap's transparent colour; alpha, per pixel or per
// palette entry, gives a 32-bit bitmap with AlphaFormat afDefined, whose
// colours are then premultiplied as that format holds them.

namespace {

unsigned PackedIndex(const uint8_t* Row, uint32_t X, unsigned Bits) {
  const unsigned Shift = 8 - Bits - (X * Bits) % 8;
  return (Row[X * Bits / 8] >> Shift) & ((1u << Bits) - 1);
}

std::unique_ptr<TRaster> NewRaster(uint32_t Width, uint32_t Height, unsigned Bits) {
  TBitmapInfoHeader Info;
  Info.biWidth = static_cast<int32_t>(Width);
  Info.biHeight = static_cast<int32_t>(Height);
  Info.biBitCount = static_cast<uint16_t>(Bits);
  std::unique_ptr<TRaster> Raster = CreateDIBSection(Info, nullptr, {});
  if (!Raster) RaiseOutOfMemory();
  return Raster;
}

}  // namespace

// The memory's rows as they are, indexes or blue, green, red: a copy of
// the section the header keeps over them, colour table and all.
std::unique_ptr<TRaster> TPngImage::OpaqueRaster() const {
  std::unique_ptr<TRaster> Raster = CloneRaster(*Header()->ImageHandleValue(), true);
  if (!Raster) RaiseOutOfMemory();
  return Raster;
}

// Straight blue, green, red and alpha: from the alpha plane, or from the
// palette's alpha bytes (entries the tRNS chunk does not cover are opaque).
std::unique_ptr<TRaster> TPngImage::AlphaRaster() const {
  const TChunkIHDR* H = Header();
  const unsigned Bits = H->BitmapInfo.bmiHeader.biBitCount;
  const TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
  const uint32_t Width = H->Width();
  std::unique_ptr<TRaster> Raster = NewRaster(Width, H->Height(), 32);
  for (int32_t Y = 0; Y < Raster->Height(); ++Y) {
    const uint8_t* Row = ImageRow(Y);
    const uint8_t* Alpha = AlphaRow(Y);
    uint8_t* Out = Raster->Row(Y);
    if (!H->HasPalette) {
      for (uint32_t X = 0; X < Width; ++X, Out += 4) {
        std::memcpy(Out, Row + 3 * size_t{X}, 3);
        Out[3] = Alpha[X];
      }
      continue;
    }
    for (uint32_t X = 0; X < Width; ++X, Out += 4) {
      const unsigned Index = PackedIndex(Row, X, Bits);
      const TRGBQuad& C = H->BitmapInfo.bmiColors[Index];
      Out[0] = C.rgbBlue, Out[1] = C.rgbGreen, Out[2] = C.rgbRed;
      Out[3] = Alpha != nullptr ? Alpha[X] : Index < Trns->DataSize() ? Trns->PaletteValues[Index] : uint8_t{255};
    }
  }
  return Raster;
}

void TPngImage::AssignTo(TPersistent* Dest) const {
  auto* Bitmap = dynamic_cast<TBitmap*>(Dest);
  if (Bitmap == nullptr) return TGraphic::AssignTo(Dest);
  // Emptied first, so that the alpha format changes below touch no pixels.
  Bitmap->SetHandle(nullptr);
  Bitmap->SetAlphaFormat(TAlphaFormat::afIgnored);
  Bitmap->SetTransparent(false);
  if (!HasHeader()) return;
  const uint8_t ColorType = Header()->ColorType();
  const bool PerPixel = ColorType == COLOR_GRAYSCALEALPHA || ColorType == COLOR_RGBALPHA;
  const bool PerEntry = ColorType == COLOR_PALETTE && fChunkList->Find<TChunktRNS>() != nullptr;
  if (PerPixel || PerEntry) {
    Bitmap->SetHandle(AlphaRaster());
    Bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
    return;
  }
  Bitmap->SetHandle(OpaqueRaster());
  if (TransparencyMode() == TPNGTransparencyMode::ptmBit) {
    Bitmap->SetTransparentColor(TransparentColor());
    Bitmap->SetTransparent(true);
  }
}

}  // namespace henkan
