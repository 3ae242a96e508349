// Small services of the operating system: the rounding multiply-divide, a
// monotonic millisecond tick count and the screen's colour depth.
#pragma once

#include <cstdint>

#include <henkan/platform/internal_export.h>

namespace henkan {

// Number × Numerator / Denominator rounded to the nearest integer, halves
// away from zero; -1 when Denominator is 0 or the result overflows.
HENKAN_PLATFORM_INTERNAL int32_t MulDiv(int32_t Number, int32_t Numerator, int32_t Denominator);

// Milliseconds on a monotonic clock; wraps like a 32-bit tick count.
HENKAN_PLATFORM_INTERNAL uint32_t GetTickCount();

// The display's bits per pixel times its planes. This system draws on
// true-colour displays only, so the palette-display paths stay unused.
HENKAN_PLATFORM_INTERNAL int ScreenBitsPerPixel();

}  // namespace henkan
