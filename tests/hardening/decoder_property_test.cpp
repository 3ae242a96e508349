// Random pictures in every pixel format the BMP reader accepts, converted
// by every encoder and read back by the independent decoders: libjpeg,
// giflib and libpng must decode every output without an error or a
// warning, and GIF and PNG must decode to exactly what the encoder held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include <henkan/gif/gif_color_map.h>
#include <henkan/gif/gif_extensions.h>
#include <henkan/gif/gif_image.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>
#include <henkan/readback/readback.h>
#include "tests/support/bmp_builder.h"

namespace henkan::test {
namespace {

struct TLayout {
  const char* Name;
  uint16_t BitCount;
  uint32_t Compression;
  std::vector<uint32_t> Masks;
};

const std::vector<TLayout> kLayouts = {
    {"1bit", 1, BI_RGB, {}},
    {"4bit", 4, BI_RGB, {}},
    {"8bit", 8, BI_RGB, {}},
    {"16bit555", 16, BI_RGB, {}},
    {"16bit565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"24bit", 24, BI_RGB, {}},
    {"32bit", 32, BI_RGB, {}},
    {"32bitMasks", 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}},
};

struct TCase {
  uint32_t Seed;
  const TLayout* Layout;
  int32_t Width;
  int32_t Height;  // negative: top-down
  bool Preset;     // loaded as the window's 32-bit action loads
};

// A picture of random pixels over a few smooth areas: the colours of the
// table, the alpha anywhere from 0 to 255 with opaque and clear runs.
std::vector<uint8_t> RandomBmp(const TCase& C) {
  std::mt19937 Random(C.Seed);
  TBmpLayout S;
  S.Width = C.Width;
  S.Height = C.Height;
  S.BitCount = C.Layout->BitCount;
  S.Compression = C.Layout->Compression;
  S.Masks = C.Layout->Masks;
  if (S.BitCount <= 8) {
    const unsigned Entries = 1u << S.BitCount;
    for (unsigned I = 0; I < Entries; ++I)
      S.Colors.push_back({static_cast<uint8_t>(Random()), static_cast<uint8_t>(Random()),
                          static_cast<uint8_t>(Random()), 0});
  }
  const int32_t Rows = C.Height < 0 ? -C.Height : C.Height;
  const size_t Stride = BmpStride(C.Width, S.BitCount);
  S.Pixels.assign(Stride * static_cast<size_t>(Rows), 0);
  const bool Smooth = Random() % 2 == 0;
  for (int32_t Y = 0; Y < Rows; ++Y) {
    uint8_t* Row = S.Pixels.data() + Stride * static_cast<size_t>(Y);
    for (size_t I = 0; I < (static_cast<size_t>(C.Width) * S.BitCount + 7) / 8; ++I)
      Row[I] = Smooth && S.BitCount >= 16 ? static_cast<uint8_t>(I * 3 + Y * 5 + (Random() % 8)) : static_cast<uint8_t>(Random());
    if (S.BitCount == 32 && S.Compression == BI_RGB) {
      for (int32_t X = 0; X < C.Width; ++X) {
        const unsigned Kind = (static_cast<unsigned>(X) / 7 + static_cast<unsigned>(Y) / 5) % 3;
        Row[4 * X + 3] = Kind == 0 ? 0 : Kind == 1 ? 255 : static_cast<uint8_t>(Random());
      }
    }
  }
  return BuildBmp(S);
}

// The case as a short test name: layout, size, orientation, preset, seed.
std::string NameOf(const TCase& C) {
  std::string Name = std::string(C.Layout->Name) + "_" + std::to_string(C.Width) + "x" +
                     std::to_string(std::abs(C.Height)) + (C.Height < 0 ? "TopDown" : "") + (C.Preset ? "_Preset" : "") +
                     "_Seed" + std::to_string(C.Seed);
  for (char& Ch : Name)
    if (!std::isalnum(static_cast<unsigned char>(Ch))) Ch = '_';
  return Name;
}

std::vector<TCase> Cases() {
  std::vector<TCase> Out;
  uint32_t Seed = 1;
  // Every layout at 1 x 1 and as one row and one column.
  for (const TLayout& L : kLayouts)
    for (const auto& [W, H] : {std::pair{1, 1}, std::pair{37, 1}, std::pair{1, -23}})
      Out.push_back({Seed++, &L, W, H, L.BitCount == 32});
  // Random sizes up to a few hundred, both orientations, both presets.
  std::mt19937 Random(20261221);
  for (int I = 0; I < 48; ++I) {
    // Six pictures a layout, the first of them up to 300 x 300.
    const TLayout& L = kLayouts[static_cast<size_t>(I) / 6 % kLayouts.size()];
    const bool Large = I % 6 == 0;
    const int32_t W = static_cast<int32_t>(1 + Random() % (Large ? 300 : 64));
    const int32_t H = static_cast<int32_t>(1 + Random() % (Large ? 300 : 64));
    Out.push_back({Seed++, &L, W, Random() % 3 == 0 ? -H : H, Random() % 2 == 0});
  }
  return Out;
}

std::vector<uint8_t> Bytes(TMemoryStream& S) { return {S.Memory(), S.Memory() + S.Size()}; }

using readback::TFormat;

void ExpectClean(const readback::TFacts& D, int32_t Width, int32_t Height) {
  EXPECT_EQ(D.Problem, "");
  EXPECT_TRUE(D.Warnings.empty()) << D.Warnings.front();
  EXPECT_EQ(D.Width, Width);
  EXPECT_EQ(D.Height, Height);
}

class RandomPicture : public testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    if (GetParam().Preset) {
      Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
      Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
    }
    LoadBmp(Bitmap, RandomBmp(GetParam()));
    ASSERT_EQ(Bitmap.Width(), GetParam().Width);
  }
  TBitmap Bitmap;
};

TEST_P(RandomPicture, LibjpegDecodesTheJpeg) {
  TJPEGImage Jpeg;
  Jpeg.Assign(&Bitmap);
  Jpeg.SetCompressionQuality(75);
  TMemoryStream Out;
  Jpeg.SaveToStream(Out);
  ExpectClean(readback::Decode(TFormat::Jpeg, Bytes(Out)), Bitmap.Width(), Bitmap.Height());
}

TEST_P(RandomPicture, GiflibDecodesTheIndicesColoursAndTransparencyTheGifHeld) {
  TGIFImage Gif;
  Gif.Assign(&Bitmap);
  Gif.OptimizeColorMap();
  const int32_t H = Gif.Bitmap()->Height();
  const TColor Bottom = Gif.Bitmap()->Canvas()->Pixels(0, H - 1);
  TGIFFrame* Frame = Gif.Images()->FrameAt(0);
  auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  Control->SetTransparent(true);
  Control->SetTransparentColor(Bottom);
  TMemoryStream Out;
  Gif.SaveToStream(Out);

  const std::vector<uint8_t> File = Bytes(Out);
  const readback::TPicture D = readback::Decode(TFormat::Gif, File);
  ExpectClean(D, Bitmap.Width(), Bitmap.Height());
  const readback::TGifStructure Blocks = readback::ReadGifStructure(File);
  ASSERT_EQ(Blocks.Frames.size(), 1u);
  ASSERT_FALSE(Frame->Interlaced());
  const std::vector<uint8_t>& Indices = Blocks.Frames[0].Indices;
  ASSERT_EQ(Indices.size(), static_cast<size_t>(Frame->DataSize()));
  EXPECT_TRUE(std::equal(Indices.begin(), Indices.end(), Frame->Data())) << "pixel indices differ";
  const TGIFColorMap* Map = Frame->ActiveColorMap();
  ASSERT_GE(D.Palette.size(), static_cast<size_t>(Map->Count()));
  for (int32_t I = 0; I < Map->Count(); ++I) {
    const TGIFColor& C = Map->Data()[I];
    EXPECT_EQ(D.Palette[size_t(I)], (readback::TRgb{C.Red, C.Green, C.Blue})) << "colour " << I;
  }
  EXPECT_EQ(D.TransparentIndex, Control->TransparentColorIndex());
  // The transparent entry holds the bottom-left pixel's colour.
  ASSERT_TRUE(D.TransparentColour.has_value());
  EXPECT_EQ(RGB(D.TransparentColour->R, D.TransparentColour->G, D.TransparentColour->B), Bottom & 0xFFFFFF);
}

TEST_P(RandomPicture, LibpngDecodesThePixelsAndTransparentColourThePngHeld) {
  TPngImage Png;
  Png.Assign(&Bitmap);
  Png.SetCompressionLevel(7);
  const TColor Bottom = Png.Canvas()->Pixels(0, Png.Height() - 1);
  Png.SetTransparent(true);
  Png.SetTransparentColor(Bottom);
  TMemoryStream Out;
  Png.SaveToStream(Out);

  const readback::TPicture D = readback::Decode(TFormat::Png, Bytes(Out));
  ExpectClean(D, Bitmap.Width(), Bitmap.Height());
  ASSERT_EQ(D.Rgba.size(), static_cast<size_t>(Bitmap.Width()) * Bitmap.Height() * 4);
  int Wrong = 0;
  for (int32_t Y = 0; Y < Bitmap.Height() && Wrong < 5; ++Y) {
    for (int32_t X = 0; X < Bitmap.Width() && Wrong < 5; ++X) {
      const uint8_t* P = D.Pixel(X, Y);
      const TColor Decoded = RGB(P[0], P[1], P[2]);
      // What the PNG image held, and what the bitmap it was made from shows.
      if (Decoded != Png.Canvas()->Pixels(X, Y) || Decoded != Bitmap.Canvas()->Pixels(X, Y)) {
        ADD_FAILURE() << "pixel " << X << ", " << Y << ": decoded " << std::hex << Decoded << ", the PNG held "
                      << Png.Canvas()->Pixels(X, Y) << ", the bitmap " << Bitmap.Canvas()->Pixels(X, Y);
        ++Wrong;
      }
    }
  }
  ASSERT_TRUE(D.TransparentColour.has_value());
  EXPECT_EQ(RGB(D.TransparentColour->R, D.TransparentColour->G, D.TransparentColour->B), Bottom);
}

INSTANTIATE_TEST_SUITE_P(Pictures, RandomPicture, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TCase>& Info) { return NameOf(Info.param); });

}  // namespace
}  // namespace henkan::test
