// Palettes and renderings of frames and of the whole image.
#include <array>
#include <cstring>
#include <new>

#include "reduction/dib_access.h"
#include <henkan/gif/gif_image.h>
#include "model/gif_messages.h"
#include "reduction/reduction_engine.h"
#include <henkan/platform/exceptions.h>
#include <henkan/platform/packed_indices.h>
#include <henkan/platform/system.h>
#include <henkan/raster/progress_scope.h>

namespace henkan {

namespace {

// Progress is reported every this many rows.
constexpr int32_t kRowsPerReport = 32;

// The map's colours with black behind its end: a pixel index the map does
// not cover is read as black instead of beyond the table.
std::array<TGIFColor, kMaxColors> ColorsOf(const TGIFColorMap& Map) {
  std::array<TGIFColor, kMaxColors> Colors{};
  std::memcpy(Colors.data(), Map.Data(), static_cast<size_t>(Map.Count()) * sizeof(TGIFColor));
  return Colors;
}

// The bitmap a rendering goes into. A large one is switched to 1 bit while
// empty, so that no full-size raster of the default format is made before
// the real one; an empty frame's rendering is only sized and given the
// palette.
std::unique_ptr<TBitmap> NewRendering(const TGIFFrame& Frame, const HPALETTE& FramePalette) {
  auto Result = std::make_unique<TBitmap>();
  if (int64_t{Frame.Width()} * Frame.Height() > LargeBitmapThreshold) Result->SetPixelFormat(TPixelFormat::pf1bit);
  if (Frame.Empty()) {
    Result->SetWidth(Frame.Width());
    Result->SetHeight(Frame.Height());
    Result->SetPalette(CopyPalette(FramePalette));
  }
  return Result;
}

}  // namespace

HPALETTE TGIFFrame::Palette() {
  if (FBitmap) {
    if (HPALETTE Own = FBitmap->Palette()) return Own;
  }
  if (FLocalPalette) return FLocalPalette;
  if (FImage != nullptr && FImage->ShouldDither()) {
    FLocalPalette = CreateNetscapePalette();
    return FLocalPalette;
  }
  if (FColorMap->Count() == 0) return FImage != nullptr ? FImage->Palette() : nullptr;
  FLocalPalette = FColorMap->ExportPalette();
  return FLocalPalette;
}

HPALETTE TGIFImage::Palette() {
  if (IsInsideGetPalette) throw GIFException(msg::kNoColorTable);
  IsInsideGetPalette = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } Guard{IsInsideGetPalette};

  if (FBitmap) {
    if (HPALETTE Own = FBitmap->Palette()) return Own;
  }
  if (FGlobalPalette) return FGlobalPalette;
  if (ShouldDither()) {
    FGlobalPalette = CreateNetscapePalette();
    return FGlobalPalette;
  }
  if (GlobalColorMap()->Count() > 0) {
    FGlobalPalette = GlobalColorMap()->ExportPalette();
    return FGlobalPalette;
  }
  if (FImages->Count() > 0) return FImages->FrameAt(0)->Palette();
  return nullptr;
}

// The indices as an 8-bit picture with the frame's palette, and the mask of
// the transparent pixels when one is wanted.
std::unique_ptr<TBitmap> TGIFFrame::RenderIndexed() {
  const HPALETTE FramePalette = Palette();
  std::unique_ptr<TBitmap> Result = NewRendering(*this, FramePalette);
  if (Empty()) return Result;
  TDIBWriter Writer(Result.get(), TPixelFormat::pf8bit, Width(), Height(), FramePalette);
  const bool BuildMask = FNeedMask && Transparent();
  FNeedMask = false;
  std::unique_ptr<TRaster> NewMask = BuildMask ? CreateMonochromeBitmap(Width(), Height()) : nullptr;
  const uint8_t TransparentIndex = BuildMask ? FGCE->TransparentColorIndex() : uint8_t{0};
  bool AnyMasked = false;
  for (int32_t Row = 0; Row < Height(); ++Row) {
    if (Row % kRowsPerReport == 0)
      FImage->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(Row, 100, Height())), false,
                       TRect{}, msg::kProgressRendering);
    const uint8_t* Source = FData.get() + static_cast<int64_t>(Row) * Width();
    std::memcpy(Writer.ScanLine(Row), Source, Width());
    if (!NewMask) continue;
    uint8_t* MaskRow = NewMask->Row(Row);
    for (int32_t X = 0; X < Width(); ++X)
      if (Source[X] == TransparentIndex) {
        SetPackedIndex(MaskRow, X, 1, 1);
        AnyMasked = true;
      }
  }
  Writer.UpdateBitmap();
  if (AnyMasked) FMask = std::move(NewMask);
  return Result;
}

// The frame's colours Floyd-Steinberg dithered onto the 216-colour cube,
// for screens that show no more than a palette. Transparent pixels take no
// part in the diffusion.
std::unique_ptr<TBitmap> TGIFFrame::RenderDithered() {
  const HPALETTE FramePalette = Palette();
  std::unique_ptr<TBitmap> Result = NewRendering(*this, FramePalette);
  if (Empty()) return Result;
  const std::unique_ptr<TColorLookup> Lookup = TNetscapeColorLookup::Create(FramePalette);
  TFloydSteinbergDitherer Ditherer(Width(), Lookup.get());
  TDIBWriter Writer(Result.get(), TPixelFormat::pf8bit, Width(), Height(), FramePalette);
  const std::array<TGIFColor, kMaxColors> Colors = ColorsOf(*ActiveColorMap());

  const bool BuildMask = FNeedMask && Transparent();
  FNeedMask = false;
  std::unique_ptr<TRaster> NewMask = BuildMask ? CreateMonochromeBitmap(Width(), Height()) : nullptr;
  const uint8_t TransparentIndex = BuildMask ? FGCE->TransparentColorIndex() : uint8_t{0};
  uint8_t Fill = 0;
  if (BuildMask) {
    const TGIFColor T = Colors[TransparentIndex];
    Fill = static_cast<uint8_t>((MulDiv(36, T.Red, 51) + MulDiv(6, T.Green, 51) + T.Blue / 51 + 1) % 256);
  }
  bool AnyMasked = false;

  Ditherer.Reset();
  for (int32_t Row = 0; Row < Height(); ++Row) {
    if (Row % kRowsPerReport == 0)
      FImage->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(Row, 100, Height())), false,
                       TRect{}, msg::kProgressRendering);
    const uint8_t* Source = FData.get() + static_cast<int64_t>(Row) * Width();
    uint8_t* Target = Writer.ScanLine(Row);
    uint8_t* MaskRow = NewMask ? NewMask->Row(Row) : nullptr;
    if (MaskRow != nullptr) std::memset(Target, Fill, static_cast<size_t>(Width()));
    for (int32_t X = Ditherer.Column(); X >= 0 && X < Width(); X = Ditherer.Column()) {
      if (MaskRow != nullptr && Source[X] == TransparentIndex) {
        SetPackedIndex(MaskRow, X, 1, 1);
        AnyMasked = true;
        Ditherer.NextColumn();
        continue;
      }
      const TGIFColor C = Colors[Source[X]];
      uint8_t R, G, B;
      Target[X] = Ditherer.Dither(C.Red, C.Green, C.Blue, R, G, B);
    }
    Ditherer.NextLine();
  }
  Writer.UpdateBitmap();
  if (AnyMasked) FMask = std::move(NewMask);
  return Result;
}

TBitmap* TGIFFrame::Bitmap() {
  if (FBitmap || Empty()) return FBitmap.get();
  {
    TProgressScope Scope(*FImage, this, msg::kProgressRendering, [this] { return FImage->PaletteModified(); });
    try {
      FBitmap = FImage->ShouldDither() ? RenderDithered() : RenderIndexed();
    } catch (const EAbort&) {
      return nullptr;
    }
    Scope.Done();
  }
  if (FImage->PaletteModified()) FImage->Changed(this);
  return FBitmap.get();
}

void TGIFFrame::AssignTo(TPersistent* Dest) const {
  if (auto* Target = dynamic_cast<TBitmap*>(Dest)) {
    Target->Assign(const_cast<TGIFFrame*>(this)->Bitmap());
    return;
  }
  TGIFItem::AssignTo(Dest);
}

// ---------------------------------------------------------------------------

TColor TGIFImage::EffectiveBackgroundColor() {
  TColor Color;
  if (FDrawBackgroundColor != clNone) Color = ColorToRGB(FDrawBackgroundColor);
  else if (GlobalColorMap()->Count() == 0) Color = ColorToRGB(clWindow);
  else Color = BackgroundColor();
  if (ShouldDither()) {
    // A palette screen shows the colour the dithered renderings use.
    TNetscapeColorLookup Cube{HPALETTE{}};
    uint8_t R, G, B;
    Cube.Lookup(GetRValue(Color), GetGValue(Color), GetBValue(Color), R, G, B);
    Color = RGB(R, G, B);
  }
  return Color;
}

TBitmap* TGIFImage::Bitmap() try {
  if (FImages->Count() == 0) return nullptr;
  if (FBitmap) return FBitmap.get();
  auto Result = std::make_unique<TBitmap>();
  Result->SetOnChange([this](TObject* Sender) { Changed(Sender); });
  TGIFFrame* Frame = FImages->FrameAt(0);
  if (Frame->Width() == Width() && Frame->Height() == Height() && !Frame->Transparent()) {
    Result->Assign(Frame->Bitmap());
  } else {
    // The frame at its place on the logical screen; its transparent pixels
    // show the background.
    Result->SetPalette(nullptr);
    // Both edges at once: a raster without width keeps no height.
    Result->SetSize(Width(), Height());
    if (TBitmap* Rendering = Frame->Bitmap()) Result->SetPalette(CopyPalette(Rendering->Palette()));
    if (Frame->Transparent()) {
      TCanvas* Canvas = Result->Canvas();
      Canvas->Brush().Color = EffectiveBackgroundColor();
      Canvas->Brush().Style = TBrushStyle::bsSolid;
      Canvas->FillRect({0, 0, Width(), Height()});
    }
    if (!Result->Empty()) Frame->Draw(*Result->Canvas(), Frame->Left(), Frame->Top(), true);
  }
  FBitmap = std::move(Result);
  return FBitmap.get();
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

}  // namespace henkan
