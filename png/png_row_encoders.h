// The row encoders: one row of the pixel memory (Windows order: blue,
// green, red; packed indexes; the alpha plane beside it) into PNG sample
// order, for every colour type and bit depth that has a memory form.
#pragma once

#include <cstdint>

namespace henkan {

// Which pixels of the row to take: Count pixels from column First, every
// Step columns (the whole row for non-interlaced images, one Adam7 pass's
// columns otherwise).
struct TRowSelection {
  uint32_t First = 0;
  uint32_t Step = 1;
  uint32_t Count = 0;
};

struct TRowEncodeContext {
  const uint8_t* InverseGamma;  // 256 entries
  unsigned BitDepth;            // of packed rows: 1, 4 or 8
  TRowSelection Pixels;
};

// Source: the stored row; Dest: the encoded row; Alpha: the row of the
// alpha plane (colour types 4 and 6 only).
using TRowEncoder = void (*)(const uint8_t* Source, uint8_t* Dest, const uint8_t* Alpha, const TRowEncodeContext& C);

// The encoder for a colour type and bit depth; none for the pairs without
// a memory form.
TRowEncoder RowEncoderFor(unsigned ColorType, unsigned BitDepth);

}  // namespace henkan
