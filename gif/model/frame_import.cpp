// Filling a frame from another frame, a bitmap or any other picture. Bitmaps
// of 1, 4 or 8 bits keep their own colours; deeper ones go through the
// colour reduction first. The import reports its progress as "変換中".
#include <algorithm>
#include <cstring>

#include "reduction/dib_access.h"
#include <henkan/gif/gif_image.h>
#include "gif_messages.h"
#include "reduction/reduction_engine.h"
#include <henkan/platform/packed_indices.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/platform/system.h>
#include <henkan/raster/progress_scope.h>

namespace henkan {

namespace {

// Progress is reported every this many rows.
constexpr int32_t kRowsPerReport = 32;
// The 24-bit import remembers this many recently found colours.
constexpr int kColorCacheSize = 8;

bool IsImportFormat(TPixelFormat Format) {
  return Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit || Format == TPixelFormat::pf8bit ||
         Format == TPixelFormat::pf24bit;
}

// A device-dependent raster of 1, 4 or 8 bits is imported as the indexed
// format of its depth; anything else stays pfDevice (and is reduced).
TPixelFormat DeviceFormat(const TBitmap& Bitmap) {
  const TDIBSection& D = Bitmap.Description();
  if (D.dsBm.bmBits != nullptr && D.dsBmih.biSize >= 40) return TPixelFormat::pfDevice;
  switch (D.dsBm.bmBitsPixel) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    default: return TPixelFormat::pfDevice;
  }
}

}  // namespace

void TGIFFrame::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (Source == nullptr) {
    Clear();
    return;
  }
  if (const auto* Frame = dynamic_cast<const TGIFFrame*>(Source)) {
    AssignFrame(*Frame);
    return;
  }
  if (const auto* Bitmap = dynamic_cast<const TBitmap*>(Source)) {
    AssignBitmap(*Bitmap);
    return;
  }
  if (const auto* Graphic = dynamic_cast<const TGraphic*>(Source)) {
    AssignGraphic(*Graphic);
    return;
  }
  if (const auto* Picture = dynamic_cast<const TPicture*>(Source)) {
    Assign(Picture->Graphic());
    return;
  }
  TGIFItem::Assign(Source);
}

void TGIFFrame::AssignFrame(const TGIFFrame& Source) {
  Clear();
  if (Source.Empty()) return;
  // The bounds routine allocates the buffer and keeps the screen large
  // enough; the descriptor's flags come whole from the source.
  SetBounds(Source.Left(), Source.Top(), Source.Width(), Source.Height());
  FImageDescriptor = Source.FImageDescriptor;
  std::memcpy(FData.get(), Source.Data(), static_cast<size_t>(Source.DataSize()));
  FColorMap->Assign(Source.ActiveColorMap());
  FExtensions->Assign(Source.Extensions());
  if (Source.FBitmap) {
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(Source.FBitmap.get());
  }
}

void TGIFFrame::SetBitmap(TBitmap* Value) {
  FreeBitmap();
  if (Value != nullptr && !Value->Empty()) Assign(Value);
}

// ---------------------------------------------------------------------------
// Bitmaps

void TGIFFrame::AssignBitmap(const TBitmap& Original) {
  Clear();
  if (Original.Empty() || Original.Width() == 0 || Original.Height() == 0) return;
  // The caller's bitmap stays as it was: the reduction reads it through a
  // working copy, and the palette and mask read here are a copy's too (the
  // copy shares the raster: nothing is copied for them).
  TBitmap Source;
  Source.Assign(&Original);
  if (Original.IgnorePalette()) Source.SetIgnorePalette(true);
  SetWidth(Source.Width());
  SetHeight(Source.Height());

  TPixelFormat Format = Source.PixelFormat();
  if (Format == TPixelFormat::pfDevice) Format = DeviceFormat(Source);
  if (Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit || Format == TPixelFormat::pf8bit) {
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(&Source);
  } else {
    const TColorReduction Mode = FImage->ColorReduction();
    const HPALETTE OwnPalette = Mode == TColorReduction::rmPalette ? Source.Palette() : HPALETTE{};
    FBitmap = ReduceColorDepth(Source, Mode, FImage->DitherMode(), FImage->ReductionBits(), OwnPalette);
    Format = FBitmap->PixelFormat();
  }

  TProgressScope Scope(*FImage, this, msg::kProgressConverting, [this] { return FImage->PaletteModified(); });
  if (!IsImportFormat(Format)) Format = TPixelFormat::pf24bit;
  {
    const TDIBReader Reader(FBitmap.get(), Format);
    switch (Format) {
      case TPixelFormat::pf1bit: ImportIndexed1(Reader); break;
      case TPixelFormat::pf4bit: ImportIndexed4(Reader); break;
      case TPixelFormat::pf8bit: ImportIndexed8(Reader); break;
      default: ImportTrueColor(Reader); break;
    }
  }

  if (Source.Transparent()) {
    if (Format != TPixelFormat::pf24bit) {
      const int32_t Index = FColorMap->IndexOf(Source.TransparentColor());
      if (Index >= 0) MarkTransparentIndex(Index);
    } else {
      ApplyMaskHandle(Source.MaskHandle());
      if (Transparent()) ActiveColorMap()->SetColorAt(FGCE->TransparentColorIndex(), Source.TransparentColor());
    }
  }
  Scope.Done();
}

void TGIFFrame::ReportImportRow(int32_t Row) {
  if (Row % kRowsPerReport != 0) return;
  FImage->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(Row, 100, Height())), false, TRect{},
                   msg::kProgressConverting);
}

void TGIFFrame::ImportIndexed8(const TDIBReader& Reader) {
  TBitmap* Bitmap = Reader.Bitmap();
  if (Bitmap->HandleType() == TBitmapHandleType::bmDDB) {
    FColorMap->ImportPalette(Bitmap->Palette());
  } else {
    // The shared raster is read where it is: asking for the handle would
    // copy a raster this frame shares with the caller's bitmap.
    HBITMAP Raster = Bitmap->Image()->FRaster.get();
    FColorMap->ImportDIBColors(Raster != nullptr ? Raster : Bitmap->Handle());
  }

  const int32_t W = Width();
  for (int32_t Row = 0; Row < Height(); ++Row) {
    ReportImportRow(Row);
    std::memcpy(FData.get() + int64_t{Row} * W, Reader.ScanLine(Row), static_cast<size_t>(W));
  }

  const int32_t Count = FColorMap->Count();
  if (Count >= kMaxColors) return;
  bool Repaired = false;
  for (uint8_t *Pixel = FData.get(), *End = Pixel + FDataSize; Pixel != End; ++Pixel)
    if (*Pixel >= Count) {
      *Pixel = 0;
      Repaired = true;
    }
  if (Repaired) Warning(TGIFSeverity::gsWarning, msg::kInvalidBitmap);
}

void TGIFFrame::ImportIndexed4(const TDIBReader& Reader) { ImportPackedIndices(Reader, 4); }

void TGIFFrame::ImportIndexed1(const TDIBReader& Reader) { ImportPackedIndices(Reader, 1); }

void TGIFFrame::ImportPackedIndices(const TDIBReader& Reader, unsigned Bits) {
  FColorMap->ImportPalette(Reader.Bitmap()->Palette());
  const auto Unpack = Bits == 1 ? &UnpackPackedRow<1> : &UnpackPackedRow<4>;
  const int32_t W = Width();
  for (int32_t Row = 0; Row < Height(); ++Row) {
    ReportImportRow(Row);
    Unpack(Reader.ScanLine(Row), static_cast<size_t>(W), FData.get() + int64_t{Row} * W);
  }
}

void TGIFFrame::ImportTrueColor(const TDIBReader& Reader) {
  // The colours last found or added, newest at Newest; Filled slots are in
  // use. Runs of a few colours are then found without a table search.
  struct TCacheEntry {
    TColor Color;
    uint8_t Index;
  };
  TCacheEntry Cache[kColorCacheSize] = {};
  int Filled = 0;
  int Newest = kColorCacheSize - 1;

  const int32_t W = Width();
  for (int32_t Row = 0; Row < Height(); ++Row) {
    ReportImportRow(Row);
    const uint8_t* Source = Reader.ScanLine(Row);
    uint8_t* Target = FData.get() + int64_t{Row} * W;
    for (int32_t X = 0; X < W; ++X, Source += 3) {
      const TColor Color = RGB(Source[2], Source[1], Source[0]);
      int Found = -1;
      for (int K = 0, Slot = Newest; K < Filled; ++K, Slot = (Slot + kColorCacheSize - 1) % kColorCacheSize)
        if (Cache[Slot].Color == Color) {
          Found = Cache[Slot].Index;
          break;
        }
      if (Found < 0) {
        // The 257th colour makes the map's Add refuse with its overflow.
        Found = FColorMap->AddUnique(Color);
        Newest = (Newest + 1) % kColorCacheSize;
        Cache[Newest] = {Color, static_cast<uint8_t>(Found)};
        Filled = std::min(Filled + 1, kColorCacheSize);
      }
      Target[X] = static_cast<uint8_t>(Found);
    }
  }
}

// ---------------------------------------------------------------------------
// Transparency

void TGIFFrame::MarkTransparentIndex(int32_t Index) {
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(this);
  GCE->SetTransparent(true);
  GCE->SetTransparentColorIndex(Index);
}

void TGIFFrame::ApplyMaskBitmap(TBitmap& Mask) {
  FColorMap->Optimize();
  if (FColorMap->Count() == 0 || FColorMap->Count() >= kMaxColors) return;
  const int32_t Index = FColorMap->Add(kGIFDefaultTransparentColor);

  const TDIBReader Reader(&Mask, TPixelFormat::pf8bit);
  // A mask of another size covers only the part both share.
  const int32_t Rows = std::min<int32_t>(Height(), Mask.Height());
  const int32_t Columns = std::min<int32_t>(Width(), Mask.Width());
  bool Any = false;
  for (int32_t Row = 0; Row < Rows; ++Row) {
    const uint8_t* Source = Reader.ScanLine(Row);
    uint8_t* Target = FData.get() + int64_t{Row} * Width();
    for (int32_t X = 0; X < Columns; ++X)
      if (Source[X] != 0) {
        Target[X] = static_cast<uint8_t>(Index);
        Any = true;
      }
  }
  if (Any) MarkTransparentIndex(Index);
  else FColorMap->Delete(Index);
}

void TGIFFrame::ApplyMaskHandle(HBITMAP Handle) {
  if (Handle == nullptr) return;
  // The mask is converted while it is read, so it is read from a copy.
  std::unique_ptr<TRaster> Copy = CloneRaster(*Handle, true);
  if (!Copy) RaiseOutOfResources();
  TBitmap Mask;
  Mask.SetHandle(std::move(Copy));
  ApplyMaskBitmap(Mask);
}

// ---------------------------------------------------------------------------
// Other graphics

void TGIFFrame::DrawIntoBitmap(TBitmap& Bitmap, TGraphic& Graphic) {
  // Both edges at once: a raster without width keeps no height.
  Bitmap.SetSize(Graphic.Width(), Graphic.Height());
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.Canvas()->Draw(0, 0, &Graphic);
}

// Icons and metafiles, which go through drawing first and get their masks
// applied afterwards, do not exist on this platform: every graphic tries the
// bitmap's own assignment first.
void TGIFFrame::AssignGraphic(const TGraphic& Source) {
  Clear();
  if (Source.Empty()) return;
  TBitmap Bitmap;
  try {
    Bitmap.Assign(&Source);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception&) {
    DrawIntoBitmap(Bitmap, const_cast<TGraphic&>(Source));
  }
  AssignBitmap(Bitmap);
}

}  // namespace henkan
