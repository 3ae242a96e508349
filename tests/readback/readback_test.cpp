/*
 * Exercises the readback decoders for PNG, GIF and JPEG by encoding small pictures with the
 * reference libraries and comparing what comes back with values worked out here. The PNG part
 * derives everything from one sample formula: the rows to encode, the transparency key and the
 * expected pixels come from it, so encoder input and expectation cannot drift apart. GIF and JPEG
 * use hand-made frames and flat colours, and damaged copies check whether a fault ends in a
 * problem text or just a warning. The last part feeds rows to a recording sink and checks that the
 * streamed and whole-picture entry points agree, then covers format detection and reading from
 * disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <henkan/readback/readback.h>
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using readback::TFormat;
using readback::TPicture;
using readback::TRgb;
using TRgba = std::array<uint8_t, 4>;

// Copies the four bytes out as a value, so that gtest can compare a whole pixel at once and print
// it on failure.
TRgba PixelOf(const TPicture& P, int32_t X, int32_t Y) {
  const uint8_t* At = P.Pixel(X, Y);
  return {At[0], At[1], At[2], At[3]};
}

// ---------------------------------------------------------------------------
// PNG: every colour type and depth libpng writes, plain and interlaced,
// against the meaning of the samples worked out by hand.

struct TPngCase {
  // Becomes part of the gtest name, so it must be unique and hold just letters, digits and
  // underscores.
  const char* Name;
  int ColorType, BitDepth;
  std::vector<uint8_t> Palette;  // type 3: 4 entries
  // Must stay false for types 4 and 6: PNG forbids tRNS where the pixels carry their own alpha.
  bool KeyFromPixel = false;     // tRNS: the samples of pixel (1, 0) (types 0 and 2)
  // May be shorter than the palette; entries beyond its end are opaque.
  std::vector<uint8_t> PaletteAlpha = {};
};

// Samples per pixel. A palette picture has one, the index, although its colours have three parts.
int ChannelsOf(int ColorType) {
  switch (ColorType) {
    case 0: case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    default: return 4;
  }
}

// A sample that varies with the pixel and channel over the depth's range.
uint16_t SampleAt(const TPngCase& C, int X, int Y, int Channel) {
  // Unsigned arithmetic, so overflow wraps by definition. At depth 8, pixel (1, 0) gives 7919 &
  // 255 = 239 in channel 0, then 14 and 45 in channels 1 and 2.
  const uint32_t Value = uint32_t(X) * 7919u + uint32_t(Y) * 104729u + uint32_t(Channel) * 31u;
  // Palette indices must stay below the four entries of the table, whatever the depth could hold.
  if (C.ColorType == 3) return static_cast<uint16_t>((X + 2 * Y) % 4);
  return static_cast<uint16_t>(Value & ((1u << C.BitDepth) - 1));
}

// Builds one row as PNG stores it: samples packed from the high bit down, 16-bit samples high byte
// first.
std::vector<uint8_t> PackedRow(const TPngCase& C, int Width, int Y) {
  const int Channels = ChannelsOf(C.ColorType);
  // Rounds up to whole bytes: 11 grey pixels of 2 bits are 22 bits, so 3 bytes. The vector starts
  // zeroed, which the OR below relies on and which leaves the unused last bits 0.
  std::vector<uint8_t> Row((size_t(Width) * size_t(Channels) * size_t(C.BitDepth) + 7) / 8);
  size_t Bit = 0;
  for (int X = 0; X < Width; ++X)
    for (int Ch = 0; Ch < Channels; ++Ch, Bit += size_t(C.BitDepth)) {
      const uint16_t S = SampleAt(C, X, Y, Ch);
      if (C.BitDepth == 16) {
        Row[Bit / 8] = uint8_t(S >> 8), Row[Bit / 8 + 1] = uint8_t(S);
      } else {
        // The shift puts the sample right after the bits already used. At depth 2 the second
        // sample has Bit = 2 and moves by 8 - 2 - 2 = 4; at depth 8 the shift is 0.
        Row[Bit / 8] |= uint8_t(S << (8 - C.BitDepth - Bit % 8));
      }
    }
  return Row;
}

// Brings a sample to 8 bits: 16-bit samples keep their high byte (0x1EEF gives 0x1E), while
// smaller depths stretch so that the largest value becomes 255, as 1 of 3 at depth 2 gives 85.
uint8_t Scaled(uint16_t S, int Depth) { return Depth == 16 ? uint8_t(S >> 8) : uint8_t(S * 255 / ((1 << Depth) - 1)); }

// The RGBA a decoder should give for the pixel, computed from the samples alone and never from the
// encoded file.
TRgba ExpectedPixel(const TPngCase& C, int X, int Y) {
  const auto S = [&](int Ch) { return SampleAt(C, X, Y, Ch); };
  const auto L = [&](int Ch) { return Scaled(S(Ch), C.BitDepth); };
  // Compares the unscaled samples, in each channel. Two 16-bit samples with the same high byte
  // look alike once scaled, yet just the exact one is the key. At depth 4 pixel (10, 1) also has
  // the key's sample, 15, so it turns clear along with (1, 0).
  const bool Keyed = C.KeyFromPixel && [&] {
    for (int Ch = 0; Ch < ChannelsOf(C.ColorType); ++Ch)
      if (S(Ch) != SampleAt(C, 1, 0, Ch)) return false;
    return true;
  }();
  switch (C.ColorType) {
    // A keyed pixel keeps its colour and loses just its alpha.
    case 0: return {L(0), L(0), L(0), uint8_t(Keyed ? 0 : 255)};
    case 2: return {L(0), L(1), L(2), uint8_t(Keyed ? 0 : 255)};
    case 3: {
      const size_t I = S(0);
      // With alphas {255, 0, 128}, index 1 is clear, index 2 half clear, and index 3 lies past the
      // list and so is opaque.
      return {C.Palette[3 * I], C.Palette[3 * I + 1], C.Palette[3 * I + 2],
              I < C.PaletteAlpha.size() ? C.PaletteAlpha[I] : uint8_t(255)};
    }
    case 4: return {L(0), L(0), L(0), L(1)};
    default: return {L(0), L(1), L(2), L(3)};
  }
}

// The bytes of the tRNS chunk, or none. For a palette these are the alphas; for a colour key, two
// bytes per channel with the high one first, even at small depths: the depth 4 key is {0, 15}.
std::vector<uint8_t> KeyOf(const TPngCase& C) {
  if (!C.KeyFromPixel) return C.PaletteAlpha;
  std::vector<uint8_t> Key;
  for (int Ch = 0; Ch < ChannelsOf(C.ColorType); ++Ch) {
    const uint16_t S = SampleAt(C, 1, 0, Ch);
    Key.push_back(uint8_t(S >> 8)), Key.push_back(uint8_t(S));
  }
  return Key;
}

// Entry 3 repeats entry 0, so the table holds four entries but three colours.
const std::vector<uint8_t> kFourColours = {10, 20, 30, 200, 100, 50, 0, 255, 0, 10, 20, 30};

// The key appears below 8 bits, at 8 and at 16, so that both scaling directions meet the
// comparison of exact samples.
const TPngCase kPngCases[] = {
    {"grey1", 0, 1, {}},
    {"grey2", 0, 2, {}},
    {"grey4_key", 0, 4, {}, true},
    {"grey8", 0, 8, {}},
    {"grey16_key", 0, 16, {}, true},
    {"rgb8_key", 2, 8, {}, true},
    {"rgb16", 2, 16, {}},
    {"palette2_clear1", 3, 2, kFourColours, false, {255, 0, 128}},
    {"palette8", 3, 8, kFourColours},
    {"grey_alpha8", 4, 8, {}},
    {"grey_alpha16", 4, 16, {}},
    {"rgba8", 6, 8, {}},
    {"rgba16", 6, 16, {}},
};

// The bool selects Adam7 interlacing; both ways must give the same pixels.
class PngReadback : public ::testing::TestWithParam<std::tuple<TPngCase, bool>> {};

TEST_P(PngReadback, GivesEachPixelsColourAndAlpha) {
  const auto& [C, Adam7] = GetParam();
  constexpr int W = 11, H = 9;  // more than one Adam7 block, odd edges
  std::vector<std::vector<uint8_t>> Rows;
  for (int Y = 0; Y < H; ++Y) Rows.push_back(PackedRow(C, W, Y));
  const std::vector<uint8_t> File = test::EncodeWithLibpng(W, H, C.BitDepth, C.ColorType, Adam7, Rows, C.Palette, KeyOf(C));
  // Stops here if the encoder produced nothing, so that an encoding failure is not mistaken for a
  // decoding one.
  ASSERT_FALSE(File.empty());

  const TPicture P = readback::Decode(TFormat::Png, File);
  ASSERT_TRUE(P.Decoded()) << P.Problem;
  EXPECT_TRUE(P.Warnings.empty());
  ASSERT_EQ(P.Width, W);
  ASSERT_EQ(P.Height, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) ASSERT_EQ(PixelOf(P, X, Y), ExpectedPixel(C, X, Y)) << X << "," << Y;

  // A table size is expected from GIF alone, so even the palette cases have none; their entries
  // are counted through Palette below.
  EXPECT_FALSE(P.TableEntries().has_value());
  // Pixel (1, 0) supplied the key, so its scaled colour is what must be reported.
  if (C.KeyFromPixel) {
    const TRgba Key = ExpectedPixel(C, 1, 0);
    EXPECT_EQ(P.TransparentColour, (TRgb{Key[0], Key[1], Key[2]}));
  } else if (C.ColorType == 3 && !C.PaletteAlpha.empty()) {
    // The first wholly clear entry is the transparent one; entry 2, with alpha 128, does not
    // count.
    EXPECT_EQ(P.TransparentIndex, 1);
    EXPECT_EQ(P.TransparentColour, (TRgb{200, 100, 50}));
  } else {
    EXPECT_FALSE(P.TransparentColour.has_value());
  }
  // Gives 4 for the palette cases and 0 for the rest, whose Palette is empty.
  EXPECT_EQ(P.Palette.size(), C.Palette.size() / 3);

  // Second reader: it returns the samples at their stored depth. This catches what the 8-bit
  // pixels hide, such as a wrong low byte in a 16-bit sample.
  const readback::TPngSamples Stored = readback::ReadPngSamples(File);
  ASSERT_EQ(Stored.Problem, "");
  EXPECT_EQ(Stored.BitDepth, C.BitDepth);
  EXPECT_EQ(Stored.ColorType, C.ColorType);
  EXPECT_EQ(Stored.Interlace, Adam7 ? 1 : 0);
  EXPECT_EQ(Stored.Trns, KeyOf(C));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      for (int Ch = 0; Ch < ChannelsOf(C.ColorType); ++Ch)
        ASSERT_EQ(Stored.Sample(uint32_t(X), uint32_t(Y), Ch), SampleAt(C, X, Y, Ch));
}

// Thirteen cases, each plain and interlaced, make 26 tests.
INSTANTIATE_TEST_SUITE_P(ColourTypes, PngReadback, ::testing::Combine(::testing::ValuesIn(kPngCases), ::testing::Bool()),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) + (std::get<1>(Info.param) ? "_adam7" : "");
                         });

// A flat 4 by 3 picture; its content does not matter to the tests that damage it.
std::vector<uint8_t> SmallRgbPng() {
  std::vector<std::vector<uint8_t>> Rows(3, std::vector<uint8_t>(3 * 4, 77));
  return test::EncodeWithLibpng(4, 3, 8, 2, false, Rows);
}

// Damage is reported in the library's words; nothing throws.
TEST(PngReadbackDamage, NamesTheFault) {
  std::vector<uint8_t> File = SmallRgbPng();
  // Shows the undamaged file decodes, so that the failures below come from the damage.
  ASSERT_TRUE(readback::Decode(TFormat::Png, File).Decoded());

  std::vector<uint8_t> Cut(File.begin(), File.begin() + std::ptrdiff_t(File.size() / 2));
  EXPECT_NE(readback::Decode(TFormat::Png, Cut).Problem, "");
  std::vector<uint8_t> Flipped = File;
  Flipped[40] ^= 0x20;  // inside IDAT: the CRC no longer matches
  EXPECT_NE(readback::Decode(TFormat::Png, Flipped).Problem, "");
  std::vector<uint8_t> Longer = File;
  Longer.push_back(0);
  const TPicture P = readback::Decode(TFormat::Png, Longer);
  // Trailing bytes leave the picture whole, so they count as a warning and not as a problem.
  EXPECT_TRUE(P.Decoded());
  EXPECT_EQ(P.Warnings, std::vector<std::string>{"bytes after IEND"});
  EXPECT_NE(readback::Decode(TFormat::Png, std::vector<uint8_t>{'G', 'I', 'F'}).Problem, "");
}

// ---------------------------------------------------------------------------
// GIF

const std::vector<uint8_t> kGifTable = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// Diagonal stripes in display order: each row is the one above shifted by one, so a misplaced
// neighbouring row shows up.
std::vector<uint8_t> Indices(int Width, int Height) {
  std::vector<uint8_t> Result;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Result.push_back(uint8_t((X + Y) % 4));
  return Result;
}

// An interlaced frame inside a larger screen: the frame's rows come back in
// display order at their place, the rest of the screen clear, the
// transparent index with its colour and alpha 0.
TEST(GifReadback, PlacesTheFirstFrameOnTheScreenWithItsTransparency) {
  // Ten rows reach all four GIF interlace passes: rows 0 and 8, then 4, then 2 and 6, then the odd
  // ones.
  test::TGifFrameSpec Frame{2, 1, 5, 10, true, Indices(5, 10), 2, {}};
  const std::vector<uint8_t> File = test::EncodeWithGiflib(8, 12, kGifTable, {Frame});
  const TPicture P = readback::Decode(TFormat::Gif, File);
  ASSERT_TRUE(P.Decoded()) << P.Problem;
  EXPECT_EQ(P.Warnings, std::vector<std::string>{"the first frame does not cover the screen"});
  ASSERT_EQ(P.Width, 8);
  ASSERT_EQ(P.Height, 12);
  EXPECT_EQ(P.TableEntries(), 4);
  EXPECT_EQ(P.TransparentIndex, 2);
  EXPECT_EQ(P.TransparentColour, (TRgb{0, 255, 0}));
  for (int Y = 0; Y < 12; ++Y)
    for (int X = 0; X < 8; ++X) {
      // The frame starts at (2, 1) and measures 5 by 10, so it covers columns 2-6 and rows 1-10 of
      // the 8 by 12 screen.
      const bool Inside = X >= 2 && X < 7 && Y >= 1 && Y < 11;
      TRgba Expected{0, 0, 0, 0};
      if (Inside) {
        // Frame coordinates, not screen ones: screen pixel (3, 2) is (1, 1) in the frame, index 2,
        // hence green with alpha 0.
        const size_t I = size_t((X - 2 + Y - 1) % 4);
        Expected = {kGifTable[3 * I], kGifTable[3 * I + 1], kGifTable[3 * I + 2], uint8_t(I == 2 ? 0 : 255)};
      }
      ASSERT_EQ(PixelOf(P, X, Y), Expected) << X << "," << Y;
    }

  const readback::TGifStructure S = readback::ReadGifStructure(File);
  ASSERT_EQ(S.Frames.size(), 1u);
  EXPECT_TRUE(S.Frames[0].Interlace);
  // The indices also come back in display order, although the file stores the rows by passes.
  EXPECT_EQ(S.Frames[0].Indices, Frame.Indices);
  ASSERT_EQ(S.Frames[0].Extensions.size(), 1u);
  // 0xF9 labels the graphic control extension, which carries the transparent index.
  EXPECT_EQ(S.Frames[0].Extensions[0].Function, 0xF9);
}

TEST(GifReadback, UsesTheLocalTableAndCountsTheColoursItShows) {
  // Differs from the global table at each index, so a decoder that took the wrong table would give
  // other colours.
  const std::vector<uint8_t> Local = {9, 9, 9, 9, 9, 9, 50, 60, 70, 1, 2, 3};  // entries 0 and 1 alike
  test::TGifFrameSpec Frame{0, 0, 4, 3, false, {0, 1, 2, 0, 1, 2, 0, 1, 0, 0, 0, 0}, std::nullopt, Local};
  const std::vector<uint8_t> File = test::EncodeWithGiflib(4, 3, kGifTable, {Frame});
  const TPicture P = readback::Decode(TFormat::Gif, File);
  ASSERT_TRUE(P.Decoded()) << P.Problem;
  EXPECT_TRUE(P.Warnings.empty());
  EXPECT_FALSE(P.TransparentIndex.has_value());
  EXPECT_EQ(P.Palette[2], (TRgb{50, 60, 70}));
  EXPECT_EQ(PixelOf(P, 2, 0), (TRgba{50, 60, 70, 255}));
  EXPECT_EQ(P.Colours(), 2) << "entry 3 is never used; 0 and 1 are one colour";
}

TEST(GifReadbackDamage, NamesTheFault) {
  test::TGifFrameSpec Frame{0, 0, 16, 16, false, Indices(16, 16), std::nullopt, {}};
  const std::vector<uint8_t> File = test::EncodeWithGiflib(16, 16, kGifTable, {Frame});
  std::vector<uint8_t> Cut(File.begin(), File.begin() + std::ptrdiff_t(File.size() / 2));
  EXPECT_NE(readback::Decode(TFormat::Gif, Cut).Problem, "");
  std::vector<uint8_t> Longer = File;
  // The extra byte equals the trailer itself, which must still count as surplus.
  Longer.push_back(0x3B);
  EXPECT_EQ(readback::Decode(TFormat::Gif, Longer).Warnings, std::vector<std::string>{"bytes after the trailer"});
  // A screen without a frame has no picture to give, even though the file is otherwise complete.
  EXPECT_NE(readback::Decode(TFormat::Gif, test::EncodeWithGiflib(4, 4, kGifTable, {})).Problem, "");
  EXPECT_NE(readback::Decode(TFormat::Gif, std::vector<uint8_t>(20, 'x')).Problem, "");
}

// ---------------------------------------------------------------------------
// JPEG

TEST(JpegReadback, DecodesGreyAndColourToOpaqueRgba) {
  // A flat grey at the level shift compresses without loss.
  const TPicture Grey = readback::Decode(TFormat::Jpeg, test::EncodeWithLibjpeg(17, 9, 1, std::vector<uint8_t>(17 * 9, 128)));
  // 17 by 9 fills neither the last 8 by 8 block across nor the last one down, so the padding must
  // be cropped.
  ASSERT_TRUE(Grey.Decoded()) << Grey.Problem;
  ASSERT_EQ(Grey.Width, 17);
  ASSERT_EQ(Grey.Height, 9);
  for (int Y = 0; Y < 9; ++Y)
    for (int X = 0; X < 17; ++X) ASSERT_EQ(PixelOf(Grey, X, Y), (TRgba{128, 128, 128, 255}));

  std::vector<uint8_t> Rgb;
  for (int I = 0; I < 16 * 16; ++I) Rgb.insert(Rgb.end(), {200, 40, 90});
  const std::vector<uint8_t> File = test::EncodeWithLibjpeg(16, 16, 3, Rgb);
  const TPicture Colour = readback::Decode(TFormat::Jpeg, File);
  ASSERT_TRUE(Colour.Decoded()) << Colour.Problem;
  EXPECT_TRUE(Colour.Warnings.empty());
  const TRgba P = PixelOf(Colour, 7, 9);
  // The conversion to luminance and chrominance and back, with quantising between, rounds; a flat
  // colour therefore returns within a few steps, not exactly.
  EXPECT_NEAR(P[0], 200, 3);
  EXPECT_NEAR(P[1], 40, 3);
  EXPECT_NEAR(P[2], 90, 3);
  EXPECT_EQ(P[3], 255);
  EXPECT_FALSE(Colour.TransparentColour.has_value());
  EXPECT_FALSE(Colour.TableEntries().has_value());

  const readback::TJpegStructure S = readback::ReadJpegStructure(File);
  EXPECT_EQ(S.Problem, "");
  EXPECT_EQ(S.Components, 3);
  EXPECT_TRUE(S.Jfif);
  EXPECT_FALSE(S.Progressive);
  EXPECT_EQ(S.LuminanceQuant0, 3) << "quality 90 scales the standard table's 16 by 0.2";
}

TEST(JpegReadbackDamage, WarnsOfACutFileAndNamesWhatCannotBeRead) {
  std::vector<uint8_t> Rgb(64 * 64 * 3);
  // A busy pattern makes the compressed data long, so that half the file still holds the headers
  // and part of the picture.
  for (size_t I = 0; I < Rgb.size(); ++I) Rgb[I] = uint8_t(I * 37);
  std::vector<uint8_t> File = test::EncodeWithLibjpeg(64, 64, 3, Rgb);
  File.resize(File.size() / 2);
  const TPicture Cut = readback::Decode(TFormat::Jpeg, File);
  EXPECT_TRUE(Cut.Decoded()) << "libjpeg fills the rest of a cut file";
  ASSERT_FALSE(Cut.Warnings.empty());
  EXPECT_NE(Cut.Warnings.front().find("Premature end"), std::string::npos) << Cut.Warnings.front();

  const TPicture Garbage = readback::Decode(TFormat::Jpeg, std::vector<uint8_t>{'P', 'K', 3, 4});
  // Without a JPEG start there is nothing to fill in, so this is a problem and leaves no pixels,
  // unlike the cut file.
  EXPECT_NE(Garbage.Problem.find("Not a JPEG file"), std::string::npos) << Garbage.Problem;
  EXPECT_TRUE(Garbage.Rgba.empty());
}

// ---------------------------------------------------------------------------
// Rows as they come, and the shared entry points

class TRecordingSink : public readback::TRowSink {
 public:
  // Accept = false makes Start refuse, to test that decoding then stops.
  explicit TRecordingSink(bool Accept) : FAccept(Accept) {}
  bool Start(int32_t W, int32_t H, std::string& Problem) noexcept override {
    // Recorded before the answer, so a refused start is counted as well.
    Starts.push_back({W, H});
    if (!FAccept) Problem = "refused";
    return FAccept;
  }
  void Row(int32_t Y, const uint8_t* Rgba) noexcept override {
    Order.push_back(Y);
    // Takes the row length from the last Start, so Start must have been called first. The bytes
    // are copied, so Rgba need not outlive the call.
    Rows.insert(Rows.end(), Rgba, Rgba + Starts.back()[0] * 4);
  }
  std::vector<std::array<int32_t, 2>> Starts;
  std::vector<int32_t> Order;
  std::vector<uint8_t> Rows;

 private:
  bool FAccept;
};

// A valid 9 by 7 file of each format. GIF and PNG are interlaced, so their rows are stored out of
// order and the decoder has to sort them before a sink sees them.
std::vector<uint8_t> FixtureOf(TFormat Format) {
  switch (Format) {
    case TFormat::Jpeg: return test::EncodeWithLibjpeg(9, 7, 1, std::vector<uint8_t>(63, 60));
    case TFormat::Gif: return test::EncodeWithGiflib(9, 7, kGifTable, {{0, 0, 9, 7, true, Indices(9, 7), 1, {}}});
    case TFormat::Png: {
      const TPngCase C{"", 2, 8, {}};
      std::vector<std::vector<uint8_t>> Rows;
      for (int Y = 0; Y < 7; ++Y) Rows.push_back(PackedRow(C, 9, Y));
      return test::EncodeWithLibpng(9, 7, 8, 2, true, Rows);
    }
  }
  return {};
}

class ReadbackRows : public ::testing::TestWithParam<TFormat> {};

TEST_P(ReadbackRows, ComeTopFirstOnceEachAndMakeTheWholePicture) {
  const std::vector<uint8_t> File = FixtureOf(GetParam());
  TRecordingSink Sink(true);
  const readback::TFacts Facts = readback::DecodeRows(GetParam(), File, Sink);
  ASSERT_TRUE(Facts.Decoded()) << Facts.Problem;
  ASSERT_EQ(Sink.Starts.size(), 1u);
  EXPECT_EQ(Sink.Starts[0], (std::array<int32_t, 2>{9, 7}));
  EXPECT_EQ(Sink.Order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  // Joined rows must equal the whole picture byte for byte, so the two entry points cannot differ
  // in colour or alpha.
  EXPECT_EQ(Sink.Rows, readback::Decode(GetParam(), File).Rgba);

  TRecordingSink Refusing(false);
  const readback::TFacts Refused = readback::DecodeRows(GetParam(), File, Refusing);
  // The sink's own text comes through as the problem; the size is already known by then, and no
  // row follows.
  EXPECT_EQ(Refused.Problem, "refused");
  EXPECT_EQ(Refused.Width, 9);
  EXPECT_TRUE(Refusing.Order.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadbackRows, ::testing::Values(TFormat::Jpeg, TFormat::Gif, TFormat::Png),
                         [](const ::testing::TestParamInfo<TFormat>& Info) {
                           return std::string(Info.param == TFormat::Jpeg ? "Jpeg"
                                              : Info.param == TFormat::Gif ? "Gif"
                                                                           : "Png");
                         });

TEST(ReadbackFormats, AreNamedAndRecognisedBySignature) {
  for (TFormat F : {TFormat::Jpeg, TFormat::Gif, TFormat::Png}) EXPECT_EQ(readback::FormatOfBytes(FixtureOf(F)), F);
  // Other signatures and empty input both give no format rather than a guess.
  EXPECT_FALSE(readback::FormatOfBytes(std::vector<uint8_t>{'B', 'M', 0, 0}).has_value());
  EXPECT_FALSE(readback::FormatOfBytes(std::vector<uint8_t>{}).has_value());
  EXPECT_EQ(readback::FormatNamed("jpeg"), TFormat::Jpeg);
  EXPECT_EQ(readback::FormatNamed("gif"), TFormat::Gif);
  EXPECT_EQ(readback::FormatNamed("png"), TFormat::Png);
  EXPECT_FALSE(readback::FormatNamed("bmp").has_value());
}

TEST(ReadbackFiles, ReadFromDiskOrSayWhyNot) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("a.png"), FixtureOf(TFormat::Png));
  const TPicture P = readback::DecodeFile(TFormat::Png, Dir.File("a.png"));
  EXPECT_TRUE(P.Decoded()) << P.Problem;
  EXPECT_EQ(P.Rgba, readback::Decode(TFormat::Png, FixtureOf(TFormat::Png)).Rgba);
  const TPicture Missing = readback::DecodeFile(TFormat::Png, Dir.File("none.png"));
  // The message names the path, so a user can tell which file failed.
  EXPECT_EQ(Missing.Problem, "cannot read " + Dir.File("none.png"));
}

}  // namespace
}  // namespace henkan
