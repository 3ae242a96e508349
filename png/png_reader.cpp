#include "png/png_image.h"
#include "png/png_messages.h"

namespace henkan {

void TPngImage::LoadFromStream(TStream&) { RaiseError<EPNGInvalidFileHeader>(msg::kPngInvalidFileHeader); }

}  // namespace henkan
