/*
 * Runs a test body in a forked child with fewer rights or a file size limit, and carries its text
 * back to the parent through a pipe. A body can also mount a small tmpfs and fill it, after its
 * process has moved into a mount namespace of its own. For the mounting steps an empty string
 * means success, and other text names the step that failed.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace henkan::test {

namespace {

// The ids of "nobody" on Debian.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

void WriteAll(int Fd, const std::string& Text) {
  size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
    if (N <= 0) return;
    Done += static_cast<size_t>(N);
  }
}

// True only when every byte was written and close succeeded too, as an error may surface only
// there.
bool WriteWhole(const std::string& Path, const std::string& Text) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Fd < 0) return false;
  size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
    if (N <= 0) break;
    Done += static_cast<size_t>(N);
  }
  return ::close(Fd) == 0 && Done == Text.size();
}

// A mount namespace of our own; without the superuser's rights, inside a
// user namespace where this user is its superuser.
std::string EnterOwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    // Both ids are read before unshare, because in a new user namespace with no map yet they would
    // read as the overflow id.
    const uid_t User = ::geteuid();
    const gid_t Group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so that comes first.
    // For user 1000 the uid line is "0 1000 1": id 0 inside is 1000 outside, for one id.
    if (!WriteWhole("/proc/self/setgroups", "deny") ||
        !WriteWhole("/proc/self/uid_map", "0 " + std::to_string(User) + " 1") ||
        !WriteWhole("/proc/self/gid_map", "0 " + std::to_string(Group) + " 1"))
      return "could not map the user";
  }
  // Nothing mounted here may show in the namespace we came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("private mounts: ") + std::strerror(errno);
  return "";
}

}  // namespace

std::string MountFullFileSystem(const std::string& Folder, int64_t Bytes, const std::string& KeepName,
                                const std::string& KeepContent) {
  if (std::string Why = EnterOwnMountNamespace(); !Why.empty()) return Why;
  const std::string Options = "size=" + std::to_string(Bytes) + ",mode=0777";
  if (::mount("tmpfs", Folder.c_str(), "tmpfs", 0, Options.c_str()) != 0)
    return std::string("mount: ") + std::strerror(errno);
  if (!WriteWhole(Folder + "/" + KeepName, KeepContent)) return "no room for " + KeepName;
  const int Filler = ::open((Folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Filler < 0) return "no filler";
  const std::vector<char> Block(4096, 'f');
  while (::write(Filler, Block.data(), Block.size()) > 0) {
  }
  // Kept before close, which may change errno. ENOSPC is the expected end of the loop.
  const int Error = errno;
  ::close(Filler);
  return Error == ENOSPC ? "" : std::string("filling: ") + std::strerror(Error);
}

std::string RunInChild(const TChildLimits& Limits, const std::function<std::string()>& Body) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return "pipe failed";
  const pid_t Child = ::fork();
  if (Child < 0) return "fork failed";
  if (Child == 0) {
    ::close(Pipe[0]);
    std::string Result;
    // setuid comes last, since it gives up the right to make the other two calls.
    if (Limits.Unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)) {
      Result = "could not become nobody";
    } else {
      if (Limits.FileSizeLimit >= 0) {
        // Beyond the limit a write fails with EFBIG instead of killing us.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{static_cast<rlim_t>(Limits.FileSizeLimit), static_cast<rlim_t>(Limits.FileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &Limit);
      }
      Result = Body();
    }
    WriteAll(Pipe[1], Result);
    ::close(Pipe[1]);
    ::_exit(0);
  }
  ::close(Pipe[1]);
  // Read to the end before waiting: a child with more text than the pipe holds would otherwise
  // block forever.
  std::string Text;
  char Buffer[4096];
  ssize_t N;
  while ((N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0) Text.append(Buffer, static_cast<size_t>(N));
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  // The number is the raw wait status, so a child killed by signal 9 without a core dump gives
  // "child died: 9".
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return "child died: " + std::to_string(Status);
  return Text;
}

}  // namespace henkan::test
