/*
 * Tells whether the running processor has SSSE3 or AVX2, asking once per feature and keeping the
 * answer.
 */
#include <henkan/platform/wide_paths.h>

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
namespace henkan {

bool HasSSSE3() {
  static const bool Supported = __builtin_cpu_supports("ssse3");
  return Supported;
}

bool HasAVX2() {
  static const bool Supported = __builtin_cpu_supports("avx2");
  return Supported;
}

}  // namespace henkan
#endif
