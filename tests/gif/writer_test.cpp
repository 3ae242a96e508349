// The file layout: signature, screen descriptor, tables, frames, trailer,
// checked against the worked example and against giflib.
#include <gtest/gtest.h>

#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "gif_test_support.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

// Reads two hex digits and skips one separator, so each byte takes three characters. Where an
// expected string is split over several literals, each part but the last must end in a space, or
// the digits after the join are read out of step. The trailing space at the very end is optional.
std::vector<uint8_t> Hex(const std::string& Text) {
  std::vector<uint8_t> Out;
  for (size_t I = 0; I + 1 < Text.size(); I += 3) Out.push_back(static_cast<uint8_t>(std::stoi(Text.substr(I, 2), nullptr, 16)));
  return Out;
}

// The 3 x 2 image of white, red and blue with a transparent index 0.
void BuildWorkedExample(TGIFImage& Image) {
  // TColor keeps red in its low byte, so 0x0000FF is red and is written to the table as FF 00 00.
  for (TColor C : {0xFFFFFF, 0x0000FF, 0xFF0000}) Image.GlobalColorMap()->Add(C);
  Image.GlobalColorMap()->SetOptimized(true);
  TGIFFrame* Frame = test::AddFrame(Image, 3, 2, {0, 1, 2, 2, 1, 0});
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  GCE->SetTransparent(true);
}

TEST(GIFWriter, WorkedExampleByteForByte) {
  TGIFImage Image;
  BuildWorkedExample(Image);
  // Packed byte 99 is 80 (global table) | 10 (colour resolution) | 08 (sorted, from SetOptimized)
  // | 01 (4 entries), so the three colours are padded with a black one. The pixel data 44 24 01
  // 05, read from the low bit up, holds the codes 4 (clear), 0, 1, 2 in 3 bits each, then 2, 1, 0,
  // 5 (end) in 4 bits, because the code table has outgrown 3 bits by then.
  EXPECT_EQ(test::SaveBytes(Image),
            Hex("47 49 46 38 39 61 03 00 02 00 99 00 00 FF FF FF FF 00 00 00 00 FF 00 00 00 21 F9 04 01 00 00 00 00 "
                "2C 00 00 00 00 03 00 02 00 00 02 04 44 24 01 05 00 3B "));
}

TEST(GIFWriter, SavingTwiceGivesTheSameBytesAndReportsPerFrame) {
  TGIFImage Image;
  BuildWorkedExample(Image);
  test::AddFrame(Image, 1, 1, {2});
  std::vector<std::pair<TProgressStage, int>> Reports;
  Image.SetOnProgress([&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const TRect&, const std::string& Msg) {
    EXPECT_EQ(Msg, msg::kProgressSaving);
    Reports.emplace_back(Stage, Percent);
  });
  const std::vector<uint8_t> First = test::SaveBytes(Image);
  // With two frames each one is worth 50 percent. This comparison has to come before the second
  // save, whose reports the handler also appends to the same vector.
  EXPECT_EQ(Reports, (std::vector<std::pair<TProgressStage, int>>{{TProgressStage::psStarting, 0},
                                                                   {TProgressStage::psRunning, 50},
                                                                   {TProgressStage::psRunning, 100},
                                                                   {TProgressStage::psEnding, 100}}));
  EXPECT_FALSE(Image.Modified());
  EXPECT_EQ(test::SaveBytes(Image), First);
}

TEST(GIFWriter, ImageWithoutFramesWritesNothing) {
  TGIFImage Image;
  // Starts at -1 so that a missing psEnding report can be told from one that arrives with 0
  // percent.
  int EndPercent = -1;
  Image.SetOnProgress([&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const TRect&, const std::string&) {
    if (Stage == TProgressStage::psEnding) EndPercent = Percent;
  });
  TMemoryStream Stream;
  EXPECT_EQ(test::FailureOf([&] { Image.SaveToStream(Stream); }), test::Failure("GIFException", msg::kEmptyImage));
  EXPECT_EQ(Stream.Size(), 0);
  EXPECT_EQ(EndPercent, 0);
}

TEST(GIFWriter, EmptyFrameWritesItsExtensionsOnly) {
  TGIFImage Image;
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  // The frame has no pixels, so no 2C descriptor follows the extension. The screen stays 0 x 0,
  // and 77 has its top bit clear because there is no global table.
  EXPECT_EQ(test::SaveBytes(Image), Hex("47 49 46 38 39 61 00 00 00 00 77 00 00 21 F9 04 00 00 00 00 00 3B "));
}

// Words of the screen and image descriptors whose two bytes differ.
TEST(GIFWriter, DescriptorWordsGoLowByteFirst) {
  TGIFImage Image;
  Image.GlobalColorMap()->Add(0xFFFFFF);
  Image.GlobalColorMap()->Add(0x000000);
  TGIFFrame* Frame = test::AddFrame(Image, 1, 1, {1});
  Frame->SetLeft(0x0102);
  Frame->SetTop(0x0304);
  Image.Header()->SetWidth(0x0506);
  Image.Header()->SetHeight(0x0708);
  const std::vector<uint8_t> Bytes = test::SaveBytes(Image);
  // 13 bytes of header, 6 for the two table entries and 10 for the image descriptor make 29. The
  // check must stop the test, since the ranges below would otherwise run past the end.
  ASSERT_GE(Bytes.size(), 29u);
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 6, Bytes.begin() + 10), Hex("06 05 08 07 "));
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 19, Bytes.begin() + 29), Hex("2C 02 01 04 03 01 00 01 00 00 "));
}

TEST(GIFWriter, LocalTableFollowsTheDescriptor) {
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, 2, 1, {0, 2}, {0x0000FF, 0x00FF00, 0xFF0000});
  Frame->SetInterlaced(true);
  const std::vector<uint8_t> Bytes = test::SaveBytes(Image);
  // Without any extension in the image the older signature is expected; the tests above that add a
  // graphic control extension expect GIF89a.
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 6), "GIF87a");
  EXPECT_EQ(Bytes[10], 0x77);
  // Descriptor at 13: packed byte 0x80 | interlace | size 1 (4 entries).
  EXPECT_EQ(Bytes[13], 0x2C);
  EXPECT_EQ(Bytes[22], 0x80 | 0x40 | 0x01);
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 23, Bytes.begin() + 35),
            Hex("FF 00 00 00 FF 00 00 00 FF 00 00 00 "));
  const readback::TGifStructure Gif = readback::ReadGifStructure(Bytes);
  ASSERT_TRUE(Gif.Problem.empty()) << Gif.Problem;
  EXPECT_TRUE(Gif.GlobalColours.empty());
  EXPECT_EQ(Gif.Frames[0].LocalColours.size(), 4u);
  EXPECT_EQ(Gif.Frames[0].Indices, (std::vector<uint8_t>{0, 2}));
}

// Pixels from a fixed-seed generator: noise over the colours, or runs.
std::vector<uint8_t> Pattern(int Width, int Height, int Colors, bool Noisy) {
  std::vector<uint8_t> Pixels(static_cast<size_t>(Width) * Height);
  uint32_t State = 12345u + static_cast<uint32_t>(Width * 31 + Height);
  for (size_t I = 0; I < Pixels.size(); ++I) {
    State = State * 1103515245u + 12345u;
    // The noise takes the upper half of State because the low bits of such a generator repeat
    // after very few steps. The other branch gives runs of 7 equal pixels that shift by one colour
    // on each row, which suits the compressor.
    Pixels[I] = static_cast<uint8_t>(Noisy ? (State >> 16) % Colors : (I / 7 + I / static_cast<size_t>(Width)) % Colors);
  }
  return Pixels;
}

struct TRoundTrip {
  int Width, Height, Colors;
  bool Interlaced, Noisy, Global;
};

class GiflibRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(GiflibRoundTrip, DecodesToTheSameIndicesAndTable) {
  const TRoundTrip& P = GetParam();
  TGIFImage Image;
  std::vector<TColor> Colors;
  // The multiplier is odd, so its multiples stay distinct in 24 bits and a misplaced table entry
  // shows up. The largest product, 255 times 0x3F1D27, still fits an int.
  for (int I = 0; I < P.Colors; ++I) Colors.push_back(static_cast<TColor>((I * 0x3F1D27) & 0xFFFFFF));
  const std::vector<uint8_t> Pixels = Pattern(P.Width, P.Height, P.Colors, P.Noisy);
  if (P.Global) {
    for (TColor C : Colors) Image.GlobalColorMap()->Add(C);
    test::AddFrame(Image, P.Width, P.Height, Pixels)->SetInterlaced(P.Interlaced);
  } else {
    test::AddFrame(Image, P.Width, P.Height, Pixels, Colors)->SetInterlaced(P.Interlaced);
  }
  const std::vector<uint8_t> Bytes = test::SaveBytes(Image);
  const readback::TGifStructure Gif = readback::ReadGifStructure(Bytes);
  ASSERT_TRUE(Gif.Problem.empty()) << Gif.Problem;
  ASSERT_EQ(Gif.Frames.size(), 1u);
  const readback::TGifFrame& Frame = Gif.Frames[0];
  EXPECT_EQ(Frame.Width, P.Width);
  EXPECT_EQ(Frame.Height, P.Height);
  EXPECT_EQ(Frame.Interlace, P.Interlaced);
  // Pixels are in plain top-to-bottom order, so for interlaced cases this also checks that the
  // rows were stored in the right passes.
  EXPECT_EQ(Frame.Indices, Pixels);
  const std::vector<readback::TRgb>& Table = P.Global ? Gif.GlobalColours : Frame.LocalColours;
  // The table is filled up to a power of two: 5 colours give 8 entries. Only the first P.Colors
  // entries are compared below, not the padding.
  ASSERT_EQ(Table.size(), size_t{1} << ColorBitsFor(P.Colors));
  for (int I = 0; I < P.Colors; ++I) EXPECT_EQ(Table[I], test::RgbOf(TGIFColorMap::Color2RGB(Colors[I]))) << I;
  // The minimum code size byte follows the descriptor and table.
  const size_t TableBytes = 3 * Table.size();
  // Only one of the two tables is present, so its size is counted once, before or after the
  // 10-byte descriptor. For 5 colours that is 13 + 24 + 10 = 47 either way.
  const size_t CodeSizeAt = 13 + (P.Global ? TableBytes : 0) + 10 + (P.Global ? 0 : TableBytes);
  // GIF does not allow a minimum code size below 2, so one- and two-colour images use 2 as well.
  EXPECT_EQ(Bytes[CodeSizeAt], std::max(2, ColorBitsFor(P.Colors)));
  EXPECT_EQ(Bytes.back(), 0x3B);
  EXPECT_EQ(Bytes[Bytes.size() - 2], 0x00);
}

// The small interlaced cases are too short to have rows in all four passes. The large noisy ones
// have enough pixels to fill the 4096-entry code table, and 5 and 200 colours cover tables that
// need padding.
INSTANTIATE_TEST_SUITE_P(
    Frames, GiflibRoundTrip,
    ::testing::Values(TRoundTrip{1, 1, 1, false, true, false}, TRoundTrip{1, 1, 2, true, true, true},
                      TRoundTrip{5, 3, 3, true, true, false}, TRoundTrip{7, 2, 4, true, false, false},
                      TRoundTrip{3, 4, 5, true, true, true}, TRoundTrip{17, 9, 8, false, true, false},
                      TRoundTrip{33, 17, 16, true, true, false}, TRoundTrip{64, 64, 32, false, false, true},
                      TRoundTrip{100, 37, 64, true, true, false}, TRoundTrip{200, 3, 128, false, true, true},
                      TRoundTrip{255, 255, 256, false, true, false}, TRoundTrip{301, 299, 256, true, true, true},
                      TRoundTrip{400, 300, 2, false, true, false}, TRoundTrip{256, 256, 200, false, false, false}),
    [](const ::testing::TestParamInfo<TRoundTrip>& Info) {
      // Test names must be unique within the suite, so every field goes into the name, as in
      // 5x3_3Colours_Interlaced_Noisy_Local. Two cases with equal fields would clash.
      const TRoundTrip& P = Info.param;
      return std::to_string(P.Width) + "x" + std::to_string(P.Height) + "_" + std::to_string(P.Colors) + "Colours" +
             (P.Interlaced ? "_Interlaced" : "") + (P.Noisy ? "_Noisy" : "") + (P.Global ? "_Global" : "_Local");
    });

TEST(GIFWriter, PixelBeyondTheLocalTableStopsWithTheBytesSoFar) {
  TGIFImage Image;
  // The bad index is the last of the 30 x 20 pixels, so the error comes only after encoding is
  // under way and the headers are already in the stream.
  std::vector<uint8_t> Pixels(600, 1);
  Pixels[599] = 3;  // the table has 3 colours, written as 4
  test::AddFrame(Image, 30, 20, Pixels, {1, 2, 3});
  TMemoryStream Stream;
  EXPECT_EQ(test::FailureOf([&] { Image.SaveToStream(Stream); }), test::Failure("GIFException", msg::kColorNotInTable));
  // Header 13, descriptor 10, table 12, code size 1, then one sub-block
  // and nothing after it: no terminator, no trailer.
  const uint8_t* Bytes = Stream.Memory();
  ASSERT_GT(Stream.Size(), 36);
  EXPECT_EQ(Bytes[35], 2);
  const int SubBlock = Bytes[36];
  EXPECT_GT(SubBlock, 0);
  // Byte 36 is the sub-block's length, so its data starts at 37 and the stream must end exactly
  // where that data does.
  EXPECT_EQ(Stream.Size(), 37 + SubBlock);
}

TEST(GIFWriter, GlobalTableAcceptsAnyIndexBelowItsPowerOfTwo) {
  TGIFImage Image;
  for (TColor C : {1, 2, 3}) Image.GlobalColorMap()->Add(C);
  // Index 3 has no colour of its own but falls on the padding entry, as the table is written with
  // 4. A local table refuses the same index, as the test above shows.
  test::AddFrame(Image, 2, 1, {3, 0});
  const readback::TGifStructure Gif = readback::ReadGifStructure(test::SaveBytes(Image));
  ASSERT_TRUE(Gif.Problem.empty()) << Gif.Problem;
  EXPECT_EQ(Gif.Frames[0].Indices, (std::vector<uint8_t>{3, 0}));
}

TEST(GIFWriter, RefusedBytesRaiseAtEveryCutOff) {
  TGIFImage Image;
  for (int I = 0; I < 256; ++I) Image.GlobalColorMap()->Add(I);
  // Noise over 256 colours barely compresses, so the data spans several sub-blocks and the
  // cut-offs below also fall on their length bytes.
  test::AddFrame(Image, 40, 30, Pattern(40, 30, 256, true));
  TGIFExtension::Create<TGIFCommentExtension>(Image.Images()->FrameAt(0))->SetText({"note"});
  // The length from an unlimited save serves as the bound, which relies on repeated saves giving
  // the same bytes.
  const int64_t Full = static_cast<int64_t>(test::SaveBytes(Image).size());
  for (int64_t Limit = 0; Limit < Full; ++Limit) {
    test::TLimitedStream Stream(Limit);
    EXPECT_THROW(Image.SaveToStream(Stream), EWriteError) << "limit " << Limit;
  }
  // A stream that takes exactly the full length must succeed, which shows that the writer attempts
  // no byte beyond the trailer.
  test::TLimitedStream Enough(Full);
  EXPECT_NO_THROW(Image.SaveToStream(Enough));
}

}  // namespace
}  // namespace henkan
