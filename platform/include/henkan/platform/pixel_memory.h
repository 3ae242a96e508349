// Where the pixel memory of every raster comes from. The library asks the
// system plainly (the C heap: calloc, malloc, realloc, free) and keeps
// nothing once a raster is freed; a program with a memory policy of its own
// (huge pages, an arena per thread, a pool) installs it here, as codec
// libraries leave memory to their caller.
#pragma once

#include <cstddef>

#include <henkan/platform/platform_export.h>

namespace henkan {

class HENKAN_PLATFORM_API TPixelAllocator {
 public:
  virtual ~TPixelAllocator();
  // Bytes (more than 0) of pixel memory, zeroed when Zeroed, else of any
  // content (the caller overwrites it whole); null when none can be had.
  virtual void* Allocate(size_t Bytes, bool Zeroed) = 0;
  // Gives back a block Allocate made, of the Bytes it was asked for.
  virtual void Free(void* Block, size_t Bytes) = 0;
  // The block of OldBytes narrowed to Bytes (fewer), contents kept; where
  // it now lies. The default keeps the block as it is.
  virtual void* Shrink(void* Block, size_t OldBytes, size_t Bytes);
};

// The allocator new rasters take their memory from (a raster gives it back
// to the one it came from).
HENKAN_PLATFORM_API TPixelAllocator& PixelAllocator();
// Installs Allocator for the rasters made from now on (null: the system's
// again); returns the one it replaces. The caller keeps ownership and keeps
// it alive while any raster made from it lives.
HENKAN_PLATFORM_API TPixelAllocator* SetPixelAllocator(TPixelAllocator* Allocator);

}  // namespace henkan
