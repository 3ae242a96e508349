// The writer's streams: TGIFStream, an adapter over a target stream that
// supports no transfer of its own, and TGIFWriter, which cuts compressed
// image data into the GIF format's data sub-blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "gif/gif_types.h"
#include "platform/streams.h"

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
  // The encoder's byte output: appends one byte, writing the sub-block out
  // when it is full.
  void PutByte(uint8_t Value) {
    FNeedsFlush = true;
    FBuffer[static_cast<size_t>(FBufferCount++)] = Value;
    if (FBufferCount == kBufferSize) Flush();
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
    if (FBufferCount == kBufferSize) Flush();
  }
  // Writes the bytes gathered so far as one sub-block (length byte first).
  void Flush();

 private:
  static constexpr int32_t kBufferSize = 256;

  std::array<uint8_t, kBufferSize> FBuffer{};
  int32_t FBufferCount = 1;
  bool FNeedsFlush = false;
};

}  // namespace henkan
