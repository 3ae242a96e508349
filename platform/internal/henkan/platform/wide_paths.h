// A few hot loops have a wide twin (SIMD, or unrolled with its state in
// locals) beside their plain form; both give the same bytes. Building with
// HENKAN_WIDE_PATHS=0 (cmake -DHENKAN_WIDE_PATHS=OFF) leaves the wide twins
// out, so that the whole program and its tests run on the plain ones.
#pragma once

#ifndef HENKAN_WIDE_PATHS
#define HENKAN_WIDE_PATHS 1
#endif

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
#include <henkan/platform/internal_export.h>

namespace henkan {

// What the processor offers beyond SSE2 (which every x86-64 has), asked
// once: the wide twins built for it run only where it says so.
HENKAN_PLATFORM_INTERNAL bool HasSSSE3();
HENKAN_PLATFORM_INTERNAL bool HasAVX2();

}  // namespace henkan
#endif
