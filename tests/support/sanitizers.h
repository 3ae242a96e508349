// HENKAN_ASAN is defined when AddressSanitizer instruments this build (GCC
// says so with a macro, clang through __has_feature): tests that count the
// process's own mappings or allocations must know that the sanitizer's
// allocator stands in between.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HENKAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HENKAN_ASAN 1
#endif
#endif
