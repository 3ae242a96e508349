// Drawing a GIF image, and its animation: the renderer, the clock a viewer
// drives, and the holds and stops that changes of the model put on them.
#include <algorithm>
#include <limits>

#include <henkan/gif/gif_image.h>

namespace henkan {

std::unique_ptr<TCustomGIFRenderer> TGIFImage::CreateRenderer() { return std::make_unique<TCustomGIFRenderer>(this); }

TCustomGIFRenderer* TGIFImage::Renderer() {
  if (!FRenderer) FRenderer = CreateRenderer();
  return FRenderer.get();
}

void TGIFImage::Changed(TObject* Sender) {
  // The canvas was composited from the model as it was.
  if (FRenderer) FRenderer->Reset();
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

}  // namespace henkan
