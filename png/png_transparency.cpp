// Transparency: the tRNS chunk (one gray value, one RGB colour or one
// alpha byte per palette entry) and the alpha plane of colour types 4 and 6.
#include <algorithm>
#include <cstring>

#include <henkan/png/png_image.h>
#include "png_memory.h"
#include "png_messages.h"

namespace henkan {

// ---------------------------------------------------------------------------
// The tRNS chunk

void TChunktRNS::Assign(const TChunk& Source) {
  if (const auto* S = dynamic_cast<const TChunktRNS*>(&Source)) {
    PaletteValues = S->PaletteValues;
    fBitTransparency = S->fBitTransparency;
  }
  TChunk::Assign(Source);
}

void TChunktRNS::SaveToStream(TStream& Stream) {
  if (fDataSize <= PaletteValues.size()) std::memcpy(fData.get(), PaletteValues.data(), fDataSize);
  SaveData(Stream);
}

// Gray and RGB keys are 16-bit samples. The writer puts a stored 8-bit value
// v into 16-bit samples as v × 256, so the key of a 16-bit image is written
// the same way; gray images below 8 bits store palette indexes of their
// gray ramp, and their key is that index.
void TChunktRNS::SetTransparentColor(uint32_t Value) {
  PaletteValues.fill(0);
  fBitTransparency = true;
  const TChunkIHDR* H = Header();
  if (H == nullptr) return;
  const uint8_t Red = GetRValue(static_cast<TColor>(Value));
  const uint8_t Green = GetGValue(static_cast<TColor>(Value));
  const uint8_t Blue = GetBValue(static_cast<TColor>(Value));
  const bool Wide = H->BitDepth() == 16;
  auto PutSample = [&](size_t At, uint8_t Sample) { PaletteValues[At + (Wide ? 0 : 1)] = Sample; };

  switch (H->ColorType()) {
    case COLOR_GRAYSCALE: {
      uint8_t Gray = Red;
      if (H->BitDepth() < 8 && H->ImagePalette)
        Gray = static_cast<uint8_t>(GetNearestPaletteIndex(H->ImagePalette, static_cast<TColor>(Value & 0xFFFFFF)));
      ResizeData(2);
      PutSample(0, Gray);
      break;
    }
    case COLOR_RGB:
      ResizeData(6);
      PutSample(0, Red);
      PutSample(2, Green);
      PutSample(4, Blue);
      break;
    case COLOR_PALETTE: {
      const uint32_t Searched = (H->BitmapInfo.bmiHeader.biClrUsed & 0xFF) == 0 ? 256 : H->BitmapInfo.bmiHeader.biClrUsed & 0xFF;
      const auto& Colors = H->BitmapInfo.bmiColors;
      uint32_t Match = Searched;
      for (uint32_t K = 0; K < Searched; ++K) {
        if (Colors[K].rgbBlue == Blue && Colors[K].rgbGreen == Green && Colors[K].rgbRed == Red) {
          Match = K;
          break;
        }
      }
      std::fill_n(PaletteValues.begin(), Match, uint8_t{255});
      // A colour the palette does not hold leaves every entry opaque rather
      // than marking an unrelated one transparent.
      ResizeData(Match < Searched ? Match + 1 : Searched);
      break;
    }
    default:
      break;
  }
}

uint32_t TChunktRNS::TransparentColor() const {
  const TChunkIHDR* H = Header();
  if (H == nullptr) return 0;
  const size_t Low = H->BitDepth() == 16 ? 0 : 1;
  switch (H->ColorType()) {
    case COLOR_GRAYSCALE:
      return H->BitmapInfo.bmiColors[PaletteValues[Low]].rgbRed * 65793u;
    case COLOR_RGB: {
      const auto& GT = fOwner->GammaTable;
      return GT[PaletteValues[Low]] | (GT[PaletteValues[Low + 2]] << 8) | (GT[PaletteValues[Low + 4]] << 16);
    }
    case COLOR_PALETTE: {
      const TChunkPLTE* Plte = fOwner->Chunks().Find<TChunkPLTE>();
      if (Plte == nullptr) return 0;
      // A transparent entry the palette does not have is the palette
      // lookup's failure, not a colour.
      const uint32_t Covered = std::min<uint32_t>(fDataSize, static_cast<uint32_t>(PaletteValues.size()));
      for (uint32_t I = 0; I < Covered; ++I) {
        if (PaletteValues[I] != 0) continue;
        const TRGBQuad E = Plte->EntryColor(static_cast<int32_t>(I));
        return E.rgbRed | (E.rgbGreen << 8) | (E.rgbBlue << 16);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// The image's transparency

TPNGTransparencyMode TPngImage::TransparencyMode() const {
  const TChunkIHDR* H = Header();
  const TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
  switch (H->ColorType()) {
    case COLOR_GRAYSCALE:
    case COLOR_RGB:
      return Trns != nullptr ? TPNGTransparencyMode::ptmBit : TPNGTransparencyMode::ptmNone;
    case COLOR_PALETTE:
      if (Trns == nullptr) return TPNGTransparencyMode::ptmNone;
      return Trns->BitTransparency() ? TPNGTransparencyMode::ptmBit : TPNGTransparencyMode::ptmPartial;
    case COLOR_GRAYSCALEALPHA:
    case COLOR_RGBALPHA:
      return TPNGTransparencyMode::ptmPartial;
    default:
      return TPNGTransparencyMode::ptmNone;
  }
}

bool TPngImage::Transparent() const { return TransparencyMode() != TPNGTransparencyMode::ptmNone; }

bool TPngImage::SupportsPartialTransparency() const {
  return TransparencyMode() == TPNGTransparencyMode::ptmPartial;
}

TColor TPngImage::TransparentColor() const {
  const TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
  return Trns != nullptr ? static_cast<TColor>(Trns->TransparentColor()) : 0;
}

void TPngImage::SetTransparentColor(TColor Value) {
  if (!HasHeader()) return;
  switch (Header()->ColorType()) {
    case COLOR_GRAYSCALE:
    case COLOR_RGB:
    case COLOR_PALETTE: {
      TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
      if (Trns == nullptr) Trns = fChunkList->Add<TChunktRNS>();
      Trns->SetTransparentColor(static_cast<uint32_t>(ColorToRGB(Value)));
      break;
    }
    case COLOR_GRAYSCALEALPHA:
    case COLOR_RGBALPHA:
      RaiseError<EPNGCannotChangeTransparent>(msg::kPngCannotChangeTransparent);
    default:
      break;
  }
}

void TPngImage::CreateAlpha() {
  TChunkIHDR* H = Header();
  switch (H->ColorType()) {
    case COLOR_GRAYSCALE:
    case COLOR_RGB: {
      // Gray with alpha exists only at 8 and 16 bits; a packed gray image
      // has no memory form to grow into.
      if (H->BitDepth() < 8) RaiseError<EPNGInvalidSpec>(msg::kPngInvalidSpec);
      H->ImageAlpha = AllocateFilled(CheckedProduct(H->Width(), H->Height()), 255);
      H->SetColorType(H->ColorType() == COLOR_GRAYSCALE ? COLOR_GRAYSCALEALPHA : COLOR_RGBALPHA);
      // PNG forbids tRNS beside an alpha channel; the alpha plane replaces
      // the key.
      if (TChunktRNS* Trns = fChunkList->Find<TChunktRNS>()) fChunkList->RemoveChunk(Trns);
      break;
    }
    case COLOR_PALETTE: {
      TChunktRNS* Trns = fChunkList->Find<TChunktRNS>();
      if (Trns == nullptr) Trns = fChunkList->Add<TChunktRNS>();
      Trns->ResizeData(256);
      Trns->PaletteValues.fill(255);
      Trns->ResizeData(1u << std::min<unsigned>(H->BitDepth(), 8));
      Trns->fBitTransparency = false;
      break;
    }
    default:
      break;
  }
}

void TPngImage::RemoveTransparency() {
  TChunkIHDR* H = Header();
  switch (H->ColorType()) {
    case COLOR_GRAYSCALE:
    case COLOR_RGB:
    case COLOR_PALETTE:
      // The key of gray and RGB images goes too, not only a palette's.
      if (TChunktRNS* Trns = fChunkList->Find<TChunktRNS>()) fChunkList->RemoveChunk(Trns);
      break;
    case COLOR_GRAYSCALEALPHA:
    case COLOR_RGBALPHA:
      H->SetColorType(H->ColorType() == COLOR_GRAYSCALEALPHA ? COLOR_GRAYSCALE : COLOR_RGB);
      H->ImageAlpha.reset();
      break;
    default:
      break;
  }
}

}  // namespace henkan
