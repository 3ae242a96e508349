// The writer's streams: TGIFStream, an adapter over a target stream that
// supports no transfer of its own, and TGIFWriter, which cuts compressed
// image data into the GIF format's data sub-blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <henkan/gif/gif_types.h>
#include <henkan/platform/streams.h>

namespace henkan {

class TGIFStream : public TStream {
 public:
  explicit TGIFStream(TStream& Stream) : FStream(&Stream) {}
  TGIFStream(const TGIFStream&) = delete;
  TGIFStream& operator=(const TGIFStream&) = delete;

  // The adapter itself moves no bytes; each subclass overrides what it
  // supports.
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

  virtual void Warning(TObject* Sender, TGIFSeverity Severity, const std::string& Msg);

  TStream& Stream() const { return *FStream; }
  const TGIFWarning& OnWarning() const { return FOnWarning; }
  void SetOnWarning(TGIFWarning Value) { FOnWarning = std::move(Value); }
  void SetOnProgress(std::function<void(TObject* Sender)> Value) { FOnProgress = std::move(Value); }

 private:
  TGIFWarning FOnWarning;
  TStream* FStream;
  std::function<void(TObject* Sender)> FOnProgress;
};

class TGIFWriter : public TGIFStream {
 public:
  explicit TGIFWriter(TStream& Stream) : TGIFStream(Stream) {}
  // Writes a pending sub-block; a failure here is dropped because the
  // writer only goes without Flush when an error is already on its way.
  ~TGIFWriter() override;

  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t WriteByte(uint8_t Value) {
    PutByte(Value);
    return 1;
  }
  // The encoder's byte output: appends one byte, closing the sub-block
  // when it is full.
  void PutByte(uint8_t Value) {
    FNeedsFlush = true;
    FBuffer[static_cast<size_t>(FBufferCount++)] = Value;
    if (FBufferCount == kBufferSize) EndSubBlock();
  }
  // Four bytes, lowest first.
  void PutWord(uint32_t Value) {
    if (FBufferCount > kBufferSize - 4) {
      for (int I = 0; I < 4; ++I, Value >>= 8) PutByte(static_cast<uint8_t>(Value));
      return;
    }
    FNeedsFlush = true;
    uint8_t* At = FBuffer.data() + FBufferCount;
    At[0] = static_cast<uint8_t>(Value);
    At[1] = static_cast<uint8_t>(Value >> 8);
    At[2] = static_cast<uint8_t>(Value >> 16);
    At[3] = static_cast<uint8_t>(Value >> 24);
    FBufferCount += 4;
    if (FBufferCount == kBufferSize) EndSubBlock();
  }
  // Closes the bytes gathered so far as one sub-block (length byte first)
  // and writes every closed sub-block to the stream.
  void Flush();

 private:
  static constexpr int32_t kBufferSize = 256;
  // Closed sub-blocks go to the stream in one write per this many bytes:
  // one write per 255 bytes of image data costs more in system calls on a
  // file than the encoding of them.
  static constexpr size_t kPendingLimit = size_t{64} << 10;

  // Moves the current sub-block, length byte set, behind the closed ones,
  // writing them all once they fill the pending buffer.
  void EndSubBlock();
  void WritePending();

  std::array<uint8_t, kBufferSize> FBuffer{};
  int32_t FBufferCount = 1;
  bool FNeedsFlush = false;
  std::unique_ptr<uint8_t[]> FPending;  // kPendingLimit bytes once needed
  size_t FPendingSize = 0;
};

}  // namespace henkan
