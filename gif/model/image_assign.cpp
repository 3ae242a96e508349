// Assigning a GIF image from another image, a bitmap or another graphic.
#include <henkan/gif/gif_image.h>

#include <new>

#include "gif_messages.h"
#include <henkan/platform/exceptions.h>
#include <henkan/platform/system.h>
#include <henkan/raster/progress_scope.h>

namespace henkan {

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

}  // namespace henkan
