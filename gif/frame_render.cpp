// Palettes and renderings of frames and of the whole image.
#include <cstring>

#include "gif/color_reduction.h"
#include "gif/dib_access.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "platform/system.h"

namespace henkan {

namespace {

// Progress is reported every this many rows.
constexpr int32_t kRowsPerReport = 32;

}  // namespace

// Tries sources in a fixed order: the rendered bitmap's palette, the cached FLocalPalette, the
// Netscape cube when the image dithers, the image's palette when the frame has no colours of its
// own, and last the frame's own map. The image's palette is handed on without being cached here.
HPALETTE TGIFFrame::Palette() {
  if (FBitmap) {
    if (HPALETTE Own = FBitmap->Palette()) return Own;
  }
  if (FLocalPalette) return FLocalPalette;
  // Tested before the colour map, so a dithering image gets the fixed cube even for frames with
  // their own colours.
  if (FImage != nullptr && FImage->ShouldDither()) {
    FLocalPalette = CreateNetscapePalette();
    return FLocalPalette;
  }
  if (FColorMap->Count() == 0) return FImage != nullptr ? FImage->Palette() : nullptr;
  FLocalPalette = FColorMap->ExportPalette();
  return FLocalPalette;
}

HPALETTE TGIFImage::Palette() {
  // The image and its first frame can ask each other: without global colours the image asks frame
  // 0, and a frame without local colours asks the image. The second entry raises here instead of
  // recursing without end.
  if (IsInsideGetPalette) throw GIFException(msg::kNoColorTable);
  IsInsideGetPalette = true;
  // Clears the flag on every way out, exceptions included. It is made after the check, so the call
  // that raises leaves the flag to the outer call's guard.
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
  auto Result = std::make_unique<TBitmap>();
  const HPALETTE FramePalette = Palette();
  if (Empty()) {
    Result->SetWidth(Width());
    Result->SetHeight(Height());
    Result->SetPalette(CopyPalette(FramePalette));
    return Result;
  }
  TDIBWriter Writer(Result.get(), TPixelFormat::pf8bit, Width(), Height(), FramePalette);
  // A mask request serves one rendering: the flag is cleared whether or not the frame turns out to
  // be transparent.
  const bool BuildMask = FNeedMask && Transparent();
  FNeedMask = false;
  std::unique_ptr<TRaster> NewMask = BuildMask ? CreateMonochromeBitmap(Width(), Height()) : nullptr;
  const uint8_t TransparentIndex = BuildMask ? FGCE->TransparentColorIndex() : uint8_t{0};
  bool AnyMasked = false;
  for (int32_t Row = 0; Row < Height(); ++Row) {
    // For a height of 200, row 64 reports 32 percent.
    if (Row % kRowsPerReport == 0)
      FImage->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(Row, 100, Height())), false,
                       TRect{}, msg::kProgressRendering);
    // FData holds rows of exactly Width bytes without padding. The product is widened to 64 bits
    // so that a large frame cannot overflow it.
    const uint8_t* Source = FData.get() + static_cast<int64_t>(Row) * Width();
    std::memcpy(Writer.ScanLine(Row), Source, Width());
    if (!NewMask) continue;
    uint8_t* MaskRow = NewMask->Row(Row);
    for (int32_t X = 0; X < Width(); ++X)
      if (Source[X] == TransparentIndex) {
        // The leftmost pixel is the highest bit, and a set bit means transparent: X = 10 sets 0x20
        // in byte 1.
        MaskRow[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
        AnyMasked = true;
      }
  }
  Writer.UpdateBitmap();
  // Without a single transparent pixel the new mask is dropped and FMask stays as it was.
  if (AnyMasked) FMask = std::move(NewMask);
  return Result;
}

// Renders on first use and keeps the result. An empty frame or an aborted rendering gives nullptr;
// other errors pass on, after the progress has been ended.
TBitmap* TGIFFrame::Bitmap() {
  if (FBitmap || Empty()) return FBitmap.get();
  FImage->Progress(this, TProgressStage::psStarting, 0, false, TRect{}, msg::kProgressRendering);
  try {
    // FBitmap stays null until the rendering is complete, so Palette cannot take its answer from a
    // half-made bitmap and a failed attempt is repeated on the next call.
    FBitmap = RenderIndexed();
  } catch (const EAbort&) {
    FImage->Progress(this, TProgressStage::psEnding, 0, FImage->PaletteModified(), TRect{},
                     msg::kProgressRendering);
    return nullptr;
  } catch (...) {
    FImage->Progress(this, TProgressStage::psEnding, 0, FImage->PaletteModified(), TRect{},
                     msg::kProgressRendering);
    throw;
  }
  FImage->Progress(this, TProgressStage::psEnding, 100, FImage->PaletteModified(), TRect{},
                   msg::kProgressRendering);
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

TBitmap* TGIFImage::Bitmap() {
  if (FImages->Count() == 0) return nullptr;
  if (FBitmap) return FBitmap.get();
  auto Result = std::make_unique<TBitmap>();
  Result->SetOnChange([this](TObject* Sender) { Changed(Sender); });
  TGIFFrame* Frame = FImages->FrameAt(0);
  // Only an opaque first frame of the full screen size can stand for the image directly; others
  // are composed pixel by pixel.
  if (Frame->Width() == Width() && Frame->Height() == Height() && !Frame->Transparent()) {
    Result->Assign(Frame->Bitmap());
  } else {
    // The frame at its place on the logical screen; transparent pixels
    // show the background.
    Result->SetPixelFormat(TPixelFormat::pf24bit);
    Result->SetWidth(Width());
    Result->SetHeight(Height());
    TColor Background = clWhite;
    if (FDrawBackgroundColor != clNone) Background = ColorToRGB(FDrawBackgroundColor);
    else if (GlobalColorMap()->Count() == 0) Background = ColorToRGB(clWindow);
    else Background = BackgroundColor();
    if (Frame->Transparent()) FillRaster(*Result->Handle(), Background);
    if (!Frame->Empty()) {
      TGIFColorMap* Map = Frame->ActiveColorMap();
      const bool Masked = Frame->Transparent();
      const uint8_t Hidden = Masked ? Frame->GraphicControlExtension()->TransparentColorIndex() : uint8_t{0};
      // Both loops stop at the screen's edge: with Top 90 and a screen height of 100, only ten
      // rows are drawn.
      for (int32_t Y = 0; Y < Frame->Height() && Frame->Top() + Y < Height(); ++Y) {
        const uint8_t* Row = Frame->RowAt(Y);
        uint8_t* Target = Result->RowAddress(Frame->Top() + Y);
        for (int32_t X = 0; X < Frame->Width() && Frame->Left() + X < Width(); ++X) {
          if (Masked && Row[X] == Hidden) continue;
          // An index beyond the map's count shows as black instead of reading past the table.
          const TGIFColor C = Row[X] < Map->Count() ? Map->Data()[Row[X]] : TGIFColor{};
          uint8_t* Pixel = Target + 3 * (Frame->Left() + X);
          Pixel[0] = C.Blue;
          Pixel[1] = C.Green;
          Pixel[2] = C.Red;
        }
      }
    }
  }
  FBitmap = std::move(Result);
  return FBitmap.get();
}

void TGIFImage::Draw(TCanvas& ACanvas, const TRect& Rect) {
  if (TBitmap* Picture = Bitmap()) ACanvas.StretchDraw(Rect, Picture);
}

}  // namespace henkan
