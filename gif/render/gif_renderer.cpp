#include <henkan/gif/gif_renderer.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <henkan/gif/gif_image.h>
#include "model/gif_messages.h"
#include <henkan/platform/platform_messages.h>

namespace henkan {

namespace {

// The GIF standard counts delays in hundredths of a second.
constexpr int32_t kMillisecondsPerDelayUnit = 10;
// Browsers show delays of 10 ms or less (0 and 1 hundredths, which many
// files carry meaning "as fast as you like") as this.
constexpr int32_t kShortestDelay = 10;
constexpr int32_t kSubstituteDelay = 100;

// A canvas pixel in memory order blue, green, red, alpha, whatever the
// host's byte order. A transparent pixel is 0; an opaque one never is.
uint32_t CanvasPixel(uint8_t Blue, uint8_t Green, uint8_t Red, uint8_t Alpha) {
  const uint8_t Bytes[4] = {Blue, Green, Red, Alpha};
  uint32_t Pixel;
  std::memcpy(&Pixel, Bytes, sizeof Pixel);
  return Pixel;
}

TDisposalMethod DisposalOf(const TGIFFrame& Frame) {
  const TGIFGraphicControlExtension* GCE = Frame.GraphicControlExtension();
  return GCE != nullptr ? GCE->Disposal() : TDisposalMethod::dmNone;
}

// The part of the frame that lies on a screen of Width by Height.
TRect ScreenArea(const TGIFFrame& Frame, int32_t Width, int32_t Height) {
  const int32_t Left = std::min<int32_t>(Frame.Left(), Width);
  const int32_t Top = std::min<int32_t>(Frame.Top(), Height);
  const int32_t Right = std::min<int32_t>(Frame.Left() + Frame.Width(), Width);
  const int32_t Bottom = std::min<int32_t>(Frame.Top() + Frame.Height(), Height);
  return {Left, Top, Right, Bottom};
}

// The frame's colours as canvas pixels, once per frame: indices beyond its
// table are opaque black (as the frame's own rendering shows them), the
// transparent index is transparent.
std::array<uint32_t, kMaxColors> CanvasColors(const TGIFFrame& Frame) {
  std::array<uint32_t, kMaxColors> Table;
  Table.fill(CanvasPixel(0, 0, 0, 255));
  const TGIFColorMap& Map = *Frame.ActiveColorMap();
  const TGIFColor* Colors = Map.Data();
  for (size_t I = 0; I < static_cast<size_t>(Map.Count()); ++I)
    Table[I] = CanvasPixel(Colors[I].Blue, Colors[I].Green, Colors[I].Red, 255);
  if (Frame.Transparent()) Table[Frame.GraphicControlExtension()->TransparentColorIndex()] = 0;
  return Table;
}

}  // namespace

TCustomGIFRenderer::TCustomGIFRenderer(TGIFImage* Image) : FImage(Image) {}

TCustomGIFRenderer::~TCustomGIFRenderer() = default;

const std::vector<int32_t>& TCustomGIFRenderer::Pictures() const {
  const TGIFImageList& Images = *FImage->Images();
  // A model that grew or shrank without a Reset is found again.
  if (FPicturesOf == Images.Count()) return FPictures;
  FPictures.clear();
  for (int32_t I = 0; I < Images.Count(); ++I)
    if (!Images.FrameAt(I)->Empty()) FPictures.push_back(I);
  FPicturesOf = Images.Count();
  return FPictures;
}

int32_t TCustomGIFRenderer::FrameCount() const { return static_cast<int32_t>(Pictures().size()); }

const TGIFFrame& TCustomGIFRenderer::FrameAt(int32_t Index) const {
  if (Index < 0 || Index >= FrameCount()) throw GIFException(msg::kInvalidFrameIndex);
  return *FImage->Images()->FrameAt(Pictures()[static_cast<size_t>(Index)]);
}

int32_t TCustomGIFRenderer::FrameDelay(int32_t Index) const {
  const TGIFGraphicControlExtension* GCE = FrameAt(Index).GraphicControlExtension();
  return GCE != nullptr ? int32_t{GCE->Delay()} * kMillisecondsPerDelayUnit : 0;
}

int32_t TCustomGIFRenderer::LoopCount() const {
  // The block may stand in any frame, one without pixels as well.
  for (int32_t I = 0; I < FImage->Images()->Count(); ++I) {
    const TGIFExtensionList& Extensions = *FImage->Images()->FrameAt(I)->Extensions();
    for (int J = 0; J < Extensions.Count(); ++J)
      if (const auto* Loop = dynamic_cast<const TGIFAppExtNSLoop*>(Extensions.ExtensionAt(J))) return Loop->Loops();
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Compositing.

void TCustomGIFRenderer::Reset() {
  FPicturesOf = -1;
  FCanvasFrame = -1;
  FSaved.clear();
  FSavedArea = {};
}

std::unique_ptr<TBitmap> TCustomGIFRenderer::RenderFrame(int32_t Index) {
  Composite(Index);
  return CanvasBitmap();
}

std::unique_ptr<TBitmap> TCustomGIFRenderer::TakeFrame(int32_t Index) {
  Composite(Index);
  auto Result = std::make_unique<TBitmap>();
  Result->SetPixelFormat(TPixelFormat::pf32bit);
  if (FCanvas) Result->SetHandle(std::move(FCanvas));
  Reset();
  return Result;
}

void TCustomGIFRenderer::Composite(int32_t Index) {
  FrameAt(Index);  // the range check
  // A canvas of another screen size or past Index starts again.
  if (FCanvasWidth != FImage->Width() || FCanvasHeight != FImage->Height() || Index < FCanvasFrame) Reset();
  try {
    if (FCanvasFrame < 0) StartCanvas();
    while (FCanvasFrame < Index) Advance();
  } catch (...) {
    // A half-composited canvas is no image's.
    Reset();
    throw;
  }
}

void TCustomGIFRenderer::StartCanvas() {
  const int32_t Width = FImage->Width(), Height = FImage->Height();
  // The bitmap handed out holds as much, so a screen too large for it is
  // refused before the canvas is made.
  if (uint64_t{static_cast<uint32_t>(Width)} * static_cast<uint32_t>(Height) * 4 > kMaxRasterBytes)
    throw EOutOfMemory(msg::kOutOfMemory);
  FCanvasFrame = -1;
  FCanvasWidth = Width;
  FCanvasHeight = Height;
  if (Width == 0 || Height == 0) {
    FCanvas.reset();
    return;
  }
  // The memory starts zeroed: fully transparent.
  TBitmapInfoHeader Info;
  Info.biWidth = Width;
  Info.biHeight = Height;
  Info.biBitCount = 32;
  FCanvas = CreateDIBSection(Info, nullptr, {});
  if (!FCanvas) throw EOutOfMemory(msg::kOutOfMemory);
}

void TCustomGIFRenderer::Advance() {
  if (FCanvasFrame >= 0) ApplyDisposal(FrameAt(FCanvasFrame));
  const TGIFFrame& Frame = FrameAt(FCanvasFrame + 1);
  if (DisposalOf(Frame) == TDisposalMethod::dmPrevious) SaveRegion(ScreenArea(Frame, FCanvasWidth, FCanvasHeight));
  DrawFrame(Frame);
  ++FCanvasFrame;
}

void TCustomGIFRenderer::ApplyDisposal(const TGIFFrame& Frame) {
  switch (DisposalOf(Frame)) {
    case TDisposalMethod::dmBackground:
      // Browsers clear to transparent, not to the background colour: the
      // page behind shows through.
      ClearRegion(ScreenArea(Frame, FCanvasWidth, FCanvasHeight));
      break;
    case TDisposalMethod::dmPrevious:
      RestoreRegion();
      break;
    case TDisposalMethod::dmNone:
    case TDisposalMethod::dmNoDisposal:
      break;
  }
}

void TCustomGIFRenderer::DrawFrame(const TGIFFrame& Frame) {
  const TRect Area = ScreenArea(Frame, FCanvasWidth, FCanvasHeight);
  const uint8_t* Data = Frame.Data();
  if (Data == nullptr || Area.Width() <= 0 || Area.Height() <= 0) return;
  if (Frame.DataSize() < int64_t{Frame.Width()} * Frame.Height()) return;
  const std::array<uint32_t, kMaxColors> Colors = CanvasColors(Frame);
  const size_t Count = static_cast<size_t>(Area.Width());
  for (int32_t Y = Area.Top; Y < Area.Bottom; ++Y) {
    const uint8_t* Source = Data + static_cast<size_t>(Y - Frame.Top()) * Frame.Width() + (Area.Left - Frame.Left());
    uint32_t* Target = CanvasRow(Y) + Area.Left;
    for (size_t X = 0; X < Count; ++X) {
      const uint32_t Pixel = Colors[Source[X]];
      if (Pixel != 0) Target[X] = Pixel;
    }
  }
}

void TCustomGIFRenderer::SaveRegion(const TRect& Area) {
  FSavedArea = Area;
  const size_t Count = static_cast<size_t>(std::max(Area.Width(), 0));
  FSaved.resize(Count * static_cast<size_t>(std::max(Area.Height(), 0)));
  // An image of no columns (a file may hold one) saves nothing, and its
  // rows must not be indexed.
  if (Count == 0) return;
  for (int32_t Y = Area.Top; Y < Area.Bottom; ++Y)
    std::memcpy(&FSaved[static_cast<size_t>(Y - Area.Top) * Count], CanvasRow(Y) + Area.Left, Count * sizeof(uint32_t));
}

void TCustomGIFRenderer::RestoreRegion() {
  const TRect& Area = FSavedArea;
  const size_t Count = static_cast<size_t>(std::max(Area.Width(), 0));
  if (Count == 0) return;
  for (int32_t Y = Area.Top; Y < Area.Bottom; ++Y)
    std::memcpy(CanvasRow(Y) + Area.Left, &FSaved[static_cast<size_t>(Y - Area.Top) * Count], Count * sizeof(uint32_t));
}

void TCustomGIFRenderer::ClearRegion(const TRect& Area) {
  const size_t Count = static_cast<size_t>(std::max(Area.Width(), 0));
  if (Count == 0) return;
  for (int32_t Y = Area.Top; Y < Area.Bottom; ++Y)
    std::fill_n(CanvasRow(Y) + Area.Left, Count, uint32_t{0});
}

std::unique_ptr<TBitmap> TCustomGIFRenderer::CanvasBitmap() const {
  auto Result = std::make_unique<TBitmap>();
  Result->SetPixelFormat(TPixelFormat::pf32bit);
  if (!FCanvas) return Result;
  std::unique_ptr<TRaster> Raster = CreateDIBSectionToFill(FCanvas->Header(), nullptr, {});
  if (!Raster) throw EOutOfMemory(msg::kOutOfMemory);
  std::memcpy(Raster->Bits(), FCanvas->Bits(), FCanvas->BitsSize());
  Result->SetHandle(std::move(Raster));
  return Result;
}

// ---------------------------------------------------------------------------
// The clock.

int32_t TCustomGIFRenderer::DisplayDelay(int32_t Index) const {
  const int32_t Delay = FrameDelay(Index);
  return Delay <= kShortestDelay ? kSubstituteDelay : Delay;
}

int64_t TCustomGIFRenderer::PlayCount() const {
  switch (FImage->AnimateLoop()) {
    case TGIFAnimationLoop::glDisabled:
      return 1;
    case TGIFAnimationLoop::glContinously:
      return 0;
    case TGIFAnimationLoop::glEnabled:
      break;
  }
  const int32_t Loops = LoopCount();
  if (Loops < 0) return 1;
  return Loops == 0 ? 0 : int64_t{Loops} + 1;
}

TGIFAnimationPosition TCustomGIFRenderer::PositionAt(int64_t PlayTime) const {
  const int32_t Count = FrameCount();
  if (Count == 0) return {0, 0, 0, true};
  int64_t Cycle = 0;
  for (int32_t I = 0; I < Count; ++I) Cycle += DisplayDelay(I);
  const int64_t Plays = PlayCount();
  PlayTime = std::max<int64_t>(PlayTime, 0);
  const int64_t Play = PlayTime / Cycle;
  if (Plays != 0 && Play >= Plays) return {Count - 1, Plays - 1, 0, true};
  int64_t Time = PlayTime % Cycle;
  int32_t Frame = 0;
  for (; Frame < Count - 1; ++Frame) {
    const int32_t Delay = DisplayDelay(Frame);
    if (Time < Delay) break;
    Time -= Delay;
  }
  return {Frame, Play, DisplayDelay(Frame) - Time, false};
}

}  // namespace henkan
