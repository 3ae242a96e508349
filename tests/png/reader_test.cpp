// Reading PNG streams back into the model: files of libpng and of this
// writer, and the refusal of broken ones.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>

#include "png/png_chunk_stream.h"
#include <henkan/png/png_image.h>
#include "png/png_messages.h"
#include <henkan/readback/readback.h>
#include "png_test_support.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

struct TLibpngCase {
  int ColorType, BitDepth;
  bool Adam7;
};

class PngReadLibpngFiles : public testing::TestWithParam<TLibpngCase> {};

// Every pixel of a libpng file comes back as GetPixelColor and alpha show
// it, and saving it again gives libpng the same samples.
TEST_P(PngReadLibpngFiles, PixelsSurviveReadingAndWritingAgain) {
  const TLibpngCase C = GetParam();
  const uint32_t W = 11, H = 9;
  const int Channels = C.ColorType == 2 ? 3 : C.ColorType == 4 ? 2 : C.ColorType == 6 ? 4 : 1;
  std::mt19937 Random(static_cast<uint32_t>(C.ColorType * 100 + C.BitDepth));
  const uint32_t Max = C.BitDepth == 16 ? 0xFFFF : (1u << C.BitDepth) - 1;
  std::vector<uint32_t> Samples(size_t{W} * H * Channels);
  for (uint32_t& S : Samples) {
    S = Random() % (Max + 1);
    if (C.BitDepth == 16) S &= 0xFF00;  // the memory keeps the high byte; 16-bit writes add a zero low byte
  }
  const uint32_t Entries = C.BitDepth == 1 ? 2 : 3;
  if (C.ColorType == 3)
    for (uint32_t& S : Samples) S %= Entries;
  const std::vector<Bytes> Rows = test::PackSampleRows(Samples, W, H, Channels, C.BitDepth);
  Bytes Palette = C.ColorType == 3 ? Bytes{255, 0, 0, 0, 255, 0, 1, 2, 3} : Bytes{};
  Palette.resize(3 * (C.ColorType == 3 ? Entries : 0));
  const Bytes Trns = C.ColorType == 3 ? Bytes{255, 0} : Bytes{};
  const Bytes File = test::EncodeWithLibpng(W, H, C.BitDepth, C.ColorType, C.Adam7, Rows, Palette, Trns);
  ASSERT_FALSE(File.empty());

  TPngImage Image;
  test::LoadPngBytes(Image, File);
  EXPECT_EQ(Image.Width(), static_cast<int32_t>(W));
  EXPECT_EQ(Image.InterlaceMethod(), C.Adam7 ? TInterlaceMethod::imAdam7 : TInterlaceMethod::imNone);
  if (C.ColorType == 3) {
    EXPECT_EQ(Image.TransparencyMode(), TPNGTransparencyMode::ptmBit);
    EXPECT_EQ(Image.TransparentColor(), RGB(0, 255, 0));
    EXPECT_EQ(Image.GetPixelColor(0, 0), Samples[0] == 0 ? RGB(255, 0, 0) : Samples[0] == 1 ? RGB(0, 255, 0) : RGB(1, 2, 3));
  }
  if (C.ColorType == 2) {
    EXPECT_EQ(Image.GetPixelColor(3, 4), static_cast<TColor>(RGB(Samples[(4 * W + 3) * 3] >> 8 * (C.BitDepth == 16),
                                                                  Samples[(4 * W + 3) * 3 + 1] >> 8 * (C.BitDepth == 16),
                                                                  Samples[(4 * W + 3) * 3 + 2] >> 8 * (C.BitDepth == 16))));
  }

  const readback::TPngSamples Again = readback::ReadPngSamples(test::SaveToBytes(Image));
  ASSERT_TRUE(Again.Problem.empty()) << Again.Problem;
  // 2-bit images are held and written in 4 bits.
  const int Depth = C.BitDepth == 2 ? 4 : C.BitDepth;
  EXPECT_EQ(Again.BitDepth, Depth);
  EXPECT_EQ(Again.ColorType, C.ColorType);
  for (size_t I = 0; I < Samples.size(); ++I) {
    // 2-bit gray comes back as the same grays in 4 bits.
    const uint32_t Expected = C.ColorType == 0 && C.BitDepth == 2 ? Samples[I] * 5 : Samples[I];
    ASSERT_EQ(Again.Samples[I], Expected) << "sample " << I;
  }
  if (C.ColorType == 3) {
    EXPECT_EQ(Again.Trns, Trns);
    ASSERT_EQ(Again.Palette.size() * 3, Palette.size());
    for (size_t I = 0; I < Again.Palette.size(); ++I)
      EXPECT_EQ(Again.Palette[I], (readback::TRgb{Palette[3 * I], Palette[3 * I + 1], Palette[3 * I + 2]})) << I;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, PngReadLibpngFiles,
                         testing::Values(TLibpngCase{0, 1, false}, TLibpngCase{0, 2, true}, TLibpngCase{0, 4, false},
                                         TLibpngCase{0, 8, true}, TLibpngCase{0, 16, false}, TLibpngCase{2, 8, true},
                                         TLibpngCase{2, 16, false}, TLibpngCase{3, 1, false}, TLibpngCase{3, 2, true},
                                         TLibpngCase{3, 4, false}, TLibpngCase{3, 8, true}, TLibpngCase{4, 8, false},
                                         TLibpngCase{4, 16, true}, TLibpngCase{6, 8, true}, TLibpngCase{6, 16, false}),
                         [](const testing::TestParamInfo<TLibpngCase>& Info) {
                           return "Type" + std::to_string(Info.param.ColorType) + "Depth" +
                                  std::to_string(Info.param.BitDepth) + (Info.param.Adam7 ? "Adam7" : "");
                         });

// The reader writes every pixel of memory it did not clear first; the
// bytes that round each row up to 4 must still read as zero. The heap is
// dirtied with blocks of the same sizes first, which it hands out again.
TEST(PngRead, RowPaddingOfLoadedMemoryIsZero) {
  const struct {
    int ColorType, BitDepth;
    uint32_t Width;
  } Cases[] = {{2, 8, 5}, {2, 16, 5}, {6, 8, 3}, {0, 8, 3}, {0, 16, 2}, {4, 8, 1}, {3, 8, 6}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "type " << C.ColorType << ", depth " << C.BitDepth << ", width " << C.Width);
    const uint32_t H = 4;
    const int Channels = C.ColorType == 2 ? 3 : C.ColorType == 4 ? 2 : C.ColorType == 6 ? 4 : 1;
    std::vector<uint32_t> Samples(size_t{C.Width} * H * Channels, C.ColorType == 3 ? 1 : 0xFF);
    const Bytes Palette = C.ColorType == 3 ? Bytes{1, 2, 3, 4, 5, 6} : Bytes{};
    const Bytes File = test::EncodeWithLibpng(C.Width, H, C.BitDepth, C.ColorType, false,
                                              test::PackSampleRows(Samples, C.Width, H, Channels, C.BitDepth),
                                              Palette, {});
    const size_t Stride = (C.Width * (C.ColorType == 2 || C.ColorType == 6 ? 24u : 8u) + 31) / 32 * 4;
    for (int Round = 0; Round < 4; ++Round) {
      std::vector<Bytes> Dirt;
      for (const size_t Size : {Stride * H, size_t{C.Width} * H}) Dirt.emplace_back(Size, uint8_t{0xA5});
      Dirt.clear();
      TPngImage Image;
      test::LoadPngBytes(Image, File);
      const size_t Used = size_t{C.ColorType == 2 || C.ColorType == 6 ? 3u : 1u} * C.Width;
      for (int32_t Y = 0; Y < static_cast<int32_t>(H); ++Y) {
        for (size_t I = Used; I < Stride; ++I) {
          ASSERT_EQ(Image.ImageRow(Y)[I], 0) << "row " << Y << ", byte " << I;
          if (C.BitDepth == 16) {
            ASSERT_EQ(Image.ExtraRow(Y)[I], 0) << "low bytes, row " << Y << ", byte " << I;
          }
        }
      }
    }
  }
}

TEST(PngRead, AncillaryChunksComeBackWithTheirFields) {
  auto Image = TPngImage::CreateBlank(2, 8, 3, 3);
  Image->AddtEXt("Title", "abc");
  Image->AddzTXt("Comment", std::string(5000, 'z'));
  Image->PixelInformation()->SetPPUnitX(2835);
  Image->SetTransparentColor(RGB(4, 5, 6));
  auto* Raw = Image->Chunks().Add(ChunkClassOf<TChunk>());
  Raw->SetName(MakeChunkName("prVt"));
  Raw->ResizeData(1);
  Raw->Data()[0] = 42;
  TPngImage Copy;
  test::LoadPngBytes(Copy, test::SaveToBytes(*Image));
  EXPECT_EQ(Copy.Chunks().Count(), Image->Chunks().Count());
  EXPECT_EQ(Copy.TransparentColor(), RGB(4, 5, 6));
  EXPECT_EQ(Copy.PixelInformation()->PPUnitX(), 2835u);
  EXPECT_EQ(Copy.Chunks().Find<TChunkzTXt>()->Text(), std::string(5000, 'z'));
  const TChunk* Private = Copy.Chunks().Item(Copy.Chunks().Count() - 2);
  EXPECT_EQ(Private->Name(), "prVt");
  EXPECT_EQ(Private->Data()[0], 42);
  // Written again byte for byte.
  EXPECT_EQ(test::SaveToBytes(Copy), test::SaveToBytes(*Image));
}

TEST(PngRead, BrokenStreamsRaiseAndLeaveTheImageEmpty) {
  auto Image = TPngImage::CreateBlank(2, 8, 20, 20);
  Image->AddtEXt("a", "b");
  const Bytes Good = test::SaveToBytes(*Image);
  auto With = [&](size_t At, uint8_t Value) {
    Bytes B = Good;
    B[At] = Value;
    return B;
  };
  Bytes Unknown = Good;  // a critical chunk nobody knows, before IEND
  const Bytes Extra = {0, 0, 0, 0, 'X', 'Y', 'Z', 'W', 0x7F, 0x3E, 0xDF, 0xA1};
  Unknown.insert(Unknown.end() - 12, Extra.begin(), Extra.end());
  const struct {
    const char* What;
    Bytes File;
    const char* Message;
  } Cases[] = {
      {"signature", With(1, 'Q'), msg::kPngInvalidFileHeader},
      {"crc", With(20, 0xEE), msg::kPngInvalidCRC},
      {"truncated", Bytes(Good.begin(), Good.end() - 20), msg::kPngUnexpectedEnd},
      {"header not first", With(12, 'X'), msg::kPngIHDRNotFirst},
      {"unknown critical", Unknown, msg::kPngUnknownCriticalChunk},
      {"empty", Bytes{}, msg::kPngInvalidFileHeader},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TPngImage Target;
    try {
      test::LoadPngBytes(Target, C.File);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& E) {
      // The unknown chunk's CRC is not checked before its type is refused.
      EXPECT_STREQ(E.what(), C.Message);
    }
    EXPECT_TRUE(Target.Empty());
  }
}

Bytes Deflated(const Bytes& Raw) {
  uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
  Bytes Out(Size);
  EXPECT_EQ(compress(Out.data(), &Size, Raw.data(), static_cast<uLong>(Raw.size())), Z_OK);
  Out.resize(Size);
  return Out;
}

// A 2 x 1 8-bit gray file: IHDR, the chunks given, IEND; every frame with
// its right CRC.
Bytes GrayFileWith(const std::vector<std::pair<const char*, Bytes>>& Chunks) {
  TMemoryStream S;
  S.WriteBuffer(kPngSignature.data(), 8);
  const Bytes Ihdr = {0, 0, 0, 2, 0, 0, 0, 1, 8, 0, 0, 0, 0};
  WriteChunk(S, MakeChunkName("IHDR"), Ihdr.data(), 13);
  for (const auto& [Type, Data] : Chunks) {
    TChunkName Name;
    std::copy_n(Type, 4, Name.begin());
    WriteChunk(S, Name, Data.data(), static_cast<uint32_t>(Data.size()));
  }
  WriteChunk(S, MakeChunkName("IEND"), nullptr, 0);
  return Bytes(S.Memory(), S.Memory() + S.Size());
}

std::string FailureOfLoading(const Bytes& File) {
  TPngImage Image;
  try {
    test::LoadPngBytes(Image, File);
  } catch (const Exception& E) {
    return std::string(E.ClassName()) + ": " + E.Message() + (Image.Empty() ? "" : " (image not emptied)");
  }
  return "";
}

// Each kind of damage raises its own class with its own message.
TEST(PngRead, EachDamageRaisesItsOwnFailure) {
  const Bytes Rows = {0, 10, 20};
  const Bytes Text = Deflated({'h', 'i'});
  Bytes TruncatedText = {'k', 0, 0};
  TruncatedText.insert(TruncatedText.end(), Text.begin(), Text.end() - 3);
  Bytes HugeLength = GrayFileWith({{"IDAT", Deflated(Rows)}});
  const Bytes Claim = {0x80, 0, 0, 0, 'p', 'r', 'V', 't'};
  HugeLength.insert(HugeLength.end() - 12, Claim.begin(), Claim.end());
  const std::string Zlib = msg::kPngZLIBError;
  const struct {
    const char* What;
    Bytes File;
    std::string Failure;
  } Cases[] = {
      {"filter type 5", GrayFileWith({{"IDAT", Deflated({5, 10, 20})}}),
       std::string("EPNGUnknownFilter: ") + msg::kPngUnknownFilter},
      {"sound file (the fixture itself)", GrayFileWith({{"IDAT", Deflated(Rows)}}), ""},
      {"length over 2^31", HugeLength, std::string("EPngUnexpectedEnd: ") + msg::kPngUnexpectedEnd},
      {"image data not zlib", GrayFileWith({{"IDAT", Bytes{1, 2, 3, 4}}}), "EPNGZLIBError: " + Zlib + "data error (-3)"},
      {"image data short", GrayFileWith({{"IDAT", Deflated({0, 10})}}),
       std::string("EPngUnexpectedEnd: ") + msg::kPngImageDataShort},
      // A damaged text is dropped with a warning (reader_leniency_test).
      {"zTXt cut short", GrayFileWith({{"zTXt", TruncatedText}, {"IDAT", Deflated(Rows)}}), ""},
      {"no image data", GrayFileWith({}), std::string("EPNGMissingMultipleIDAT: ") + msg::kPngMissingMultipleIDAT},
      {"empty image data", GrayFileWith({{"IDAT", {}}}), std::string("EPNGNoImageData: ") + msg::kPngNoImageData},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(FailureOfLoading(C.File), C.Failure);
  }
}

// --- image data split over chunks ---------------------------------------------

// A file of the header given and the zlib stream split into IDAT chunks of
// Piece bytes (0: one chunk), after an empty IDAT chunk.
Bytes FileWithImageData(const Bytes& Ihdr, const Bytes& Zlib, size_t Piece) {
  TMemoryStream S;
  S.WriteBuffer(kPngSignature.data(), 8);
  WriteChunk(S, MakeChunkName("IHDR"), Ihdr.data(), 13);
  WriteChunk(S, MakeChunkName("IDAT"), nullptr, 0);
  const size_t Step = Piece == 0 ? std::max<size_t>(Zlib.size(), 1) : Piece;
  for (size_t At = 0; At < Zlib.size(); At += Step)
    WriteChunk(S, MakeChunkName("IDAT"), Zlib.data() + At, static_cast<uint32_t>(std::min(Step, Zlib.size() - At)));
  WriteChunk(S, MakeChunkName("IEND"), nullptr, 0);
  return Bytes(S.Memory(), S.Memory() + S.Size());
}

// Deflates Parts one after the other, each ended by a sync flush (a
// block boundary on a byte boundary), the last with the stream's end.
Bytes DeflatedInParts(const std::vector<Bytes>& Parts) {
  z_stream Z{};
  EXPECT_EQ(deflateInit(&Z, 6), Z_OK);
  Bytes Out;
  for (size_t I = 0; I < Parts.size(); ++I) {
    Z.next_in = const_cast<Bytef*>(Parts[I].data());
    Z.avail_in = static_cast<uInt>(Parts[I].size());
    int Result = Z_OK;
    do {
      uint8_t Buffer[256];
      Z.next_out = Buffer;
      Z.avail_out = sizeof Buffer;
      Result = deflate(&Z, I + 1 == Parts.size() ? Z_FINISH : Z_SYNC_FLUSH);
      Out.insert(Out.end(), Buffer, Buffer + (sizeof Buffer - Z.avail_out));
    } while (Z.avail_out == 0 || (I + 1 == Parts.size() && Result != Z_STREAM_END));
  }
  deflateEnd(&Z);
  return Out;
}

// Where the first sync flush of a stream ends (00 00 FF FF): the byte
// after it starts the next block.
size_t FlushEnd(const Bytes& Zlib) {
  const Bytes Marker = {0, 0, 0xFF, 0xFF};
  return static_cast<size_t>(std::search(Zlib.begin(), Zlib.end(), Marker.begin(), Marker.end()) - Zlib.begin()) + 4;
}

// A final block of fixed codes holding one match of 3 bytes from 1000
// bytes back, beyond the start of any data these tests make: zlib finds
// it only as it copies the match, that is with room for output.
Bytes MatchTooFarBack() {
  Bytes Out;
  uint32_t Pending = 0;
  int Count = 0;
  auto Put = [&](uint32_t Value, int Bits) {
    Pending |= Value << Count;
    for (Count += Bits; Count >= 8; Count -= 8, Pending >>= 8) Out.push_back(static_cast<uint8_t>(Pending));
  };
  // Huffman codes go most significant bit first.
  auto PutCode = [&](uint32_t Code, int Bits) {
    for (int I = Bits - 1; I >= 0; --I) Put((Code >> I) & 1, 1);
  };
  Put(1, 1);        // the final block
  Put(1, 2);        // of fixed codes
  PutCode(1, 7);    // length 3 (symbol 257)
  PutCode(19, 5);   // distances 769 to 1024
  Put(1000 - 769, 8);
  PutCode(0, 7);    // end of block
  Put(0, 7);
  return Out;
}

// What a load gives: its failure, or the image as saved again.
std::string OutcomeOfLoading(const Bytes& File) {
  TPngImage Image;
  const std::string Failure = test::FailureOf([&] { test::LoadPngBytes(Image, File); });
  if (!Failure.empty()) return Failure + (Image.Empty() ? "" : " (image not emptied)");
  std::string Warnings;
  for (const std::string& W : Image.ReadWarnings()) Warnings += "warning: " + W + "; ";
  const Bytes Saved = test::SaveToBytes(Image);
  return Warnings + "loaded: " + std::string(Saved.begin(), Saved.end());
}

struct TSplitCase {
  const char* What;
  Bytes Zlib;
  std::string Expected;  // the start of the outcome with the data in one chunk
};

// The image data is one zlib stream however the file cuts it into chunks:
// split into pieces of any size, down to single bytes, every file loads to
// the same pixels or fails in the same way as with the stream in one chunk,
// where the stream is decoded with all of it at hand. The cases put faults
// at row ends, where the decoder must wait for the next chunk to see them.
TEST(PngRead, ImageDataSplitAnyWayLoadsAsInOneChunk) {
  for (const bool Adam7 : {false, true}) {
    SCOPED_TRACE(Adam7 ? "Adam7" : "not interlaced");
    // 9 x 6 RGBA at 8 bits; rows of random bytes behind random filter types.
    const uint32_t W = 9, H = 6;
    const Bytes Ihdr = {0, 0, 0, W, 0, 0, 0, H, 8, 6, 0, 0, static_cast<uint8_t>(Adam7)};
    std::vector<Bytes> Rows;
    std::mt19937 Random(Adam7 ? 3 : 4);
    for (const TAdam7Pass& P : Adam7 ? std::vector<TAdam7Pass>(std::begin(kAdam7Passes), std::end(kAdam7Passes))
                                     : std::vector<TAdam7Pass>{{0, 0, 1, 1}}) {
      const uint32_t Columns = W > P.ColumnStart ? (W - P.ColumnStart + P.ColumnStep - 1) / P.ColumnStep : 0;
      const uint32_t Count = H > P.RowStart ? (H - P.RowStart + P.RowStep - 1) / P.RowStep : 0;
      for (uint32_t R = 0; Columns != 0 && R < Count; ++R) {
        Bytes Row(1 + 4 * Columns);
        for (uint8_t& B : Row) B = static_cast<uint8_t>(Random());
        Row[0] %= 5;
        Rows.push_back(Row);
      }
    }
    const size_t K = Rows.size() / 2;  // a row in the middle
    const Bytes Before = [&] {
      Bytes B;
      for (size_t I = 0; I <= K; ++I) B.insert(B.end(), Rows[I].begin(), Rows[I].end());
      return B;
    }();
    const Bytes After = [&] {
      Bytes B;
      for (size_t I = K + 1; I < Rows.size(); ++I) B.insert(B.end(), Rows[I].begin(), Rows[I].end());
      return B;
    }();
    Bytes BadFilterBefore = Before, BadFilterEarlier = Before;
    BadFilterBefore[Before.size() - Rows[K].size()] = 5;
    BadFilterEarlier[Before.size() - Rows[K].size() - Rows[K - 1].size()] = 5;
    const Bytes Sound = DeflatedInParts({Before, After});
    // The sync flush ends right after row K.
    const size_t Boundary = FlushEnd(Sound);
    ASSERT_LT(Boundary, Sound.size() - 4);
    auto Changed = [](Bytes B, size_t At, uint8_t Value) {
      B[At] ^= Value;
      return B;
    };
    // After row K: a final block of the reserved type 3, found as a block
    // starts, or a match too far back, found only as it is copied.
    auto BrokenBlockAfter = [](const Bytes& Rows1, const Bytes& Rows2) {
      Bytes Z = DeflatedInParts({Rows1, Rows2});
      Z[FlushEnd(Z)] = 0x07;
      return Z;
    };
    auto MatchTooFarBackAfter = [](const Bytes& Rows1) {
      Bytes Z = DeflatedInParts({Rows1, {}});
      Z.resize(FlushEnd(Z));
      const Bytes Block = MatchTooFarBack();
      Z.insert(Z.end(), Block.begin(), Block.end());
      Z.insert(Z.end(), {0, 0, 0, 0});
      return Z;
    };
    Bytes Appended = Sound;
    Appended.insert(Appended.end(), {1, 2, 3, 4, 5});
    Bytes MoreRows = DeflatedInParts({Before, After, Rows[0]});
    const std::string Zlib = std::string("EPNGZLIBError: ") + msg::kPngZLIBError;
    const std::string Short = std::string("EPngUnexpectedEnd: ") + msg::kPngImageDataShort;
    const std::string Extra = std::string("warning: ") + msg::kPngDataAfterImage + "; loaded: ";
    const std::vector<TSplitCase> Cases = {
        {"sound", Sound, "loaded: "},
        {"bytes after the stream", Appended, Extra},
        {"rows beyond the last", MoreRows, Extra},
        {"wrong checksum", Changed(Sound, Sound.size() - 1, 0x55), Zlib + "data error (-3)"},
        {"no checksum", Bytes(Sound.begin(), Sound.end() - 4), "loaded: "},
        {"cut after row K", Bytes(Sound.begin(), Sound.begin() + static_cast<std::ptrdiff_t>(Boundary)), Short},
        {"cut in the middle", Bytes(Sound.begin(), Sound.begin() + static_cast<std::ptrdiff_t>(Sound.size() / 2)),
         Short},
        {"stream ends after row K", DeflatedInParts({Before}), Short},
        {"bad filter in row K", DeflatedInParts({BadFilterBefore, After}),
         std::string("EPNGUnknownFilter: ") + msg::kPngUnknownFilter},
        // Found by zlib when row K is full, before its filter is read.
        {"bad filter in row K, broken block after it", BrokenBlockAfter(BadFilterBefore, After),
         Zlib + "data error (-3)"},
        {"bad filter in row K - 1, broken block after row K", BrokenBlockAfter(BadFilterEarlier, After),
         std::string("EPNGUnknownFilter: ") + msg::kPngUnknownFilter},
        {"match too far back after row K", MatchTooFarBackAfter(Before), Zlib + "data error (-3)"},
        // Found as row K + 1 is inflated, after row K's filter was read.
        {"bad filter in row K, match too far back after it", MatchTooFarBackAfter(BadFilterBefore),
         std::string("EPNGUnknownFilter: ") + msg::kPngUnknownFilter},
    };
    for (const TSplitCase& C : Cases) {
      SCOPED_TRACE(C.What);
      const std::string Whole = OutcomeOfLoading(FileWithImageData(Ihdr, C.Zlib, 0));
      ASSERT_TRUE(Whole.starts_with(C.Expected)) << Whole.substr(0, 120);
      for (const size_t Piece : {1, 2, 3, 4, 7, 64}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << Piece);
        EXPECT_EQ(OutcomeOfLoading(FileWithImageData(Ihdr, C.Zlib, Piece)), Whole);
      }
      // A chunk boundary right at the end of row K.
      EXPECT_EQ(OutcomeOfLoading(FileWithImageData(Ihdr, C.Zlib, std::min(Boundary, C.Zlib.size()))), Whole);
    }
  }
}

// Damaged files end in one of the system's exceptions, never in a fault.
TEST(PngRead, DamagedFilesAreRefusedSafely) {
  auto Image = TPngImage::CreateBlank(3, 4, 17, 13);
  Image->SetInterlaceMethod(TInterlaceMethod::imAdam7);
  Image->SetTransparentColor(clWhite);
  for (int32_t Y = 0; Y < 13; ++Y) Image->ImageRow(Y)[Y % 8] = static_cast<uint8_t>(Y * 37);
  const Bytes Good = test::SaveToBytes(*Image);
  std::mt19937 Random(7);
  int Refused = 0;
  for (int Round = 0; Round < 400; ++Round) {
    SCOPED_TRACE(testing::Message() << "round " << Round);
    Bytes File = Good;
    for (int Hits = 1 + Round % 4; Hits > 0; --Hits) File[Random() % File.size()] = static_cast<uint8_t>(Random());
    if (Round % 5 == 0) File.resize(Random() % File.size());
    TPngImage Target;
    const std::string Failure = test::FailureOf([&] { test::LoadPngBytes(Target, File); });
    if (!Failure.empty()) {
      // Refused as a PNG or stream error of ours, never anything foreign.
      EXPECT_TRUE(Failure.starts_with("EPng") || Failure.starts_with("EPNG") || Failure.starts_with("EReadError: "))
          << Failure;
      ++Refused;
      continue;
    }
    // What loads is whole: saved again, libpng reads it at its size.
    const readback::TPngSamples Again = readback::ReadPngSamples(test::SaveToBytes(Target));
    EXPECT_TRUE(Again.Problem.empty()) << Again.Problem;
    EXPECT_EQ(Again.Width, static_cast<uint32_t>(Target.Width()));
    EXPECT_EQ(Again.Height, static_cast<uint32_t>(Target.Height()));
  }
  // Cut files and broken checksums are refused, not loaded as they are.
  EXPECT_GT(Refused, 300);
}

TEST(PngRead, TheRegistryOpensPngFiles) {
  test::TTempDir Dir;
  auto Image = TPngImage::CreateBlank(2, 8, 2, 2);
  Image->SetPixelColor(1, 1, RGB(9, 8, 7));
  test::WriteFileBytes(Dir.File("p.png"), test::SaveToBytes(*Image));
  TPicture Picture;
  Picture.LoadFromFile(Dir.File("p.png"));
  auto* Png = dynamic_cast<TPngImage*>(Picture.Graphic());
  ASSERT_NE(Png, nullptr);
  EXPECT_EQ(Png->GetPixelColor(1, 1), RGB(9, 8, 7));
  // Drawn onto a bitmap, the pixels show.
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(2, 2);
  Bitmap.Canvas()->Draw(0, 0, Png);
  EXPECT_EQ(Bitmap.Canvas()->Pixels(1, 1), RGB(9, 8, 7));
}

}  // namespace
}  // namespace henkan
