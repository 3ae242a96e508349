// Fixtures of the GIF conversion tests: small bitmaps built in memory, the
// colours a decoded GIF shows and their distance from a source picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <henkan/gif/gif_image.h>
#include <henkan/raster/Graphics.h>
#include "tests/gif/gif_test_support.h"

namespace henkan::test {

// A 24-bit (or 32-bit) bitmap whose pixel (X, Y), Y from the top, is
// Pixel(X, Y) as 0xAARRGGBB.
std::unique_ptr<TBitmap> TrueColorBitmap(int32_t Width, int32_t Height, const std::function<uint32_t(int, int)>& Pixel,
                                         uint16_t BitCount = 24);

// An indexed bitmap of 1, 4 or 8 bits with the given colour table; Rows
// holds each row's packed bytes (no padding), top row first.
std::unique_ptr<TBitmap> IndexedBitmap(int32_t Width, int32_t Height, uint16_t BitCount,
                                       const std::vector<TRGBQuad>& Colors, const std::vector<uint8_t>& Rows);

// The file's bitmap as the window loads it.
std::unique_ptr<TBitmap> LoadTestBitmap(const std::string& Name);

// The colour decoded frame 0 shows at (X, Y), 0xRRGGBB.
uint32_t DecodedColor(const readback::TGifStructure& Gif, int X, int Y);

// The peak signal-to-noise ratio of the decoded picture against the
// bitmap's colours (its 24-bit conversion), in dB.
double Psnr(const readback::TGifStructure& Gif, TBitmap& Source);

// The progress reports an image sends.
struct TProgressLog {
  struct TReport {
    TObject* Sender;
    TProgressStage Stage;
    int Percent;
    bool Redraw;
    std::string Msg;
  };
  std::vector<TReport> Reports;
  void Attach(TGraphic& Graphic);
};

}  // namespace henkan::test
