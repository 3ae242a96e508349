// An animated PNG (acTL, fcTL, fdAT) as browsers play it: its frames
// composited in turn on a canvas of the image's size, with each frame's
// dispose and blend operations. A PNG without a valid acTL before its image
// data has no animation and is shown as its one image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <henkan/png/png_image.h>

namespace henkan {

class TPngAnimation {
 public:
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

  // The animation of a loaded image; none for a plain PNG. Frames dropped
  // for a broken sequence number or frame control go to Warn. When the
  // image data is the first frame, its pixels are taken now, as stored.
  static std::unique_ptr<TPngAnimation> Of(const TPngImage& Image, std::vector<std::string>& Warnings);

  // A copy plays the same animation on its own canvas.
  TPngAnimation(const TPngAnimation&) = default;

  int32_t FrameCount() const { return static_cast<int32_t>(FFrames.size()); }
  const TFrame& Frame(int32_t Index) const { return FFrames[static_cast<size_t>(Index)]; }
  // The canvas once frame Index (0 <= Index < FrameCount) is drawn: 32-bit
  // straight blue, green, red, alpha. A frame whose data is damaged raises
  // its load's failure for it and every frame after it.
  std::unique_ptr<TRaster> RenderFrame(int32_t Index);

 private:
  TPngAnimation() = default;
  // Frame Index's pixels, straight blue, green, red, alpha, its size.
  std::vector<uint8_t> DecodeFrame(size_t Index) const;
  void Draw(size_t Index);
  void Dispose(size_t Index);

  uint32_t FWidth = 0, FHeight = 0;
  // What every frame's own PNG shares with the image: the header's bytes
  // as read (the file's bit depth), its PLTE and tRNS chunks as read.
  std::vector<uint8_t> FHeaderBytes;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> FSharedChunks;
  std::vector<TFrame> FFrames;
  // The image data's pixels when they are the first frame.
  std::vector<uint8_t> FImageDataPixels;
  // The canvas (straight colours) after frame FDrawn was drawn (-1: none
  // yet), and the region
  // under it before, kept when its dispose restores it.
  std::vector<uint8_t> FCanvas;
  std::vector<uint8_t> FSaved;
  int64_t FDrawn = -1;
};

}  // namespace henkan
