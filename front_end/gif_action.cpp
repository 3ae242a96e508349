// The GIF button's encoder step: the bitmap reduced to at most 256 colours,
// one global table sorted by use, the bottom-left pixel's colour
// transparent.
#include "encode_actions.h"

#include <new>

#include <henkan/front_end/actions.h>
#include <henkan/gif/gif_image.h>
#include <henkan/platform/exceptions.h>

namespace henkan {

std::unique_ptr<TGraphic> PrepareGif(TBitmap& Bitmap, const TProgressEvent& OnProgress) try {
  auto Gif = std::make_unique<TGIFImage>();
  Gif->SetOnProgress(OnProgress);
  Gif->Assign(&Bitmap);
  Gif->OptimizeColorMap();
  MarkBottomLeftTransparent(*Gif);
  return Gif;
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

void MarkBottomLeftTransparent(TGIFImage& Gif) {
  // The colour read from the image's rendering (built by the first
  // request, cached for the second).
  const int32_t Height = Gif.Bitmap()->Height();
  const TColor Bottom = Gif.Bitmap()->Canvas()->Pixels(0, Height - 1);
  auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(Gif.Images()->FrameAt(0));
  Control->SetTransparent(true);
  Control->SetTransparentColor(Bottom);
}

void SaveAsGif(TBitmap& Bitmap, const std::string& OutputPath) { PrepareGif(Bitmap)->SaveToFile(OutputPath); }

}  // namespace henkan
