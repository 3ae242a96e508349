// Assignment from a bitmap and the PNG button's whole conversion, in
// process and through henkan-convert.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>

#include <henkan/front_end/actions.h>
#include "front_end/encode_actions.h"
#include <henkan/png/png_image.h>
#include <henkan/readback/readback.h>
#include "png/png_messages.h"
#include "png_test_support.h"
#include "tests/support/expect_failure.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

// Chunk names in list order, so a single comparison catches a missing, extra or misplaced chunk.
Names ChunkNames(const TPngImage& Image) {
  Names List;
  for (uint32_t I = 0; I < Image.Chunks().Count(); ++I) List.push_back(Image.Chunks().Item(I)->Name());
  return List;
}

// A 0xAARRGGBB value that differs from pixel to pixel, so swapped rows, columns or channels show
// up. Pixel (2, 1) gives red 87, green 53 and blue 3, that is 0x80573503. The components stay
// within a byte only up to X = 6 and Y = 5; beyond that they would carry into the next channel.
uint32_t Pattern(int32_t X, int32_t Y) { return 0x80000000u | (uint32_t(X * 40 + 7) << 16) | (uint32_t(Y * 50 + 3) << 8) | uint32_t(X * Y + 1); }

TEST(PngAssignBitmap, TrueColourBitmapsBecomeEightBitRgb) {
  // A negative height marks a BMP whose rows are stored top down. The header must still report 2
  // rows, and row 0 must still be the top one.
  for (auto [Bits, Height] : {std::pair{24, 2}, {24, -2}, {32, 2}}) {
    SCOPED_TRACE(testing::Message() << Bits << " bits, height " << Height);
    TBitmap Bitmap;
    test::LoadBmp(Bitmap, test::BuildBmp(test::TrueColorLayout(3, Height, static_cast<uint16_t>(Bits), Pattern)));
    TPngImage Png;
    Png.Assign(&Bitmap);
    EXPECT_EQ(ChunkNames(Png), (Names{"IHDR", "IDAT", "IEND"}));
    const TChunkIHDR* H = Png.Header();
    EXPECT_EQ(H->Width(), 3u);
    EXPECT_EQ(H->Height(), 2u);
    EXPECT_EQ(H->BitDepth(), 8);
    EXPECT_EQ(H->ColorType(), 2);
    // Even the 32-bit source, whose fourth byte is 0x80 in each pixel, must not produce an alpha
    // plane.
    EXPECT_EQ(H->ImageAlpha, nullptr);
    EXPECT_EQ(Png.TransparencyMode(), TPNGTransparencyMode::ptmNone);
    for (int32_t Y = 0; Y < 2; ++Y)
      for (int32_t X = 0; X < 3; ++X) {
        const uint32_t P = Pattern(X, Y);
        const uint8_t* Pixel = Png.ImageRow(Y) + 3 * X;
        // Image rows hold blue, green, red, so the first byte is the lowest one of the expected
        // value. The mask drops the 0x80 top byte, which has no place in an RGB image.
        EXPECT_EQ(Pixel[0] | (Pixel[1] << 8) | (Pixel[2] << 16), P & 0xFFFFFF) << X << "," << Y;
      }
  }
}

TEST(PngAssignBitmap, SixteenBitBitmapsBecomeRgbToo) {
  test::TBmpLayout Layout;
  Layout.Width = 2;
  Layout.Height = 1;
  Layout.BitCount = 16;
  // The two little-endian words are 0x7C00 and 0x001F. Each has all five bits of one channel set,
  // and 31 must widen to 255, not to 248 as a plain shift would give.
  Layout.Pixels = {0x00, 0x7C, 0x1F, 0x00};  // 5-5-5 red, blue
  TBitmap Bitmap;
  test::LoadBmp(Bitmap, test::BuildBmp(Layout));
  TPngImage Png;
  Png.Assign(&Bitmap);
  EXPECT_EQ(Png.Header()->ColorType(), 2);
  EXPECT_EQ(Png.Header()->BitDepth(), 8);
  EXPECT_EQ(Png.GetPixelColor(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(Png.GetPixelColor(1, 0), RGB(0, 0, 255));
}

TEST(PngAssignBitmap, IndexedBitmapsKeepTheirColours) {
  for (uint16_t Bits : {uint16_t{1}, uint16_t{4}, uint16_t{8}}) {
    SCOPED_TRACE(testing::Message() << Bits << " bits");
    // A full palette for the depth: 2, 16 or 256 entries.
    const uint32_t Count = 1u << Bits;
    test::TBmpLayout Layout;
    Layout.Width = 5;
    Layout.Height = 2;
    Layout.BitCount = Bits;
    for (uint32_t I = 0; I < Count; ++I)
      Layout.Colors.push_back({static_cast<uint8_t>(I * 3), static_cast<uint8_t>(255 - I), static_cast<uint8_t>(I ^ 0x5A), 0});
    // BMP rows are padded to four bytes, so five pixels take 4, 4 and 8 bytes at 1, 4 and 8 bits.
    const size_t Stride = test::BmpStride(5, Bits);
    Layout.Pixels.assign(Stride * 2, 0);
    Layout.Pixels[0] = 0x80;  // bottom row: index 1 (or 8, 0x80) at the left
    TBitmap Bitmap;
    test::LoadBmp(Bitmap, test::BuildBmp(Layout));
    TPngImage Png;
    Png.Assign(&Bitmap);
    // PLTE has to stand ahead of IDAT, so the order matters here as much as the presence.
    EXPECT_EQ(ChunkNames(Png), (Names{"IHDR", "PLTE", "IDAT", "IEND"}));
    EXPECT_EQ(Png.Header()->ColorType(), 3);
    EXPECT_EQ(Png.Header()->BitDepth(), Bits);
    EXPECT_EQ(Png.Chunks().Find<TChunkPLTE>()->Count(), static_cast<int32_t>(Count));
    // Asserted rather than expected, because the loop below indexes the palette up to Count.
    ASSERT_EQ(PaletteEntryCount(Png.Palette()), Count);
    for (uint32_t I = 0; I < Count; ++I) {
      const TPaletteEntry E = Png.Palette()->Entries[I];
      // The blue values wrap at 256 entries: index 100 gives 300, stored as 44. The cast repeats
      // the wrap used when the colours were built.
      EXPECT_EQ(E.peBlue, static_cast<uint8_t>(I * 3));
      EXPECT_EQ(E.peGreen, static_cast<uint8_t>(255 - I));
      EXPECT_EQ(E.peRed, static_cast<uint8_t>(I ^ 0x5A));
    }
    // The same byte 0x80 read at each depth: its top bit is 1, its top nibble is 8, and the whole
    // byte is 0x80.
    const uint32_t Index = Bits == 8 ? 0x80 : Bits == 4 ? 8 : 1;
    const TRGBQuad& Q = Layout.Colors[Index];
    // The first row in the BMP data is the bottom one, so the marked pixel sits at Y = 1 of the
    // two rows.
    EXPECT_EQ(Png.GetPixelColor(0, 1), RGB(Q.rgbRed, Q.rgbGreen, Q.rgbBlue));
    EXPECT_EQ(Png.Canvas()->Pixels(0, 1), RGB(Q.rgbRed, Q.rgbGreen, Q.rgbBlue));
    // The checks above look at the image in memory; from here on the saved file is decoded, so the
    // index and the palette must survive the encoder too.
    const readback::TPngSamples Decoded = readback::ReadPngSamples(test::SaveToBytes(Png));
    ASSERT_TRUE(Decoded.Problem.empty()) << Decoded.Problem;
    EXPECT_EQ(Decoded.Sample(0, 1, 0), Index);
    EXPECT_EQ(Decoded.Palette.at(Index).R, Q.rgbRed);
  }
}

TEST(PngAssignBitmap, ATransparentBitmapBringsItsColourInATrnsChunk) {
  TBitmap Bitmap;
  test::LoadBmp(Bitmap, test::BuildBmp(test::TrueColorLayout(3, 2, 24, Pattern)));
  Bitmap.SetTransparent(true);
  // The colour is set explicitly, so the chunk must carry this one and not a colour taken from the
  // pixels.
  Bitmap.SetTransparentColor(RGB(10, 20, 30));
  TPngImage Png;
  Png.Assign(&Bitmap);
  EXPECT_EQ(ChunkNames(Png), (Names{"IHDR", "tRNS", "IDAT", "IEND"}));
  const TChunktRNS* Trns = Png.Chunks().Find<TChunktRNS>();
  // tRNS for RGB holds three big-endian 16-bit samples, so 10 becomes 0, 10. Only the first
  // DataSize() bytes of PaletteValues belong to the chunk.
  EXPECT_EQ(Bytes(Trns->PaletteValues.begin(), Trns->PaletteValues.begin() + Trns->DataSize()), (Bytes{0, 10, 0, 20, 0, 30}));
  EXPECT_EQ(Png.TransparencyMode(), TPNGTransparencyMode::ptmBit);
}

TEST(PngAssignBitmap, AnEmptyBitmapGivesAnEmptyImage) {
  TBitmap Bitmap;
  // The image starts with pixels, so that the assignment has something to clear.
  auto Png = TPngImage::CreateBlank(2, 8, 2, 2);
  Png->Assign(&Bitmap);
  EXPECT_TRUE(Png->Empty());
}

// ---------------------------------------------------------------------------
// The PNG button's conversion

// Everything the conversion of a 24- or 32-bit bitmap must give: IHDR 8/2,
// the bottom-left colour in tRNS, full IDAT chunks but the last, Sub on
// every row, a level-7 zlib stream, IEND, and the bitmap's colours.
void CheckConvertedFile(const Bytes& File, TBitmap& Bitmap) {
  const auto Chunks = test::ParseChunks(File);
  // IHDR, tRNS, at least one IDAT and IEND; the fixed indexes below rely on these four.
  ASSERT_GE(Chunks.size(), 4u);
  for (const auto& C : Chunks) EXPECT_TRUE(C.CrcOk) << C.Type;
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  EXPECT_EQ(Chunks[0].Type, "IHDR");
  // Only the low two bytes of each dimension are worked out, so the helper serves bitmaps up to
  // 65535 pixels a side. A width of 300 is written as 0, 0, 1, 44.
  EXPECT_EQ(Chunks[0].Data, (Bytes{0, 0, uint8_t(W >> 8), uint8_t(W), 0, 0, uint8_t(H >> 8), uint8_t(H), 8, 2, 0, 0, 0}));
  const uint32_t BottomLeft = test::PixelAt(Bitmap, 0, H - 1);
  EXPECT_EQ(Chunks[1].Type, "tRNS");
  EXPECT_EQ(Chunks[1].Data, (Bytes{0, uint8_t(BottomLeft >> 16), 0, uint8_t(BottomLeft >> 8), 0, uint8_t(BottomLeft)}));
  // The loop stops short of IEND, and the size check also skips the last IDAT, which may be
  // shorter. With six chunks, indexes 2 to 4 must be IDAT and 2 and 3 must be full.
  for (size_t I = 2; I + 1 < Chunks.size(); ++I) {
    EXPECT_EQ(Chunks[I].Type, "IDAT");
    if (I + 2 < Chunks.size()) {
      EXPECT_EQ(Chunks[I].Data.size(), 65535u) << "chunk " << I;
    }
  }
  EXPECT_EQ(Chunks.back().Type, "IEND");
  EXPECT_TRUE(Chunks.back().Data.empty());

  // The IDAT chunks are pieces of one zlib stream, cut without regard to its content, so they must
  // be joined before inflating.
  const Bytes Stream = test::JoinIdat(Chunks);
  ASSERT_GE(Stream.size(), 2u);
  EXPECT_EQ(Stream[0], 0x78);
  // zlib puts the value 3 into the top two bits of this byte for levels 7 to 9. It therefore
  // proves a high level, though not exactly 7.
  EXPECT_EQ(Stream[1], 0xDA);
  bool Ok = false;
  const Bytes Raw = test::Inflate(Stream, &Ok);
  ASSERT_TRUE(Ok);
  // Each row is led by its filter type byte: 300 pixels make 901 bytes.
  const size_t RowBytes = 1 + 3 * static_cast<size_t>(W);
  // The size must be right before the next loop indexes the start of each row.
  ASSERT_EQ(Raw.size(), RowBytes * static_cast<size_t>(H));
  for (int32_t Y = 0; Y < H; ++Y) ASSERT_EQ(Raw[RowBytes * static_cast<size_t>(Y)], 1) << "row " << Y;

  // The file is decoded by a separate reader, so a mistake shared by the encoder and the image
  // class cannot hide itself.
  const readback::TPngSamples Png = readback::ReadPngSamples(File);
  ASSERT_TRUE(Png.Problem.empty()) << Png.Problem;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const uint32_t P = test::PixelAt(Bitmap, X, Y);
      const uint32_t Decoded = (Png.Sample(X, Y, 0) << 16) | (Png.Sample(X, Y, 1) << 8) | Png.Sample(X, Y, 2);
      // The top byte of the bitmap's pixel is left out, as the file stores colour only.
      ASSERT_EQ(Decoded, P & 0xFFFFFF) << X << "," << Y;
    }
}

TEST(PngConversion, TheTestBitmapsConvertAsTheButtonDoes) {
  test::TTempDir Dir;
  // The flag is the preset of LoadActionBitmap. It is set for the 32-bit bitmap only, and the
  // loaded bitmap is then the reference for the file.
  for (auto [Name, Preset] : {std::pair{"503_24bit.bmp", false}, {"502_32bit.bmp", true}}) {
    SCOPED_TRACE(Name);
    auto Bitmap = LoadActionBitmap(test::BinDir() + "/" + Name, Preset);
    const std::string Output = Dir.File("out.png");
    SaveAsPng(*Bitmap, Output);
    // The 32-bit preset premultiplied the colours; PixelAt reads them so.
    CheckConvertedFile(test::ReadFileBytes(Output), *Bitmap);
    std::string Report;
    EXPECT_TRUE(test::PngcheckAccepts(Output, &Report)) << Report;
  }
}

TEST(PngConversion, LargeNoisyBitmapsSpreadOverFullIdatChunks) {
  test::TTempDir Dir;
  for (uint16_t Bits : {uint16_t{24}, uint16_t{32}}) {
    // A hash of the coordinates rather than a random generator: the picture is the same on each
    // run and hardly compresses. The unsigned products are meant to wrap.
    const auto Noise = [](int32_t X, int32_t Y) {
      uint32_t H = static_cast<uint32_t>(X) * 374761393u + static_cast<uint32_t>(Y) * 668265263u;
      H = (H ^ (H >> 13)) * 1274126177u;
      return H ^ (H >> 16);
    };
    const std::string Input = Dir.File("noise.bmp");
    // Both sides are over 255, so the dimensions in IHDR need their second byte. The raw stream is
    // 257 rows of 901 bytes, 231557 in all, enough for several chunks of 65535.
    test::WriteFileBytes(Input, test::BuildBmp(test::TrueColorLayout(300, 257, Bits, Noise)));
    auto Bitmap = LoadActionBitmap(Input, Bits == 32);
    SaveAsPng(*Bitmap, Dir.File("noise.png"));
    const Bytes File = test::ReadFileBytes(Dir.File("noise.png"));
    // IHDR, tRNS and IEND account for three, so more than five chunks means at least three IDAT
    // and at least two full ones to check.
    EXPECT_GT(test::ParseChunks(File).size(), 5u);
    CheckConvertedFile(File, *Bitmap);
  }
}

TEST(PngConversion, HenkanConvertWritesThePngFile) {
  test::TTempDir Dir;
  const std::string Bin = test::BinDir();
  std::string Out, Err;
  // Both files go through one run of the program, so its state must not leak from the first
  // conversion into the second.
  const int Code = test::RunCommand({Bin + "/henkan-convert", "-f", "png", "-o", Dir.Path(), Bin + "/503_24bit.bmp",
                                     Bin + "/502_32bit.bmp"},
                                    &Out, &Err);
  ASSERT_EQ(Code, 0) << Err;
  EXPECT_NE(Out.find("Changed_503_24bit.png\tpng"), std::string::npos) << Out;
  for (auto [Name, Preset] : {std::pair{"503_24bit", false}, {"502_32bit", true}}) {
    // The reference is loaded in process with the preset the button uses; the program has to
    // choose the same treatment for each depth to give the same colours.
    auto Bitmap = LoadActionBitmap(Bin + "/" + Name + ".bmp", Preset);
    const std::string Output = Dir.File(std::string("Changed_") + Name + ".png");
    ASSERT_TRUE(test::FileExists(Output));
    CheckConvertedFile(test::ReadFileBytes(Output), *Bitmap);
    EXPECT_TRUE(test::PngcheckAccepts(Output));
  }
}

// The image as a bitmap, for every colour type, bit depth and interlace of
// files written by libpng, held to what libpng itself decodes (expanded to
// 8-bit RGBA: 16-bit samples by their high byte, palettes and low-depth
// gray looked up, tRNS keys and palette alpha as alpha). An opaque picture
// is 24-bit; one with alpha 32-bit, premultiplied under the afDefined
// preset and straight without it.
struct TToBitmapCase {
  int ColorType, BitDepth;
  // Keyed means that the file has a tRNS chunk. For palette images this holds alpha per entry
  // rather than a key colour.
  bool Keyed, Adam7;
};

// GoogleTest uses this operator to print the parameter of a failing case.
std::ostream& operator<<(std::ostream& Out, const TToBitmapCase& C) {
  return Out << "type " << C.ColorType << " depth " << C.BitDepth << (C.Keyed ? " keyed" : "")
             << (C.Adam7 ? " Adam7" : "");
}

// A libpng file of the case: random samples, a palette of three entries
// (two at 1 bit), tRNS giving entry 1 half alpha and leaving entry 2
// uncovered, or keying the colour of the first pixel.
Bytes LibpngFileOf(const TToBitmapCase& C) {
  // Neither side is a multiple of 8, so low-depth rows end inside a byte and the Adam7 passes
  // differ in size.
  const uint32_t W = 13, H = 9;
  const int Channels = C.ColorType == 2 ? 3 : C.ColorType == 4 ? 2 : C.ColorType == 6 ? 4 : 1;
  const uint32_t Max = C.BitDepth == 16 ? 0xFFFF : (1u << C.BitDepth) - 1;
  const Bytes Palette = {250, 0, 0, 0, 240, 0, 1, 2, 230};
  // One bit can address only two entries, so the third colour is dropped there.
  const uint32_t Entries = C.BitDepth == 1 ? 2 : 3;
  // The seed leaves out Keyed and Adam7, so the variants of one form start from the same samples.
  std::mt19937 Random(static_cast<uint32_t>(C.ColorType * 100 + C.BitDepth));
  std::vector<uint32_t> Samples(size_t{W} * H * Channels);
  // Palette indexes stay below Entries, since an index outside the palette would make the file
  // invalid.
  for (uint32_t& S : Samples) S = C.ColorType == 3 ? Random() % Entries : Random() % (Max + 1);
  // The key's colour appears again, and a near miss of it (the low byte
  // at 16 bits) too.
  for (int K = 0; K < Channels; ++K) {
    Samples[size_t(5 * Channels + K)] = Samples[size_t(K)];
    // At 16 bits the flipped low bit leaves the high byte alone, so comparing samples already cut
    // to 8 bits would wrongly key pixel 6. At lower depths the XOR with 0 makes it another exact
    // copy.
    Samples[size_t(6 * Channels + K)] = Samples[size_t(K)] ^ (C.BitDepth == 16 ? 1 : 0);
  }
  Bytes Trns;
  // Entries beyond the end of tRNS count as opaque. At 1 bit the two bytes cover the whole
  // palette.
  if (C.ColorType == 3 && C.Keyed) Trns = {255, 128};
  if ((C.ColorType == 0 || C.ColorType == 2) && C.Keyed)
    for (int K = 0; K < Channels; ++K) {
      // The key takes two bytes per channel, high byte first, whatever the depth: a 4-bit sample
      // of 9 is written as 0, 9.
      Trns.push_back(static_cast<uint8_t>(Samples[size_t(K)] >> 8));
      Trns.push_back(static_cast<uint8_t>(Samples[size_t(K)]));
    }
  return test::EncodeWithLibpng(W, H, C.BitDepth, C.ColorType, C.Adam7,
                                test::PackSampleRows(Samples, W, H, Channels, C.BitDepth),
                                C.ColorType == 3 ? Bytes(Palette.begin(), Palette.begin() + 3 * Entries) : Bytes{},
                                Trns);
}

class PngAssignToBitmap : public testing::TestWithParam<TToBitmapCase> {};

TEST_P(PngAssignToBitmap, BitmapShowsWhatLibpngDecodes) {
  const TToBitmapCase C = GetParam();
  const Bytes File = LibpngFileOf(C);
  ASSERT_FALSE(File.empty());
  const readback::TPicture Libpng = readback::Decode(readback::TFormat::Png, File);
  ASSERT_TRUE(Libpng.Decoded()) << Libpng.Problem;
  // Worked out from the form, not from the pixels: a tRNS chunk counts as alpha even if no pixel
  // happened to use it.
  const bool HasAlpha = C.ColorType == 4 || C.ColorType == 6 || C.Keyed;
  {
    // A row of alpha wherever HasAlpha says there is alpha, whatever gives
    // it (the alpha channel, palette alpha, a key): the alpha libpng reads.
    TPngImage Png;
    test::LoadPngBytes(Png, File);
    EXPECT_EQ(Png.HasAlpha(), HasAlpha);
    for (int32_t Y = 0; Y < Libpng.Height; ++Y) {
      const uint8_t* Alpha = Png.AlphaRow(Y);
      ASSERT_EQ(Alpha != nullptr, HasAlpha) << "row " << Y;
      for (int32_t X = 0; Alpha != nullptr && X < Libpng.Width; ++X)
        ASSERT_EQ(Alpha[X], Libpng.Pixel(X, Y)[3]) << X << ", " << Y;
    }
  }

  // Loaded for a bitmap only, the rows go straight into the bitmap's
  // raster (8-bit colour) and the bitmap is the same.
  for (const bool ForBitmap : {false, true})
  for (const TAlphaFormat Preset : {TAlphaFormat::afDefined, TAlphaFormat::afIgnored}) {
    SCOPED_TRACE(testing::Message() << AlphaFormatName(Preset) << (ForBitmap ? " for a bitmap" : ""));
    TPngImage Png;
    TReadOptions Options;
    // The option governs how the rows are decoded, so it is set before the load.
    Options.ForBitmap = ForBitmap;
    Png.SetReadOptions(Options);
    test::LoadPngBytes(Png, File);
    EXPECT_EQ(Png.HasAlpha(), HasAlpha);
    TBitmap Bitmap;
    Bitmap.SetAlphaFormat(Preset);  // applied once, to the new pixels
    Bitmap.Assign(&Png);
    ASSERT_EQ(Bitmap.Width(), Libpng.Width);
    ASSERT_EQ(Bitmap.Height(), Libpng.Height);
    EXPECT_EQ(Bitmap.PixelFormat(), HasAlpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    EXPECT_EQ(Bitmap.AlphaFormat(), Preset);
    EXPECT_FALSE(Bitmap.Transparent());
    const bool Premultiplied = HasAlpha && Preset != TAlphaFormat::afIgnored;
    for (int32_t Y = 0; Y < Libpng.Height; ++Y)
      for (int32_t X = 0; X < Libpng.Width; ++X) {
        const uint8_t* L = Libpng.Pixel(X, Y);
        const unsigned A = L[3];
        // Premultiplies with rounding to the nearest value: 200 at alpha 128 gives 25727 / 255 =
        // 100. Alpha 0 gives 0 and alpha 255 leaves the value as it is.
        auto Shown = [&](uint8_t V) { return Premultiplied ? static_cast<uint8_t>((V * A + 127) / 255) : V; };
        const uint8_t* Q = Bitmap.RowAddress(Y) + (HasAlpha ? 4 : 3) * X;
        // A 24-bit bitmap has no fourth byte, so 255 stands in and matches the alpha libpng gives
        // an opaque pixel.
        const std::array<uint8_t, 4> Got = {Q[0], Q[1], Q[2], HasAlpha ? Q[3] : uint8_t{255}};
        // The reference is in red, green, blue, alpha order and the bitmap has blue first, hence
        // the swapped indexes.
        ASSERT_EQ(Got, (std::array<uint8_t, 4>{Shown(L[2]), Shown(L[1]), Shown(L[0]), L[3]}))
            << "pixel " << X << "," << Y;
      }
    // The straight decode moved its raster into the first bitmap: a second
    // one is refused rather than given nothing; the chunks stay.
    const bool Straight = ForBitmap && C.BitDepth == 8 && (C.ColorType == 2 || C.ColorType == 6);
    TBitmap Again;
    // An empty string means that nothing was raised. The other forms keep their raster, so their
    // second assignment must succeed.
    EXPECT_EQ(test::FailureOf([&] { Again.Assign(&Png); }),
              Straight ? test::Failure("EInvalidGraphicOperation", msg::kPngPixelsHandedOver) : "");
    // The dimensions must still be answered once the pixels have been handed over.
    EXPECT_EQ(Png.Width(), Libpng.Width);
    EXPECT_NE(Png.Chunks().Find<TChunkIDAT>(), nullptr);
  }
}

// The colour types with the bit depths PNG allows for each: 15 pairs, each plain and Adam7, plus
// 22 keyed cases, 52 in all.
std::vector<TToBitmapCase> AllForms() {
  std::vector<TToBitmapCase> Cases;
  const std::vector<std::pair<int, std::vector<int>>> Depths = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  for (const auto& [Type, List] : Depths)
    for (const int Depth : List)
      for (const bool Adam7 : {false, true}) {
        Cases.push_back({Type, Depth, false, Adam7});
        // PNG forbids tRNS for types 4 and 6, which carry their own alpha channel.
        if (Type == 0 || Type == 2 || Type == 3) Cases.push_back({Type, Depth, true, Adam7});
      }
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, PngAssignToBitmap, testing::ValuesIn(AllForms()),
                         [](const testing::TestParamInfo<TToBitmapCase>& Info) {
                           // Test names must be unique and free of spaces, so the printed form of
                           // the case cannot serve. A name reads Type3Depth4KeyedAdam7.
                           return "Type" + std::to_string(Info.param.ColorType) + "Depth" +
                                  std::to_string(Info.param.BitDepth) + (Info.param.Keyed ? "Keyed" : "") +
                                  (Info.param.Adam7 ? "Adam7" : "");
                         });

TEST(PngAssignToBitmap, AnEmptyImageEmptiesTheBitmap) {
  TBitmap Bitmap;
  // The bitmap is given a size first, so that staying empty cannot pass for being emptied.
  Bitmap.SetSize(3, 3);
  TPngImage Empty;
  Bitmap.Assign(&Empty);
  EXPECT_TRUE(Bitmap.Empty());
}

// A bitmap made from the image converts back to the same PNG pixels.
TEST(PngAssignToBitmap, ABitmapOfTheImageAssignsBackUnchanged) {
  auto Image = TPngImage::CreateBlank(2, 8, 5, 4);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 5; ++X) Image->SetPixelColor(X, Y, RGB(X * 50, Y * 60, 7));
  TBitmap Bitmap;
  Bitmap.Assign(Image.get());
  TPngImage Again;
  Again.Assign(&Bitmap);
  // Fifteen bytes are the five pixels of a row; any padding after them is not compared.
  for (int32_t Y = 0; Y < 4; ++Y) EXPECT_EQ(std::memcmp(Again.ImageRow(Y), Image->ImageRow(Y), 15), 0) << Y;
}

}  // namespace
}  // namespace henkan
