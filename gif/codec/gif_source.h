// The reader's byte source: the blocks of a GIF are read a few bytes at a
// time, so TGIFSource takes its stream in large pieces and hands the bytes
// out from there, and remembers why the load ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gif_stream.h"

namespace henkan {

class TGIFSource : public TGIFStream {
 public:
  explicit TGIFSource(TStream& Stream);
  // Gives the stream back the bytes read ahead of the GIF (Finish).
  ~TGIFSource() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  // The next byte, or -1 at the end of the stream.
  int ReadByte() {
    if (FPosition == FEnd && !Refill()) return -1;
    return FBuffer[FPosition++];
  }
  // The next byte without taking it, or -1.
  int PeekByte() {
    if (FPosition == FEnd && !Refill()) return -1;
    return FBuffer[FPosition];
  }
  // Whether Count more bytes can be read (some of them already buffered).
  bool Ensure(size_t Count);
  // Seeks the stream back to just after the last byte read from here,
  // where a stream that cannot seek stays.
  void Finish();

  // How the load ended.
  enum class TEnd { None, Trailer, EndOfData, Truncated, UnknownBlock, Limit };
  TEnd End() const { return FEndReason; }
  bool Ended() const { return FEndReason != TEnd::None; }
  void SetEnd(TEnd Value) {
    if (FEndReason == TEnd::None) FEndReason = Value;
  }

 private:
  static constexpr size_t kBufferSize = size_t{64} << 10;
  bool Refill();

  std::unique_ptr<uint8_t[]> FBuffer;
  size_t FPosition = 0;
  size_t FEnd = 0;
  // Whether the stream has no more.
  bool FSourceDone = false;
  bool FFinished = false;
  TEnd FEndReason = TEnd::None;
};

}  // namespace henkan
