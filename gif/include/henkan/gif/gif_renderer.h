// The images of a GIF composited onto its logical screen as a viewer shows
// them, and the clock of its animation.
//
// The canvas starts fully transparent. Before image N is drawn, the disposal
// of image N-1 is applied to N-1's rectangle (none and keep leave it,
// restore-to-background clears it to transparent, restore-to-previous puts
// back what was there before N-1); then image N is drawn at its position,
// clipped to the screen, its transparent index leaving the canvas as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <henkan/gif/gif_export.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

class TGIFImage;
class TGIFFrame;

// Where an animation stands at one moment of its play.
struct HENKAN_GIF_API TGIFAnimationPosition {
  int32_t Frame = 0;      // the image shown
  int64_t Play = 0;       // how many plays lie behind it
  int64_t Remaining = 0;  // play milliseconds until the next image (0 once finished)
  bool Finished = false;  // every play is over: the last image stays
  friend bool operator==(const TGIFAnimationPosition&, const TGIFAnimationPosition&) = default;
};

class HENKAN_GIF_API TCustomGIFRenderer {
 public:
  explicit TCustomGIFRenderer(TGIFImage* Image);  // not owned
  virtual ~TCustomGIFRenderer();
  TCustomGIFRenderer(const TCustomGIFRenderer&) = delete;
  TCustomGIFRenderer& operator=(const TCustomGIFRenderer&) = delete;

  // How many images RenderFrame draws: the frames that hold pixels, as
  // viewers and giflib count them, which may be fewer than the image's
  // frames (Images()->Count()): a frame the reader made only to keep the
  // blocks after the last image, or an image of no rows or columns, is not
  // counted. Index N below is the N-th of these, not the N-th frame.
  int32_t FrameCount() const;
  // The logical screen once image Index is drawn: a new pf32bit bitmap of
  // the screen's size, fourth byte straight (not premultiplied) alpha,
  // AlphaFormat afIgnored; fully transparent where nothing has drawn.
  // The canvas is kept: rendering Index again reuses it, a later image
  // composites on from it, and only going back to an earlier image replays
  // from image 0. Index out of range raises GIFException.
  std::unique_ptr<TBitmap> RenderFrame(int32_t Index);
  // The same picture, but the bitmap takes the canvas itself instead of a
  // copy of it: for a caller that asks for no image after this one (the
  // last it converts). The renderer then holds no canvas, and its next
  // rendering composites again from image 0.
  std::unique_ptr<TBitmap> TakeFrame(int32_t Index);
  // Milliseconds from the graphic control extension (0 when none).
  int32_t FrameDelay(int32_t Index) const;
  // The looping block's count (0 = forever); -1 when the file has none.
  int32_t LoopCount() const;

  // The image composited on the canvas now, -1 when none.
  int32_t CanvasFrame() const { return FCanvasFrame; }
  // Forgets the canvas, so that the next rendering starts from image 0:
  // for after the model has changed.
  void Reset();

  // The animation clock. Times are play milliseconds, those of the file at
  // 100 percent speed (the image's AnimationSpeed scales real time into
  // them).
  //
  // How long image Index stays, as browsers show it: delays of 0 and 1
  // hundredths (which would spin a CPU) last 100 ms.
  int32_t DisplayDelay(int32_t Index) const;
  // How many times the animation plays, 0 meaning without end: once under
  // glDisabled, forever under glContinously, and under glEnabled the
  // looping block's repetitions plus the first play (once without a block).
  int64_t PlayCount() const;
  // The image shown PlayTime milliseconds after the animation started; once
  // every play is over, the last image.
  TGIFAnimationPosition PositionAt(int64_t PlayTime) const;

 private:
  HENKAN_GIF_HIDDEN const TGIFFrame& FrameAt(int32_t Index) const;
  // The model's indices of the images that hold pixels, found once per
  // model (Reset forgets them).
  HENKAN_GIF_HIDDEN const std::vector<int32_t>& Pictures() const;
  // An empty transparent canvas of the screen's size.
  HENKAN_GIF_HIDDEN void StartCanvas();
  // Composites the next image onto the canvas.
  HENKAN_GIF_HIDDEN void Advance();
  HENKAN_GIF_HIDDEN void ApplyDisposal(const TGIFFrame& Frame);
  HENKAN_GIF_HIDDEN void DrawFrame(const TGIFFrame& Frame);
  HENKAN_GIF_HIDDEN void SaveRegion(const TRect& Area);
  HENKAN_GIF_HIDDEN void RestoreRegion();
  HENKAN_GIF_HIDDEN void ClearRegion(const TRect& Area);
  // The canvas composited up to image Index.
  HENKAN_GIF_HIDDEN void Composite(int32_t Index);
  HENKAN_GIF_HIDDEN std::unique_ptr<TBitmap> CanvasBitmap() const;
  uint32_t* CanvasRow(int32_t Y) { return reinterpret_cast<uint32_t*>(FCanvas->Row(Y)); }

  TGIFImage* FImage;
  // A pf32bit raster of the screen's size (none for a screen without
  // pixels): blue, green, red, alpha per pixel.
  std::unique_ptr<TRaster> FCanvas;
  int32_t FCanvasWidth = 0;
  int32_t FCanvasHeight = 0;
  int32_t FCanvasFrame = -1;
  // What a restore-to-previous image covered before it was drawn.
  std::vector<uint32_t> FSaved;
  TRect FSavedArea;
  mutable std::vector<int32_t> FPictures;
  mutable int32_t FPicturesOf = -1;  // the model's frame count they were found in; -1 not yet found
};

}  // namespace henkan
