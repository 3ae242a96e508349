// The JPEG button's encoder step: the bitmap goes to a JPEG image at
// quality 75, which compresses it while it saves.
#include "front_end/encode_actions.h"
#include "jpeg/jpeg.h"

namespace henkan {

void SaveAsJpeg(const TBitmap& Bitmap, const std::string& OutputPath) {
  TJPEGImage Jpeg;
  Jpeg.Assign(&Bitmap);
  Jpeg.SetCompressionQuality(75);
  Jpeg.SaveToFile(OutputPath);
}

}  // namespace henkan
