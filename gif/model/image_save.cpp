// Saving a whole image: header, frames, trailer, with progress reports.
#include <henkan/gif/gif_image.h>

#include <new>

#include "gif_messages.h"
#include <henkan/platform/exceptions.h>
#include <henkan/platform/system.h>
#include <henkan/raster/progress_scope.h>

namespace henkan {

void TGIFImageList::SaveToStream(TStream& Stream) {
  const int Frames = Count();
  for (int I = 0; I < Frames; ++I) {
    FrameAt(I)->SaveToStream(Stream);
    // With 3 frames the reports are 33, 67 and 100 percent. An empty list never enters the loop,
    // so the divisor is not 0.
    FImage->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(I + 1, 100, Frames)), false,
                     TRect{}, msg::kProgressSaving);
  }
}

void TGIFImage::SaveToStream(TStream& Stream) try {
  TProgressScope Scope(*this, this, msg::kProgressSaving, [] { return true; });
  FHeader->SaveToStream(Stream);
  FImages->SaveToStream(Stream);
  TGIFTrailer(this).SaveToStream(Stream);
  // Reached only once header, frames and trailer are all written: an exception from any of them
  // leaves the modified flag as it was.
  SetModified(false);
  Scope.Done();
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

}  // namespace henkan
