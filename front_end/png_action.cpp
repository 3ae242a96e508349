// The PNG button's encoder step: the bitmap as 8-bit RGB (or palette
// indexes), level 7, the bottom-left pixel's colour transparent.
#include "encode_actions.h"

#include <new>

#include <henkan/platform/exceptions.h>
#include <henkan/png/png_image.h>

namespace henkan {

std::unique_ptr<TGraphic> PreparePng(TBitmap& Bitmap, const TProgressEvent& OnProgress) try {
  auto Png = std::make_unique<TPngImage>();
  Png->SetOnProgress(OnProgress);
  Png->Assign(&Bitmap);
  Png->SetCompressionLevel(7);
  // The bottom-left pixel, read back from the image's own memory.
  const TColor Bottom = Png->Canvas()->Pixels(0, Png->Height() - 1);
  Png->SetTransparent(true);
  Png->SetTransparentColor(Bottom);
  return Png;
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

void SaveAsPng(TBitmap& Bitmap, const std::string& OutputPath) { PreparePng(Bitmap)->SaveToFile(OutputPath); }

}  // namespace henkan
