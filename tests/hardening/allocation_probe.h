// Watches the heap for blocks no raster can need: a file whose declared
// size cannot be held must be refused before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace henkan::test {

// One raster holds at most 0x7FFFFFFF bytes; no single request of the
// program is larger.
inline constexpr size_t kLargeBlock = size_t{1} << 31;

// Requests for kLargeBlock bytes or more since the program started. Under
// AddressSanitizer such a request aborts the test instead (the allocator
// is limited to that size), so the count stays 0 there.
uint64_t LargeAllocationRequests();

}  // namespace henkan::test
