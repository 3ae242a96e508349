/*
 * Takes PNG files apart and builds expected data for the tests without using the library's own
 * decoder. A saved file can go through ParseChunks, JoinIdat and Inflate in turn, which gives the
 * filtered rows as zlib sees them, while PackSampleRows builds packed rows from plain sample
 * values. Two further helpers move an image to and from a byte vector through a memory stream, and
 * the last asks the pngcheck tool for its verdict.
 */
#include "png_test_support.h"

#include <zlib.h>

#include <cstring>

#include "tests/support/test_files.h"

namespace henkan::test {

namespace {

// The bytes are widened before the shift; as plain ints, a first byte of 0x80 or more shifted by
// 24 would not fit.
uint32_t Be32(const uint8_t* P) { return (uint32_t{P[0]} << 24) | (uint32_t{P[1]} << 16) | (uint32_t{P[2]} << 8) | P[3]; }

}  // namespace

// A wrong signature or a chunk that runs past the end gives an empty list, not the chunks read so
// far. A wrong CRC is only noted in CrcOk, and the order of the chunks isn't checked.
std::vector<TParsedChunk> ParseChunks(const std::vector<uint8_t>& File) {
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<TParsedChunk> Chunks;
  if (File.size() < 8 || std::memcmp(File.data(), Signature, 8) != 0) return {};
  size_t At = 8;
  while (At < File.size()) {
    // Twelve bytes are the length, the type and the CRC, the least a chunk can have. With that
    // known, the subtraction below can't wrap, however large Length is.
    if (File.size() - At < 12) return {};
    const uint32_t Length = Be32(&File[At]);
    if (File.size() - At - 12 < Length) return {};
    TParsedChunk C;
    C.Type.assign(reinterpret_cast<const char*>(&File[At + 4]), 4);
    C.Data.assign(File.begin() + static_cast<std::ptrdiff_t>(At + 8), File.begin() + static_cast<std::ptrdiff_t>(At + 8 + Length));
    // zlib's own CRC-32 is the reference here.
    const uLong Crc = crc32(0, &File[At + 4], 4 + Length);
    C.CrcOk = Crc == Be32(&File[At + 8 + Length]);
    Chunks.push_back(std::move(C));
    At += 12 + Length;
  }
  return Chunks;
}

// The IDAT chunks are pieces of one zlib stream and can be cut anywhere, so they must be joined in
// file order before inflating.
std::vector<uint8_t> JoinIdat(const std::vector<TParsedChunk>& Chunks) {
  std::vector<uint8_t> Data;
  for (const TParsedChunk& C : Chunks)
    if (C.Type == "IDAT") Data.insert(Data.end(), C.Data.begin(), C.Data.end());
  return Data;
}

// Returns what could be decoded even when the stream is damaged. Ok, which may be null, is true
// only if the stream reached its end and no input was left over. A truncated stream ends the loop
// too, since inflate stops returning Z_OK once it can make no progress.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& Stream, bool* Ok) {
  std::vector<uint8_t> Out;
  z_stream Z{};
  inflateInit(&Z);
  Z.next_in = const_cast<Bytef*>(Stream.data());
  Z.avail_in = static_cast<uInt>(Stream.size());
  int Result = Z_OK;
  uint8_t Buffer[65536];
  while (Result == Z_OK) {
    Z.next_out = Buffer;
    Z.avail_out = sizeof Buffer;
    Result = inflate(&Z, Z_NO_FLUSH);
    Out.insert(Out.end(), Buffer, Buffer + (sizeof Buffer - Z.avail_out));
  }
  const bool Complete = Result == Z_STREAM_END && Z.avail_in == 0;
  inflateEnd(&Z);
  if (Ok != nullptr) *Ok = Complete;
  return Out;
}

std::vector<std::vector<uint8_t>> PackSampleRows(const std::vector<uint32_t>& Samples, uint32_t Width, uint32_t Height,
                                                 int Channels, int BitDepth) {
  const uint32_t PerRow = Width * static_cast<uint32_t>(Channels);
  const unsigned Depth = static_cast<unsigned>(BitDepth);
  std::vector<std::vector<uint8_t>> Rows(Height, std::vector<uint8_t>((PerRow * Depth + 7) / 8, 0));
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t I = 0; I < PerRow; ++I) {
      const uint32_t S = Samples[size_t{Y} * PerRow + I];
      if (Depth == 16) {
        Rows[Y][2 * I] = static_cast<uint8_t>(S >> 8);
        Rows[Y][2 * I + 1] = static_cast<uint8_t>(S);
      } else {
        // Samples fill each byte from its top bits. At depth 2, sample 5 starts at bit 10, so it
        // goes into byte 1 shifted left by 8 - 2 - 2 = 4. Samples must be below 1 << Depth, or the
        // OR would spill into their neighbours.
        Rows[Y][I * Depth / 8] |= static_cast<uint8_t>(S << (8 - Depth - (I * Depth) % 8));
      }
    }
  return Rows;
}

void LoadPngBytes(TPngImage& Image, const std::vector<uint8_t>& File) {
  TMemoryStream Stream;
  Stream.WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
  // Writing leaves the position at the end, so without this the load would find nothing to read.
  Stream.SetPosition(0);
  Image.LoadFromStream(Stream);
}

std::vector<uint8_t> SaveToBytes(TPngImage& Image) {
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

// Both a zero exit code and the success text are needed. Output, which may be null, gets the
// standard and the error output, but the text is looked for in the standard output alone.
bool PngcheckAccepts(const std::string& Path, std::string* Output) {
  std::string Out, Err;
  const int Code = RunCommand({"pngcheck", "-v", Path}, &Out, &Err);
  if (Output != nullptr) *Output = Out + Err;
  return Code == 0 && Out.find("No errors detected") != std::string::npos;
}

}  // namespace henkan::test
