// Drawing the image onto a canvas: nearest-pixel stretching, blended by the
// alpha plane, the palette's alpha bytes or the transparent key.
#include <algorithm>
#include <vector>

#include <henkan/platform/packed_indices.h>
#include <henkan/png/png_image.h>
#include "png_memory.h"
#include <henkan/raster/stretch_draw.h>

namespace henkan {

namespace {

// 0x00RRGGBB words as the 32-bit conversion gives them.
uint32_t KeyWord(TColor C) { return GetBValue(C) | (GetGValue(C) << 8) | (GetRValue(C) << 16); }

// Mixes the three colour bytes and leaves the top byte 0. Adding 127 before the division rounds to
// nearest: source 200 over 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
uint32_t Blend(uint32_t Source, uint32_t Dest, unsigned Alpha) {
  uint32_t Out = 0;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const unsigned S = (Source >> Shift) & 0xFF, D = (Dest >> Shift) & 0xFF;
    Out |= ((S * Alpha + D * (255 - Alpha) + 127) / 255) << Shift;
  }
  return Out;
}

}  // namespace

void TPngImage::Draw(TCanvas& ACanvas, const TRect& Rect) {
  if (!HasHeader()) return;
  const TChunkIHDR* H = Header();
  const TRaster* Source = H->ImageHandleValue();
  TRaster* Target = ACanvas.Target();
  // A header without pixel memory has no raster and draws nothing, and neither does an image drawn
  // onto its own raster.
  if (Source == nullptr || Target == nullptr || Source == Target || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  const TRect Visible = VisiblePart(*Target, Rect);
  if (Visible.Width() <= 0 || Visible.Height() <= 0) return;

  // The memory's raster has the image's size; its own is what it holds.
  const int32_t W = Source->Width(), Ht = Source->Height();
  std::vector<uint32_t> Pixels(CheckedProduct(static_cast<uint32_t>(W), static_cast<uint32_t>(Ht)));
  ReadRows32(*Source, Pixels.data());

  const TPNGTransparencyMode Mode = TransparencyMode();
  const TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
  const bool PerPixel = H->ColorType() == COLOR_GRAYSCALEALPHA || H->ColorType() == COLOR_RGBALPHA;
  const bool PerEntry = H->ColorType() == COLOR_PALETTE && Trns != nullptr;
  // The three kinds of transparency exclude one another: an alpha plane goes first, then the
  // palette's tRNS bytes, then the key colour.
  const bool Keyed = !PerPixel && !PerEntry && Mode == TPNGTransparencyMode::ptmBit;
  const uint32_t Key = Keyed ? KeyWord(TransparentColor()) : 0;
  // The stored width, not the file's bit depth: 2-bit samples lie in 4 bits.
  const unsigned IndexBits = H->BitmapInfo.bmiHeader.biBitCount;

  StretchOnto(*Target, Rect, W, Ht, [&](int32_t SY) {
    const uint32_t* Row = &Pixels[static_cast<size_t>(SY) * static_cast<size_t>(W)];
    const uint8_t* Alpha = PerPixel ? AlphaChannelRow(SY) : nullptr;
    const uint8_t* Indexes = PerEntry ? ImageRow(SY) : nullptr;
    // Captures by copy, because the row pointers are locals of the outer lambda and end with it.
    // Out holds the target pixel on entry.
    return [=](uint32_t& Out, int32_t SX) {
      const uint32_t S = Row[SX] & 0xFFFFFF;
      unsigned A = 255;
      if (Alpha != nullptr) {
        A = Alpha[SX];
      } else if (Indexes != nullptr) {
        const unsigned V = PackedIndexAt(Indexes, static_cast<size_t>(SX), IndexBits);
        // A tRNS chunk may be shorter than the palette; with 3 bytes, index 5 is opaque.
        A = V < Trns->DataSize() ? Trns->PaletteValues[V] : 255;
      } else if (Keyed && S == Key) {
        A = 0;
      }
      Out = A == 255 ? S : Blend(S, Out, A);
    };
  });
}

}  // namespace henkan
