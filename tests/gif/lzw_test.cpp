// The LZW encoder: codes and widths, table resets, sub-block cutting and
// the string table's probe walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include "gif/model/gif_messages.h"
#include "gif/codec/lzw_decoder.h"
#include "gif/codec/lzw_encoder.h"
#include "gif_test_support.h"
#include "tests/support/expect_failure.h"

namespace henkan {
namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& Pixels, int Width, int Height, int Bits, bool Interlace = false,
                            int MaxColor = 256) {
  TMemoryStream Stream;
  TLZWEncoder Encoder;
  Encoder.Compress(Stream, Bits, Width, Height, Interlace, Pixels.data(), MaxColor);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

// Joins the data sub-blocks after the code size byte; checks their framing.
std::vector<uint8_t> SubBlockData(const std::vector<uint8_t>& Block, std::vector<int>* Sizes = nullptr) {
  std::vector<uint8_t> Data;
  size_t At = 1;
  while (At < Block.size() && Block[At] != 0) {
    const int Size = Block[At];
    if (Sizes) Sizes->push_back(Size);
    Data.insert(Data.end(), Block.begin() + static_cast<long>(At) + 1, Block.begin() + static_cast<long>(At) + 1 + Size);
    At += 1 + static_cast<size_t>(Size);
  }
  EXPECT_EQ(At, Block.size() - 1) << "the terminator must end the block";
  return Data;
}

// Reads the codes as a GIF decoder does: the width grows when the next
// table entry would need another bit, and returns to the start after a
// clear code.
std::vector<int> DecodeCodes(const std::vector<uint8_t>& Block) {
  const int MinSize = Block[0];
  const std::vector<uint8_t> Data = SubBlockData(Block);
  const int Clear = 1 << MinSize, End = Clear + 1;
  int Width = MinSize + 1, Next = Clear + 2;
  bool First = true;
  std::vector<int> Codes;
  uint64_t Bucket = 0;
  int Bits = 0;
  size_t At = 0;
  for (;;) {
    while (Bits < Width && At < Data.size()) {
      Bucket |= static_cast<uint64_t>(Data[At++]) << Bits;
      Bits += 8;
    }
    if (Bits < Width) break;
    const int Code = static_cast<int>(Bucket & ((1u << Width) - 1));
    Bucket >>= Width;
    Bits -= Width;
    Codes.push_back(Code);
    if (Code == End) break;
    if (Code == Clear) {
      Width = MinSize + 1;
      Next = Clear + 2;
      First = true;
      continue;
    }
    if (!First && Next < 4096) ++Next;
    First = false;
    if (Next == (1 << Width) && Width < 12) ++Width;
  }
  return Codes;
}

TEST(LZWEncoder, WorkedExample) {
  const std::vector<uint8_t> Block = Encode({0, 1, 2, 2, 1, 0}, 3, 2, 2);
  EXPECT_EQ(Block, (std::vector<uint8_t>{0x02, 0x04, 0x44, 0x24, 0x01, 0x05, 0x00}));
  EXPECT_EQ(DecodeCodes(Block), (std::vector<int>{4, 0, 1, 2, 2, 1, 0, 5}));
}

TEST(LZWEncoder, SmallTablesUseMinimumCodeSizeTwo) {
  for (int Bits : {0, 1}) {
    const std::vector<uint8_t> Block = Encode({1}, 1, 1, Bits);
    EXPECT_EQ(Block[0], 2);
    EXPECT_EQ(DecodeCodes(Block), (std::vector<int>{4, 1, 5}));
  }
  const std::vector<uint8_t> Eight = Encode({200}, 1, 1, 8);
  EXPECT_EQ(Eight[0], 8);
  EXPECT_EQ(DecodeCodes(Eight), (std::vector<int>{256, 200, 257}));
}

TEST(LZWEncoder, NoPixelsGiveOnlyTheEndCode) {
  EXPECT_EQ(DecodeCodes(Encode({}, 0, 0, 4)), (std::vector<int>{17}));
}

// Noise long enough to fill the table many times.
std::vector<uint8_t> Noise(size_t Count, int Colors, uint32_t Seed) {
  std::vector<uint8_t> Pixels(Count);
  for (auto& P : Pixels) {
    Seed = Seed * 1664525u + 1013904223u;
    P = static_cast<uint8_t>((Seed >> 20) % static_cast<uint32_t>(Colors));
  }
  return Pixels;
}

TEST(LZWEncoder, FullTableEmitsATwelveBitClearAndStartsAfresh) {
  for (int Bits : {2, 8}) {
    const int Colors = 1 << Bits;
    const std::vector<uint8_t> Pixels = Noise(200000, Colors, 7);
    const std::vector<uint8_t> Block = Encode(Pixels, 400, 500, Bits);
    const std::vector<int> Codes = DecodeCodes(Block);
    const int Clear = Colors;
    // Between two clears the table takes codes Clear + 2 ... 4094: one code
    // per new string, the first after a clear adding none.
    int Clears = 0;
    size_t Last = 0;
    for (size_t I = 0; I < Codes.size(); ++I) {
      if (Codes[I] != Clear) continue;
      if (Clears++ > 0) {
        EXPECT_EQ(static_cast<int>(I - Last - 1), 4094 - Clear) << "codes between clears";
      }
      Last = I;
    }
    EXPECT_GT(Clears, 3) << Bits;
    EXPECT_EQ(Codes.back(), Clear + 1);
  }
}

TEST(LZWEncoder, DataOf255And256BytesIsCutExactly) {
  std::set<size_t> Found;
  for (int Count = 150; Count < 320 && Found.size() < 2; ++Count) {
    for (uint32_t Seed = 1; Seed < 6 && Found.size() < 2; ++Seed) {
      const std::vector<uint8_t> Block = Encode(Noise(static_cast<size_t>(Count), 256, Seed), Count, 1, 8);
      std::vector<int> Sizes;
      const size_t Data = SubBlockData(Block, &Sizes).size();
      if (Data == 255) {
        EXPECT_EQ(Sizes, std::vector<int>{255});
        EXPECT_EQ(Block.size(), 1u + 1 + 255 + 1);
        Found.insert(Data);
      } else if (Data == 256) {
        EXPECT_EQ(Sizes, (std::vector<int>{255, 1}));
        EXPECT_EQ(Block.size(), 1u + 1 + 255 + 1 + 1 + 1);
        Found.insert(Data);
      }
    }
  }
  EXPECT_EQ(Found, (std::set<size_t>{255, 256}));
}

TEST(LZWEncoder, InterlacedFramesVisitEveryRowOnce) {
  for (int Height : {1, 2, 3, 4, 5, 9, 17}) {
    const int Width = 3;
    std::vector<uint8_t> Pixels;
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X) Pixels.push_back(static_cast<uint8_t>(Y * 3 + X));
    TGIFImage Image;
    std::vector<TColor> Colors(64);
    for (int I = 0; I < 64; ++I) Colors[I] = I;
    test::AddFrame(Image, Width, Height, Pixels, Colors)->SetInterlaced(true);
    const readback::TGifStructure Gif = readback::ReadGifStructure(test::SaveBytes(Image));
    ASSERT_TRUE(Gif.Problem.empty()) << Gif.Problem;
    EXPECT_EQ(Gif.Frames[0].Indices, Pixels) << Height;
  }
}

TEST(LZWEncoder, PixelAtMaxColorFails) {
  TMemoryStream Stream;
  TLZWEncoder Encoder;
  const std::vector<uint8_t> Pixels{0, 1, 2, 3};
  EXPECT_EQ(test::FailureOf([&] { Encoder.Compress(Stream, 2, 4, 1, false, Pixels.data(), 3); }),
            test::Failure("GIFException", msg::kColorNotInTable));
  EXPECT_NE(Stream.Memory()[Stream.Size() - 1], 0) << "no terminator after a failure";
}

// The encoder starts its probes from a remainder table instead of the
// division: every prefix and pixel must land on the same start slot.
// The decoder fed its codes in pieces gives what it gives for them whole,
// wherever the pieces split a code, on clean streams and on damaged ones.
TEST(LZWDecoder, CodesInPiecesDecodeAsTheWhole) {
  std::mt19937 Rng(31);
  std::vector<uint8_t> Noise(300 * 200), Runs(300 * 200);
  for (size_t I = 0; I < Noise.size(); ++I) {
    Noise[I] = static_cast<uint8_t>(Rng() % 256);
    Runs[I] = static_cast<uint8_t>((I / 97) % 5);
  }
  std::vector<std::vector<uint8_t>> Streams;
  for (const auto* Pixels : {&Noise, &Runs}) Streams.push_back(SubBlockData(Encode(*Pixels, 300, 200, 8)));
  std::vector<uint8_t> Cut = Streams[0];
  Cut.resize(Cut.size() / 2);
  Streams.push_back(Cut);
  std::vector<uint8_t> Spoilt = Streams[1];
  for (size_t I = 40; I < 48; ++I) Spoilt[I] ^= 0xFF;
  Streams.push_back(Spoilt);

  for (size_t S = 0; S < Streams.size(); ++S) {
    const std::vector<uint8_t>& Codes = Streams[S];
    std::vector<uint8_t> Whole(Noise.size());
    TLZWDecoder Decoder;
    const TLZWDecodeResult Want = Decoder.Decode(Codes.data(), Codes.size(), 8, Whole.data(), Whole.size());
    for (size_t Piece : {size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{9}, size_t{255}, size_t{0}}) {
      SCOPED_TRACE(testing::Message() << "stream " << S << ", pieces of " << (Piece ? Piece : 0) << " bytes");
      std::vector<uint8_t> Out(Noise.size(), 0xAA);
      Decoder.Start(8, Out.data(), Out.size());
      // 0: pieces of random sizes up to 300 bytes.
      for (size_t At = 0; At < Codes.size();) {
        const size_t Size = std::min(Codes.size() - At, Piece ? Piece : 1 + Rng() % 300);
        if (!Decoder.Feed(Codes.data() + At, Size)) break;
        At += Size;
      }
      const TLZWDecodeResult Got = Decoder.Finish();
      EXPECT_TRUE(Out == Whole);
      EXPECT_EQ(Got.Decoded, Want.Decoded);
      EXPECT_EQ(std::tie(Got.EndedEarly, Got.BadCode, Got.TableFull),
                std::tie(Want.EndedEarly, Want.BadCode, Want.TableFull));
    }
  }
}

TEST(HashTable, StartSlotFromPrefixAndPixelIsTheDivisions) {
  for (uint32_t Prefix = 0; Prefix < 4096; ++Prefix)
    for (uint32_t Pixel = 0; Pixel < 256; ++Pixel)
      ASSERT_EQ(THashTable::StartSlot(Prefix, Pixel), THashTable::StartSlot((Prefix << 8) | Pixel))
          << "prefix " << Prefix << " pixel " << Pixel;
}

TEST(HashTable, ProbeWalkAndItsEnd) {
  // 2 has order 4004 modulo 8009: the doubling walk from a slot returns to
  // it after that many steps; slot 0 leads into the walk of 8008.
  int Slot = 1, Steps = 0;
  do {
    Slot = THashTable::NextSlot(Slot);
    ++Steps;
  } while (Slot != 1);
  EXPECT_EQ(Steps, 4004);
  EXPECT_EQ(THashTable::NextSlot(0), 8008);
  EXPECT_EQ(THashTable::NextSlot(5000), 2 * 5000 - 8009);
  EXPECT_EQ(THashTable::StartSlot(0x12345), (0x12345 ^ (0x12345 >> 4)) % 8009);

  // Keys whose start slots lie on one walk: fill every slot of it, and
  // more keys still find a place and are found again.
  THashTable Table;
  std::vector<uint32_t> Keys;
  std::set<int> Walk;
  for (int S = 1; Walk.insert(S).second; S = THashTable::NextSlot(S)) {}
  for (uint32_t Key = 0; Key < (1u << 20) && Keys.size() < 4089; ++Key)
    if (Walk.count(THashTable::StartSlot(Key))) Keys.push_back(Key);
  ASSERT_EQ(Keys.size(), 4089u);
  for (size_t I = 0; I < Keys.size(); ++I) Table.Insert(Keys[I], static_cast<int16_t>(I));
  for (size_t I = 0; I < Keys.size(); ++I) ASSERT_EQ(Table.Lookup(Keys[I]), static_cast<int16_t>(I));
  uint32_t Absent = Keys.back() + 1;
  while (!Walk.count(THashTable::StartSlot(Absent))) ++Absent;
  EXPECT_EQ(Table.Lookup(Absent), -1);
  Table.Clear();
  EXPECT_EQ(Table.Lookup(Keys[0]), -1);
}

}  // namespace
}  // namespace henkan
