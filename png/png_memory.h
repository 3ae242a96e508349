// Allocation of the writer's byte buffers: failures become EPNGOutMemory,
// and sizes are multiplied only after an overflow check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <algorithm>
#include <new>

#include <henkan/png/png_exceptions.h>
#include "png_messages.h"

namespace henkan {

// The largest single block the writer asks for, as the platform's sections.
inline constexpr uint64_t kMaxPngBlock = 0x7FFFFFFF;

[[noreturn]] inline void RaiseOutOfMemory() { throw EPNGOutMemory(msg::kPngOutMemory); }

// A × B, raising EPNGOutMemory when the product exceeds kMaxPngBlock.
inline size_t CheckedProduct(uint64_t A, uint64_t B) {
  if (A != 0 && B > kMaxPngBlock / A) RaiseOutOfMemory();
  return static_cast<size_t>(A * B);
}

inline std::unique_ptr<uint8_t[]> AllocateZeroed(size_t Bytes) {
  try {
    return std::make_unique<uint8_t[]>(Bytes);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

// Memory the caller overwrites whole before anyone reads it.
inline std::unique_ptr<uint8_t[]> AllocateUninitialized(size_t Bytes) {
  try {
    return std::make_unique_for_overwrite<uint8_t[]>(Bytes);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

inline std::unique_ptr<uint8_t[]> AllocateFilled(size_t Bytes, uint8_t Value) {
  try {
    std::unique_ptr<uint8_t[]> Block = std::make_unique_for_overwrite<uint8_t[]>(Bytes);
    std::fill_n(Block.get(), Bytes, Value);
    return Block;
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

}  // namespace henkan
