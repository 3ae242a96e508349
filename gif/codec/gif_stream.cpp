/*
 * Refuses transfers on the plain adapter and cuts a writer's bytes into length-prefixed
 * sub-blocks. Bytes pass from FBuffer to FPending and from there to the target stream. A caller
 * must call Flush to hear of a failed last write, since the destructor swallows it.
 */
#include "gif_stream.h"

#include <algorithm>
#include <cstring>

#include <henkan/gif/gif_exception.h>
#include "model/gif_messages.h"

namespace henkan {

int64_t TGIFStream::Read(void*, int64_t) { throw GIFException(msg::kInvalidStream); }
int64_t TGIFStream::Write(const void*, int64_t) { throw GIFException(msg::kInvalidStream); }
int64_t TGIFStream::Seek(int64_t, TSeekOrigin) { throw GIFException(msg::kInvalidStream); }

void TGIFStream::Warning(TObject* Sender, TGIFSeverity Severity, const std::string& Msg) {
  if (FOnWarning) FOnWarning(Sender, Severity, Msg);
}

// ---------------------------------------------------------------------------

TGIFWriter::~TGIFWriter() {
  try {
    Flush();
  } catch (...) {
    // The first failure is the one the caller hears of.
  }
}

int64_t TGIFWriter::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return Count;
  FNeedsFlush = true;
  const auto* Source = static_cast<const uint8_t*>(Buffer);
  int64_t Left = Count;
  while (Left > 0) {
    const int64_t Room = kBufferSize - FBufferCount;
    const int64_t Taken = std::min(Left, Room);
    std::memcpy(FBuffer.data() + FBufferCount, Source, static_cast<size_t>(Taken));
    FBufferCount += static_cast<int32_t>(Taken);
    Source += Taken;
    Left -= Taken;
    if (FBufferCount == kBufferSize) EndSubBlock();
  }
  return Count;
}

void TGIFWriter::EndSubBlock() {
  // A count of 1 is just the slot for the length byte. Closing it would write a zero length, which
  // ends GIF image data.
  if (FBufferCount <= 1) return;
  // 300 bytes written to an empty buffer give a sub-block of 255 here and, at Flush, one of 45.
  FBuffer[0] = static_cast<uint8_t>(FBufferCount - 1);
  if (!FPending) FPending = std::make_unique_for_overwrite<uint8_t[]>(kPendingLimit);
  std::memcpy(FPending.get() + FPendingSize, FBuffer.data(), static_cast<size_t>(FBufferCount));
  FPendingSize += static_cast<size_t>(FBufferCount);
  FBufferCount = 1;
  // Leaves room for one more full sub-block, so the copy above cannot overrun: pending bytes go
  // out once they exceed 65280.
  if (FPendingSize + kBufferSize > kPendingLimit) WritePending();
}

void TGIFWriter::WritePending() {
  const size_t Size = FPendingSize;
  if (Size == 0) return;
  // Emptied before the write: a refused write must not be retried by the
  // destructor with the same bytes.
  FPendingSize = 0;
  Stream().WriteBuffer(FPending.get(), static_cast<int64_t>(Size));
}

void TGIFWriter::Flush() {
  if (!FNeedsFlush) return;
  EndSubBlock();
  WritePending();
}

}  // namespace henkan
