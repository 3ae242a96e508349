// Watches the heap for blocks no raster can need: a file whose declared
// size cannot be held must be refused before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace henkan::test {

// One raster holds at most 0x7FFFFFFF bytes (at most 2 GiB); no single
// request of the program is larger.
inline constexpr size_t kLargeBlock = (size_t{1} << 31) + 1;

// Requests of the heap or of mapped memory for kLargeBlock bytes or more
// since the program started. Under AddressSanitizer a heap request that
// large aborts the test instead (the allocator is limited to 2 GiB), and
// mapped memory is not watched, so the count stays 0 there.
uint64_t LargeAllocationRequests();
// Whether the count above is kept (not under AddressSanitizer).
bool LargeAllocationsCounted();

// The largest single request of the heap or of mapped memory since the
// last reset (kept whenever the count above is): a step that must not copy
// a whole picture shows it by never asking for a block that large.
void ResetLargestAllocation();
size_t LargestAllocation();

// Makes the Nth request of the heap (or of mapped memory) from now fail,
// once: malloc returns null, so operator new throws std::bad_alloc. 0
// disarms. Not under AddressSanitizer, which owns the heap.
void FailAllocationAfter(uint64_t N);
// Whether the failure armed last has happened.
bool AllocationFailed();
// Requests seen since the last FailAllocationAfter (armed or not).
uint64_t AllocationsSinceArmed();

}  // namespace henkan::test
