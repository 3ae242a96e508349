// GIF test helpers: images built frame by frame, their saved bytes and
// warnings. The bytes are read back through the read-back library (giflib).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <henkan/gif/gif_color_map.h>
#include <henkan/gif/gif_image.h>
#include <henkan/readback/readback.h>

namespace henkan::test {

// A table entry as the read-back library gives it.
inline readback::TRgb RgbOf(const TGIFColor& C) { return {C.Red, C.Green, C.Blue}; }

// The bytes an image saves into a memory stream.
std::vector<uint8_t> SaveBytes(TGIFImage& Image);

// A frame of the image with the given size and pixel indices (top row
// first) and, when Colors is not empty, a local table.
TGIFFrame* AddFrame(TGIFImage& Image, int Width, int Height, const std::vector<uint8_t>& Pixels,
                    const std::vector<TColor>& Colors = {});

// Collects the image's warnings.
struct TWarnings {
  std::vector<std::string> Messages;
  void Attach(TGIFImage& Image) {
    Image.SetOnWarning([this](TObject*, TGIFSeverity, const std::string& Msg) { Messages.push_back(Msg); });
  }
};

}  // namespace henkan::test
