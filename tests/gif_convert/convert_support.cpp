/*
 * Test bitmaps are written as BMP bytes in memory and read back through LoadBmp, or loaded from a
 * file, so a fixture comes into being by a load. On the other side a decoded GIF is looked up
 * pixel by pixel, from index to colour, and that lookup feeds the squared-error sum behind the
 * decibel figure. The progress log collects its reports through a handler that points back at it.
 */
#include "convert_support.h"

#include <cmath>

#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan::test {

std::unique_ptr<TBitmap> TrueColorBitmap(int32_t Width, int32_t Height, const std::function<uint32_t(int, int)>& Pixel,
                                         uint16_t BitCount) {
  auto Bitmap = std::make_unique<TBitmap>();
  LoadBmp(*Bitmap, BuildBmp(TrueColorLayout(Width, Height, BitCount, Pixel)));
  return Bitmap;
}

std::unique_ptr<TBitmap> IndexedBitmap(int32_t Width, int32_t Height, uint16_t BitCount,
                                       const std::vector<TRGBQuad>& Colors, const std::vector<uint8_t>& Rows) {
  TBmpLayout Layout;
  Layout.Width = Width;
  Layout.Height = -Height;  // rows stored top row first, as given
  Layout.BitCount = BitCount;
  Layout.ColorsUsed = static_cast<uint32_t>(Colors.size());
  Layout.Colors = Colors;
  // Packed counts the bytes of a row that hold pixels: 10 pixels at 1 bit take (10 + 7) / 8 = 2.
  // Rows must hold Packed * Height bytes.
  const size_t Packed = (static_cast<size_t>(Width) * BitCount + 7) / 8;
  const size_t Stride = BmpStride(Width, BitCount);
  Layout.Pixels.assign(Stride * static_cast<size_t>(Height), 0);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (size_t I = 0; I < Packed; ++I) Layout.Pixels[Stride * Y + I] = Rows[Packed * Y + I];
  auto Bitmap = std::make_unique<TBitmap>();
  LoadBmp(*Bitmap, BuildBmp(Layout));
  return Bitmap;
}

std::unique_ptr<TBitmap> LoadTestBitmap(const std::string& Name) {
  auto Bitmap = std::make_unique<TBitmap>();
  if (Name.find("32bit") != std::string::npos) {
    Bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    Bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
  }
  Bitmap->LoadFromFile(BinDir() + "/" + Name);
  return Bitmap;
}

uint32_t DecodedColor(const readback::TGifStructure& Gif, int X, int Y) {
  const readback::TGifFrame& Frame = Gif.Frames.at(0);
  // An empty local table means the frame uses the global colours.
  const auto& Table = Frame.LocalColours.empty() ? Gif.GlobalColours : Frame.LocalColours;
  const readback::TRgb C = Table.at(Frame.Indices.at(static_cast<size_t>(Y) * Frame.Width + X));
  return (uint32_t{C.R} << 16) | (C.G << 8) | C.B;
}

double Psnr(const readback::TGifStructure& Gif, TBitmap& Source) {
  // Converting a copy leaves Source in its own format.
  TBitmap Copy;
  Copy.Assign(&Source);
  Copy.SetPixelFormat(TPixelFormat::pf24bit);
  double Sum = 0;
  const int W = Copy.Width(), H = Copy.Height();
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const uint32_t A = DecodedColor(Gif, X, Y), B = PixelAt(Copy, X, Y);
      for (int Shift = 0; Shift < 24; Shift += 8) {
        const double D = double((A >> Shift) & 0xFF) - double((B >> Shift) & 0xFF);
        Sum += D * D;
      }
    }
  const double Mse = Sum / (3.0 * W * H);
  // Equal pictures would divide by zero, so they answer 99; an error of 1 in each channel gives
  // about 48.13 dB.
  return Mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / Mse);
}

// The handler captures this, so the log must outlive the reports and must not move.
void TProgressLog::Attach(TGraphic& Graphic) {
  Graphic.SetOnProgress([this](TObject* Sender, TProgressStage Stage, uint8_t Percent, bool Redraw, const TRect&,
                               const std::string& Msg) { Reports.push_back({Sender, Stage, Percent, Redraw, Msg}); });
}

}  // namespace henkan::test
