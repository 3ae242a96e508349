// The whole GIF conversion as the window's button runs it, read back with
// giflib: the file's block structure, the optimised global table, the
// transparent colour, the fidelity of the reduction; every reduction and
// dither mode on a real picture; henkan-convert end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include <henkan/front_end/actions.h>
#include "front_end/encode_actions.h"
#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "gif/reduction/reduction_messages.h"
#include "tests/gif/gif_test_support.h"
#include "convert_support.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kApplication = 0xFF;

std::vector<uint8_t> ConvertWithAction(const std::string& Name, test::TTempDir& Dir) {
  auto Bitmap = test::LoadTestBitmap(Name);
  const std::string Out = Dir.File("Changed_" + Name + ".gif");
  SaveAsGif(*Bitmap, Out);
  return test::ReadFileBytes(Out);
}

// The actions share one signature, taking the bitmap as the window holds
// it; the GIF action's reduction reads it without converting it.
static_assert(!std::is_invocable_v<decltype(&PrepareGif), const TBitmap&, const TProgressEvent&>);
static_assert(std::is_invocable_v<decltype(&PrepareGif), TBitmap&, const TProgressEvent&>);

TEST(GifAction, LeavesA32BitBitmapAsItWas) {
  auto Bitmap = test::LoadTestBitmap("502_32bit.bmp");
  ASSERT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf32bit);
  PrepareGif(*Bitmap);
  EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf32bit);
}

class ConversionFile : public testing::TestWithParam<const char*> {};

TEST_P(ConversionFile, HasTheStructureTheWindowsActionPromises) {
  test::TTempDir Dir;
  const std::vector<uint8_t> Bytes = ConvertWithAction(GetParam(), Dir);
  ASSERT_GE(Bytes.size(), 13u);
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(Bytes[Bytes.size() - 2], 0x00);
  EXPECT_EQ(Bytes.back(), 0x3B);

  const readback::TGifStructure Gif = readback::ReadGifStructure(Bytes);
  ASSERT_TRUE(Gif.Problem.empty()) << Gif.Problem;
  EXPECT_EQ(Gif.ScreenWidth, 128);
  EXPECT_EQ(Gif.ScreenHeight, 128);
  ASSERT_EQ(Gif.Frames.size(), 1u);
  const readback::TGifFrame& Frame = Gif.Frames[0];
  EXPECT_TRUE(Frame.LocalColours.empty());
  ASSERT_FALSE(Gif.GlobalColours.empty());
  EXPECT_LE(Gif.GlobalColours.size(), 256u);

  // The table is sorted by use: the flag is set and no colour is used by
  // more pixels than the one before it.
  EXPECT_TRUE(Gif.GlobalSorted);
  std::vector<int> Uses(Gif.GlobalColours.size());
  for (uint8_t P : Frame.Indices) {
    ASSERT_LT(P, Uses.size());
    ++Uses[P];
  }
  for (size_t I = 1; I < Uses.size(); ++I) EXPECT_LE(Uses[I], Uses[I - 1]) << "index " << I;
  // Every colour is used and stands in the table once.
  const int Used = static_cast<int>(std::count_if(Uses.begin(), Uses.end(), [](int U) { return U > 0; }));
  std::vector<readback::TRgb> Distinct(Gif.GlobalColours.begin(), Gif.GlobalColours.begin() + Used);
  std::sort(Distinct.begin(), Distinct.end(), [](readback::TRgb A, readback::TRgb B) {
    return std::tie(A.R, A.G, A.B) < std::tie(B.R, B.G, B.B);
  });
  EXPECT_EQ(std::adjacent_find(Distinct.begin(), Distinct.end()), Distinct.end());

  // One graphic control extension, marking the bottom-left pixel's colour
  // at its lowest index; no looping block.
  int Controls = 0;
  for (const readback::TGifExtension& E : Frame.Extensions) {
    EXPECT_NE(E.Function, kApplication);
    if (E.Function != kGraphicControl) continue;
    ++Controls;
    ASSERT_EQ(E.Bytes.size(), 4u);
    EXPECT_EQ(E.Bytes[0], 0x01);
    const uint8_t Bottom = Frame.Indices[static_cast<size_t>(Frame.Height - 1) * Frame.Width];
    const readback::TRgb Wanted = Gif.GlobalColours[Bottom];
    const auto Lowest = std::find(Gif.GlobalColours.begin(), Gif.GlobalColours.end(), Wanted) - Gif.GlobalColours.begin();
    EXPECT_EQ(E.Bytes[3], Lowest);
  }
  EXPECT_EQ(Controls, 1);
}

TEST_P(ConversionFile, IsAFaithfulReductionOfTheSource) {
  test::TTempDir Dir;
  const readback::TGifStructure Gif = readback::ReadGifStructure(ConvertWithAction(GetParam(), Dir));
  ASSERT_TRUE(Gif.Problem.empty()) << Gif.Problem;
  auto Source = test::LoadTestBitmap(GetParam());
  const double Db = test::Psnr(Gif, *Source);
  RecordProperty("psnr", std::to_string(Db));
  std::printf("%s: PSNR %.2f dB against the loaded picture\n", GetParam(), Db);
  // 256 octree colours with Floyd-Steinberg give about 35 dB on these
  // pictures; a broken lookup or ditherer falls far below.
  EXPECT_GT(Db, 32.0);
}

TEST_P(ConversionFile, IsTheSameBytesEveryTime) {
  test::TTempDir Dir;
  EXPECT_EQ(ConvertWithAction(GetParam(), Dir), ConvertWithAction(GetParam(), Dir));
}

TEST_P(ConversionFile, HenkanConvertWritesWhatTheActionWrites) {
  test::TTempDir Dir;
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({test::BinDir() + "/henkan-convert", "-f", "gif", "-o", Dir.Path(),
                              test::BinDir() + "/" + GetParam()},
                             &Out, &Err),
            0)
      << Err;
  std::string Name = GetParam();
  Name = "Changed_" + Name.substr(0, Name.rfind('.')) + ".gif";
  const std::vector<uint8_t> Written = test::ReadFileBytes(Dir.File(Name));
  EXPECT_TRUE(readback::ReadGifStructure(Written).Problem.empty());
  EXPECT_EQ(Written, ConvertWithAction(GetParam(), Dir));
}

INSTANTIATE_TEST_SUITE_P(TestBitmaps, ConversionFile, testing::Values("503_24bit.bmp", "502_32bit.bmp"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           return "Bitmap" + std::string(Info.param).substr(0, 3);
                         });

// ---------------------------------------------------------------------------

struct TModeCase {
  TColorReduction Reduction;
  double Floor;  // dB against the 24-bit picture, for every dither mode
};

// About 2 dB below the least any dither mode gives on the 24-bit test
// picture (gray modes lose the colour, so their figures are low).
const TModeCase kModes[] = {
    {TColorReduction::rmNone, 0.0},  // the photograph overflows the table
    {TColorReduction::rmWindows20, 12.5},   {TColorReduction::rmWindows256, 20.5},
    {TColorReduction::rmWindowsGray, 11.5}, {TColorReduction::rmMonochrome, 5.0},
    {TColorReduction::rmGrayScale, 11.5},   {TColorReduction::rmNetscape, 17.5},
    {TColorReduction::rmQuantize, 33.5},    {TColorReduction::rmQuantizeWindows, 33.0},
};

const TDitherMode kDithers[] = {TDitherMode::dmNearest,  TDitherMode::dmFloydSteinberg, TDitherMode::dmStucki,
                                TDitherMode::dmSierra,   TDitherMode::dmJaJuNI,         TDitherMode::dmSteveArche,
                                TDitherMode::dmBurkes};

TEST(ConversionModes, EveryReductionAndDitherModeGivesAValidFile) {
  auto Original = test::LoadTestBitmap("503_24bit.bmp");
  for (const TModeCase& Mode : kModes)
    for (TDitherMode Dither : kDithers) {
      SCOPED_TRACE(testing::Message() << "reduction " << static_cast<int>(Mode.Reduction) << " dither "
                                      << static_cast<int>(Dither));
      TBitmap Source;
      Source.Assign(Original.get());
      TGIFImage Image;
      Image.SetColorReduction(Mode.Reduction);
      Image.SetDitherMode(Dither);
      if (Mode.Reduction == TColorReduction::rmNone) {
        // The photograph has far more than 256 colours.
        EXPECT_EQ(test::FailureOf([&] { Image.Assign(&Source); }),
                  test::Failure("GIFException", msg::kColorTableOverflow));
        EXPECT_TRUE(Image.Empty());
        continue;
      }
      Image.Assign(&Source);
      Image.OptimizeColorMap();
      const readback::TGifStructure Gif = readback::ReadGifStructure(test::SaveBytes(Image));
      ASSERT_TRUE(Gif.Problem.empty()) << Gif.Problem;
      ASSERT_EQ(Gif.Frames.size(), 1u);
      ASSERT_EQ(Gif.Frames[0].Indices.size(), 128u * 128u);
      for (uint8_t P : Gif.Frames[0].Indices) ASSERT_LT(P, Gif.GlobalColours.size());
      const double Db = test::Psnr(Gif, *Original);
      EXPECT_GT(Db, Mode.Floor);
    }
}

TEST(ConversionModes, PaletteReductionUsesTheBitmapsOwnPaletteOrFails) {
  auto Source = test::LoadTestBitmap("503_24bit.bmp");
  {
    TGIFImage Image;
    Image.SetColorReduction(TColorReduction::rmPalette);
    EXPECT_EQ(test::FailureOf([&] { Image.Assign(Source.get()); }),
              test::Failure("GIFException", reduction_msg::kNoPalette));
    EXPECT_TRUE(Image.Empty());
    EXPECT_EQ(Image.Width(), 0);
  }
  // With a palette of its own the picture takes only its colours.
  const std::vector<TPaletteEntry> Entries = {{0, 0, 0, 0}, {255, 255, 255, 0}, {200, 40, 40, 0}, {40, 40, 200, 0}};
  Source->SetPalette(CreatePalette(Entries));
  ASSERT_TRUE(Source->Palette());
  TGIFImage Image;
  Image.SetColorReduction(TColorReduction::rmPalette);
  Image.Assign(Source.get());
  TGIFColorMap* Map = Image.Images()->FrameAt(0)->ColorMap();
  ASSERT_GE(Map->Count(), 4);
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(Map->Data()[I], (TGIFColor{Entries[I].peRed, Entries[I].peGreen, Entries[I].peBlue}));
  for (int64_t I = 0; I < Image.Images()->FrameAt(0)->DataSize(); ++I)
    ASSERT_LT(Image.Images()->FrameAt(0)->Data()[I], 4);
}

}  // namespace
}  // namespace henkan
