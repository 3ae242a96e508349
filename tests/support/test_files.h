// Files, folders and streams for the tests.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <henkan/platform/streams.h>

namespace henkan::test {

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

std::vector<uint8_t> ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const std::vector<uint8_t>& Bytes);
bool FileExists(const std::string& Path);
// The names in Folder, sorted; what a save may have left behind shows here.
std::vector<std::string> FolderEntries(const std::string& Folder);

// The folder holding the built executables and the two test bitmaps.
std::string BinDir();

// A memory stream that takes only the first Limit bytes written to it and
// refuses the rest, as a full disk does.
class TLimitedStream : public TMemoryStream {
 public:
  explicit TLimitedStream(int64_t Limit) : FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override;

 private:
  int64_t FLimit;
};

// The reader of a FIFO, there before its writer comes (a writer that opens
// without waiting needs one): opened at construction, read on a thread of
// its own until the writer closes. Finish returns what was read; it does not
// hang when no writer ever came.
class TFifoReader {
 public:
  explicit TFifoReader(const std::string& Path);
  ~TFifoReader();
  TFifoReader(const TFifoReader&) = delete;
  TFifoReader& operator=(const TFifoReader&) = delete;
  std::vector<uint8_t> Finish();

 private:
  std::string FPath;
  int FHandle;
  std::vector<uint8_t> FBytes;
  std::thread FThread;
};

// Runs a command line and returns its exit code; stdout and stderr are
// captured into Out and Err when given.
int RunCommand(const std::vector<std::string>& Args, std::string* Out = nullptr, std::string* Err = nullptr);

// Starts a command line (Args[0] a path) with stdout and stderr on
// /dev/null and no core dump (a SIGQUIT would write one), for a test that
// signals it at work; the child's process id.
pid_t StartQuietly(const std::vector<std::string>& Args);
// Waits until at least Wanted hidden (temporary) files stand in Folder at
// once, or Child has ended, or a minute has passed; whether they stood.
// Child is left to be waited for.
bool HiddenFilesAppear(const std::string& Folder, pid_t Child, size_t Wanted = 1);

}  // namespace henkan::test
