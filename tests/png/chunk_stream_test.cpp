// The chunk stream: signature, framing, the CRC table, each chunk's bytes
// and the refusal of short writes.
#include <gtest/gtest.h>

#include "png/png_chunk_stream.h"
#include "png/png_deflate.h"
#include <henkan/png/png_image.h>
#include "png_test_support.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using test::ParseChunks;
using test::SaveToBytes;
using Bytes = std::vector<uint8_t>;

// Finds the first chunk of the type, or null if there is none. The pointer leads into the caller's
// vector, which must outlive it.
const test::TParsedChunk* FindParsed(const std::vector<test::TParsedChunk>& Chunks, const std::string& Type) {
  for (const auto& C : Chunks)
    if (C.Type == Type) return &C;
  return nullptr;
}

TEST(PngCrc, TheTableAndTheChunkCrcAreTheStandardOnes) {
  EXPECT_EQ(CrcTable()[0], 0u);
  EXPECT_EQ(CrcTable()[1], 0x77073096u);
  EXPECT_EQ(CrcTable()[255], 0x2D02EF8Du);
  EXPECT_TRUE(CrcTableComputed());
  const uint8_t Text[] = "123456789";
  // UpdateCrc works on the bare register: the caller starts it with all ones and inverts the
  // result. ChunkCrc, below, returns the finished value.
  EXPECT_EQ(UpdateCrc(0xFFFFFFFFu, Text, 9) ^ 0xFFFFFFFFu, 0xCBF43926u);  // the check value of CRC-32
  EXPECT_EQ(UpdateCrc(0x1234u, Text, 0), 0x1234u);
  // A zero or negative length must leave the register as it was and read nothing.
  EXPECT_EQ(UpdateCrc(0x1234u, Text, -5), 0x1234u);
  // A chunk's CRC covers its name as well as its data, so IEND has a fixed non-zero one although
  // it is empty. Null data goes with length 0.
  EXPECT_EQ(ChunkCrc(MakeChunkName("IEND"), nullptr, 0), 0xAE426082u);
}

// The reader's CRC (zlib's, in the wide build) is the table's value for
// every length, the short ones and the odd tails of the sliced loop
// included.
TEST(PngCrc, TheWideChunkCrcIsTheTablesChunkCrc) {
  Bytes Data(5000);
  // The shifted term changes every eight bytes, so the data does not simply repeat with a period
  // of 256.
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<uint8_t>(I * 131 + (I >> 3));
  for (uint32_t Length : {0u, 1u, 3u, 7u, 8u, 9u, 31u, 64u, 1000u, 4999u, 5000u})
    EXPECT_EQ(ChunkCrcWide(MakeChunkName("IDAT"), Data.data(), Length), ChunkCrc(MakeChunkName("IDAT"), Data.data(), Length))
        << Length;
}

TEST(PngChunkStream, ABlankImageIsSignatureHeaderDataEnd) {
  auto Image = TPngImage::CreateBlank(2, 8, 3, 2);
  const Bytes File = SaveToBytes(*Image);
  // Eight bytes of signature and the whole IHDR chunk: 4 of length, 4 of name, 13 of data and 4 of
  // CRC. The comparison below stops at 29, before the CRC, which ParseChunks verifies.
  const Bytes Start(File.begin(), File.begin() + 33);
  const Bytes Expected = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                          0,    0,   0,   3,   0,    0,    0,    2,    8, 2, 0, 0,  0};
  EXPECT_EQ(Bytes(Start.begin(), Start.begin() + 29), Expected);
  // IEND is always twelve bytes: a zero length, the name and the CRC.
  const Bytes End(File.end() - 12, File.end());
  EXPECT_EQ(End, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
  const auto Chunks = ParseChunks(File);
  ASSERT_EQ(Chunks.size(), 3u);
  EXPECT_EQ(Chunks[1].Type, "IDAT");
  for (const auto& C : Chunks) EXPECT_TRUE(C.CrcOk) << C.Type;
  // After saving, a chunk's data is what it wrote.
  EXPECT_EQ(Image->Header()->DataSize(), 13u);
}

// A lone signature is no PNG file: an empty image writes nothing.
TEST(PngChunkStream, AnEmptyImageRaisesAndWritesNothing) {
  TPngImage Image;
  TMemoryStream Out;
  EXPECT_THROW(Image.SaveToStream(Out), EPNGNoImageData);
  // The refusal must come before the signature is written, not after it.
  EXPECT_EQ(Out.Size(), 0);
}

TEST(PngChunkStream, HeaderTakesDepthFourForTwoAndTheImagesInterlace) {
  auto Image = TPngImage::CreateBlank(0, 8, 4, 4);
  Image->Header()->SetBitDepth(2);
  // Rebuilds the raster for the new depth. Without this step the memory would still be laid out
  // for 8 bits while the header says 2.
  Image->Header()->PrepareImageMemory();
  Image->SetInterlaceMethod(TInterlaceMethod::imAdam7);
  const auto Chunks = ParseChunks(SaveToBytes(*Image));
  ASSERT_FALSE(Chunks.empty());
  // Within the 13 bytes of IHDR, index 8 is the bit depth and index 12 the interlace method.
  EXPECT_EQ(Chunks[0].Data[8], 4);
  EXPECT_EQ(Chunks[0].Data[12], 1);
  // Unlike the interlace, the depth written to the file also replaces the one held in the header.
  EXPECT_EQ(Image->Header()->BitDepth(), 4);
  EXPECT_EQ(Image->Header()->InterlaceMethod(), 0);  // the held field is not changed
}

TEST(PngChunkStream, AncillaryChunksWriteTheirFields) {
  auto Image = TPngImage::CreateBlank(2, 8, 1, 1);
  Image->AddtEXt("Title", "abc");
  TChunkpHYs* Phys = Image->PixelInformation();
  // 2835 is 0x0B13. The second value has four different bytes, which shows up any mistake in the
  // byte order.
  Phys->SetPPUnitX(2835);
  Phys->SetPPUnitY(0x01020304);
  auto* Time = Image->Chunks().Add<TChunktIME>();
  Time->SetYear(2024);
  Time->SetMonth(5);
  Time->SetDay(6);
  Time->SetHour(7);
  Time->SetMinute(8);
  Time->SetSecond(9);
  // The plain chunk class carries any data under a given name. It needs its name set, and its data
  // sized before the bytes are stored.
  auto* Raw = static_cast<TChunk*>(Image->Chunks().Add(ChunkClassOf<TChunk>()));
  Raw->SetName(MakeChunkName("prVt"));
  Raw->ResizeData(2);
  Raw->Data()[0] = 0xAB;
  Raw->Data()[1] = 0xCD;

  const auto Chunks = ParseChunks(SaveToBytes(*Image));
  const auto* Text = FindParsed(Chunks, "tEXt");
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->Data, (Bytes{'T', 'i', 't', 'l', 'e', 0, 'a', 'b', 'c'}));
  // The final 1 says that the unit is the metre. The test does not set it, so it must be there by
  // default.
  EXPECT_EQ(FindParsed(Chunks, "pHYs")->Data, (Bytes{0, 0, 0x0B, 0x13, 1, 2, 3, 4, 1}));
  // The year takes two bytes, high byte first: 2024 is 0x07E8.
  EXPECT_EQ(FindParsed(Chunks, "tIME")->Data, (Bytes{0x07, 0xE8, 5, 6, 7, 8, 9}));
  EXPECT_EQ(FindParsed(Chunks, "prVt")->Data, (Bytes{0xAB, 0xCD}));
  for (const auto& C : Chunks) EXPECT_TRUE(C.CrcOk) << C.Type;
}

TEST(PngChunkStream, CompressedTextIsOneZlibStream) {
  const std::string Long(100000, 'x');
  for (const std::string& Text : {std::string(), std::string("short"), Long}) {
    auto Image = TPngImage::CreateBlank(2, 8, 1, 1);
    Image->AddzTXt("Comment", Text);
    const auto Chunks = ParseChunks(SaveToBytes(*Image));
    const auto* Z = FindParsed(Chunks, "zTXt");
    ASSERT_NE(Z, nullptr);
    // Nine bytes come before the stream: the seven letters of the keyword, its null and the
    // compression method 0.
    ASSERT_GT(Z->Data.size(), 9u);
    EXPECT_EQ(Bytes(Z->Data.begin(), Z->Data.begin() + 9), (Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0}));
    bool Ok = false;
    const Bytes Inflated = test::Inflate(Bytes(Z->Data.begin() + 9, Z->Data.end()), &Ok);
    EXPECT_TRUE(Ok);
    // An empty text is replaced by a single space, both in the file and in the chunk held by the
    // image.
    const std::string Expected = Text.empty() ? " " : Text;
    EXPECT_EQ(std::string(Inflated.begin(), Inflated.end()), Expected);
    EXPECT_EQ(Image->Chunks().Find<TChunkzTXt>()->Text(), Expected);
  }
}

TEST(PngChunkStream, DeflateBufferReportsARefusedLevel) {
  const uint8_t Input[] = {1, 2, 3};
  std::vector<uint8_t> Output;
  std::string Message;
  // zlib takes levels up to 9, so 12 must fail with a message. The second call reuses both output
  // arguments, so what the first left in them must do no harm.
  EXPECT_FALSE(DeflateBuffer(Input, 3, 12, Output, Message));
  EXPECT_FALSE(Message.empty());
  EXPECT_TRUE(DeflateBuffer(Input, 3, 9, Output, Message));
  EXPECT_EQ(test::Inflate(Output), Bytes(Input, Input + 3));
}

// A full disk must not leave a truncated file reported as success.
TEST(PngChunkStream, ShortWritesRaiseWriteErrors) {
  auto Image = TPngImage::CreateBlank(2, 8, 300, 300);
  for (int32_t Y = 0; Y < 300; ++Y)
    for (int32_t X = 0; X < 900; ++X) Image->ImageRow(Y)[X] = static_cast<uint8_t>(((X * 7919u) ^ (Y * 104729u)) * 2654435761u >> 24);
  Image->AddtEXt("k", "v");
  const int64_t Whole = static_cast<int64_t>(SaveToBytes(*Image).size());
  ASSERT_GT(Whole, 3 * 65535);  // several IDAT chunks
  // The limits cut the file in different places: before the signature, inside it, inside the IHDR
  // data, in the header of the next chunk, halfway, near the end, and one byte before the end.
  // Each of these writes has to be checked by the code that makes it.
  for (int64_t Limit : {int64_t{0}, int64_t{5}, int64_t{20}, int64_t{40}, Whole / 2, Whole - 30, Whole - 1}) {
    test::TLimitedStream Stream(Limit);
    try {
      Image->SaveToStream(Stream);
      ADD_FAILURE() << "limit " << Limit << " accepted";
    } catch (const EWriteError& E) {
      // The exact wording is compared, so a change of the message must be made here too.
      EXPECT_STREQ(E.what(), "ストリームへの書き込みエラー");
    }
  }
  // Room for exactly the whole file is enough, which shows that the failures above come from the
  // limit alone.
  test::TLimitedStream Enough(Whole);
  EXPECT_NO_THROW(Image->SaveToStream(Enough));
}

TEST(PngChunkStream, AFailingLevelRaisesInsteadOfWritingNothing) {
  auto Image = TPngImage::CreateBlank(2, 8, 4, 4);
  // The setter takes the value without complaint; it is the save that must refuse it.
  Image->SetCompressionLevel(42);
  TMemoryStream Stream;
  EXPECT_THROW(Image->SaveToStream(Stream), EPNGZLIBError);
}

}  // namespace
}  // namespace henkan
