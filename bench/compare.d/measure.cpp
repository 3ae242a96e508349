// Runs one command and reports what the kernel accounted to it:
//
//   measure OUT_FILE COMMAND [ARGS...]
//
// writes "<wall ms> <cpu ms> <peak resident KiB> <exit code>" to OUT_FILE;
// the command's own stdout and stderr pass through. A child's peak resident
// size starts from the memory of the process that forked it, so the figures
// come from this small launcher rather than from a script interpreter,
// whose tens of megabytes would be counted against every tool.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure OUT_FILE COMMAND [ARGS...]\n");
    return 2;
  }
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Child = fork();
  if (Child < 0) return 2;
  if (Child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int Status = 0;
  rusage Usage{};
  if (wait4(Child, &Status, 0, &Usage) < 0) return 2;
  const double WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  const double CpuMs = (Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1e3 +
                       (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e3;
  const int Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  std::FILE* Out = std::fopen(argv[1], "w");
  if (Out == nullptr) return 2;
  std::fprintf(Out, "%.3f %.3f %ld %d\n", WallMs, CpuMs, Usage.ru_maxrss, Code);
  std::fclose(Out);
  return Code;
}
