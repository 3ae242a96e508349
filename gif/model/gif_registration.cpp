// The GIF module's start-up.
#include <henkan/gif/gif_image.h>
#include "gif_messages.h"

namespace henkan {

void RegisterGIFFormat() {
  // Whether gdAuto dithers is settled now, from the screen at start-up.
  static_cast<void>(GIFAutoDither());
  RegisterFileFormat({"GIF", msg::kGIFImageFile, "TGIFImage", [] { return std::make_unique<TGIFImage>(); }});
  RegisterClipboardFormat({CF_GIF, "TGIFImage", [] { return std::make_unique<TGIFImage>(); }});
}

}  // namespace henkan
