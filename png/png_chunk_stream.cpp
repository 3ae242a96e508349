#include "png_chunk_stream.h"

#include <zlib.h>

#include <mutex>

#include <henkan/platform/wide_paths.h>

namespace henkan {

namespace {

struct TCrcState {
  std::array<uint32_t, 256> Table{};
  bool Computed = false;
  std::once_flag Once;
};

TCrcState& Crc() {
  static TCrcState State;
  return State;
}

void FillCrcTable(std::array<uint32_t, 256>& Table) {
  for (uint32_t N = 0; N < 256; ++N) {
    uint32_t C = N;
    for (int K = 0; K < 8; ++K) C = (C & 1) != 0 ? 0xEDB88320u ^ (C >> 1) : C >> 1;
    Table[N] = C;
  }
}

}  // namespace

void BuildCrcTable() {
  // Built once; a second build would give the same table, but the flag
  // keeps readers from seeing it half written.
  TCrcState& S = Crc();
  std::call_once(S.Once, [&S] {
    FillCrcTable(S.Table);
    S.Computed = true;
  });
}

bool CrcTableComputed() { return Crc().Computed; }

const std::array<uint32_t, 256>& CrcTable() {
  BuildCrcTable();
  return Crc().Table;
}

uint32_t UpdateCrc(uint32_t Value, const uint8_t* Buffer, int64_t Length) {
  if (Length <= 0) return Value;
  const std::array<uint32_t, 256>& Table = CrcTable();
  for (int64_t I = 0; I < Length; ++I) Value = Table[(Value ^ Buffer[I]) & 0xFF] ^ (Value >> 8);
  return Value;
}

uint32_t ChunkCrc(const TChunkName& Name, const uint8_t* Data, uint32_t Length) {
  uint32_t C = UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(Name.data()), 4);
  C = UpdateCrc(C, Data, Length);
  return C ^ 0xFFFFFFFFu;
}

uint32_t ChunkCrcWide(const TChunkName& Name, const uint8_t* Data, uint32_t Length) {
#if HENKAN_WIDE_PATHS
  // zlib's CRC-32 is the same polynomial and the same pre- and
  // post-inversion, several bytes a step.
  uLong C = crc32(0, reinterpret_cast<const Bytef*>(Name.data()), 4);
  if (Length > 0) C = crc32(C, Data, Length);
  return static_cast<uint32_t>(C);
#else
  return ChunkCrc(Name, Data, Length);
#endif
}

// zlib's running value is the finished CRC (it inverts on entry and on
// exit); the table's is the inverted one.
TChunkCrcReader::TChunkCrcReader(const TChunkName& Name) {
#if HENKAN_WIDE_PATHS
  FRunning = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Name.data()), 4));
#else
  FRunning = UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(Name.data()), 4);
#endif
}

void TChunkCrcReader::Add(const uint8_t* Data, uint32_t Length) {
  if (Length == 0) return;
#if HENKAN_WIDE_PATHS
  FRunning = static_cast<uint32_t>(crc32(FRunning, Data, Length));
#else
  FRunning = UpdateCrc(FRunning, Data, Length);
#endif
}

uint32_t TChunkCrcReader::Value() const {
#if HENKAN_WIDE_PATHS
  return FRunning;
#else
  return FRunning ^ 0xFFFFFFFFu;
#endif
}

void WriteChunk(TStream& Stream, const TChunkName& Name, const uint8_t* Data, uint32_t Length) {
  uint8_t Bytes[4];
  PutBigEndian32(Bytes, Length);
  Stream.WriteBuffer(Bytes, 4);
  Stream.WriteBuffer(Name.data(), 4);
  if (Length > 0) Stream.WriteBuffer(Data, Length);
  PutBigEndian32(Bytes, ChunkCrc(Name, Data, Length));
  Stream.WriteBuffer(Bytes, 4);
}

}  // namespace henkan
