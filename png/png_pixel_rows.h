// Moving 8-bit pixels between the file's order (red, green, blue, alpha)
// and the pixel memory's (blue, green, red in the section, alpha in its own
// plane), and from the memory to 32-bit bitmap rows: every RGB or RGBA
// picture read passes through them twice. The plain loop of each is the
// definition and does the whole row; each wide twin (SSSE3 byte shuffles)
// does the first pixels it can and answers how many; both give the same
// bytes (tests/png/pixel_rows_test.cpp holds them to it).
#pragma once

#include <cstddef>
#include <cstdint>

#include <henkan/platform/wide_paths.h>

namespace henkan {

// Count red, green, blue pixels to blue, green, red.
void RgbToBgr(const uint8_t* From, uint8_t* To, size_t Count);
// Count red, green, blue, alpha pixels to blue, green, red and their alpha
// bytes.
void RgbaToBgrAlpha(const uint8_t* From, uint8_t* Bgr, uint8_t* Alpha, size_t Count);
// Count blue, green, red pixels and their alpha bytes to blue, green, red,
// alpha.
void BgrAlphaToBgra(const uint8_t* Bgr, const uint8_t* Alpha, uint8_t* To, size_t Count);
// Count red, green, blue, alpha pixels to blue, green, red, alpha (a
// picture read straight into a 32-bit bitmap).
void RgbaToBgra(const uint8_t* From, uint8_t* To, size_t Count);

void RgbToBgrPlain(const uint8_t* From, uint8_t* To, size_t Count);
void RgbaToBgrAlphaPlain(const uint8_t* From, uint8_t* Bgr, uint8_t* Alpha, size_t Count);
void BgrAlphaToBgraPlain(const uint8_t* Bgr, const uint8_t* Alpha, uint8_t* To, size_t Count);
void RgbaToBgraPlain(const uint8_t* From, uint8_t* To, size_t Count);
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
// Only where HasSSSE3(). None reads or writes a byte beyond its Count
// pixels.
size_t RgbToBgrSSSE3(const uint8_t* From, uint8_t* To, size_t Count);
size_t RgbaToBgrAlphaSSSE3(const uint8_t* From, uint8_t* Bgr, uint8_t* Alpha, size_t Count);
size_t BgrAlphaToBgraSSSE3(const uint8_t* Bgr, const uint8_t* Alpha, uint8_t* To, size_t Count);
size_t RgbaToBgraSSSE3(const uint8_t* From, uint8_t* To, size_t Count);
#endif

}  // namespace henkan
