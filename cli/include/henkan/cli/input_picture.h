// One input of henkan-convert, opened by its content rather than its name:
// the format its first bytes show, the image loaded by that format's class
// (from the picture registry), and each of its images decoded to a bitmap
// as the conversions read it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <henkan/platform/exceptions.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

// An input refused by henkan-convert itself (its own message, printed as
// it stands), rather than by a reader of the library.
HENKAN_EXCEPTION(EInputRefused, Exception);

// The largest picture read unless asked otherwise, in pixels: henkan-convert's
// --max-pixels default, and the window's budget for the files it opens.
inline constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;

// --frame all draws every image on the whole screen: the images times the
// screen's pixels may be at most this many times the pixel budget, so that
// a small file of many images cannot cost without bound.
inline constexpr uint64_t kAllFramesBudgetFactor = 16;

struct TInputOptions {
  // The window's 32-bit preset (pf32bit, afDefined): colours with alpha are
  // premultiplied. Without it they stay straight, with afIgnored.
  bool Preset32 = true;
  // The pixel budget, for every reader (the alpha preset is Preset32's).
  TReadOptions Read;
};

class TInputPicture {
 public:
  // Tells the format of the stream (at its start, opened and checked by
  // the caller) from its first bytes and loads it from that stream.
  // Raises EInputRefused for an empty file or one of no known format, and
  // the readers' exceptions for a file they refuse.
  TInputPicture(TStream& Stream, const TInputOptions& Options);
  // A picture that Load reads into Graphic (an image of the class for
  // Format), set up first as a file of that format is: the window's
  // clipboard data.
  using TGraphicLoad = std::function<void(TGraphic& Graphic)>;
  TInputPicture(std::unique_ptr<TGraphic> Graphic, const char* Format, const TInputOptions& Options,
                const TGraphicLoad& Load);
  ~TInputPicture();
  TInputPicture(const TInputPicture&) = delete;
  TInputPicture& operator=(const TInputPicture&) = delete;

  // "bmp", "png", "jpeg" or "gif".
  const char* Format() const { return FFormat; }
  // The image as its class loaded it.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // The images the file holds: 1 for all but GIF.
  int32_t FrameCount() const;
  // The refusal of --frame all under the pixel budget MaxPixels (0: none):
  // a message when drawing every image, each on the whole screen, would
  // cost more than kAllFramesBudgetFactor × MaxPixels pixels; else "".
  std::string AllFramesRefusal(uint64_t MaxPixels) const;
  // Image Index (0 <= Index < FrameCount) as a bitmap: a BMP as its reader
  // loaded it, any other picture 24-bit when opaque and 32-bit with alpha,
  // premultiplied under the preset. A GIF image is the logical screen once
  // it is drawn.
  std::unique_ptr<TBitmap> Frame(int32_t Index);
  // The same for the last image a caller asks for: a GIF's screen is then
  // the renderer's canvas itself instead of a copy of it.
  std::unique_ptr<TBitmap> LastFrame(int32_t Index);
  // What the readers reported about damage they read past, one line each;
  // complete once the frames wanted are decoded.
  std::vector<std::string> TakeWarnings();
  // Whether the last frame's colours were converted to sRGB through the
  // picture's profile (ConvertToSRGB).
  bool ProfileApplied() const { return FProfileApplied; }

 private:
  void Load(const TGraphicLoad& Read);
  std::unique_ptr<TBitmap> FrameOf(int32_t Index, bool Last);

  TInputOptions FOptions;
  const char* FFormat = nullptr;
  // The loaded picture, whatever its class: its images are the graphic's
  // (a GIF's composited in turn, so that --frame all costs one pass).
  std::unique_ptr<TGraphic> FGraphic;
  std::vector<std::string> FWarnings;
  bool FProfileApplied = false;
};

}  // namespace henkan
