// Assignment from a bitmap: 16 bits per pixel and more become 8-bit RGB,
// fewer become palette indexes of the same depth. And back: the image as a
// bitmap (AssignTo).
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include <henkan/platform/packed_indices.h>
#include <henkan/png/png_image.h>
#include "png_animation.h"
#include "png_memory.h"
#include "png_messages.h"
#include "png_pixel_rows.h"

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
// The other way: the image as a bitmap, as viewers show it. An opaque image
// becomes 24-bit blue, green, red (indexes looked up in the colour table,
// gray and palette alike); alpha, per pixel, per palette entry or as a gray
// or RGB key (tRNS), gives a 32-bit bitmap. The bitmap's AlphaFormat is a
// preset, as for the BMP reader: with afDefined or afPremultiplied the
// colours are premultiplied by the raster's own step, with afIgnored they
// stay straight.

namespace {

std::unique_ptr<TRaster> NewRaster(uint32_t Width, uint32_t Height, unsigned Bits) {
  TBitmapInfoHeader Info;
  Info.biWidth = static_cast<int32_t>(Width);
  Info.biHeight = static_cast<int32_t>(Height);
  Info.biBitCount = static_cast<uint16_t>(Bits);
  std::unique_ptr<TRaster> Raster = CreateDIBSectionToFill(Info, nullptr, {});
  if (!Raster) RaiseOutOfMemory();
  return Raster;
}

// A gray or RGB key as the stored samples it matches. Below 16 bits the
// key counts only as far as the bit depth reaches (libpng masks it so);
// at 16 bits the low bytes are compared too.
struct TSampleKey {
  bool Wide = false;
  uint8_t High[3] = {};
  uint8_t Low[3] = {};
};

TSampleKey KeyOf(const TChunktRNS& Trns, unsigned StoredDepth, unsigned Channels) {
  TSampleKey Key;
  Key.Wide = StoredDepth == 16;
  const uint8_t Mask = StoredDepth >= 8 ? 0xFF : static_cast<uint8_t>((1u << StoredDepth) - 1);
  for (unsigned C = 0; C < Channels; ++C) {
    Key.High[C] = Key.Wide ? Trns.PaletteValues[2 * C] : static_cast<uint8_t>(Trns.PaletteValues[2 * C + 1] & Mask);
    Key.Low[C] = Trns.PaletteValues[2 * C + 1];
  }
  return Key;
}

}  // namespace

// Opaque: 24-bit rows, copied from the memory's section when it holds
// them, else looked up through the section's colour table.
std::unique_ptr<TRaster> TPngImage::OpaqueRaster() const {
  const TChunkIHDR* H = Header();
  if (!H->HasPalette) {
    std::unique_ptr<TRaster> Raster = CloneRaster(*H->ImageHandleValue(), true);
    if (!Raster) RaiseOutOfMemory();
    return Raster;
  }
  const unsigned Bits = H->BitmapInfo.bmiHeader.biBitCount;
  const uint32_t Width = H->Width();
  std::unique_ptr<TRaster> Raster = NewRaster(Width, H->Height(), 24);
  const size_t Padding = Raster->Stride() - 3 * size_t{Width};
  for (int32_t Y = 0; Y < Raster->Height(); ++Y) {
    const uint8_t* Row = ImageRow(Y);
    uint8_t* Out = Raster->Row(Y);
    for (uint32_t X = 0; X < Width; ++X, Out += 3) {
      const TRGBQuad& C = H->BitmapInfo.bmiColors[Bits == 8 ? Row[X] : PackedIndexAt(Row, X, Bits)];
      Out[0] = C.rgbBlue, Out[1] = C.rgbGreen, Out[2] = C.rgbRed;
    }
    std::memset(Out, 0, Padding);
  }
  return Raster;
}

// Straight blue, green, red and alpha: from the alpha plane, from the
// palette's alpha bytes (entries the tRNS chunk does not cover are
// opaque), or 0 where a pixel's samples equal the key and 255 elsewhere.
std::unique_ptr<TRaster> TPngImage::AlphaRaster() const {
  const TChunkIHDR* H = Header();
  const unsigned Bits = H->BitmapInfo.bmiHeader.biBitCount;
  const uint8_t ColorType = H->ColorType();
  const TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
  const bool Keyed = ColorType == COLOR_GRAYSCALE || ColorType == COLOR_RGB;
  const TSampleKey Key = Keyed ? KeyOf(*Trns, H->BitDepth(), ColorType == COLOR_RGB ? 3 : 1) : TSampleKey{};
  const uint32_t Covered = Trns != nullptr ? std::min<uint32_t>(Trns->DataSize(), 256) : 0;
  const uint32_t Width = H->Width();
  std::unique_ptr<TRaster> Raster = NewRaster(Width, H->Height(), 32);
  for (int32_t Y = 0; Y < Raster->Height(); ++Y) {
    const uint8_t* Row = ImageRow(Y);
    const uint8_t* Alpha = AlphaChannelRow(Y);
    const uint8_t* Extra = Key.Wide ? ExtraRow(Y) : nullptr;
    uint8_t* Out = Raster->Row(Y);
    if (!H->HasPalette && Alpha != nullptr) {
      BgrAlphaToBgra(Row, Alpha, Out, Width);
      continue;
    }
    if (!H->HasPalette) {
      for (uint32_t X = 0; X < Width; ++X, Out += 4) {
        const uint8_t* P = Row + 3 * size_t{X};
        Out[0] = P[0], Out[1] = P[1], Out[2] = P[2];
        // The memory holds blue, green, red; the key red, green, blue.
        bool Match = P[2] == Key.High[0] && P[1] == Key.High[1] && P[0] == Key.High[2];
        if (Match && Extra != nullptr) {
          const uint8_t* L = Extra + 3 * size_t{X};
          Match = L[2] == Key.Low[0] && L[1] == Key.Low[1] && L[0] == Key.Low[2];
        }
        Out[3] = Match ? 0 : 255;
      }
      continue;
    }
    for (uint32_t X = 0; X < Width; ++X, Out += 4) {
      const unsigned Index = Bits == 8 ? Row[X] : PackedIndexAt(Row, X, Bits);
      const TRGBQuad& C = H->BitmapInfo.bmiColors[Index];
      Out[0] = C.rgbBlue, Out[1] = C.rgbGreen, Out[2] = C.rgbRed;
      if (Alpha != nullptr) {
        Out[3] = Alpha[X];
      } else if (ColorType == COLOR_GRAYSCALE) {
        const bool Match = Key.Wide ? Index == Key.High[0] && Extra[X] == Key.Low[0] : Index == Key.High[0];
        Out[3] = Match ? 0 : 255;
      } else {
        Out[3] = Index < Covered ? Trns->PaletteValues[Index] : uint8_t{255};
      }
    }
  }
  return Raster;
}

// The alpha AlphaRaster gives a row of a picture whose alpha is its tRNS
// chunk's.
void TPngImage::TransparencyAlphaRow(int32_t Y, uint8_t* Out) const {
  const TChunkIHDR* H = Header();
  const unsigned Bits = H->BitmapInfo.bmiHeader.biBitCount;
  const uint8_t ColorType = H->ColorType();
  const TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
  const uint32_t Width = H->Width();
  const uint8_t* Row = ImageRow(Y);
  if (ColorType == COLOR_PALETTE) {
    const uint32_t Covered = std::min<uint32_t>(Trns->DataSize(), 256);
    for (uint32_t X = 0; X < Width; ++X) {
      const unsigned Index = Bits == 8 ? Row[X] : PackedIndexAt(Row, X, Bits);
      Out[X] = Index < Covered ? Trns->PaletteValues[Index] : uint8_t{255};
    }
    return;
  }
  const TSampleKey Key = KeyOf(*Trns, H->BitDepth(), ColorType == COLOR_RGB ? 3 : 1);
  const uint8_t* Extra = Key.Wide ? ExtraRow(Y) : nullptr;
  for (uint32_t X = 0; X < Width; ++X) {
    bool Match;
    if (ColorType == COLOR_RGB) {
      const uint8_t* P = Row + 3 * size_t{X};
      Match = P[2] == Key.High[0] && P[1] == Key.High[1] && P[0] == Key.High[2];
      if (Match && Extra != nullptr) {
        const uint8_t* L = Extra + 3 * size_t{X};
        Match = L[2] == Key.Low[0] && L[1] == Key.Low[1] && L[0] == Key.Low[2];
      }
    } else {
      const unsigned Index = Bits == 8 ? Row[X] : PackedIndexAt(Row, X, Bits);
      Match = Key.Wide ? Index == Key.High[0] && Extra[X] == Key.Low[0] : Index == Key.High[0];
    }
    Out[X] = Match ? 0 : 255;
  }
}

// A tRNS chunk counts as libpng takes it: a gray key of 2 bytes, an RGB key
// of 6, palette alpha for 1 up to the palette's entries; libpng drops any
// other as invalid, and so does the bitmap.
bool TPngImage::HasAlpha() const {
  if (!HasHeader()) return false;
  const uint8_t ColorType = Header()->ColorType();
  if (ColorType == COLOR_GRAYSCALEALPHA || ColorType == COLOR_RGBALPHA) return true;
  const TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
  if (Trns == nullptr) return false;
  const uint32_t Size = Trns->DataSize();
  if (ColorType == COLOR_GRAYSCALE) return Size == 2;
  if (ColorType == COLOR_RGB) return Size == 6;
  const TChunkPLTE* Plte = fChunkList->Find<TChunkPLTE>();
  return ColorType == COLOR_PALETTE && Plte != nullptr && Size >= 1 && Size <= static_cast<uint32_t>(Plte->Count());
}

void TPngImage::AssignTo(TPersistent* Dest) const {
  auto* Bitmap = dynamic_cast<TBitmap*>(Dest);
  if (Bitmap == nullptr) return TGraphic::AssignTo(Dest);
  const TAlphaFormat Preset = Bitmap->AlphaFormat();
  // Read for a bitmap, the picture went to one already.
  if (fPixelsHandedOver) RaiseError<EInvalidGraphicOperation>(msg::kPngPixelsHandedOver);
  // Emptied first, so that the alpha format changes below touch no pixels
  // but the new ones.
  Bitmap->SetHandle(nullptr);
  Bitmap->SetAlphaFormat(TAlphaFormat::afIgnored);
  Bitmap->SetTransparent(false);
  if (fBitmapPixels) {
    // Decoded in the bitmap's form already: moved, not copied.
    Bitmap->SetHandle(ShownRaster(std::move(fBitmapPixels)));
    fPixelsHandedOver = true;
  } else if (HasHeader() && Header()->ImageData) {
    Bitmap->SetHandle(ShownRaster(HasAlpha() ? AlphaRaster() : OpaqueRaster()));
  }
  // On 32 bits from afIgnored this premultiplies; 24 bits only record it.
  Bitmap->SetAlphaFormat(Preset);
}

}  // namespace henkan

namespace henkan {

std::unique_ptr<TRaster> TPngImage::StoredRasterCopy() const {
  if (fBitmapPixels) {
    std::unique_ptr<TRaster> Copy = CloneRaster(*fBitmapPixels, true);
    if (!Copy) RaiseOutOfMemory();
    return Copy;
  }
  if (fPixelsHandedOver) RaiseError<EInvalidGraphicOperation>(msg::kPngPixelsHandedOver);
  return HasAlpha() ? AlphaRaster() : OpaqueRaster();
}

int32_t TPngImage::FrameCount() const { return fAnimation ? fAnimation->FrameCount() : TGraphic::FrameCount(); }

std::unique_ptr<TBitmap> TPngImage::FrameBitmap(int32_t Index) {
  if (!fAnimation) return TGraphic::FrameBitmap(Index);
  CheckFrameIndex(Index);
  std::unique_ptr<TRaster> Canvas = ShownRaster(fAnimation->RenderFrame(Index));
  bool Opaque = true;
  for (int32_t Y = 0; Y < Canvas->Height() && Opaque; ++Y) {
    const uint8_t* Row = Canvas->Row(Y);
    for (int32_t X = 0; X < Canvas->Width() && Opaque; ++X) Opaque = Row[4 * size_t(X) + 3] == 255;
  }
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetHandle(std::move(Canvas));
  Bitmap->SetAlphaFormat(TAlphaFormat::afIgnored);
  if (Opaque) Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  // On 32 bits from afIgnored this premultiplies; 24 bits only record it.
  Bitmap->SetAlphaFormat(ReadOptions().AlphaPreset);
  return Bitmap;
}

}  // namespace henkan
