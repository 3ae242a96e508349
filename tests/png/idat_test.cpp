// IDAT encoding: row encoders, the five filters and the choice between
// them, Adam7, the cut into IDAT chunks; every file read back by libpng and
// checked by pngcheck.
#include <gtest/gtest.h>

#include <random>

#include "png/png_filters.h"
#include <henkan/png/png_image.h>
#include "png_test_support.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

// The filtered rows as the encoder handed them to deflate, each led by its filter type byte. A
// broken stream is reported as a failure, but the bytes are still returned for the caller's own
// comparison.
Bytes InflatedIdat(TPngImage& Image) {
  const auto Chunks = test::ParseChunks(test::SaveToBytes(Image));
  bool Ok = false;
  Bytes Data = test::Inflate(test::JoinIdat(Chunks), &Ok);
  EXPECT_TRUE(Ok);
  return Data;
}

TEST(PngIdat, SubFiltersTheWorkedExample) {
  auto Image = TPngImage::CreateBlank(2, 8, 2, 1);
  Image->SetPixelColor(0, 0, RGB(1, 2, 3));
  Image->SetPixelColor(1, 0, RGB(5, 7, 11));
  // Filter type 1, the first pixel unchanged, then the differences 5 - 1, 7 - 2 and 11 - 3. No
  // filters are set before this save, so it also pins the default choice.
  EXPECT_EQ(InflatedIdat(*Image), (Bytes{1, 1, 2, 3, 4, 5, 8}));
  Image->SetFilters({TFilter::pfNone});
  EXPECT_EQ(InflatedIdat(*Image), (Bytes{0, 1, 2, 3, 5, 7, 11}));
}

TEST(PngIdat, SixteenBitSamplesCarryTheStoredValueHigh) {
  auto Image = TPngImage::CreateBlank(2, 16, 1, 1);
  Image->SetFilters({TFilter::pfNone});
  uint8_t* P = Image->ImageRow(0);
  // The raster keeps one byte per sample even at depth 16, blue first. The file wants red first
  // and two bytes each, so every stored byte is followed by a zero low byte.
  P[0] = 3, P[1] = 2, P[2] = 1;
  EXPECT_EQ(InflatedIdat(*Image), (Bytes{0, 1, 0, 2, 0, 3, 0}));
}

struct TChoiceCase {
  std::vector<TFilter> Filters;
  Bytes Row;
  // Distance in bytes from a sample to the same one in the pixel on its left.
  uint32_t Offset;
  // The filter type byte the row should get, 0 for None to 4 for Paeth.
  uint8_t Expected;
};

TEST(PngRowFilters, ChooseTheMostRepetitiveOutput) {
  // The previous row is all zeros in each case, so Up repeats the row itself. In the fourth case
  // Sub gives 1 2 4 8 16, which repeats nothing either.
  const TChoiceCase Cases[] = {
      {{TFilter::pfSub, TFilter::pfUp}, {10, 20, 10, 20}, 1, 2},  // Sub 10 10 246 10 scores 1, Up scores 2
      {{TFilter::pfSub, TFilter::pfUp}, {10, 10, 10, 10}, 1, 1},  // equal scores keep the lower type
      {{TFilter::pfSub, TFilter::pfUp}, {10, 20}, 1, 0},          // too short to score
      {{TFilter::pfSub, TFilter::pfUp}, {1, 3, 7, 15, 31}, 1, 0},  // nothing repeats: None
      {{TFilter::pfPaeth}, {9, 8, 7}, 1, 4},                      // a single filter is taken as is
      {{}, {9, 9, 9}, 1, 0},
      {{TFilter::pfNone}, {9, 9, 9}, 1, 0},
      {{TFilter::pfNone, TFilter::pfAverage}, {4, 8, 4, 8, 4}, 1, 0},  // None repeats most
  };
  for (const TChoiceCase& C : Cases) {
    const uint32_t N = static_cast<uint32_t>(C.Row.size());
    // Six buffers of one row each: 0 is the previous row, 1 to 4 receive the output of the filter
    // with that type number, and 5 is the raw row to be filtered.
    std::vector<Bytes> Store(6, Bytes(N, 0));
    Store[5] = C.Row;
    TEncodeBuffers Buffers;
    for (int I = 0; I < 6; ++I) Buffers[I] = Store[I].data();
    TFilters Set;
    // The set is built one member at a time, with the filter's type number as its bit number.
    for (TFilter F : C.Filters) Set = TFilters::FromBits(Set.Bits() | (1u << static_cast<unsigned>(F)));
    EXPECT_EQ(ChooseRowFilter(Set, N, C.Offset, Buffers), C.Expected);
    EXPECT_EQ(Store[0], C.Row);  // the raw row becomes the previous row
  }
}

TEST(PngRowFilters, OutputsFollowTheDefinitions) {
  const Bytes Prev = {100, 200, 30, 40, 250, 6};
  const Bytes Row = {10, 20, 30, 200, 100, 7};
  std::vector<Bytes> Store(6, Bytes(6, 0));
  Store[0] = Prev;
  Store[5] = Row;
  TEncodeBuffers Buffers;
  for (int I = 0; I < 6; ++I) Buffers[I] = Store[I].data();
  // An offset of 2 stands for two-byte pixels. All four filters are asked for, so that each output
  // buffer gets filled.
  ChooseRowFilter(TFilters{TFilter::pfSub, TFilter::pfUp, TFilter::pfAverage, TFilter::pfPaeth}, 6, 2, Buffers);
  for (size_t I = 0; I < 6; ++I) {
    // Neighbours to the left of the first pixel count as zero. The previous row is taken from the
    // local copy, because the call replaces buffer 0.
    const uint8_t Left = I >= 2 ? Row[I - 2] : 0, Up = Prev[I], UpLeft = I >= 2 ? Prev[I - 2] : 0;
    EXPECT_EQ(Store[1][I], static_cast<uint8_t>(Row[I] - Left));
    EXPECT_EQ(Store[2][I], static_cast<uint8_t>(Row[I] - Up));
    // The sum must be formed in more than eight bits. At index 4, Left 30 and Up 250 average to
    // 140, and 100 - 140 wraps to 216; a byte sum would have started from 24.
    EXPECT_EQ(Store[3][I], static_cast<uint8_t>(Row[I] - (Left + Up) / 2));
    EXPECT_EQ(Store[4][I], static_cast<uint8_t>(Row[I] - PredictPaeth(Left, Up, UpLeft)));
  }
}

TEST(PngRowFilters, PaethPrefersLeftThenUp) {
  // The predictor takes whichever of left, up and upper left is nearest to A + B - C. For 100, 50,
  // 200 that is -50, at distances 150, 100 and 250, so up wins; the estimate must be signed. For
  // 30, 40, 35 it is 35, the upper left itself.
  const struct {
    uint8_t A, B, C, Expected;
  } Cases[] = {{10, 10, 10, 10}, {10, 20, 10, 20}, {20, 10, 10, 20}, {10, 20, 20, 10}, {0, 255, 255, 0},
               {100, 50, 200, 50}, {50, 100, 0, 100}, {30, 40, 35, 35}};
  for (const auto& C : Cases) EXPECT_EQ(PredictPaeth(C.A, C.B, C.C), C.Expected) << int{C.A} << " " << int{C.B} << " " << int{C.C};
}

// Level 0 stores the rows, so the compressed size follows the width.
std::vector<uint32_t> IdatSizesForWidth(int32_t Width, int32_t MaxIdat) {
  auto Image = TPngImage::CreateBlank(0, 8, Width, 1);
  Image->SetCompressionLevel(0);
  Image->SetFilters({TFilter::pfNone});
  // Caps the data of one IDAT chunk; the caller varies it to move the cuts while the stream stays
  // the same.
  Image->SetMaxIdatSize(MaxIdat);
  std::vector<uint32_t> Sizes;
  for (const auto& C : test::ParseChunks(test::SaveToBytes(*Image)))
    if (C.Type == "IDAT") Sizes.push_back(static_cast<uint32_t>(C.Data.size()));
  return Sizes;
}

TEST(PngIdat, ChunksCarryMaxIdatSizeBytesButTheLast) {
  // Find the widths whose stream is exactly 65535 and 65536 bytes long.
  int32_t Exact = 0;
  // The width is searched for, because the bytes added around stored data are zlib's affair. The
  // cap of 1 << 20 keeps the stream in a single chunk, so its size is the length of the stream.
  for (int32_t W = 65400; W < 65600 && Exact == 0; ++W)
    if (IdatSizesForWidth(W, 1 << 20) == std::vector<uint32_t>{65535}) Exact = W;
  ASSERT_NE(Exact, 0);
  // One more gray pixel must add exactly one byte, which the two cuts below depend on.
  ASSERT_EQ(IdatSizesForWidth(Exact + 1, 1 << 20), std::vector<uint32_t>{65536});
  // A stream that fills its chunk exactly must not be followed by an empty one.
  EXPECT_EQ(IdatSizesForWidth(Exact, 65535), (std::vector<uint32_t>{65535}));
  EXPECT_EQ(IdatSizesForWidth(Exact + 1, 65535), (std::vector<uint32_t>{65535, 1}));
  // The pixels alone would fill three chunks; the filter byte and the zlib framing push the stream
  // into a fourth.
  EXPECT_EQ(IdatSizesForWidth(3 * 65535, 65535).size(), 4u);
}

TEST(PngIdat, Adam7OfWidthOneSkipsTheEmptyPasses) {
  auto Image = TPngImage::CreateBlank(0, 8, 1, 8);
  Image->SetInterlaceMethod(TInterlaceMethod::imAdam7);
  Image->SetFilters({TFilter::pfNone});
  // Each value tells its row, so 14 in the expected bytes is row 4.
  for (int32_t Y = 0; Y < 8; ++Y) Image->ImageRow(Y)[0] = static_cast<uint8_t>(10 + Y);
  // Passes 0, 2, 4, 6 take rows 0; 4; 2, 6; 1, 3, 5, 7. Passes 1, 3, 5 have no column.
  EXPECT_EQ(InflatedIdat(*Image), (Bytes{0, 10, 0, 14, 0, 12, 0, 16, 0, 11, 0, 13, 0, 15, 0, 17}));
}

// ---------------------------------------------------------------------------
// Read back through libpng: every form, interlaced or not, every filter.

struct TFormCase {
  uint32_t ColorType, BitDepth;
};

// The sample a decoder must find at (X, Y), channel C, worked out from the
// stored memory.
uint32_t ExpectedSample(TPngImage& Image, uint32_t ColorType, uint32_t BitDepth, int32_t X, int32_t Y, int C) {
  const uint8_t* Row = Image.ImageRow(Y);
  const uint8_t* Alpha = Image.AlphaRow(Y);
  // Depth 16 is stored as one byte per sample and written as the high byte, so 0xAB must be read
  // back as 0xAB00.
  const uint32_t Wide = BitDepth == 16 ? 256 : 1;
  switch (ColorType) {
    case 0:
    case 3:
      if (BitDepth == 16) return Row[X] * Wide;
      // Pixels are packed from the high bits down. At depth 4, X = 3 lies in byte 1 with shift 8 -
      // 4 - 4 = 0, the low nibble. At depth 8 the shift is 0 and the mask keeps the whole byte.
      return (Row[X * BitDepth / 8] >> (8 - BitDepth - (X * BitDepth) % 8)) & ((1u << BitDepth) - 1);
    case 2:
      // Channel 0 is red, which is the last of the three bytes in memory.
      return Row[3 * X + 2 - C] * Wide;
    case 4:
      // Alpha is kept in a plane of its own, one byte per pixel, and joined to the colour only in
      // the file.
      return (C == 0 ? Row[X] : Alpha[X]) * Wide;
    default:
      return (C == 3 ? Alpha[X] : Row[3 * X + 2 - C]) * Wide;
  }
}

void FillRandomly(TPngImage& Image, uint32_t Seed) {
  std::mt19937 Random(Seed);
  const TChunkIHDR* H = Image.Header();
  // Taken from the raster, not from the PNG header, since it is the raster's layout that is being
  // filled.
  const uint32_t Bits = H->BitmapInfo.bmiHeader.biBitCount;
  for (int32_t Y = 0; Y < Image.Height(); ++Y) {
    uint8_t* Row = Image.ImageRow(Y);
    // Runs and noise, so that every filter has something to win.
    for (int32_t I = 0; I < H->BytesPerRow; ++I) Row[I] = static_cast<uint8_t>(Random() % 4 == 0 ? Row[I > 0 ? I - 1 : 0] : Random());
    // Bits beyond the last pixel stay zero.
    const uint32_t Used = (static_cast<uint32_t>(Image.Width()) * Bits + 7) / 8;
    // Clears the padding after the last byte that holds pixels: 13 pixels at 1 bit use 2 bytes.
    std::fill(Row + Used, Row + H->BytesPerRow, 0);
    // With 13 pixels at 1 bit, five bits of the last byte are in use, and 0xFF << 3 cuts to the
    // mask 0xF8.
    if ((Image.Width() * Bits) % 8 != 0) Row[Used - 1] &= static_cast<uint8_t>(0xFF << (8 - (Image.Width() * Bits) % 8));
    // Forms without an alpha plane give a null row and are left alone.
    if (uint8_t* Alpha = Image.AlphaRow(Y))
      for (int32_t X = 0; X < Image.Width(); ++X) Alpha[X] = static_cast<uint8_t>(Random());
  }
}

// Depth 2 has no entry, because a save turns it into 4.
const TFormCase kForms[] = {{0, 1}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                            {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

class PngLibpngReadBack : public testing::TestWithParam<std::tuple<TFormCase, TInterlaceMethod>> {};

TEST_P(PngLibpngReadBack, GivesBackEveryPixelWithEveryFilterSet) {
  const auto [Form, Interlace] = GetParam();
  // Bit n allows filter type n: each of the five alone, then all of them together, then Sub with
  // Up.
  const uint8_t FilterSets[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x06};
  test::TTempDir Dir;
  for (uint8_t Set : FilterSets) {
    SCOPED_TRACE(testing::Message() << "filters 0x" << std::hex << int{Set});
    auto Image = TPngImage::CreateBlank(Form.ColorType, Form.BitDepth, 13, 11);
    Image->SetInterlaceMethod(Interlace);
    Image->SetFilters(TFilters::FromBits(Set));
    // The seed depends on the set and the form, so each picture differs but stays the same from
    // run to run.
    FillRandomly(*Image, Set * 131 + Form.ColorType * 17 + Form.BitDepth);
    const Bytes File = test::SaveToBytes(*Image);
    const readback::TPngSamples Png = readback::ReadPngSamples(File);
    ASSERT_TRUE(Png.Problem.empty()) << Png.Problem;
    EXPECT_TRUE(Png.Warnings.empty());
    ASSERT_EQ(Png.Width, 13u);
    ASSERT_EQ(Png.Height, 11u);
    EXPECT_EQ(Png.BitDepth, static_cast<int>(Form.BitDepth));
    EXPECT_EQ(Png.ColorType, static_cast<int>(Form.ColorType));
    EXPECT_EQ(Png.Interlace, static_cast<int>(Interlace));
    for (int32_t Y = 0; Y < 11; ++Y)
      for (int32_t X = 0; X < 13; ++X)
        for (int C = 0; C < Png.Channels; ++C)
          ASSERT_EQ(Png.Sample(static_cast<uint32_t>(X), static_cast<uint32_t>(Y), C),
                    ExpectedSample(*Image, Form.ColorType, Form.BitDepth, X, Y, C))
              << X << "," << Y << " channel " << C;
    if (Form.ColorType == 3) {
      // The palette is written in full for the depth, which is what makes any random index valid.
      ASSERT_EQ(Png.Palette.size(), 1u << Form.BitDepth);
      for (size_t I = 0; I < Png.Palette.size(); ++I) {
        const TRGBQuad& E = Image->Header()->BitmapInfo.bmiColors[I];
        EXPECT_EQ(Png.Palette[I], (readback::TRgb{E.rgbRed, E.rgbGreen, E.rgbBlue}));
      }
    } else {
      EXPECT_TRUE(Png.Palette.empty());
    }
    // One file for each form is enough for pngcheck, and the set with all five filters is the most
    // varied.
    if (Set == 0x1F) {
      const std::string Path = Dir.File("form.png");
      test::WriteFileBytes(Path, File);
      std::string Report;
      EXPECT_TRUE(test::PngcheckAccepts(Path, &Report)) << Report;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, PngLibpngReadBack,
                         testing::Combine(testing::ValuesIn(kForms),
                                          testing::Values(TInterlaceMethod::imNone, TInterlaceMethod::imAdam7)),
                         [](const auto& Info) {
                           const TFormCase F = std::get<0>(Info.param);
                           // Joins form and interlace into a unique name such as
                           // Type6Depth16Adam7; the 13 forms make 26 tests.
                           return "Type" + std::to_string(F.ColorType) + "Depth" + std::to_string(F.BitDepth) +
                                  (std::get<1>(Info.param) == TInterlaceMethod::imAdam7 ? "Adam7" : "Plain");
                         });

TEST(PngIdat, TinyAndLargeImagesReadBack) {
  // Several of these sizes are smaller than the 8 by 8 grid of Adam7, so some passes have no
  // pixels and must be left out of the stream. The last one has rows and data in quantity.
  for (auto [W, H] : {std::pair{1, 1}, {2, 3}, {7, 1}, {1, 9}, {600, 400}}) {
    for (TInterlaceMethod Interlace : {TInterlaceMethod::imNone, TInterlaceMethod::imAdam7}) {
      auto Image = TPngImage::CreateBlank(6, 8, W, H);
      Image->SetInterlaceMethod(Interlace);
      Image->SetFilters(TFilters::FromBits(0x1F));
      FillRandomly(*Image, static_cast<uint32_t>(W * 7 + H));
      const readback::TPngSamples Png = readback::ReadPngSamples(test::SaveToBytes(*Image));
      ASSERT_TRUE(Png.Problem.empty()) << W << "x" << H << ": " << Png.Problem;
      // Alpha stands for the whole pixel here; the parameterised test above compares each channel.
      for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X)
          ASSERT_EQ(Png.Sample(static_cast<uint32_t>(X), static_cast<uint32_t>(Y), 3), Image->AlphaRow(Y)[X]);
    }
  }
}

// The progress of a save: the share of the filtered rows deflate has taken,
// rising to 100, between a start and an end report.
struct TReport {
  TProgressStage Stage;
  int Percent;
};

// Records each progress report of one save. A library exception is swallowed, so that the reports
// of a failed save can be looked at as well. The handler keeps a reference to the local list, so
// the image must not be saved again after the return.
std::vector<TReport> ReportsOfSaving(TPngImage& Image, TStream& Stream) {
  std::vector<TReport> Reports;
  Image.SetOnProgress([&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const TRect&, const std::string&) {
    Reports.push_back({Stage, Percent});
  });
  try {
    Image.SaveToStream(Stream);
  } catch (const Exception&) {
  }
  return Reports;
}

TEST(PngIdat, ProgressFollowsTheBytesDeflateTakes) {
  for (TInterlaceMethod Interlace : {TInterlaceMethod::imNone, TInterlaceMethod::imAdam7}) {
    auto Image = TPngImage::CreateBlank(2, 8, 300, 200);
    Image->SetInterlaceMethod(Interlace);
    FillRandomly(*Image, 5);
    TMemoryStream Stream;
    const std::vector<TReport> Reports = ReportsOfSaving(*Image, Stream);
    ASSERT_GE(Reports.size(), 50u);
    EXPECT_EQ(Reports.front().Stage, TProgressStage::psStarting);
    EXPECT_EQ(Reports.back().Stage, TProgressStage::psEnding);
    EXPECT_EQ(Reports.back().Percent, 100);
    int Last = 0;
    // The first and the last report are left out. Those between must rise strictly, so no
    // percentage is reported twice and none is 0.
    for (size_t I = 1; I + 1 < Reports.size(); ++I) {
      ASSERT_EQ(Reports[I].Stage, TProgressStage::psRunning);
      ASSERT_GT(Reports[I].Percent, Last) << I;
      Last = Reports[I].Percent;
    }
    // The running reports must reach 100 by themselves, before the ending report says so.
    EXPECT_EQ(Last, 100);
  }
}

TEST(PngIdat, AFailedSaveEndsItsProgressAtZero) {
  auto Image = TPngImage::CreateBlank(2, 8, 300, 200);
  FillRandomly(*Image, 9);
  // The raw rows come to 200 times 901 bytes and are mostly noise, so 20000 bytes run out in the
  // middle of the image data.
  test::TLimitedStream Full(20000);
  const std::vector<TReport> Reports = ReportsOfSaving(*Image, Full);
  // The last check reads the report before the final one, so at least two are needed.
  ASSERT_GE(Reports.size(), 2u);
  EXPECT_EQ(Reports.back().Stage, TProgressStage::psEnding);
  EXPECT_EQ(Reports.back().Percent, 0);
  EXPECT_LT(Reports[Reports.size() - 2].Percent, 100);
}

TEST(PngIdat, MemoryThatDoesNotMatchTheHeaderIsRefused) {
  auto Image = TPngImage::CreateBlank(2, 8, 4, 4);
  Image->Header()->SetColorType(COLOR_RGBALPHA);  // no alpha plane behind it
  TMemoryStream Stream;
  // The header was changed without PrepareImageMemory, so it promises alpha rows that were never
  // allocated. The save must notice this before it reads them.
  EXPECT_THROW(Image->SaveToStream(Stream), EPNGInvalidSpec);
}

}  // namespace
}  // namespace henkan
