#include "platform/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/platform_messages.h"

namespace henkan {

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(msg::kReadError);
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(msg::kWriteError);
}

int64_t TStream::Size() {
  const int64_t Here = Seek(0, TSeekOrigin::soCurrent);
  const int64_t End = Seek(0, TSeekOrigin::soEnd);
  Seek(Here, TSeekOrigin::soBeginning);
  return End;
}

void TStream::SetSize(int64_t) {}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  constexpr int64_t kChunk = 61440;
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::min(Count, kChunk)));
  int64_t Left = Count;
  while (Left > 0) {
    const int64_t N = std::min(Left, kChunk);
    Source.ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Left -= N;
  }
  return Count;
}

// ---------------------------------------------------------------------------

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

void TMemoryStream::GrowTo(int64_t Needed) {
  if (Needed <= FCapacity) return;
  // Grow geometrically so that many small writes cost linear time.
  int64_t NewCapacity = std::max<int64_t>(Needed, FCapacity + FCapacity / 2);
  NewCapacity = (NewCapacity + 8191) & ~int64_t{8191};
  void* Grown = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
  if (Grown == nullptr) throw EOutOfMemory(msg::kOutOfMemory);
  FMemory = static_cast<uint8_t*>(Grown);
  FCapacity = NewCapacity;
}

void TMemoryStream::Reserve(int64_t Bytes) { GrowTo(Bytes); }

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (Count > INT64_MAX - FPosition) return 0;
  const int64_t End = FPosition + Count;
  if (End > FSize) {
    GrowTo(End);
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = End;
  }
  std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning: FPosition = Offset; break;
    case TSeekOrigin::soCurrent: FPosition += Offset; break;
    case TSeekOrigin::soEnd: FPosition = FSize + Offset; break;
  }
  if (FPosition < 0) FPosition = 0;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  GrowTo(NewSize);
  if (NewSize > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(NewSize - FSize));
  FSize = NewSize;
  if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::Clear() {
  std::free(FMemory);
  FMemory = nullptr;
  FSize = FCapacity = FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Source.SetPosition(0);
  const int64_t Count = Source.Size();
  SetSize(Count);
  if (Count != 0) Source.ReadBuffer(FMemory, Count);
  FPosition = 0;
}

// ---------------------------------------------------------------------------

std::string ExpandFileName(const std::string& FileName) {
  std::error_code Error;
  const auto Absolute = std::filesystem::absolute(FileName, Error);
  return Error ? FileName : Absolute.lexically_normal().string();
}

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName) {
  switch (Mode) {
    case TFileMode::fmCreate:
      FHandle = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (FHandle < 0) {
        const int Error = errno;
        throw EFCreateError(Format(msg::kFCreateError, ExpandFileName(FileName).c_str(),
                                   SystemErrorText(Error).c_str()));
      }
      return;
    case TFileMode::fmOpenRead:
    case TFileMode::fmOpenReadWrite: {
      const int Flags = Mode == TFileMode::fmOpenRead ? O_RDONLY : O_RDWR;
      FHandle = ::open(FileName.c_str(), Flags | O_CLOEXEC);
      int Error = errno;
      // A folder opens for reading on this system; refuse it as a file.
      struct stat Info {};
      if (FHandle >= 0 && ::fstat(FHandle, &Info) == 0 && S_ISDIR(Info.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        Error = EISDIR;
      }
      if (FHandle < 0) {
        throw EFOpenError(Format(msg::kFOpenError, ExpandFileName(FileName).c_str(),
                                 SystemErrorText(Error).c_str()));
      }
      return;
    }
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* Bytes = static_cast<uint8_t*>(Buffer);
  while (Done < Count) {
    const ssize_t N = ::read(FHandle, Bytes + Done, static_cast<size_t>(std::min<int64_t>(Count - Done, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  const auto* Bytes = static_cast<const uint8_t*>(Buffer);
  while (Done < Count) {
    const ssize_t N = ::write(FHandle, Bytes + Done, static_cast<size_t>(std::min<int64_t>(Count - Done, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t Result = ::lseek(FHandle, Offset, Whence);
  return Result < 0 ? -1 : Result;
}

void TFileStream::SetSize(int64_t NewSize) {
  if (::ftruncate(FHandle, NewSize) != 0) throw EWriteError(msg::kWriteError);
  if (Position() > NewSize) SetPosition(NewSize);
}

}  // namespace henkan
