#include "frame_rendering.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <henkan/platform/packed_indices.h>
#include <henkan/platform/system.h>
#include "reduction/dib_access.h"
#include "reduction/reduction_engine.h"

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

// One row of a raster as 32-bit blue, green, red, unused.
void ReadRow(const TRaster& Raster, int32_t Y, uint32_t* Row) {
  TBitmapInfo Info;
  Info.bmiHeader = {40, Raster.Width(), -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  GetDIBits(Raster, Raster.Height() - 1 - Y, 1, Row, Info);
}

void WriteRow(TRaster& Raster, int32_t Y, const uint32_t* Row) {
  TBitmapInfo Info;
  Info.bmiHeader = {40, Raster.Width(), -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBits(Raster, Raster.Height() - 1 - Y, 1, Row, Info);
}

}  // namespace

TFrameRendering RenderIndexed(const TGIFFrame& Frame, const HPALETTE& FramePalette, bool BuildMask,
                              const TRenderProgress& Progress) {
  TFrameRendering Result{NewRendering(Frame, FramePalette), nullptr};
  if (Frame.Empty()) return Result;
  const int32_t Width = Frame.Width(), Height = Frame.Height();
  TDIBWriter Writer(Result.Bitmap.get(), TPixelFormat::pf8bit, Width, Height, FramePalette);
  std::unique_ptr<TRaster> NewMask = BuildMask ? CreateMonochromeBitmap(Width, Height) : nullptr;
  const uint8_t TransparentIndex = BuildMask ? Frame.GraphicControlExtension()->TransparentColorIndex() : uint8_t{0};
  bool AnyMasked = false;
  for (int32_t Row = 0; Row < Height; ++Row) {
    if (Row % kRowsPerReport == 0) Progress(Row);
    const uint8_t* Source = Frame.Data() + static_cast<int64_t>(Row) * Width;
    std::memcpy(Writer.ScanLine(Row), Source, Width);
    if (!NewMask) continue;
    uint8_t* MaskRow = NewMask->Row(Row);
    for (int32_t X = 0; X < Width; ++X)
      if (Source[X] == TransparentIndex) {
        SetPackedIndex(MaskRow, X, 1, 1);
        AnyMasked = true;
      }
  }
  Writer.UpdateBitmap();
  if (AnyMasked) Result.Mask = std::move(NewMask);
  return Result;
}

TFrameRendering RenderDithered(const TGIFFrame& Frame, const HPALETTE& FramePalette, bool BuildMask,
                               const TRenderProgress& Progress) {
  TFrameRendering Result{NewRendering(Frame, FramePalette), nullptr};
  if (Frame.Empty()) return Result;
  const int32_t Width = Frame.Width(), Height = Frame.Height();
  const std::unique_ptr<TColorLookup> Lookup = TNetscapeColorLookup::Create(FramePalette);
  TFloydSteinbergDitherer Ditherer(Width, Lookup.get());
  TDIBWriter Writer(Result.Bitmap.get(), TPixelFormat::pf8bit, Width, Height, FramePalette);
  const std::array<TGIFColor, kMaxColors> Colors = ColorsOf(*Frame.ActiveColorMap());

  std::unique_ptr<TRaster> NewMask = BuildMask ? CreateMonochromeBitmap(Width, Height) : nullptr;
  const uint8_t TransparentIndex = BuildMask ? Frame.GraphicControlExtension()->TransparentColorIndex() : uint8_t{0};
  uint8_t Fill = 0;
  if (BuildMask) {
    const TGIFColor T = Colors[TransparentIndex];
    Fill = static_cast<uint8_t>((MulDiv(36, T.Red, 51) + MulDiv(6, T.Green, 51) + T.Blue / 51 + 1) % 256);
  }
  bool AnyMasked = false;

  Ditherer.Reset();
  for (int32_t Row = 0; Row < Height; ++Row) {
    if (Row % kRowsPerReport == 0) Progress(Row);
    const uint8_t* Source = Frame.Data() + static_cast<int64_t>(Row) * Width;
    uint8_t* Target = Writer.ScanLine(Row);
    uint8_t* MaskRow = NewMask ? NewMask->Row(Row) : nullptr;
    if (MaskRow != nullptr) std::memset(Target, Fill, static_cast<size_t>(Width));
    for (int32_t X = Ditherer.Column(); X >= 0 && X < Width; X = Ditherer.Column()) {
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
  if (AnyMasked) Result.Mask = std::move(NewMask);
  return Result;
}

void DrawRendering(const TGIFFrame& Frame, TBitmap& Rendering, TCanvas& Canvas, int32_t X, int32_t Y,
                   bool DoTransparent) {
  if (Rendering.Empty()) return;
  const TRaster* Source = Rendering.Image()->FRaster.get();
  if (Source == nullptr) Source = Rendering.Handle();
  TRaster* Target = Canvas.Target();
  if (Source == nullptr || Target == nullptr) return;

  // The part of the frame that falls on the canvas.
  const int32_t Left = std::max(X, 0);
  const int32_t Right = std::min(X + std::min<int32_t>(Frame.Width(), Source->Width()), Target->Width());
  const int32_t Top = std::max(Y, 0);
  const int32_t Bottom = std::min(Y + std::min<int32_t>(Frame.Height(), Source->Height()), Target->Height());
  if (Left >= Right || Top >= Bottom) return;

  // The transparent pixels are those holding the transparent index, the
  // same rule the renderings build their masks by; the indices are always
  // at hand, a mask only after a rendering that built one.
  const bool Masked = DoTransparent && Frame.Transparent() && Frame.Data() != nullptr;
  const uint8_t Hidden = Masked ? Frame.GraphicControlExtension()->TransparentColorIndex() : uint8_t{0};

  Canvas.Changing();
  std::vector<uint32_t> From(static_cast<size_t>(Source->Width()));
  std::vector<uint32_t> To(static_cast<size_t>(Target->Width()));
  for (int32_t Row = Top; Row < Bottom; ++Row) {
    const int32_t FrameRow = Row - Y;
    ReadRow(*Source, FrameRow, From.data());
    ReadRow(*Target, Row, To.data());
    const uint8_t* Indices = Masked ? Frame.Data() + int64_t{FrameRow} * Frame.Width() : nullptr;
    for (int32_t Column = Left; Column < Right; ++Column) {
      const int32_t FrameColumn = Column - X;
      if (Indices != nullptr && Indices[FrameColumn] == Hidden) continue;
      To[static_cast<size_t>(Column)] = From[static_cast<size_t>(FrameColumn)] & 0xFFFFFF;
    }
    WriteRow(*Target, Row, To.data());
  }
  Canvas.Changed();
}

void SettleScreenAlpha(TBitmap& Screen, TAlphaFormat Preset) {
  const int32_t Width = Screen.Width();
  bool Opaque = true;
  for (int32_t Y = 0; Y < Screen.Height() && Opaque; ++Y) {
    const uint8_t* Row = Screen.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Width; ++X)
      if (Row[4 * size_t(X) + 3] != 255) {
        Opaque = false;
        break;
      }
  }
  if (Opaque) Screen.SetPixelFormat(TPixelFormat::pf24bit);
  // On a 24-bit screen only recorded, as on a 24-bit BMP; on a 32-bit one
  // the raster's own premultiplication.
  if (Preset == TAlphaFormat::afDefined) Screen.SetAlphaFormat(TAlphaFormat::afDefined);
}

}  // namespace henkan
