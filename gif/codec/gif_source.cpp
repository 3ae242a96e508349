/*
 * Serves small reads from one 64 KB buffer, which Refill tops up from the wrapped stream. That
 * stream therefore stands ahead of the reader by FEnd - FPosition bytes until Finish seeks it
 * back.
 */
#include "gif_source.h"

#include <algorithm>
#include <cstring>

namespace henkan {

TGIFSource::TGIFSource(TStream& Stream)
    : TGIFStream(Stream), FBuffer(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {}

TGIFSource::~TGIFSource() {
  try {
    Finish();
  } catch (...) {
    // A stream that cannot seek keeps its position; that is all Finish does.
  }
}

bool TGIFSource::Refill() {
  if (FSourceDone) return false;
  // Unread bytes move to the front; the rest of the buffer fills.
  const size_t Kept = FEnd - FPosition;
  std::memmove(FBuffer.get(), FBuffer.get() + FPosition, Kept);
  FPosition = 0;
  FEnd = Kept;
  const int64_t Got = Stream().Read(FBuffer.get() + Kept, static_cast<int64_t>(kBufferSize - Kept));
  if (Got <= 0) {
    FSourceDone = true;
    // Kept bytes still count as success here; the next call answers false through FSourceDone.
    return Kept > 0;
  }
  FEnd += static_cast<size_t>(Got);
  return true;
}

bool TGIFSource::Ensure(size_t Count) {
  // A Count within the buffer size leaves Refill room for at least one byte, so a zero answer
  // means the stream's end.
  while (FEnd - FPosition < Count)
    if (Count > kBufferSize || !Refill()) return FEnd - FPosition >= Count;
  return true;
}

int64_t TGIFSource::Read(void* Buffer, int64_t Count) {
  auto* Out = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    if (FPosition == FEnd && !Refill()) break;
    const size_t Piece = std::min(static_cast<size_t>(Count - Done), FEnd - FPosition);
    std::memcpy(Out + Done, FBuffer.get() + FPosition, Piece);
    FPosition += Piece;
    Done += static_cast<int64_t>(Piece);
  }
  return Done;
}

void TGIFSource::Finish() {
  if (FFinished) return;
  FFinished = true;
  const size_t Ahead = FEnd - FPosition;
  FPosition = FEnd;
  // With 100 bytes buffered and 30 taken, this moves back 70.
  if (Ahead != 0) Stream().Seek(-static_cast<int64_t>(Ahead), TSeekOrigin::soCurrent);
}

}  // namespace henkan
