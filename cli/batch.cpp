/*
 * Counts processors by the affinity mask, else by those online.
 */
#include "batch.h"

#include <sched.h>
#include <unistd.h>

#if defined(__GLIBC__)
#endif

namespace henkan {

unsigned UsableProcessors() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (::sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int Count = CPU_COUNT(&Set);
    if (Count > 0) return static_cast<unsigned>(Count);
  }
  // Reached, for one, when the kernel's mask is larger than cpu_set_t; sysconf may return -1,
  // hence the 1.
  const long Online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<unsigned>(Online) : 1;
}

}  // namespace henkan
