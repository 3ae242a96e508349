// Assignment from a bitmap: 16 bits per pixel and more become 8-bit RGB,
// fewer become palette indexes of the same depth.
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

void TPngImage::AssignHandle(HBITMAP Handle, bool Transparent, uint32_t TransparentColor) {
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

}  // namespace henkan
