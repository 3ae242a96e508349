#include "allocation_probe.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "tests/support/sanitizers.h"

namespace {
std::atomic<uint64_t> Requests{0};
std::atomic<size_t> Largest{0};
std::atomic<uint64_t> Countdown{0};  // requests until the armed failure; 0: none armed
std::atomic<uint64_t> SinceArmed{0};
std::atomic<bool> Failed{false};

// Whether this request is the one to fail.
[[maybe_unused]] inline bool Refuse() {
  SinceArmed.fetch_add(1, std::memory_order_relaxed);
  uint64_t Left = Countdown.load(std::memory_order_relaxed);
  while (Left != 0 && !Countdown.compare_exchange_weak(Left, Left - 1, std::memory_order_relaxed)) {
  }
  if (Left != 1) return false;
  Failed.store(true, std::memory_order_relaxed);
  return true;
}

inline void Note(size_t Bytes) {
  if (Bytes >= henkan::test::kLargeBlock) Requests.fetch_add(1, std::memory_order_relaxed);
  size_t Seen = Largest.load(std::memory_order_relaxed);
  while (Bytes > Seen && !Largest.compare_exchange_weak(Seen, Bytes, std::memory_order_relaxed)) {
  }
}
}  // namespace

uint64_t henkan::test::LargeAllocationRequests() { return Requests.load(); }
void henkan::test::FailAllocationAfter(uint64_t N) {
  Failed.store(false);
  SinceArmed.store(0);
  Countdown.store(N);
}
bool henkan::test::AllocationFailed() { return Failed.load(); }
uint64_t henkan::test::AllocationsSinceArmed() { return SinceArmed.load(); }
void henkan::test::ResetLargestAllocation() { Largest.store(0); }
size_t henkan::test::LargestAllocation() { return Largest.load(); }

#ifdef HENKAN_ASAN
bool henkan::test::LargeAllocationsCounted() { return false; }
#else
bool henkan::test::LargeAllocationsCounted() { return true; }
#endif

#ifdef HENKAN_ASAN

// The sanitizer owns the heap: let it refuse, loudly, anything larger than
// one raster can be.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=2048"; }

#else

// Every allocation of the test program (operator new included) and every
// mapping it makes passes through these before reaching the C library.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t Bytes) noexcept {
  Note(Bytes);
  return Refuse() ? nullptr : __libc_malloc(Bytes);
}
void* calloc(size_t Count, size_t Bytes) noexcept {
  size_t Total;
  Note(__builtin_mul_overflow(Count, Bytes, &Total) ? SIZE_MAX : Total);
  return Refuse() ? nullptr : __libc_calloc(Count, Bytes);
}
void* realloc(void* Block, size_t Bytes) noexcept {
  Note(Bytes);
  return Refuse() ? nullptr : __libc_realloc(Block, Bytes);
}
void* aligned_alloc(size_t Alignment, size_t Bytes) noexcept {
  Note(Bytes);
  return Refuse() ? nullptr : __libc_memalign(Alignment, Bytes);
}
// Large rasters are mapped directly rather than taken from the heap.
void* mmap(void* Address, size_t Bytes, int Protection, int Flags, int Fd, off_t Offset) noexcept {
  Note(Bytes);
  if ((Flags & MAP_ANONYMOUS) != 0 && Refuse()) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return reinterpret_cast<void*>(::syscall(SYS_mmap, Address, Bytes, Protection, Flags, Fd, Offset));
}
}

#endif
