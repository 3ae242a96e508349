// Shared pieces of the raster implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include <henkan/platform/dib.h>
#include <henkan/platform/wide_paths.h>

namespace henkan {

// The global lock under which shared raster references move.
std::mutex& BitmapImageLock();

// V x A / 255 rounded to the nearest integer, as the platform's rounding
// multiply-divide gives it (with 255 odd there are no halves to round),
// without a division: with T = V x A + 128, (T + T / 256) / 256. The one
// premultiplying formula of the raster: the wide twins compute it in lanes.
inline uint8_t PremultiplyChannel(uint32_t V, uint32_t A) {
  const uint32_t T = V * A + 128;
  return static_cast<uint8_t>((T + (T >> 8)) >> 8);
}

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
