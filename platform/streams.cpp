#include <henkan/platform/streams.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/platform/temporary_files.h>

namespace henkan {

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(msg::kReadError);
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(msg::kWriteError, LastSystemError());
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
  if (Grown == nullptr) RaiseOutOfResources();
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

namespace {

[[noreturn]] void RaiseCreateError(const std::string& FileName, int Error) {
  throw EFCreateError(Format(msg::kFCreateError, ExpandFileName(FileName).c_str(), SystemErrorText(Error).c_str()));
}

[[noreturn]] void RaiseOpenError(const std::string& FileName, int Error) {
  throw EFOpenError(Format(msg::kFOpenError, ExpandFileName(FileName).c_str(), SystemErrorText(Error).c_str()));
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName) {
  switch (Mode) {
    case TFileMode::fmCreate:
      FHandle = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (FHandle < 0) RaiseCreateError(FileName, errno);
      return;
    case TFileMode::fmOpenReadNoWait:
      do {
        FHandle = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      } while (FHandle < 0 && errno == EINTR);
      if (FHandle < 0) RaiseOpenError(FileName, errno);
      // Reads of a regular file never wait anyway; whatever else was opened
      // is the caller's to refuse.
      ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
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
      if (FHandle < 0) RaiseOpenError(FileName, Error);
      return;
    }
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int TFileStream::CloseHandle() {
  if (FHandle < 0) return 0;
  const int Result = ::close(FHandle);
  FHandle = -1;
  // Linux frees the handle even when close reports EINTR; retrying could
  // close another thread's file.
  return Result == 0 || errno == EINTR ? 0 : errno;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* Bytes = static_cast<uint8_t*>(Buffer);
  while (Done < Count) {
    const ssize_t N = ::read(FHandle, Bytes + Done, static_cast<size_t>(std::min<int64_t>(Count - Done, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) FLastError = errno;
    // A write that takes nothing of a file reports no cause: the disk is full.
    if (N == 0) FLastError = ENOSPC;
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
    if (N < 0) FLastError = errno;
    // A write that takes nothing of a file reports no cause: the disk is full.
    if (N == 0) FLastError = ENOSPC;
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
  if (::ftruncate(FHandle, NewSize) != 0) throw EWriteError(msg::kWriteError, errno);
  if (Position() > NewSize) SetPosition(NewSize);
}

// ---------------------------------------------------------------------------

namespace {

// The text for a FIFO that nobody reads: the system's own (ENXIO) says only
// "No such device or address".
std::string FifoWithoutReaderText() { return SystemErrorText(ENXIO) + " (a FIFO that no process reads)"; }

// A FIFO, a device or a folder at the name is opened where it is: a device
// cannot be replaced by a file, a FIFO's reader waits on that very FIFO, and
// a folder fails as a plain create fails on it. Without waiting: a FIFO that
// no process reads fails at once (ENXIO) instead of hanging the save. The
// handle, or -1 when the name no longer holds such a thing (it went, or
// became a file or a link since it was looked at): then it is replaced like
// any file.
int OpenDirectly(const std::string& FileName, const struct stat& Entry) {
  int Handle;
  do {
    Handle = ::open(FileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  } while (Handle < 0 && errno == EINTR);
  if (Handle < 0) {
    if (errno == ENOENT || errno == ELOOP) return -1;
    if (errno == ENXIO && S_ISFIFO(Entry.st_mode)) {
      throw EFCreateError(Format(msg::kFCreateError, ExpandFileName(FileName).c_str(), FifoWithoutReaderText().c_str()));
    }
    RaiseCreateError(FileName, errno);
  }
  struct stat Opened {};
  if (::fstat(Handle, &Opened) == 0 && S_ISREG(Opened.st_mode)) {
    ::close(Handle);
    return -1;
  }
  // Its reader is there: from now on writes wait for it as usual.
  ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
  return Handle;
}

// An existing file the user may not write keeps failing as a plain create
// would, with the system's reason, although its folder may take a new file.
// Opening it without truncation is the exact test and changes nothing.
void CheckWritable(const std::string& FileName) {
  const int Handle = ::open(FileName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Handle < 0) RaiseCreateError(FileName, errno);
  ::close(Handle);
}

uint64_t RandomBits() {
  uint64_t Bits = 0;
  if (::getrandom(&Bits, sizeof Bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof Bits)) return Bits;
  // Without the kernel's randomness the process id and the exclusive create
  // still keep the names apart; the clock only spreads them.
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The start of Name at most Limit bytes long, not cut inside a UTF-8 character.
std::string NamePrefix(const std::string& Name, size_t Limit) {
  if (Name.size() <= Limit) return Name;
  size_t End = Limit;
  while (End > 0 && (static_cast<uint8_t>(Name[End]) & 0xC0) == 0x80) --End;
  return Name.substr(0, End);
}

// The process's umask, read without changing it (umask() itself sets it,
// which another thread creating a file at that moment would suffer).
mode_t CurrentUmask() {
  if (FILE* Status = std::fopen("/proc/self/status", "re")) {
    char Line[256];
    unsigned Mask = 0;
    bool Found = false;
    while (!Found && std::fgets(Line, sizeof Line, Status)) Found = std::sscanf(Line, "Umask: %o", &Mask) == 1;
    std::fclose(Status);
    if (Found) return static_cast<mode_t>(Mask & 0777);
  }
  const mode_t Mask = ::umask(022);
  ::umask(Mask);
  return Mask;
}

// A temporary file registered with the signal cleanup and created beside
// FileName, exclusively so that it is nobody else's: a hidden name after the
// target (shortened so that the name stays within the system's limit), this
// process's id, a counter and random bits. Created 0600, so that nobody
// else reads the picture while it is written; it gets its real mode with the
// commit. The name is registered before the file exists, so that a signal
// at any moment finds it.
struct TTemporary {
  int Handle;
  std::string Name;
  int Slot;
};

TTemporary CreateTemporary(const std::string& FileName) {
  static std::atomic<uint64_t> Counter{0};
  const auto Slash = FileName.find_last_of('/');
  const std::string Folder = Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
  const std::string Base = NamePrefix(Slash == std::string::npos ? FileName : FileName.substr(Slash + 1), 96);
  constexpr int kAttempts = 100;
  for (int Attempt = 0; Attempt < kAttempts; ++Attempt) {
    const std::string Name = Folder + "." + Base + Format(".%d-%llu-%016llx.tmp", static_cast<int>(::getpid()),
                                                          static_cast<unsigned long long>(Counter++),
                                                          static_cast<unsigned long long>(RandomBits()));
    const int Slot = RegisterTemporaryFile(Name.c_str());
    const int Handle = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Handle >= 0) {
      TemporaryFileCreated(Slot);
      return {Handle, Name, Slot};
    }
    const int Error = errno;
    WithdrawTemporaryFile(Slot);
    if (Error != EEXIST && Error != EINTR) RaiseCreateError(FileName, Error);
  }
  RaiseCreateError(FileName, EEXIST);
}

}  // namespace

// The handle being written and its temporary file (none when the target is
// written directly), closed and removed again unless the stream takes them;
// and what the file is to be given once written.
struct TReplacingFileStream::TOpened {
  explicit TOpened(int AHandle) : Handle(AHandle) {}
  explicit TOpened(TTemporary Made) : Handle(Made.Handle), TemporaryName(std::move(Made.Name)), Slot(Made.Slot) {}
  TOpened(TOpened&& Other) noexcept
      : Handle(std::exchange(Other.Handle, -1)),
        TemporaryName(std::move(Other.TemporaryName)),
        Slot(Other.Slot),
        Target(Other.Target) {}
  TOpened& operator=(TOpened&&) = delete;
  ~TOpened() {
    if (Handle < 0) return;
    ::close(Handle);
    if (TemporaryName.empty()) return;
    ::unlink(TemporaryName.c_str());
    WithdrawTemporaryFile(Slot);
  }

  int Handle;
  std::string TemporaryName;
  int Slot = -1;
  TTargetMode Target;
};

TReplacingFileStream::TOpened TReplacingFileStream::Open(const std::string& FileName) {
  struct stat Entry {};
  const bool Exists = ::lstat(FileName.c_str(), &Entry) == 0;
  // A symbolic link is replaced like a file, whatever it points at: one
  // planted in an output folder must not send the picture elsewhere.
  if (Exists && !S_ISREG(Entry.st_mode) && !S_ISLNK(Entry.st_mode)) {
    if (const int Handle = OpenDirectly(FileName, Entry); Handle >= 0) return TOpened(Handle);
  }
  const bool ReplacesFile = Exists && S_ISREG(Entry.st_mode);
  if (ReplacesFile) CheckWritable(FileName);
  TOpened Opened(CreateTemporary(FileName));
  // A replaced file keeps its permission bits and, where the system lets
  // this user give them, its owner and group; the set-id bits are not
  // carried over (a plain write into the file would have cleared them). A
  // new file gets what a plain create gives: 0666 less the umask.
  if (ReplacesFile) {
    Opened.Target = {static_cast<uint32_t>(Entry.st_mode & 0777), true, Entry.st_uid, Entry.st_gid};
  } else {
    Opened.Target.Mode = 0666 & ~CurrentUmask();
  }
  return Opened;
}

TReplacingFileStream::TReplacingFileStream(const std::string& FileName)
    : TReplacingFileStream(FileName, Open(FileName)) {}

TReplacingFileStream::TReplacingFileStream(const std::string& FileName, TOpened Opened)
    : TFileStream(FileName, Opened.Handle),
      FTemporaryName(std::move(Opened.TemporaryName)),
      FTemporarySlot(Opened.Slot),
      FTarget(Opened.Target) {
  Opened.Handle = -1;  // the stream's now
}

TReplacingFileStream::~TReplacingFileStream() {
  if (FTemporaryName.empty()) return;
  CloseHandle();
  ::unlink(FTemporaryName.c_str());
  WithdrawTemporaryFile(FTemporarySlot);
}

void TReplacingFileStream::GiveTargetMode() {
  if (FTarget.KeepOwner) {
    struct stat Made {};
    if (::fstat(Handle(), &Made) == 0 && (Made.st_uid != FTarget.Owner || Made.st_gid != FTarget.Group))
      static_cast<void>(::fchown(Handle(), FTarget.Owner, FTarget.Group));
  }
  static_cast<void>(::fchmod(Handle(), FTarget.Mode));
}

void TReplacingFileStream::Finish() {
  // Only now may others read it as they may read the target.
  GiveTargetMode();
  // On the disk before it has the target's name: after a crash the name
  // holds the earlier file or the whole new one, never an empty one.
  // EINVAL: a file system without syncing, nothing was lost.
  if (::fsync(Handle()) != 0 && errno != EINVAL) throw EWriteError(msg::kWriteError, errno);
  if (const int Lost = CloseHandle(); Lost != 0) throw EWriteError(msg::kWriteError, Lost);
}

void TReplacingFileStream::Forget() {
  // Renamed: the name the signal cleanup holds is gone, and nothing can
  // take it again (it carries this process's id and a counter).
  WithdrawTemporaryFile(FTemporarySlot);
  FTemporaryName.clear();
}

void TReplacingFileStream::Commit() {
  if (FTemporaryName.empty()) return;
  Finish();
  if (::rename(FTemporaryName.c_str(), FileName().c_str()) != 0) RaiseCreateError(FileName(), errno);
  Forget();
}

bool TReplacingFileStream::CommitIfAbsent() {
  if (FTemporaryName.empty()) return true;
  Finish();
  int Result = ::renameat2(AT_FDCWD, FTemporaryName.c_str(), AT_FDCWD, FileName().c_str(), RENAME_NOREPLACE);
  if (Result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: a link is made only
    // where no name stands, in one step too.
    Result = ::link(FTemporaryName.c_str(), FileName().c_str());
    if (Result == 0) ::unlink(FTemporaryName.c_str());
  }
  if (Result != 0 && errno == EEXIST) return false;  // the destructor removes the temporary file
  if (Result != 0) RaiseCreateError(FileName(), errno);
  Forget();
  return true;
}

}  // namespace henkan
