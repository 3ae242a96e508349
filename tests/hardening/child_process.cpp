#include "tests/hardening/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

std::string RunInChild(const TChildLimits& Limits, const std::function<std::string()>& Body) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return "pipe failed";
  const pid_t Child = ::fork();
  if (Child < 0) return "fork failed";
  if (Child == 0) {
    ::close(Pipe[0]);
    std::string Result;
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
  std::string Text;
  char Buffer[4096];
  ssize_t N;
  while ((N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0) Text.append(Buffer, static_cast<size_t>(N));
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return "child died: " + std::to_string(Status);
  return Text;
}

}  // namespace henkan::test
