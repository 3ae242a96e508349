// Byte streams: the abstract TStream with its checked and unchecked reads
// and writes, a growing memory stream and a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace henkan {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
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

  // Copies Count bytes from Source (all of it from its start when Count is
  // 0) with exact reads and writes; returns the count copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A stream over one growing block of memory.
class TMemoryStream : public TStream {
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
  void GrowTo(int64_t Needed);

  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FCapacity = 0;
  int64_t FPosition = 0;
};

// Open modes of TFileStream.
enum class TFileMode { fmCreate, fmOpenRead, fmOpenReadWrite };

// A stream on a file of the file system. Opening failures raise EFOpenError
// or EFCreateError with the expanded file name and the system's text.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, TFileMode Mode);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  ~TFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  int FHandle = -1;
};

// The absolute form of a file name, as messages quote it.
std::string ExpandFileName(const std::string& FileName);

}  // namespace henkan
