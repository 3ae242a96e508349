#include "test_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace henkan::test {

TTempDir::TTempDir() {
  // mkdtemp replaces the six X in place, so the template has to be a writable string, and FPath is
  // taken from it only afterwards.
  std::string Template = (std::filesystem::temp_directory_path() / "henkan-test-XXXXXX").string();
  if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = Template;
}

TTempDir::~TTempDir() {
  std::error_code Error;
  // Folders a test made read-only must be writable again to be removed.
  for (auto& Entry : std::filesystem::recursive_directory_iterator(FPath, Error))
    if (Entry.is_directory(Error)) std::filesystem::permissions(Entry.path(), std::filesystem::perms::owner_all, Error);
  std::filesystem::remove_all(FPath, Error);
}

std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

bool FileExists(const std::string& Path) { return std::filesystem::exists(Path); }

TFifoReader::TFifoReader(const std::string& Path)
    : FPath(Path), FHandle(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
  if (FHandle < 0) throw std::runtime_error("cannot open the FIFO " + Path);
  FThread = std::thread([this] {
    // Until a writer has come and gone, poll waits; a read then drains the
    // FIFO and ends at 0 once no writer is left.
    pollfd Wait{FHandle, POLLIN, 0};
    while (::poll(&Wait, 1, -1) > 0) {
      uint8_t Buffer[65536];
      const ssize_t N = ::read(FHandle, Buffer, sizeof Buffer);
      // A 0 means that no writer holds the FIFO any more, which is the normal end. The handle does
      // not block, so EAGAIN only sends the loop back to poll.
      if (N == 0) return;
      if (N > 0) FBytes.insert(FBytes.end(), Buffer, Buffer + N);
      else if (errno != EAGAIN && errno != EINTR) return;
    }
  });
}

std::vector<uint8_t> TFifoReader::Finish() {
  if (FThread.joinable()) {
    // A writer of our own, opened and closed at once, ends the wait of a
    // reader whose writer never came; after a real one it adds nothing.
    const int Writer = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Writer >= 0) ::close(Writer);
    FThread.join();
  }
  // With the thread joined nothing else touches FBytes. A second call skips the join and returns
  // the same bytes, which lets the destructor call Finish again.
  return FBytes;
}

TFifoReader::~TFifoReader() {
  // The thread still polls and reads FHandle, so it must be joined before the handle is closed.
  Finish();
  ::close(FHandle);
}

std::vector<std::string> FolderEntries(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) Names.push_back(Entry.path().filename());
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::string BinDir() {
  const char* Dir = std::getenv("HENKAN_BIN");
  return Dir != nullptr ? Dir : "build/bin";
}

int64_t TLimitedStream::Write(const void* Buffer, int64_t Count) {
  // With a limit of 10 and 8 bytes held, a write of 5 passes on only 2, and the short count tells
  // the caller. Room never goes below 0.
  const int64_t Room = std::max<int64_t>(0, FLimit - Size());
  return TMemoryStream::Write(Buffer, std::min(Count, Room));
}

namespace {

std::string Slurp(int Fd) {
  std::string Text;
  char Buffer[4096];
  ssize_t N;
  while ((N = ::read(Fd, Buffer, sizeof Buffer)) > 0) Text.append(Buffer, static_cast<size_t>(N));
  ::close(Fd);
  return Text;
}

// In a forked child: becomes the command (Args[0] searched on PATH unless
// it holds a slash), or ends with 127 as a shell does when it cannot.
[[noreturn]] void Exec(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  ::execvp(Argv[0], Argv.data());
  ::_exit(127);
}

}  // namespace

int RunCommand(const std::vector<std::string>& Args, std::string* Out, std::string* Err) {
  // Capture through temporary files so that a chatty child never blocks.
  char OutName[] = "/tmp/henkan-out-XXXXXX", ErrName[] = "/tmp/henkan-err-XXXXXX";
  const int OutFd = ::mkstemp(OutName), ErrFd = ::mkstemp(ErrName);
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::dup2(OutFd, 1);
    ::dup2(ErrFd, 2);
    Exec(Args);
  }
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  ::lseek(OutFd, 0, SEEK_SET);
  ::lseek(ErrFd, 0, SEEK_SET);
  const std::string OutText = Slurp(OutFd), ErrText = Slurp(ErrFd);
  ::unlink(OutName);
  ::unlink(ErrName);
  if (Out != nullptr) *Out = OutText;
  if (Err != nullptr) *Err = ErrText;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

pid_t StartQuietly(const std::vector<std::string>& Args) {
  const pid_t Child = ::fork();
  if (Child == 0) {
    const rlimit NoCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
    const int Null = ::open("/dev/null", O_WRONLY);
    ::dup2(Null, 1);
    ::dup2(Null, 2);
    Exec(Args);
  }
  return Child;
}

namespace {

size_t HiddenFiles(const std::string& Folder) {
  size_t Count = 0;
  for (const std::string& Name : FolderEntries(Folder)) Count += Name[0] == '.';
  return Count;
}

// Whether Child has ended, without reaping it.
bool HasEnded(pid_t Child) {
  siginfo_t Info{};
  return ::waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid != 0;
}

}  // namespace

bool HiddenFilesAppear(const std::string& Folder, pid_t Child, size_t Wanted) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < End) {
    if (HiddenFiles(Folder) >= Wanted) return true;
    if (HasEnded(Child)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

}  // namespace henkan::test
