#include <henkan/jpeg/jpeg.h>
#include "jpeg_messages.h"
#include <henkan/platform/system.h>

namespace henkan {

void RegisterJPEGFormat() {
  // A palette screen shows the decoded picture better in 8 bits.
  DefaultJPEGSettings.PixelFormat = ScreenBitsPerPixel() <= 8 ? TJPEGPixelFormat::jf8Bit : TJPEGPixelFormat::jf24Bit;
  for (const char* Extension : {"jpeg", "jpg"})
    RegisterFileFormat({Extension, msg::kJPEGImageFile, "TJPEGImage", [] { return std::make_unique<TJPEGImage>(); }});
  RegisterClipboardFormat({CF_JPEG, "TJPEGImage", [] { return std::make_unique<TJPEGImage>(); }});
}

}  // namespace henkan
