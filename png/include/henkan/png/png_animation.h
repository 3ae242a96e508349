// An animated PNG (acTL, fcTL, fdAT) as browsers play it: its frames
// composited in turn on a canvas of the image's size, with each frame's
// dispose and blend operations. A PNG without a valid acTL before its image
// data has no animation and is shown as its one image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <henkan/png/png_export.h>
#include <henkan/png/png_image.h>

namespace henkan {

class HENKAN_PNG_API TPngAnimation {
 public:
  // The animation of a loaded image; none for a plain PNG. When the image
  // data is the first frame, its pixels are taken as a bitmap now (so an
  // image read ForBitmap gives them here).
  static std::unique_ptr<TPngAnimation> Of(const TPngImage& Image);
  ~TPngAnimation();
  TPngAnimation(const TPngAnimation&) = delete;
  TPngAnimation& operator=(const TPngAnimation&) = delete;

  int32_t FrameCount() const { return static_cast<int32_t>(FFrames.size()); }
  // The canvas once frame Index (0 <= Index < FrameCount) is drawn, as a
  // 32-bit bitmap of straight blue, green, red, alpha (afIgnored).
  std::unique_ptr<TBitmap> RenderFrame(int32_t Index);
  // What the animation read past: frames dropped after a broken sequence
  // number or frame control, a frame's damaged data.
  const std::vector<std::string>& Warnings() const { return FWarnings; }

  enum class TDispose : uint8_t { doNone, doBackground, doPrevious };
  enum class TBlend : uint8_t { boSource, boOver };
  struct TFrame {
    uint32_t Width = 0, Height = 0, X = 0, Y = 0;
    TDispose Dispose = TDispose::doNone;
    TBlend Blend = TBlend::boSource;
    // The frame's zlib stream (its fdAT data joined); empty for the image
    // data's own frame.
    std::vector<uint8_t> Data;
    bool IsImageData = false;
  };
  const TFrame& Frame(int32_t Index) const { return FFrames[static_cast<size_t>(Index)]; }

 private:
  TPngAnimation() = default;
  // Frame Index's pixels, straight blue, green, red, alpha, Width x Height.
  std::vector<uint8_t> DecodeFrame(size_t Index);
  void Draw(size_t Index);

  const TPngImage* FImage = nullptr;
  uint32_t FWidth = 0, FHeight = 0;
  std::vector<TFrame> FFrames;
  // The image data's pixels when they are the first frame.
  std::vector<uint8_t> FImageDataPixels;
  // The canvas after frame FDrawn (-1: none yet) and before its dispose.
  std::vector<uint8_t> FCanvas;
  int64_t FDrawn = -1;
  std::vector<std::string> FWarnings;
};

}  // namespace henkan
