// The GIF image: its header and frames, the properties that govern its
// drawing and reduction; its assignment from other images and graphics,
// its palette and bitmap, drawing and the animation clock a viewer drives
// (with the holds and stops that changes of the model put on it), the
// clipboard, and the whole file written and read.
#include <henkan/gif/gif_image.h>

#include <algorithm>
#include <limits>
#include <new>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/system.h>
#include <henkan/raster/progress_scope.h>
#include "codec/gif_reader.h"
#include "gif_messages.h"
#include "reduction/color_map_optimizer.h"
#include "reduction/reduction_engine.h"
#include "render/frame_rendering.h"

namespace henkan {

namespace {

constexpr int32_t kMaxScreenSize = 65535;
constexpr int32_t kMinReductionBits = 3;
constexpr int32_t kMaxReductionBits = 8;
constexpr int32_t kMaxAnimationSpeed = 1000;
// Screens of this depth or less get dithered renderings under gdAuto.
constexpr int kAutoDitherDepth = 8;

}  // namespace

bool GIFAutoDither() {
  static const bool Dither = ScreenBitsPerPixel() <= kAutoDitherDepth;
  return Dither;
}

TGIFImage::TGIFImage()
    : FImages(std::make_unique<TGIFImageList>(this)), FHeader(std::make_unique<TGIFHeader>(this)) {
  ClearContent();
  FTransparent = kGIFDefaultTransparent;
}

TGIFImage::~TGIFImage() {
  ClearContent();
  FImages.reset();
  FHeader.reset();
}

void TGIFImage::ClearContent() {
  StopDraw();
  FreeBitmap();
  FImages->Clear();
  GlobalColorMap()->Clear();
  FHeader->SetWidth(0);
  FHeader->SetHeight(0);
  FHeader->Prepare();
  SetPalette(nullptr);
}

void TGIFImage::Clear() {
  ClearContent();
  Changed(this);
}

bool TGIFImage::Empty() const { return FImages->Count() == 0; }

int32_t TGIFImage::Width() const { return FHeader->Width(); }
int32_t TGIFImage::Height() const { return FHeader->Height(); }

void TGIFImage::SetWidth(int32_t Value) {
  if (Value < 0 || Value > kMaxScreenSize) Value = 0;
  for (int I = 0; I < FImages->Count(); ++I) {
    const TGIFFrame* Frame = FImages->FrameAt(I);
    Value = std::max(Value, Frame->Left() + Frame->Width());
  }
  if (Value == Width()) return;
  StopDraw();
  FHeader->SetWidth(static_cast<uint16_t>(Value));
  FreeBitmap();
  Changed(this);
}

void TGIFImage::SetHeight(int32_t Value) {
  if (Value < 0 || Value > kMaxScreenSize) Value = 0;
  for (int I = 0; I < FImages->Count(); ++I) {
    const TGIFFrame* Frame = FImages->FrameAt(I);
    Value = std::max(Value, Frame->Top() + Frame->Height());
  }
  if (Value == Height()) return;
  StopDraw();
  FHeader->SetHeight(static_cast<uint16_t>(Value));
  FreeBitmap();
  Changed(this);
}

void TGIFImage::SetPalette(HPALETTE Value) {
  if (Value == FGlobalPalette) return;
  FGlobalPalette = std::move(Value);
  if (FBitmap && FBitmap->Palette() != FGlobalPalette) {
    FreeBitmap();
    SetPaletteModified(true);
    Changed(this);
  }
}

void TGIFImage::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  StopDraw();
  TGraphic::SetTransparent(Value);
}

void TGIFImage::Warning(TObject* Sender, TGIFSeverity Severity, const std::string& Msg) {
  if (FOnWarning) {
    FOnWarning(Sender, Severity, Msg);
    return;
  }
  if (Severity == TGIFSeverity::gsError) throw GIFException(Msg);
  // Without a handler of its own, the route every image class reports on.
  ReadWarning(Msg);
}

TGIFVersion TGIFImage::Version() const {
  TGIFVersion Result = TGIFVersion::gvUnknown;
  for (int I = 0; I < FImages->Count() && Result != TGIFVersion::gv89a; ++I)
    Result = std::max(Result, FImages->FrameAt(I)->Version());
  return Result;
}

int TGIFImage::BitsPerPixel() const {
  int Result = FHeader->BitsPerPixel();
  for (int I = 0; I < FImages->Count(); ++I) Result = std::max(Result, FImages->FrameAt(I)->BitsPerPixel());
  return Result;
}

int TGIFImage::ColorResolution() const {
  int Result = FHeader->ColorResolution();
  for (int I = 0; I < FImages->Count(); ++I) Result = std::max(Result, FImages->FrameAt(I)->ColorResolution());
  return Result;
}

bool TGIFImage::IsTransparent() const {
  for (int I = 0; I < FImages->Count(); ++I)
    if (FImages->FrameAt(I)->Transparent()) return true;
  return false;
}

void TGIFImage::SetBackgroundColorIndex(uint8_t Value) {
  if (Value == BackgroundColorIndex()) return;
  StopDraw();
  FHeader->SetBackgroundColorIndex(Value);
  Pack();
  Changed(this);
}

void TGIFImage::SetBackgroundColor(TColor Value) {
  if (GlobalColorMap()->Count() > 0 && Value == BackgroundColor()) return;
  StopDraw();
  FHeader->SetBackgroundColor(Value);
  Pack();
  Changed(this);
}

void TGIFImage::SetAspectRatio(uint8_t Value) {
  if (Value == AspectRatio()) return;
  StopDraw();
  FHeader->SetAspectRatio(Value);
  Pack();
  Changed(this);
}

void TGIFImage::SetDithering(TGIFDithering Value) {
  if (Value == FDithering) return;
  StopDraw();
  FDithering = Value;
  Pack();
  Changed(this);
}

void TGIFImage::SetAnimate(bool Value) {
  if (Value == FAnimate) return;
  FAnimate = Value;
  StopDraw();
  Changed(this);
}

void TGIFImage::SetAnimateLoop(TGIFAnimationLoop Value) {
  if (Value == FAnimateLoop) return;
  FAnimateLoop = Value;
  StopDraw();
  Changed(this);
}

void TGIFImage::SetAnimationSpeed(int32_t Value) {
  Value = std::clamp(Value, 0, kMaxAnimationSpeed);
  if (Value == FAnimationSpeed) return;
  SuspendDraw();
  FAnimationSpeed = Value;
  ResumeDraw();
}

void TGIFImage::SetReductionBits(int32_t Value) {
  if (Value < kMinReductionBits || Value > kMaxReductionBits) throw GIFException(msg::kInvalidBitsPerPixel);
  FReductionBits = Value;
}

bool TGIFImage::ShouldDither() const {
  switch (FDithering) {
    case TGIFDithering::gdEnabled:
      return true;
    case TGIFDithering::gdAuto:
      return GIFAutoDither();
    case TGIFDithering::gdDisabled:
      break;
  }
  return false;
}

TGIFFrame* TGIFImage::Add(const TPersistent* Source) {
  TGIFFrame* Result = nullptr;
  if (const auto* Image = dynamic_cast<const TGIFImage*>(Source)) {
    // The frames there at the start: adding the image to itself grows the
    // list it walks.
    const int Count = Image->Images()->Count();
    for (int I = 0; I < Count; ++I) {
      Result = TGIFFrame::Create(this);
      try {
        Result->Assign(Image->Images()->FrameAt(I));
      } catch (...) {
        DiscardFrame(Result);
        throw;
      }
    }
  } else if (dynamic_cast<const TGraphic*>(Source) != nullptr || dynamic_cast<const TGIFFrame*>(Source) != nullptr) {
    Result = TGIFFrame::Create(this);
    try {
      Result->Assign(Source);
    } catch (...) {
      DiscardFrame(Result);
      throw;
    }
  } else {
    throw GIFException(msg::kUnsupportedClass);
  }
  FreeBitmap();
  Changed(this);
  return Result;
}

void TGIFImage::DiscardFrame(TGIFFrame* Frame) {
  const int Index = FImages->IndexOf(Frame);
  if (Index >= 0) FImages->Delete(Index);
}

void TGIFImage::Dormant() {
  FreeBitmap();
  FGlobalPalette.reset();
  for (int I = 0; I < FImages->Count(); ++I) FImages->FrameAt(I)->Dormant();
}

void TGIFImage::Pack() {
  FreeBitmap();
  FGlobalPalette.reset();
  for (int I = 0; I < FImages->Count(); ++I) {
    TGIFFrame* Frame = FImages->FrameAt(I);
    Frame->FreeBitmap();
    Frame->FLocalPalette.reset();
  }
  if (GlobalColorMap()->Count() == 0 && FImages->Count() == 1) {
    TGIFFrame* Frame = FImages->FrameAt(0);
    GlobalColorMap()->Assign(Frame->ColorMap());
    Frame->ColorMap()->Clear();
    Changed(this);
  }
}

void TGIFImage::OptimizeColorMap() try {
  {
    TColorMapOptimizer Optimizer(this);
    Optimizer.Optimize();
  }
  Changed(this);
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

// ---------------------------------------------------------------------------
// Assignment.

void TGIFImage::Assign(const TPersistent* Source) try {
  if (Source == this) return;
  if (Source == nullptr) {
    Clear();
    return;
  }
  if (const auto* Image = dynamic_cast<const TGIFImage*>(Source)) {
    AssignImage(*Image);
  } else if (const auto* Picture = dynamic_cast<const TPicture*>(Source)) {
    Assign(Picture->Graphic());
    return;
  } else {
    ClearContent();
    TGIFFrame* Frame = TGIFFrame::Create(this);
    try {
      Frame->Assign(Source);
    } catch (const EConvertError&) {
      // The frame cannot take this kind of source: perhaps the source can
      // give itself to an image.
      DiscardFrame(Frame);
      ClearContent();
      TGraphic::Assign(Source);
    } catch (...) {
      // Empty as after Clear: the failed frame's size does not stay behind
      // as the screen's.
      DiscardFrame(Frame);
      ClearContent();
      throw;
    }
  }
  Changed(this);
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

void TGIFImage::AssignImage(const TGIFImage& Source) {
  ClearContent();
  // For the copy the image reports through the source's handlers.
  FOnProgress = Source.OnProgress();
  FOnWarning = Source.OnWarning();
  struct THandlerRelease {
    TGIFImage& Image;
    ~THandlerRelease() {
      Image.FOnProgress = nullptr;
      Image.FOnWarning = nullptr;
    }
  } Release{*this};

  try {
    TProgressScope Scope(*this, this, msg::kProgressCopying);
    FHeader->Assign(Source.Header());
    FDrawBackgroundColor = Source.DrawBackgroundColor();
    FAnimate = Source.Animate();
    FAnimationSpeed = Source.AnimationSpeed();
    SetTransparent(Source.Transparent());
    FDithering = Source.Dithering();
    FAnimateLoop = Source.AnimateLoop();
    FColorReduction = Source.ColorReduction();
    FDitherMode = Source.DitherMode();
    const int Frames = Source.Images()->Count();
    for (int I = 0; I < Frames; ++I) {
      Add(Source.Images()->FrameAt(I));
      Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(I + 1, 100, Frames)), false, TRect{},
               msg::kProgressCopying);
    }
    Scope.Done();
  } catch (...) {
    // The end report has gone out at 0 percent as the scope was left.
    ClearContent();
    throw;
  }
}

void TGIFImage::AssignTo(TPersistent* Dest) const {
  if (auto* Bitmap = dynamic_cast<TBitmap*>(Dest)) {
    // Rendering fills the image's cache; the image's content stays as it is.
    Bitmap->Assign(const_cast<TGIFImage*>(this)->Bitmap());
    return;
  }
  TGraphic::AssignTo(Dest);
}

// ---------------------------------------------------------------------------
// Palette and bitmap.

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

// ---------------------------------------------------------------------------
// The clipboard.

void TGIFImage::SaveToClipboardFormat(TClipboardItems& Items) {
  if (Empty()) return;
  if (!HasClipboardItem(Items, CF_GIF)) Items.push_back({CF_GIF, SavedBytes()});
  // The first image composited as a viewer first shows it: transparent
  // where nothing covers the screen.
  TCustomGIFRenderer Renderer(this);
  if (Renderer.FrameCount() == 0) return;
  Renderer.RenderFrame(0)->SaveToClipboardFormat(Items);
}

void TGIFImage::LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) {
  if (Format == CF_GIF) return LoadFromBytes(Data);
  Assign(ClipboardBitmap(Format, Data).get());
}

// ---------------------------------------------------------------------------
// The images as bitmaps, as a caller takes any graphic's images.

int32_t TGIFImage::FrameCount() const {
  // Counting reads the model only; the renderer made for it draws nothing.
  return TCustomGIFRenderer(const_cast<TGIFImage*>(this)).FrameCount();
}

std::unique_ptr<TBitmap> TGIFImage::FrameBitmap(int32_t Index) {
  CheckFrameIndex(Index);
  if (!FFrameRenderer) FFrameRenderer = CreateRenderer();
  // No image after the last one is composited onto its canvas.
  if (Index == FFrameRenderer->FrameCount() - 1) return LastFrameBitmap(Index);
  std::unique_ptr<TBitmap> Screen = FFrameRenderer->RenderFrame(Index);
  SettleScreenAlpha(*Screen, FReadOptions.AlphaPreset);
  return Screen;
}

std::unique_ptr<TBitmap> TGIFImage::LastFrameBitmap(int32_t Index) {
  CheckFrameIndex(Index);
  if (!FFrameRenderer) FFrameRenderer = CreateRenderer();
  std::unique_ptr<TBitmap> Screen = FFrameRenderer->TakeFrame(Index);
  SettleScreenAlpha(*Screen, FReadOptions.AlphaPreset);
  return Screen;
}

// ---------------------------------------------------------------------------
// Drawing and animation.

std::unique_ptr<TCustomGIFRenderer> TGIFImage::CreateRenderer() { return std::make_unique<TCustomGIFRenderer>(this); }

TCustomGIFRenderer* TGIFImage::Renderer() {
  if (!FRenderer) FRenderer = CreateRenderer();
  return FRenderer.get();
}

void TGIFImage::Changed(TObject* Sender) {
  // The canvas was composited from the model as it was.
  if (FRenderer) FRenderer->Reset();
  if (FFrameRenderer) FFrameRenderer->Reset();
  FAnimationBitmap.reset();
  TGraphic::Changed(Sender);
}

void TGIFImage::StopDraw() {
  FRenderer.reset();
  FAnimationBitmap.reset();
  FAnimationFrame = -1;
  FAnimationTime = 0;
  IsDrawing = false;
  FSuspendedAnimation = false;
}

void TGIFImage::SuspendDraw() {
  if (FDrawSuspendCount++ == 0 && IsDrawing) {
    FSuspendedAnimation = true;
    IsDrawing = false;
  }
}

void TGIFImage::ResumeDraw() {
  if (FDrawSuspendCount == 0) return;
  if (--FDrawSuspendCount == 0 && FSuspendedAnimation) {
    FSuspendedAnimation = false;
    IsDrawing = true;
  }
}

TGIFAnimationPosition TGIFImage::AnimationPosition() { return Renderer()->PositionAt(AnimationTime()); }

void TGIFImage::AdvanceAnimation(int64_t Elapsed) {
  if (!FAnimate || FDrawSuspendCount > 0 || Elapsed <= 0 || FAnimationSpeed == 0) return;
  TGIFAnimationPosition Position = AnimationPosition();
  // Past the end of every play the clock need not run on; an endless one
  // saturates rather than overflow, however long a viewer keeps calling.
  if (!Position.Finished) {
    const int64_t Room = (std::numeric_limits<int64_t>::max() - FAnimationTime) / FAnimationSpeed;
    FAnimationTime += std::min(Elapsed, Room) * FAnimationSpeed;
    Position = AnimationPosition();
  }
  NoteRunning(Position);
}

void TGIFImage::NoteRunning(const TGIFAnimationPosition& Position) {
  const bool Running = !Position.Finished;
  if (FDrawSuspendCount > 0) {
    FSuspendedAnimation = Running;
    IsDrawing = false;
  } else {
    IsDrawing = Running;
  }
}

int64_t TGIFImage::TimeToNextFrame() {
  const TGIFAnimationPosition Position = AnimationPosition();
  if (Position.Finished || FAnimationSpeed == 0) return -1;
  const int64_t Left = Position.Remaining * kPercent - FAnimationTime % kPercent;
  return (Left + FAnimationSpeed - 1) / FAnimationSpeed;
}

TBitmap* TGIFImage::AnimationBitmap() {
  if (Empty()) return nullptr;
  const TGIFAnimationPosition Position = AnimationPosition();
  NoteRunning(Position);
  if (FAnimationBitmap && FAnimationFrame == Position.Frame) return FAnimationBitmap.get();
  FAnimationBitmap.reset();
  std::unique_ptr<TBitmap> Picture = Renderer()->RenderFrame(Position.Frame);
  // Its alpha is 0 or 255 and its transparent pixels are 0, so the colours
  // are premultiplied ones already: marked so, the canvas shows through.
  Picture->SetAlphaFormat(TAlphaFormat::afDefined);
  FAnimationBitmap = std::move(Picture);
  FAnimationFrame = Position.Frame;
  return FAnimationBitmap.get();
}

void TGIFImage::Draw(TCanvas& ACanvas, const TRect& Rect) {
  if (!FAnimate) {
    if (TBitmap* Picture = Bitmap()) ACanvas.StretchDraw(Rect, Picture);
    return;
  }
  TBitmap* Picture = AnimationBitmap();
  if (Picture == nullptr) return;
  if (!Transparent()) {
    // An opaque image shows its background behind the transparent pixels.
    const TBrush Saved = ACanvas.Brush();
    ACanvas.Brush() = {EffectiveBackgroundColor(), TBrushStyle::bsSolid};
    ACanvas.FillRect(Rect);
    ACanvas.Brush() = Saved;
  }
  ACanvas.StretchDraw(Rect, Picture);
}

// ---------------------------------------------------------------------------
// Writing.

void TGIFImage::SaveToStream(TStream& Stream) try {
  TProgressScope Scope(*this, this, msg::kProgressSaving, [] { return true; });
  FHeader->SaveToStream(Stream);
  FImages->SaveToStream(Stream);
  TGIFTrailer(this).SaveToStream(Stream);
  SetModified(false);
  Scope.Done();
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

// ---------------------------------------------------------------------------
// Reading.

void TGIFImage::LoadFromStream(TStream& Stream) {
  ClearContent();
  // A stream that is no GIF leaves the image empty.
  struct TClearOnFailure {
    TGIFImage& Image;
    bool Done = false;
    ~TClearOnFailure() {
      if (!Done) Image.ClearContent();
    }
  } Guard{*this};
  TGIFReader(Stream, this).ReadFile(*this);
  Guard.Done = true;
  Changed(this);
  SetModified(false);
}

}  // namespace henkan
