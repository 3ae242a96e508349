// The JPEG button's encoder step: the bitmap goes to a JPEG image at
// quality 75, which compresses it while it saves.
#include "encode_actions.h"

#include <new>

#include <henkan/jpeg/jpeg.h>
#include <henkan/platform/exceptions.h>

namespace henkan {

std::unique_ptr<TGraphic> PrepareJpeg(TBitmap& Bitmap, const TProgressEvent& OnProgress) try {
  auto Jpeg = std::make_unique<TJPEGImage>();
  Jpeg->SetOnProgress(OnProgress);
  Jpeg->Assign(&Bitmap);
  Jpeg->SetCompressionQuality(75);
  return Jpeg;
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

void SaveAsJpeg(TBitmap& Bitmap, const std::string& OutputPath) { PrepareJpeg(Bitmap)->SaveToFile(OutputPath); }

}  // namespace henkan
