// The PNG stream framing: the signature, big-endian numbers, the CRC-32 of
// ISO 3309 / ITU-T V.42 and the length-type-data-CRC frame of one chunk.
#pragma once

#include <array>
#include <cstdint>

#include <henkan/platform/streams.h>
#include <henkan/png/png_types.h>

namespace henkan {

inline constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

inline void PutBigEndian32(uint8_t* Out, uint32_t Value) {
  Out[0] = static_cast<uint8_t>(Value >> 24);
  Out[1] = static_cast<uint8_t>(Value >> 16);
  Out[2] = static_cast<uint8_t>(Value >> 8);
  Out[3] = static_cast<uint8_t>(Value);
}
inline void PutBigEndian16(uint8_t* Out, uint16_t Value) {
  Out[0] = static_cast<uint8_t>(Value >> 8);
  Out[1] = static_cast<uint8_t>(Value);
}
inline uint32_t GetBigEndian32(const uint8_t* In) {
  return (uint32_t{In[0]} << 24) | (uint32_t{In[1]} << 16) | (uint32_t{In[2]} << 8) | In[3];
}

// The 256 entries of the bytewise CRC table; built on first use.
const std::array<uint32_t, 256>& CrcTable();
void BuildCrcTable();
bool CrcTableComputed();
// Runs Length bytes of Buffer into Crc; a length of 0 or less leaves it.
uint32_t UpdateCrc(uint32_t Crc, const uint8_t* Buffer, int64_t Length);
// The CRC a chunk carries: over the type and the data, inverted.
uint32_t ChunkCrc(const TChunkName& Name, const uint8_t* Data, uint32_t Length);
// The same value through zlib's sliced CRC-32, for the reader, which checks
// every byte of a file: a tenth of the table's time. The plain build
// (HENKAN_WIDE_PATHS off) computes it as ChunkCrc does.
uint32_t ChunkCrcWide(const TChunkName& Name, const uint8_t* Data, uint32_t Length);

// ChunkCrcWide of a chunk whose data arrives in pieces.
class TChunkCrcReader {
 public:
  explicit TChunkCrcReader(const TChunkName& Name);
  void Add(const uint8_t* Data, uint32_t Length);
  uint32_t Value() const;

 private:
  uint32_t FRunning;
};

// Writes one chunk: big-endian length, type, data, CRC. A stream that
// takes fewer bytes raises EWriteError.
void WriteChunk(TStream& Stream, const TChunkName& Name, const uint8_t* Data, uint32_t Length);

}  // namespace henkan
