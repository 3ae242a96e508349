/*
 * Builds frames with given pixels inside an image and turns the image into its saved bytes, for
 * tests to examine.
 */
#include "gif_test_support.h"

#include <cstring>

namespace henkan::test {

std::vector<uint8_t> SaveBytes(TGIFImage& Image) {
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

TGIFFrame* AddFrame(TGIFImage& Image, int Width, int Height, const std::vector<uint8_t>& Pixels,
                    const std::vector<TColor>& Colors) {
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  Frame->SetWidth(Width);
  Frame->SetHeight(Height);
  for (TColor Color : Colors) Frame->ColorMap()->Add(Color);
  // RowAt needs the size set above; Pixels must hold at least Width * Height bytes.
  for (int Y = 0; Y < Height; ++Y)
    std::memcpy(Frame->RowAt(Y), Pixels.data() + static_cast<size_t>(Y) * Width, static_cast<size_t>(Width));
  return Frame;
}

}  // namespace henkan::test
