#include <henkan/gif/gif_image.h>

#include <algorithm>

#include "gif_messages.h"
#include <henkan/platform/system.h>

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

}  // namespace henkan
