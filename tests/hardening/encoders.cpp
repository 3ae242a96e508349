/*
 * Pairs each format's name and extension with a function that prepares the bitmap's image object
 * and saves it to the caller's stream.
 */
#include "encoders.h"

#include "front_end/encode_actions.h"

namespace henkan::test {

namespace {

void SaveJpeg(TBitmap& Bitmap, TStream& Stream) { PrepareJpeg(Bitmap)->SaveToStream(Stream); }
void SaveGif(TBitmap& Bitmap, TStream& Stream) { PrepareGif(Bitmap)->SaveToStream(Stream); }
void SavePng(TBitmap& Bitmap, TStream& Stream) { PreparePng(Bitmap)->SaveToStream(Stream); }

}  // namespace

const std::vector<TEncoder>& Encoders() {
  // Built once, on the first call, so references into it stay valid afterwards.
  static const std::vector<TEncoder> List = {
      {"jpeg", ".jpg", SaveJpeg},
      {"gif", ".gif", SaveGif},
      {"png", ".png", SavePng},
  };
  return List;
}

std::string EncoderName(const TEncoder& Encoder) { return Encoder.Name; }

}  // namespace henkan::test
