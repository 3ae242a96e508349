// Shared pieces of the raster implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/dib.h"
#include "platform/wide_paths.h"

namespace henkan {

// The global lock under which shared raster references move.
std::mutex& BitmapImageLock();
// Premultiplies Count 32-bit pixels (blue, green, red, alpha) in place.
void PremultiplyBlock(uint8_t* Pixels, size_t Count);
// The same from one block into another (they may be the same).
void PremultiplyCopy(const uint8_t* From, uint8_t* To, size_t Count);

// The twins PremultiplyCopy is made of. The plain one does all Count
// pixels; each wide one does the first pixels it can and answers how many.
void PremultiplyPlain(const uint8_t* From, uint8_t* To, size_t Count);
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
size_t PremultiplySSE2(const uint8_t* From, uint8_t* To, size_t Count);
// Only where HasAVX2().
size_t PremultiplyAVX2(const uint8_t* From, uint8_t* To, size_t Count);
#endif
// Takes Raster out of every canvas that has it selected.
void DeselectRaster(const TRaster* Raster);

}  // namespace henkan
