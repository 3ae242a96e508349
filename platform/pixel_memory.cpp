/*
 * Chooses the allocator for pixel memory: the one installed last, or the C heap while none is. The
 * choice is an atomic pointer, so it may be read and replaced from several threads.
 */
#include <henkan/platform/pixel_memory.h>

#include <atomic>
#include <cstdlib>

namespace henkan {

namespace {

// The system's heap, asked plainly.
class TSystemAllocator final : public TPixelAllocator {
 public:
  void* Allocate(size_t Bytes, bool Zeroed) override { return Zeroed ? std::calloc(Bytes, 1) : std::malloc(Bytes); }
  void Free(void* Block, size_t) override { std::free(Block); }
  void* Shrink(void* Block, size_t, size_t Bytes) override {
    void* Moved = std::realloc(Block, Bytes);
    // A failed realloc leaves the old block valid, so the caller keeps that.
    return Moved != nullptr ? Moved : Block;
  }
};

TSystemAllocator& SystemAllocator() {
  static TSystemAllocator Instance;
  return Instance;
}

std::atomic<TPixelAllocator*>& Installed() {
  static std::atomic<TPixelAllocator*> Instance{nullptr};
  return Instance;
}

}  // namespace

TPixelAllocator::~TPixelAllocator() = default;

void* TPixelAllocator::Shrink(void* Block, size_t, size_t) { return Block; }

TPixelAllocator& PixelAllocator() {
  TPixelAllocator* Own = Installed().load(std::memory_order_acquire);
  return Own != nullptr ? *Own : SystemAllocator();
}

// Returns the allocator replaced, null for the C heap, so that it can be put back.
TPixelAllocator* SetPixelAllocator(TPixelAllocator* Allocator) {
  return Installed().exchange(Allocator, std::memory_order_acq_rel);
}

}  // namespace henkan
