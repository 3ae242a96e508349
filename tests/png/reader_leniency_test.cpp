// Damage the reader reads past as libpng does, with a warning, and the
// damage it refuses with a message of its own; the bounds on compressed
// ancillary chunks, just inside and just beyond them. libpng's decode of
// the same bytes is the oracle for the pixels.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "png/png_chunk_stream.h"
#include <henkan/png/png_image.h>
#include "png/png_messages.h"
#include "png/png_read_limits.h"
#include <henkan/platform/format.h>
#include <henkan/readback/readback.h>
#include "png_test_support.h"
#include "tests/support/expect_failure.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

struct TRawChunk {
  std::string Type;
  Bytes Data;
  bool BadCrc = false;
};

Bytes Deflated(const Bytes& Raw) {
  uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
  Bytes Out(Size);
  EXPECT_EQ(compress2(Out.data(), &Size, Raw.data(), static_cast<uLong>(Raw.size()), 9), Z_OK);
  Out.resize(Size);
  return Out;
}

// Signature, IHDR of the fields given, the chunks, IEND.
Bytes PngFile(uint32_t Width, uint32_t Height, uint8_t Depth, uint8_t ColorType, const std::vector<TRawChunk>& Chunks) {
  TMemoryStream S;
  S.WriteBuffer(kPngSignature.data(), 8);
  Bytes Ihdr(13, 0);
  PutBigEndian32(Ihdr.data(), Width);
  PutBigEndian32(Ihdr.data() + 4, Height);
  Ihdr[8] = Depth;
  Ihdr[9] = ColorType;
  WriteChunk(S, MakeChunkName("IHDR"), Ihdr.data(), 13);
  for (const TRawChunk& C : Chunks) {
    const int64_t At = S.Size();
    TChunkName Name;
    std::copy_n(C.Type.begin(), 4, Name.begin());
    WriteChunk(S, Name, C.Data.data(), static_cast<uint32_t>(C.Data.size()));
    if (C.BadCrc) S.Memory()[At + 8 + static_cast<int64_t>(C.Data.size())] ^= 0x5A;
  }
  WriteChunk(S, MakeChunkName("IEND"), nullptr, 0);
  return Bytes(S.Memory(), S.Memory() + S.Size());
}

// The image data of rows of filter type None.
TRawChunk ImageData(const std::vector<Bytes>& Rows) {
  Bytes Raw;
  for (const Bytes& R : Rows) {
    Raw.push_back(0);
    Raw.insert(Raw.end(), R.begin(), R.end());
  }
  return {"IDAT", Deflated(Raw)};
}

struct TLoaded {
  std::string Failure;
  std::vector<std::string> Warnings;
  std::unique_ptr<TPngImage> Image = std::make_unique<TPngImage>();
};

TLoaded Load(const Bytes& File) {
  TLoaded L;
  L.Failure = test::FailureOf([&] { test::LoadPngBytes(*L.Image, File); });
  L.Warnings = L.Image->ReadWarnings();
  return L;
}

// The picture as a straight 32-bit bitmap would hold it, red, green, blue,
// alpha per pixel, top row first, as libpng's decode gives it.
Bytes StraightRgba(const TPngImage& Image) {
  TBitmap Bitmap;
  Bitmap.Assign(&Image);
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  Bytes Out;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Row = Bitmap.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      const uint8_t* P = Row + 4 * X;
      const bool Opaque = !Image.HasAlpha();
      Out.insert(Out.end(), {P[2], P[1], P[0], Opaque ? uint8_t{255} : P[3]});
    }
  }
  return Out;
}

const Bytes kPalette = {255, 0, 0, 0, 255, 0};  // red, green

// The file without the chunks of a bad CRC: what libpng's default reading
// (an ancillary chunk of a bad CRC dropped with a warning) sees, for the
// read-back library, which refuses any bad CRC.
std::vector<TRawChunk> WithoutBadCrcs(std::vector<TRawChunk> Chunks) {
  std::erase_if(Chunks, [](const TRawChunk& C) { return C.BadCrc; });
  return Chunks;
}

// Damage libpng reads past loads with a warning, to libpng's pixels.
TEST(PngReadLeniency, DamageLibpngReadsPastLoadsWithAWarning) {
  const TRawChunk Plte = {"PLTE", kPalette};
  const TRawChunk Rows = ImageData({{0, 1, 1, 0}});
  const TRawChunk Beyond = ImageData({{0, 1, 2, 255}});
  const TRawChunk Opaque = {"tRNS", {0, 255}};
  Bytes Tail = Rows.Data;
  Tail.insert(Tail.end(), {9, 9, 9});
  const struct {
    const char* What;
    uint32_t Width;
    uint8_t Depth;
    std::vector<TRawChunk> Chunks;
    std::string Warning;
  } Cases[] = {
      {"tEXt with a bad CRC", 4, 8, {Plte, {"tEXt", {'k', 0, 'v'}, true}, Rows},
       Format(msg::kPngAncillaryCrcDropped, "tEXt")},
      // Dropped, so the picture is opaque where the chunk made index 0 clear.
      {"tRNS with a bad CRC", 4, 8, {Plte, {"tRNS", {0}, true}, Rows}, Format(msg::kPngAncillaryCrcDropped, "tRNS")},
      {"a private chunk with a bad CRC", 4, 8, {Plte, {"prVt", {1}, true}, Rows},
       Format(msg::kPngAncillaryCrcDropped, "prVt")},
      {"indices beyond a 2-entry PLTE", 4, 8, {Plte, Opaque, Beyond}, Format(msg::kPngIndicesBeyondPalette, 2ull, 2u)},
      {"1-bit indices all inside", 9, 1, {Plte, ImageData({{0xA5, 0x80}})}, ""},
      {"4-bit indices beyond", 3, 4, {Plte, ImageData({{0x12, 0xF0}})}, Format(msg::kPngIndicesBeyondPalette, 2ull, 2u)},
      {"bytes after the zlib stream", 4, 8, {Plte, {"IDAT", Tail}}, msg::kPngDataAfterImage},
      {"tRNS after the image data", 4, 8, {Plte, Rows, {"tRNS", {0}}}, Format(msg::kPngChunkAfterImageData, "tRNS")},
      {"zTXt not zlib", 4, 8, {Plte, {"zTXt", {'k', 0, 0, 1, 2, 3}}, Rows},
       Format(msg::kPngChunkNotInflated, "zTXt", "data error (-3)")},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TLoaded L = Load(PngFile(C.Width, 1, C.Depth, 3, C.Chunks));
    ASSERT_EQ(L.Failure, "");
    EXPECT_EQ(L.Warnings, C.Warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{C.Warning});
    const Bytes Reference = PngFile(C.Width, 1, C.Depth, 3, WithoutBadCrcs(C.Chunks));
    const readback::TPicture Libpng = readback::Decode(readback::TFormat::Png, Reference);
    ASSERT_TRUE(Libpng.Decoded()) << Libpng.Problem;
    EXPECT_EQ(StraightRgba(*L.Image), Libpng.Rgba);
    // libpng warns of the same damage where it is still in the file (not
    // of indices beyond the palette: it reads them as black in silence;
    // nor of chunks after the image data, which the read-back library
    // stops before).
    const bool Silent = C.Warning.find("パレット") != std::string::npos ||
                        C.Warning == Format(msg::kPngChunkAfterImageData, "tRNS");
    if (!Silent && Reference.size() == PngFile(C.Width, 1, C.Depth, 3, C.Chunks).size()) {
      EXPECT_EQ(Libpng.Warnings.empty(), C.Warning.empty()) << testing::PrintToString(Libpng.Warnings);
    }
    // The dropped chunk is gone from the list: the rest saves as a file
    // libpng reads without complaint.
    const readback::TPngSamples Again = readback::ReadPngSamples(test::SaveToBytes(*L.Image));
    EXPECT_TRUE(Again.Problem.empty()) << Again.Problem;
  }
}

// What libpng refuses is refused, each with its own message.
TEST(PngReadLeniency, DamageLibpngRefusesIsRefused) {
  const TRawChunk Rows = ImageData({{0, 1}});
  const struct {
    const char* What;
    Bytes File;
    std::string Failure;
  } Cases[] = {
      {"palette picture without PLTE", PngFile(2, 1, 8, 3, {Rows}),
       test::Failure("EPNGInvalidPalette", msg::kPngMissingPalette)},
      {"PLTE only after the image data", PngFile(2, 1, 8, 3, {Rows, {"PLTE", kPalette}}),
       test::Failure("EPNGInvalidPalette", msg::kPngMissingPalette)},
      {"PLTE with a bad CRC", PngFile(2, 1, 8, 3, {{"PLTE", kPalette, true}, Rows}),
       test::Failure("EPngInvalidCRC", msg::kPngInvalidCRC)},
      {"IDAT with a bad CRC", PngFile(2, 1, 8, 3, {{"PLTE", kPalette}, {"IDAT", Rows.Data, true}}),
       test::Failure("EPngInvalidCRC", msg::kPngInvalidCRC)},
      {"image data short of the last row", PngFile(2, 2, 8, 3, {{"PLTE", kPalette}, Rows}),
       test::Failure("EPngUnexpectedEnd", msg::kPngImageDataShort)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const TLoaded L = Load(C.File);
    EXPECT_EQ(L.Failure, C.Failure);
    EXPECT_TRUE(L.Image->Empty());
    EXPECT_TRUE(L.Warnings.empty());
    EXPECT_FALSE(readback::Decode(readback::TFormat::Png, C.File).Decoded());
  }
}

// A zlib stream of Size bytes of text (repetitive, so small).
Bytes CompressedText(size_t Size) { return Deflated(Bytes(Size, 'z')); }

TRawChunk ZtxtOf(size_t Size) {
  Bytes D = {'k', 0, 0};
  const Bytes Z = CompressedText(Size);
  D.insert(D.end(), Z.begin(), Z.end());
  return {"zTXt", D};
}

TRawChunk ItxtOf(size_t Size) {
  Bytes D = {'k', 0, 1, 0, 'e', 'n', 0, 'K', 0};
  const Bytes Z = CompressedText(Size);
  D.insert(D.end(), Z.begin(), Z.end());
  return {"iTXt", D};
}

TRawChunk IccpOf(size_t Size) {
  Bytes D = {'p', 0, 0};
  const Bytes Z = CompressedText(Size);
  D.insert(D.end(), Z.begin(), Z.end());
  return {"iCCP", D};
}

std::vector<std::string> NamesOf(const TPngImage& Image) {
  std::vector<std::string> Names;
  for (uint32_t I = 0; I < Image.Chunks().Count(); ++I) Names.push_back(Image.Chunks().Item(I)->Name());
  return Names;
}

// Each compressed chunk inflates to at most kMaxInflatedChunkBytes: one
// that reaches it is kept whole, one a byte beyond is dropped.
TEST(PngReadLeniency, ACompressedChunkIsKeptUpToItsBound) {
  const size_t Bound = kMaxInflatedChunkBytes;
  const TRawChunk Rows = ImageData({{7}});
  for (auto* Make : {&ZtxtOf, &ItxtOf, &IccpOf}) {
    const std::string Type = Make(1).Type;
    SCOPED_TRACE(Type);
    TLoaded Inside = Load(PngFile(1, 1, 8, 0, {Make(Bound), Rows}));
    ASSERT_EQ(Inside.Failure, "");
    EXPECT_TRUE(Inside.Warnings.empty());
    EXPECT_EQ(NamesOf(*Inside.Image), (std::vector<std::string>{"IHDR", Type, "IDAT", "IEND"}));
    if (Type == "zTXt") {
      EXPECT_EQ(Inside.Image->Chunks().Find<TChunkzTXt>()->Text().size(), Bound);
    }

    TLoaded Beyond = Load(PngFile(1, 1, 8, 0, {Make(Bound + 1), Rows}));
    ASSERT_EQ(Beyond.Failure, "");
    EXPECT_EQ(Beyond.Warnings, std::vector<std::string>{Format(msg::kPngChunkInflatesTooFar, Type.c_str(), 8u)});
    EXPECT_EQ(NamesOf(*Beyond.Image), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(Beyond.Image->GetPixelColor(0, 0), RGB(7, 7, 7));
  }
}

// All compressed chunks of a file inflate to at most
// kMaxInflatedChunksTotal together, dropped chunks counted: eight chunks
// at the single bound fill it exactly and are kept; a ninth of one byte is
// dropped, and so is every chunk after it, however small.
TEST(PngReadLeniency, CompressedChunksTogetherAreKeptUpToTheirBound) {
  static_assert(kMaxInflatedChunksTotal == 8 * kMaxInflatedChunkBytes);
  const std::string Total = Format(msg::kPngChunksInflateTooFar, 64u, "zTXt");
  std::vector<TRawChunk> Chunks(8, ZtxtOf(kMaxInflatedChunkBytes));
  Chunks.push_back(ImageData({{7}}));
  TLoaded Full = Load(PngFile(1, 1, 8, 0, Chunks));
  ASSERT_EQ(Full.Failure, "");
  EXPECT_TRUE(Full.Warnings.empty());
  EXPECT_EQ(Full.Image->Chunks().Count(), 11u);

  Chunks.insert(Chunks.end() - 1, {ZtxtOf(1), ZtxtOf(0)});
  TLoaded Over = Load(PngFile(1, 1, 8, 0, Chunks));
  ASSERT_EQ(Over.Failure, "");
  EXPECT_EQ(Over.Warnings, (std::vector<std::string>{Total, Total}));
  EXPECT_EQ(Over.Image->Chunks().Count(), 11u);

  // Chunks dropped for their own size count too: seven beyond the single
  // bound use up 7 × (8 MiB + 1) bytes of the 64 MiB, so the next chunk
  // has less than 8 MiB left and one of 8 MiB is dropped for the total.
  std::vector<TRawChunk> Dropped(7, ZtxtOf(kMaxInflatedChunkBytes + 1));
  Dropped.push_back(ZtxtOf(kMaxInflatedChunkBytes));
  Dropped.push_back(ImageData({{7}}));
  TLoaded Spent = Load(PngFile(1, 1, 8, 0, Dropped));
  ASSERT_EQ(Spent.Failure, "");
  ASSERT_EQ(Spent.Warnings.size(), 8u);
  EXPECT_EQ(Spent.Warnings.back(), Total);
}

}  // namespace
}  // namespace henkan
