// Byte streams: the abstract TStream with its checked and unchecked reads
// and writes, a growing memory stream and a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <henkan/platform/platform_export.h>

namespace henkan {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class HENKAN_PLATFORM_API TStream {
 public:
  virtual ~TStream() = default;

  // Plain transfers: return how many bytes moved; a short count is no error.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  // Exact transfers: anything short raises EReadError / EWriteError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);
  // The system's error number of the last transfer that fell short (the
  // cause a failure names: ENOSPC for a full disk); 0 when none is known.
  virtual int LastSystemError() const { return 0; }

  // Copies Count bytes from Source (all of it from its start when Count is
  // 0) with exact reads and writes; returns the count copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A stream over one growing block of memory.
class HENKAN_PLATFORM_API TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;
  ~TMemoryStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t NewSize) override;

  uint8_t* Memory() { return FMemory; }
  const uint8_t* Memory() const { return FMemory; }
  void Clear();
  void LoadFromStream(TStream& Source);
  // Reserves room for at least Bytes without changing the size.
  void Reserve(int64_t Bytes);

 private:
  HENKAN_PLATFORM_HIDDEN void GrowTo(int64_t Needed);

  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FCapacity = 0;
  int64_t FPosition = 0;
};

// Open modes of TFileStream. fmOpenReadNoWait opens for reading whatever
// the name holds without waiting (O_NONBLOCK, O_NOCTTY: a FIFO without a
// writer or a device cannot block the open, a terminal is not made the
// controlling one), then reads block as usual; the caller checks what was
// opened through its handle, so that the check and the reads see one file.
enum class TFileMode { fmCreate, fmOpenRead, fmOpenReadWrite, fmOpenReadNoWait };

// A stream on a file of the file system. Opening failures raise EFOpenError
// or EFCreateError with the expanded file name and the system's text.
class HENKAN_PLATFORM_API TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, TFileMode Mode);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  ~TFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

  int LastSystemError() const override { return FLastError; }

  const std::string& FileName() const { return FFileName; }
  // The system's handle of the open file (for fstat and the like); the
  // stream keeps owning it.
  int Handle() const { return FHandle; }

 protected:
  // A stream on a handle already opened for FileName; the stream owns it.
  TFileStream(std::string FileName, int Handle) : FFileName(std::move(FileName)), FHandle(Handle) {}
  // Closes the handle now; returns 0, or the system's error code when the
  // close reports that written bytes were lost.
  int CloseHandle();

 private:
  std::string FFileName;
  int FHandle = -1;
  int FLastError = 0;
};

// A stream that replaces a file whole or not at all. The bytes go into a
// new temporary file in the target's folder; Commit flushes it to the disk
// and renames it over the target. Without a Commit (an exception on the
// way) the temporary file is removed and an earlier target stays as it was,
// so neither a failed save nor a second writer of the same name leaves a
// torn file. The temporary file is registered with the signal cleanup
// (platform/temporary_files.h), so that a program that installs it loses
// no such file to SIGINT, SIGTERM and the like.
//
// The name is examined with lstat. A symbolic link at the target's name is
// replaced like a file, whatever it points at, never followed. A FIFO or a
// device is written where it is, as a plain create would; it is opened
// without waiting, so a FIFO that no process reads fails at once with
// EFCreateError rather than hanging the save. A folder fails as a plain
// create fails on it. The temporary file is created 0600 (exclusively) and
// given its mode by the commit, once written: a replaced file's permission
// bits, or for a new one what a plain create gives (0666 less the umask).
// EFCreateError names the target, never the temporary file.
class HENKAN_PLATFORM_API TReplacingFileStream : public TFileStream {
 public:
  explicit TReplacingFileStream(const std::string& FileName);
  ~TReplacingFileStream() override;

  // Makes what was written the target's content. EWriteError when the bytes
  // cannot be flushed to the disk, EFCreateError when the target cannot be
  // replaced; either way the target is left as it was.
  void Commit();
  // Commit, unless a file has come to stand at the target's name meanwhile:
  // then that file stays as it is, the temporary file is removed and the
  // answer is false. The check and the rename are one step (no other
  // writer can slip between them).
  bool CommitIfAbsent();

  // The temporary file being written; empty when the target is written
  // directly or after the Commit.
  const std::string& TemporaryName() const { return FTemporaryName; }

 private:
  // Flushes the whole file to the disk and gives it its mode: all but the
  // rename of a commit.
  HENKAN_PLATFORM_HIDDEN void Finish();
  HENKAN_PLATFORM_HIDDEN void Forget();
  // What the written file is given: permission bits, and the replaced
  // file's owner and group when it keeps them.
  struct TTargetMode {
    uint32_t Mode = 0600;
    bool KeepOwner = false;
    uint32_t Owner = 0, Group = 0;
  };
  struct TOpened;
  HENKAN_PLATFORM_HIDDEN TReplacingFileStream(const std::string& FileName, TOpened Opened);
  HENKAN_PLATFORM_HIDDEN static TOpened Open(const std::string& FileName);
  HENKAN_PLATFORM_HIDDEN void GiveTargetMode();

  std::string FTemporaryName;
  int FTemporarySlot = -1;  // in the signal cleanup's registry
  TTargetMode FTarget;
};

// The absolute form of a file name, as messages quote it.
HENKAN_PLATFORM_API std::string ExpandFileName(const std::string& FileName);

}  // namespace henkan
