// Decodes GIF bytes with giflib, the reference reader, for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif/gif_color_map.h"
#include "gif/gif_image.h"

namespace henkan::test {

struct TDecodedExtension {
  int Function = 0;
  std::vector<uint8_t> Bytes;  // every sub-block's bytes, joined
};

struct TDecodedFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlace = false;
  std::vector<TGIFColor> LocalColors;  // the table as decoded (padded size)
  std::vector<uint8_t> Pixels;         // top row first
  std::vector<TDecodedExtension> Extensions;
};

struct TDecodedGif {
  bool Ok = false;
  std::string Error;
  int Width = 0, Height = 0, BackgroundIndex = 0;
  std::vector<TGIFColor> GlobalColors;
  bool GlobalSorted = false;
  std::vector<TDecodedFrame> Frames;
};

TDecodedGif DecodeGif(const std::vector<uint8_t>& Bytes);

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
