// Deflate through the system's zlib: one memory block into one zlib
// stream (zTXt), and the running compressor that cuts the image data into
// IDAT chunks of MaxIdatSize bytes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <henkan/platform/streams.h>

namespace henkan {

// Compresses Input into one complete zlib stream at Level. False, with
// zlib's message in Message, when zlib refuses.
bool DeflateBuffer(const uint8_t* Input, size_t InputSize, int Level, std::vector<uint8_t>& Output,
                   std::string& Message);

// One IDAT chunk in the standard framing.
void WriteIdatChunk(TStream& Stream, const uint8_t* Data, uint32_t Length);

// The compressor of one save. Every chunk it writes but the last carries
// exactly BufferSize bytes; a chunk leaves as soon as its buffer is full.
class TIdatDeflateState {
 public:
  TIdatDeflateState() = default;
  TIdatDeflateState(const TIdatDeflateState&) = delete;
  TIdatDeflateState& operator=(const TIdatDeflateState&) = delete;
  ~TIdatDeflateState() { EndIdatDeflate(); }

  void StartIdatDeflate(TStream& Stream, int Level, uint32_t BufferSize);
  void DeflateToIdat(const uint8_t* Buffer, uint32_t Length);
  // Ends the zlib stream and writes the rest as the last chunk.
  void FinishIdatStream();
  void EndIdatDeflate();
  // The bytes deflate has taken so far of this stream.
  uint64_t TakenBytes() const { return ZLIBStream.total_in; }

 private:
  void FlushFullBuffer();
  [[noreturn]] void RaiseZlibError(int Result);

  z_stream ZLIBStream{};
  std::unique_ptr<uint8_t[]> Data;
  uint32_t DataSize = 0;
  TStream* Stream = nullptr;
  bool Started = false;
};

}  // namespace henkan
