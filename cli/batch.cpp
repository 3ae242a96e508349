#include "batch.h"

#include <sched.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace henkan {

unsigned UsableProcessors() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (::sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int Count = CPU_COUNT(&Set);
    if (Count > 0) return static_cast<unsigned>(Count);
  }
  const long Online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<unsigned>(Online) : 1;
}

void KeepFreedMemoryForTheNextFile() {
#if defined(__GLIBC__)
  // Blocks up to the largest size the heap of a thread can hold (32 MB)
  // come from the heap rather than mappings of their own; larger ones, as
  // the rasters of large pictures, are mapped and kept apart (dib.cpp).
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // A thread's heap grows 16 MB at a time rather than 128 KB: each growth
  // is a call that locks the whole address space, which the other workers'
  // calls then wait behind.
  ::mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace henkan
