// Row conversions run over whole pictures, with the twins they are made
// of. The plain twin does the whole row; each wide one does the first
// pixels it can and answers how many.
#pragma once

#include <cstdint>

#include <henkan/platform/internal_export.h>
#include <henkan/platform/wide_paths.h>

namespace henkan {

// Width 32-bit pixels to 24-bit ones: blue, green and red kept, the fourth
// byte dropped. D may be S or lie below it (a narrowing in place): every
// step reads its source bytes before it stores over them.
HENKAN_PLATFORM_INTERNAL void DropFourthBytes(const uint8_t* S, uint8_t* D, int32_t Width);

void DropFourthBytesPlain(const uint8_t* S, uint8_t* D, int32_t Width);
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
// Only where HasSSSE3().
int32_t DropFourthBytesShuffled(const uint8_t* S, uint8_t* D, int32_t Width);
#endif

}  // namespace henkan
