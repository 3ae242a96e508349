// The window's three encoder steps, writing into any stream: the same
// objects and options as the actions (which write into a file), so that a
// test can hand them a stream that fails.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <henkan/raster/Graphics.h>

namespace henkan::test {

struct TEncoder {
  const char* Name;       // "jpeg", "gif", "png", as the actions name them
  const char* Extension;  // ".jpg", ".gif", ".png"
  void (*Save)(TBitmap& Bitmap, TStream& Stream);
};

// The encoders built into this test program, in the buttons' order.
const std::vector<TEncoder>& Encoders();

// Gtest parameter names, and what a failing case prints.
std::string EncoderName(const TEncoder& Encoder);
inline void PrintTo(const TEncoder& Encoder, std::ostream* Out) { *Out << Encoder.Name; }

}  // namespace henkan::test
