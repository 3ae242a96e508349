// Shared pieces of the raster implementation.
#pragma once

#include <mutex>

#include "platform/dib.h"

namespace henkan {

// The global lock under which shared raster references move.
std::mutex& BitmapImageLock();
// Takes Raster out of every canvas that has it selected.
void DeselectRaster(const TRaster* Raster);

}  // namespace henkan
